// Outline fixtures of the roof tests: owned points and slope angles in the
// collections that G3RoofGenerator::Regen takes, and measures of the roofs.
#ifndef TRELVIK_TESTS_TERRAIN_G3ROOFTESTSUPPORT_H
#define TRELVIK_TESTS_TERRAIN_G3ROOFTESTSUPPORT_H

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Point.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Vertex.h>

namespace roof_test {

struct Outline {
    std::vector<std::unique_ptr<G3Point>> points;
    std::vector<std::unique_ptr<double>> angles;
    GArrayCollection pointList;
    GArrayCollection angleList;

    Outline() = default;
    Outline(const std::vector<std::array<double, 2>>& xy, double slope, double z = 0.0) {
        for (const auto& p : xy) Add(p[0], p[1], slope, z);
    }
    void Add(double x, double y, double slope, double z = 0.0) {
        points.emplace_back(new G3Point(x, y, z));
        angles.emplace_back(new double(slope));
        pointList.add(points.back().get());
        angleList.add(reinterpret_cast<GObj*>(angles.back().get()));
    }
    void SetAngle(int i, double a) { *angles[i] = a; }
    // The outline given the other way round, each angle kept with its point.
    void ReverseInto(Outline* r) const {
        for (std::size_t k = points.size(); k-- > 0;)
            r->Add(points[k]->GetX(), points[k]->GetY(), *angles[k], points[k]->GetZ());
    }
    // Signed area in x-y (positive counter-clockwise).
    double SignedArea() const {
        double a = 0.0;
        for (std::size_t k = 0; k < points.size(); ++k) {
            const G3Point& p = *points[k];
            const G3Point& q = *points[(k + 1) % points.size()];
            a += p.GetX() * q.GetY() - q.GetX() * p.GetY();
        }
        return a / 2.0;
    }
};

inline G3Facet* FacetAt(G3Surface* s, int i) {
    return static_cast<G3Facet*>(s->GetFacetList()->get(i));
}

// Area of a facet's loop projected on x-y (positive counter-clockwise seen
// from above).
inline double PlanArea(G3Facet* f) {
    std::vector<G3Vertex*> v(f->GetVertexCount());
    const int n = f->GetVertices(v.data());
    double a = 0.0;
    for (int k = 0; k < n; ++k) {
        const G3Vertex* p = v[k];
        const G3Vertex* q = v[(k + 1) % n];
        a += p->GetX() * q->GetY() - q->GetX() * p->GetY();
    }
    return a / 2.0;
}

// Area of a facet's loop in 3D.
inline double FacetArea(G3Facet* f) {
    std::vector<G3Vertex*> v(f->GetVertexCount());
    const int n = f->GetVertices(v.data());
    double c[3] = {0, 0, 0};
    for (int k = 0; k < n; ++k) {
        const double* p = v[k]->GetXYZ();
        const double* q = v[(k + 1) % n]->GetXYZ();
        c[0] += p[1] * q[2] - p[2] * q[1];
        c[1] += p[2] * q[0] - p[0] * q[2];
        c[2] += p[0] * q[1] - p[1] * q[0];
    }
    return 0.5 * std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
}

inline bool HasVertexAt(G3Facet* f, double x, double y, double z) {
    std::vector<G3Vertex*> v(f->GetVertexCount());
    const int n = f->GetVertices(v.data());
    const double p[3] = {x, y, z};
    for (int k = 0; k < n; ++k)
        if (G3Point::Equals(v[k]->GetXYZ(), p, 1e-9)) return true;
    return false;
}

}  // namespace roof_test

#endif
