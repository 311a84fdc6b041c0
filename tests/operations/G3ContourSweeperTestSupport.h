// Shared pieces of the contour sweep and contour Boolean tests: recorded
// result loops, their areas, and union areas computed independently of the
// sweep (by slabs between event abscissae, and by coordinate compression).
#ifndef TRELVIK_TESTS_OPERATIONS_G3CONTOURSWEEPERTESTSUPPORT_H
#define TRELVIK_TESTS_OPERATIONS_G3CONTOURSWEEPERTESTSUPPORT_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <trelvik/operations/G3ContourLoader.h>

namespace sweep_test {

using P2 = std::array<double, 2>;
using Polygon = std::vector<P2>;

// One result contour: its first point, then one point per edge (the last
// equals the first), and the datum and type of each edge.
struct Loop {
    std::vector<std::array<double, 3>> points;
    std::vector<int> datums;
    std::vector<int> types;
    int vertexCount() const { return static_cast<int>(points.size()) - 1; }
    bool hasVertex(double x, double y, int ax = 0, int ay = 1) const {
        for (const auto& p : points)
            if (std::fabs(p[ax] - x) < 1e-9 && std::fabs(p[ay] - y) < 1e-9) return true;
        return false;
    }
};

inline double SignedArea(const Loop& l, int ax = 0, int ay = 1) {
    double a = 0.0;
    for (std::size_t i = 0; i + 1 < l.points.size(); ++i)
        a += l.points[i][ax] * l.points[i + 1][ay] - l.points[i + 1][ax] * l.points[i][ay];
    return 0.5 * a;
}

inline double TotalAbsArea(const std::vector<Loop>& loops) {
    double a = 0.0;
    for (const Loop& l : loops) a += std::fabs(SignedArea(l));
    return a;
}

// Receives a result stream and writes every call into a log.
class RecordingLoader : public G3ContourLoader {
public:
    std::vector<std::string> log;
    std::vector<Loop> loops;
    std::vector<int> announced;  // the edge count given with each contour

    void Begin(int x, int y, int sign) override { Note("Begin", x, y, sign); }
    void End() override { log.push_back("End"); }
    void GroupBegin(int group, int sign) override { Note("GroupBegin", group, sign, 0); }
    void GroupEnd() override { log.push_back("GroupEnd"); }
    void ContourBegin(double* p, int n, int c) override {
        Note("ContourBegin", n, c, 0);
        loops.emplace_back();
        loops.back().points.push_back({p[0], p[1], p[2]});
        announced.push_back(n);
    }
    void ContourSegment(double* p, int datum, int type) override {
        loops.back().points.push_back({p[0], p[1], p[2]});
        loops.back().datums.push_back(datum);
        loops.back().types.push_back(type);
    }
    void ContourEnd() override { log.push_back("ContourEnd"); }
    void Triangle(double*, double*, double*, int, int, int) override { log.push_back("Triangle"); }

