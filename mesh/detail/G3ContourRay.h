// The ray test of hole bridging, split into per-edge steps so that the plain
// walk over a whole contour and the indexed search (which feeds only the
// edges near the ray) run the very same arithmetic.
#ifndef TRELVIK_MESH_DETAIL_G3CONTOURRAY_H
#define TRELVIK_MESH_DETAIL_G3CONTOURRAY_H

#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include <trelvik/foundation/GEnvelope.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3EdgeList.h>
#include <trelvik/mesh/G3Math.h>
#include <trelvik/mesh/G3Tolerance.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/mesh/detail/G3QuerySign.h>

namespace trelvik::detail {

// The sign rule of SignEps (zero within G3TOL_SIGN), inline: the ray tests
// decide it for every edge they look at.
inline int RaySign(double v) {
    if (std::fabs(v) < G3TOL_SIGN) return 0;
    return v > 0.0 ? 1 : -1;
}

// Length of b - a in the projection (x, y).
inline double RayDistance2(const double* a, const double* b, int x, int y) {
    const double dx = b[x] - a[x];
    const double dy = b[y] - a[y];
    return std::sqrt(dx * dx + dy * dy);
}

// Unit vector from `from` to `to` in the projection; (0, 0) for coincident
// points.
inline void RayUnit2(const double* from, const double* to, int x, int y, double* out) {
    out[0] = to[x] - from[x];
    out[1] = to[y] - from[y];
    const double len = std::sqrt(out[0] * out[0] + out[1] * out[1]);
    if (len > 0.0) {
        out[0] /= len;
        out[1] /= len;
    }
}

// A contour may pass the vertex X at which a bridge ends more than once
// (a hole already bridged there, two contours joined there). Each pass
// makes a corner, given by the far ends of its edge into X and its edge out
// of X. The bridge must enter the corner whose angle holds the direction
// from X to B, the bridge's other end, or the joined loop crosses itself
// and the contour walked after it turns the wrong way. That corner is
// bounded by the two edges at X that lie next to the direction on either
// side. Gives the index of the first such corner in the order given, 0 when
// none is (a bridge along an edge).
inline std::size_t BridgeCorner(G3Vertex* X, G3Vertex* B,
                                const std::vector<std::pair<G3Vertex*, G3Vertex*>>& corners, int x,
                                int y) {
    if (corners.size() < 2) return 0;
    const double base = G3Math::CalcAngle(X, B, 0.0, x, y);
    std::vector<std::pair<double, double>> angles;
    angles.reserve(corners.size());
    double lo = 0.0, hi = 0.0;
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const double a = G3Math::CalcAngle(X, corners[i].first, base, x, y);
        const double b = G3Math::CalcAngle(X, corners[i].second, base, x, y);
        angles.push_back({std::fmin(a, b), std::fmax(a, b)});
        if (i == 0 || angles[i].first < lo) lo = angles[i].first;
        if (i == 0 || angles[i].second > hi) hi = angles[i].second;
    }
    for (std::size_t i = 0; i < angles.size(); ++i)
        if (angles[i].first == lo && angles[i].second == hi) return i;
    return 0;
}

// The ray segment P-Q of one search pass on the axes (x, y): its line
// a*X + b*Y + c = 0 (unit normal) and its dominant axis. R is the end of
// the first ray of the search.
struct ContourRay {
    const double* P;
    const double* Q;
    const double* R;
    int x, y, dom;
    double a, b, c;

    ContourRay(const double* p, const double* q, const double* r, int ax, int ay)
        : P(p), Q(q), R(r), x(ax), y(ay) {
        a = Q[y] - P[y];
        b = P[x] - Q[x];
        const double len = std::sqrt(a * a + b * b);
        if (len > 0.0) {
            a /= len;
            b /= len;
        }
        c = -(a * P[x] + b * P[y]);
        dom = std::fabs(P[x] - Q[x]) > std::fabs(Q[y] - P[y]) ? x : y;
    }

    double Offset(const double* X) const { return a * X[x] + b * X[y] + c; }
    int Side(const double* X) const { return RaySign(Offset(X)); }
    // X lies strictly between P and Q on the dominant axis.
    bool InRange(const double* X) const {
        const double v = X[dom], p = P[dom], q = Q[dom];
        return p < q ? (p < v && v < q) : (q < v && v < p);
    }

    // The box of P and Q lies wholly beyond the envelope on either axis.
    bool Rejects(GEnvelope* envelope) const {
        const double* lo = envelope->GetMin();
        const double* hi = envelope->GetMax();
        for (int axis : {x, y}) {
            const double pmin = P[axis] < Q[axis] ? P[axis] : Q[axis];
            const double pmax = P[axis] < Q[axis] ? Q[axis] : P[axis];
            if (pmin > hi[axis] || pmax < lo[axis]) return true;
        }
        return false;
    }
};

