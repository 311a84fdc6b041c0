/*
 * Flat-geometry tests for roof outlines: whether two segments cross, where two lines meet, which
 * way a path turns, whether two planes match, and the plane of a pitched roof face over an edge.
 * SegmentsCross and LinesIntersect2D share one parameter solver, and both turn tests read the z of
 * the cross product of unit directions against a tolerance. Only x and y count in the crossing
 * tests.
 */
#include <trelvik/terrain/G3Roof2D.h>

#include <cmath>

#include <trelvik/foundation/GMatrix.h>
#include <trelvik/mesh/G3Math.h>
#include <trelvik/mesh/G3Point.h>
#include <trelvik/terrain/G3RoofTolerance.h>
#include <trelvik/terrain/G3RoofVertex.h>
#include <trelvik/terrain/detail/G3RoofIndex.h>

namespace {

// The shared parameters of SegmentsCross and LinesIntersect2D: with
// a = p1 - p2, b = p4 - p3, c = p2 - p4 the crossing is p2 + t a = p4 - u b.
bool CrossingParameters(const G3Point* p1, const G3Point* p2, const G3Point* p3, const G3Point* p4,
                        double* t, double* u) {
    const double ax = p1->GetX() - p2->GetX(), ay = p1->GetY() - p2->GetY();
    const double bx = p4->GetX() - p3->GetX(), by = p4->GetY() - p3->GetY();
    const double cx = p2->GetX() - p4->GetX(), cy = p2->GetY() - p4->GetY();
    // det is the 2D cross product of a and b, and near-parallel lines give no parameters; e.g.
    // p1=(1,0), p2=(0,0), p3=(0.5,1), p4=(0.5,-1) give det=-2, t=0.5, u=0.5, both meeting at
    // (0.5,0).
    const double det = ax * by - ay * bx;
    if (std::fabs(det) < G3ROOF_TOL_DET) return false;
    *t = -(cx * by - bx * cy) / det;
    *u = -(ax * cy - cx * ay) / det;
    return true;
}

bool StrictlyInside(double s) {
    // The margin keeps parameters at the ends out, so meeting only at an endpoint is not a
    // crossing here.
    return s > G3ROOF_TOL_PARAMETER && s < 1.0 - G3ROOF_TOL_PARAMETER;
}

void UnitDirection(const G3Point* from, const G3Point* to, double d[3]) {
    V3Diff(to->GetXYZ(), from->GetXYZ(), d);
    V3Normalize(d);
}

}  // namespace

bool SegmentsCross(G3Point* p1, G3Point* p2, G3Point* p3, G3Point* p4) {
    // Touching counts: an endpoint on the other segment is a crossing before any parameter test.
    if (PtOnSegment(p1, p3, p4) || PtOnSegment(p2, p3, p4) || PtOnSegment(p3, p1, p2) ||
        PtOnSegment(p4, p1, p2))
        return true;
    double t = 0.0, u = 0.0;
    if (!CrossingParameters(p1, p2, p3, p4, &t, &u)) return false;
    return StrictlyInside(t) && StrictlyInside(u);
}

bool LinesIntersect2D(G3Point* p, G3Point* q, G3Point* r, G3Point* s, double* t, double* u) {
    double tt = 0.0, uu = 0.0;
    if (!CrossingParameters(p, q, r, s, &tt, &uu)) return false;
    *t = tt;
    *u = uu;
    return true;
}

int TurnDirection(G3Point* a, G3Point* b, G3Point* c) {
    double d1[3], d2[3], w[3];
    UnitDirection(a, b, d1);
    UnitDirection(b, c, d2);
    V3Cross(d1, d2, w);
    // A clockwise turn in xy gives 1, counterclockwise -1, and straight or reversing 0.
    if (w[2] < -G3ROOF_TOL_TURN) return 1;
    if (w[2] > G3ROOF_TOL_TURN) return -1;
    return 0;
}

bool TurnsClockwise(G3Point* a, G3Point* b, G3Point* c, G3Point* d) {
    double u[3], v[3], w[3];
    UnitDirection(a, b, u);
    UnitDirection(c, d, v);
    V3Cross(u, v, w);
    if (w[2] < 0.0) return true;
    // With nearly parallel directions, only opposite ones (negative dot) count as clockwise.
    return std::fabs(w[2]) < G3ROOF_TOL_TURN && V3Dot(u, v) < 0.0;
}

bool PlanesEqual(const double* e, const double* f) {
    double sum = 0.0;
    for (int i = 0; i < 4; ++i) sum += (e[i] - f[i]) * (e[i] - f[i]);
    // All four coefficients are compared together, so planes differing only in scale or sign are
    // not equal.
    return std::sqrt(sum) < G3ROOF_TOL_PLANE;
}

bool CalcPitchPlane(G3Point* p, G3Point* q, double angle, double plane[4]) {
    double d[3];
    UnitDirection(p, q, d);
    // Right of the direction of travel: the inside of a clockwise outline.
    const double s[3] = {d[1], -d[0], 0.0};
    double r[3];
    // r lies one unit to the right of q and is raised by tan(angle); e.g. angle π/4 raises it by
    // 1, a 45° slope rising inward.
    V3Sum(q->GetXYZ(), s, r);
    r[2] += std::tan(angle);
    return CALC_PLANE_EQUATION(p->GetXYZ(), q->GetXYZ(), r, plane);
}

bool IsSelfCrossing(G3RoofVertex* head) {
    // Pairs are found by a sweep over x; the plain test of every pair is
    // trelvik::detail::CrossingEdgePairsPlain.
    return trelvik::detail::AnyCrossingEdgePair(head);
}
