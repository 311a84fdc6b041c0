// One edge of the crossing-number test of a point against a polygon in a
// projection: the rules of the facet point query, shared with every search
// that must decide containment exactly as that query does.
#ifndef TRELVIK_MESH_DETAIL_G3CROSSINGTEST_H
#define TRELVIK_MESH_DETAIL_G3CROSSINGTEST_H

#include <cmath>

#include <trelvik/mesh/detail/G3QuerySign.h>

namespace trelvik::detail {

// Offset of a polygon vertex v from the query point p on the axes (i, j)
// and its tolerant signs.
struct CrossingProbe {
    double dx, dy;
    int sx, sy;
};

inline CrossingProbe MakeCrossingProbe(const double* v, int i, int j, const double* p, double tolerance) {
    CrossingProbe r;
    r.dx = v[i] - p[i];
    r.dy = v[j] - p[j];
    r.sx = ToleranceSign(r.dx, tolerance);
    r.sy = ToleranceSign(r.dy, tolerance);
    return r;
}

enum class CrossingResult { Nothing, Count, VertexHit, EdgeHit };

// The polygon edge P->Q against the ray from the query point along +i:
// Count when it crosses the ray, VertexHit when Q is the point, EdgeHit
// when the point lies on the edge.
inline CrossingResult TestCrossing(const CrossingProbe& P, const CrossingProbe& Q, double tolerance) {
    if (Q.sx == 0 && Q.sy == 0) return CrossingResult::VertexHit;
    if (P.sy == 0 && Q.sy == 0 && P.sx == -Q.sx) return CrossingResult::EdgeHit;
    if (P.sy != 0 && P.sy == -Q.sy) {
        const double D = (P.dx * Q.dy - Q.dx * P.dy) / (Q.dy - P.dy);
        if (std::fabs(D) < tolerance) return CrossingResult::EdgeHit;
        return D > 0.0 ? CrossingResult::Count : CrossingResult::Nothing;
    }
    // A vertex on the ray counts once for each of its edges that goes to the
    // positive side.
    if (P.sy == 0 && Q.sy == 1) return P.sx == 1 ? CrossingResult::Count : CrossingResult::Nothing;
    if (P.sy == 1 && Q.sy == 0) return Q.sx == 1 ? CrossingResult::Count : CrossingResult::Nothing;
    return CrossingResult::Nothing;
}

}  // namespace trelvik::detail

#endif
