// Rings of plan points for the contour tests (axis-parallel rectangles and
// regular polygons, either way round) and the plan area of a contour.
#pragma once

#include <cmath>
#include <utility>
#include <vector>

#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3EdgeList.h>
#include <trelvik/mesh/G3Vertex.h>

namespace trelvik_test {

constexpr double kRingPi = 3.14159265358979323846;

using Ring = std::vector<std::pair<double, double>>;

// [x0, x1] x [y0, y1] from (x0, y0), counter-clockwise or clockwise.
inline Ring Rect(double x0, double y0, double x1, double y1, bool ccw) {
    if (ccw) return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    return {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
}

// The regular polygon of `sides` corners on the circle round (cx, cy), the
// first at `angle`.
inline Ring Polygon(double cx, double cy, double radius, int sides, double angle, bool ccw) {
    Ring out;
    for (int k = 0; k < sides; ++k) {
        const double a = angle + (ccw ? 1 : -1) * 2.0 * kRingPi * k / sides;
        out.push_back({cx + radius * std::cos(a), cy + radius * std::sin(a)});
    }
    return out;
}

// Signed area of the contour in the XY projection (shoelace over its edges,
// each from its first vertex to its second).
inline double SignedArea(G3EdgeList* c) {
    double twice = 0.0;
    for (int i = 0; i < c->size(); ++i) {
        const double* a = c->GetEdge(i)->GetVertex1()->GetXYZ();
        const double* b = c->GetEdge(i)->GetVertex2()->GetXYZ();
        twice += a[0] * b[1] - b[0] * a[1];
    }
    return twice / 2.0;
}

}  // namespace trelvik_test