    // The whole stream as text, points included, for comparing two runs.
    std::string Dump() const {
        std::string s;
        for (const std::string& l : log) s += l + "\n";
        char buf[128];
        for (const Loop& l : loops) {
            for (std::size_t i = 0; i < l.points.size(); ++i) {
                std::snprintf(buf, sizeof buf, "%.17g %.17g %.17g %d\n", l.points[i][0], l.points[i][1],
                              l.points[i][2], i == 0 ? -1 : l.datums[i - 1]);
                s += buf;
            }
        }
        return s;
    }

private:
    void Note(const char* what, int a, int b, int c) {
        log.push_back(std::string(what) + " " + std::to_string(a) + " " + std::to_string(b) + " " +
                      std::to_string(c));
    }
};

// Length covered, on the vertical line at x, by the union of the polygons,
// each taken by even-odd crossing.
inline double CoveredLength(const std::vector<Polygon>& polys, double x) {
    std::vector<std::pair<double, double>> spans;
    for (const Polygon& poly : polys) {
        std::vector<double> ys;
        for (std::size_t i = 0; i < poly.size(); ++i) {
            const P2& a = poly[i];
            const P2& b = poly[(i + 1) % poly.size()];
            if ((a[0] <= x) == (b[0] <= x)) continue;
            ys.push_back(a[1] + (x - a[0]) * (b[1] - a[1]) / (b[0] - a[0]));
        }
        std::sort(ys.begin(), ys.end());
        for (std::size_t i = 0; i + 1 < ys.size(); i += 2) spans.push_back({ys[i], ys[i + 1]});
    }
    std::sort(spans.begin(), spans.end());
    double len = 0.0, lo = 0.0, hi = 0.0;
    bool open = false;
    for (const auto& s : spans) {
        if (!open || s.first > hi) {
            if (open) len += hi - lo;
            lo = s.first;
            hi = s.second;
            open = true;
        } else {
            hi = std::max(hi, s.second);
        }
    }
    if (open) len += hi - lo;
    return len;
}

// Area of the union: between consecutive abscissae of vertices and edge
// crossings the covered length is linear in x, so its value at the middle
// of each slab times the slab's width is exact.
inline double UnionAreaBySlabs(const std::vector<Polygon>& polys) {
    std::vector<std::pair<P2, P2>> edges;
    std::vector<double> xs;
    for (const Polygon& poly : polys)
        for (std::size_t i = 0; i < poly.size(); ++i) {
            edges.push_back({poly[i], poly[(i + 1) % poly.size()]});
            xs.push_back(poly[i][0]);
        }
    for (std::size_t i = 0; i < edges.size(); ++i)
        for (std::size_t j = i + 1; j < edges.size(); ++j) {
            const P2 &p = edges[i].first, &r0 = edges[i].second, &q = edges[j].first, &s0 = edges[j].second;
            const double rx = r0[0] - p[0], ry = r0[1] - p[1], sx = s0[0] - q[0], sy = s0[1] - q[1];
            const double den = rx * sy - ry * sx;
            if (std::fabs(den) < 1e-15) continue;
            const double t = ((q[0] - p[0]) * sy - (q[1] - p[1]) * sx) / den;
            const double u = ((q[0] - p[0]) * ry - (q[1] - p[1]) * rx) / den;
            if (t > 0.0 && t < 1.0 && u > 0.0 && u < 1.0) xs.push_back(p[0] + t * rx);
        }
    std::sort(xs.begin(), xs.end());
    double area = 0.0;
    for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
        const double w = xs[i + 1] - xs[i];
        if (w <= 0.0) continue;
        area += w * CoveredLength(polys, 0.5 * (xs[i] + xs[i + 1]));
    }
    return area;
}

struct Rect {
    double x0, y0, x1, y1;
};

// Area of a union of axis-parallel rectangles on the grid of their
// coordinates.
inline double UnionAreaByCompression(const std::vector<Rect>& rects) {
    std::vector<double> xs, ys;
    for (const Rect& r : rects) {
        xs.push_back(r.x0);
        xs.push_back(r.x1);
        ys.push_back(r.y0);
        ys.push_back(r.y1);
    }
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    double area = 0.0;
    for (std::size_t i = 0; i + 1 < xs.size(); ++i)
        for (std::size_t j = 0; j + 1 < ys.size(); ++j) {
            const double cx = 0.5 * (xs[i] + xs[i + 1]), cy = 0.5 * (ys[j] + ys[j + 1]);
            for (const Rect& r : rects)
                if (cx > r.x0 && cx < r.x1 && cy > r.y0 && cy < r.y1) {
                    area += (xs[i + 1] - xs[i]) * (ys[j + 1] - ys[j]);
                    break;
                }
        }
    return area;
}

inline Polygon RectPolygon(const Rect& r) { return {{r.x0, r.y0}, {r.x1, r.y0}, {r.x1, r.y1}, {r.x0, r.y1}}; }

// The union's area from its boundary loops: outer loops count, holes (the
// loops of an "all loops" result that are not outer) are taken away.
inline double AreaFromOuterAndAll(const std::vector<Loop>& outer, const std::vector<Loop>& all) {
    const double outerArea = TotalAbsArea(outer);
    return outerArea - (TotalAbsArea(all) - outerArea);
}

}  // namespace sweep_test

#endif