// What one edge offers the ray: up to two candidate hits in the order the
// walk considers them (its first vertex, its second vertex, or a crossing
// inside it), each with its distance from P. The offers do not depend on
// what the walk has found so far.
struct RayEdgeOffer {
    enum Kind { kVertex1, kVertex2, kCrossing };
    int n = 0;
    Kind kind[2];
    double d[2];
    double X[3];  // the crossing point, when one is offered
};

// The edge runs from A to B in the order of its contour.
inline void OfferOfEdge(const ContourRay& ray, const double* A, const double* B, RayEdgeOffer* out) {
    out->n = 0;
    const int x = ray.x, y = ray.y;
    const int sA = ray.Side(A);
    const int sB = ray.Side(B);
    if (sA == 0) {
        const double dA = RayDistance2(ray.P, A, x, y);
        // The edge starts at the ray's origin: it cannot block the ray.
        if (dA < G3TOL_CONTOUR) return;
        if (ray.InRange(A)) {
            out->kind[out->n] = RayEdgeOffer::kVertex1;
            out->d[out->n++] = dA;
        }
    }
    if (sB == 0) {
        const double dB = RayDistance2(ray.P, B, x, y);
        if (ray.InRange(B)) {
            out->kind[out->n] = RayEdgeOffer::kVertex2;
            out->d[out->n++] = dB;
        }
    }
    if (sA != 0 && sA == -sB) {
        const double fA = ray.Offset(A);
        const double fB = ray.Offset(B);
        const double t = std::fabs(fA / (fA - fB));
        double* X = out->X;
        X[0] = A[0] + (B[0] - A[0]) * t;
        X[1] = A[1] + (B[1] - A[1]) * t;
        X[2] = A[2] + (B[2] - A[2]) * t;
        const double dX = RayDistance2(ray.P, X, x, y);
        if (dX < G3TOL_CONTOUR) return;
        if (ray.InRange(X)) {
            out->kind[out->n] = RayEdgeOffer::kCrossing;
            out->d[out->n++] = dX;
        }
    }
}

// One step of the walk over a contour's edges: an offer of e replaces the
// best hit when it is nearer by more than the tolerance.
inline void RayWalkStep(const ContourRay& ray, G3Edge* e, GContourIntersectPoint* hit, double* best) {
    G3Vertex* a = e->GetVertex1();
    G3Vertex* b = e->GetVertex2();
    RayEdgeOffer offer;
    OfferOfEdge(ray, a->GetXYZ(), b->GetXYZ(), &offer);
    for (int k = 0; k < offer.n; ++k) {
        const double d = offer.d[k];
        if (!(*best < 0.0 || d < *best - G3TOL_CONTOUR)) continue;
        switch (offer.kind[k]) {
        case RayEdgeOffer::kVertex1: hit->SetVertex(e, a); break;
        case RayEdgeOffer::kVertex2: hit->SetVertex(e, b); break;
        case RayEdgeOffer::kCrossing: hit->SetEdge(e, offer.X); break;
        }
        *best = d;
    }
}

// Whether a hit inside the edge a-b (running in the order of its contour)
// moves to a rather than to b: to the end that lies nearer to the direction
// of the first ray.
inline bool RayMovesToFirstEnd(const ContourRay& ray, const double* a, const double* b) {
    double u1[2], u2[2], r[2];
    RayUnit2(ray.P, a, ray.x, ray.y, u1);
    RayUnit2(ray.P, b, ray.x, ray.y, u2);
    RayUnit2(ray.P, ray.R, ray.x, ray.y, r);
    return u1[0] * r[0] + u1[1] * r[1] >= u2[0] * r[0] + u2[1] * r[1];
}

// After the walk: a hit inside an edge moves to the end of that edge that
// lies nearer to the direction of the first ray. Returns the distance of
// the hit, or -1.
inline double RayWalkFinish(const ContourRay& ray, GContourIntersectPoint* hit, double best) {
    G3Edge* e = hit->GetEdge();
    if (best > 0.0 && hit->GetVertex() == nullptr && e != nullptr) {
        G3Vertex* a = e->GetVertex1();
        G3Vertex* b = e->GetVertex2();
        G3Vertex* v = RayMovesToFirstEnd(ray, a->GetXYZ(), b->GetXYZ()) ? a : b;
        hit->SetVertex(e, v);
        return RayDistance2(ray.P, v->GetXYZ(), ray.x, ray.y);
    }
    return best;
}

// The whole test of one contour: box rejection, then every edge from the
// last to the first.
inline double ContourRayHit(G3EdgeList* contour, const ContourRay& ray,
                            GContourIntersectPoint* hit) {
    if (ray.Rejects(contour->GetEnvelope())) return -1.0;
    hit->Reset();
    double best = -1.0;
    for (int i = contour->size() - 1; i >= 0; --i) RayWalkStep(ray, contour->GetEdge(i), hit, &best);
    return RayWalkFinish(ray, hit, best);
}

}  // namespace trelvik::detail

#endif
