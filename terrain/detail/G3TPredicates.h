// The two geometric predicates of the triangulation kernel.
#ifndef TRELVIK_TERRAIN_DETAIL_G3TPREDICATES_H
#define TRELVIK_TERRAIN_DETAIL_G3TPREDICATES_H

#include <trelvik/terrain/detail/G3TReal.h>
#include <trelvik/terrain/detail/G3TVertex.h>

namespace trelvik::detail {

// Both are plain double arithmetic in exactly the order written (the build
// forbids contraction into fused multiply-adds), with no exact or adaptive
// fallback: only the sign is used, through the tolerant comparisons of
// G3TReal, so a value within kTriangulationTolerance of zero counts as zero
// (collinear, co-circular) and never causes a change. A null vertex gives 0.

// Twice the signed area of a, b, c; positive when they run counter-clockwise.
inline G3TReal Orientation(const ::G3TVertex* a, const ::G3TVertex* b, const ::G3TVertex* c)
{
    if (!a || !b || !c)
        return G3TReal(0.0);
    const double ax = a->GetX().Value(), ay = a->GetY().Value();
    const double bx = b->GetX().Value(), by = b->GetY().Value();
    const double cx = c->GetX().Value(), cy = c->GetY().Value();
    return G3TReal((ax - cx) * (by - cy) - (ay - cy) * (bx - cx));
}

// Positive when d lies inside the circle through a, b, c taken
// counter-clockwise.
inline G3TReal InCircle(const ::G3TVertex* a, const ::G3TVertex* b, const ::G3TVertex* c, const ::G3TVertex* d)
{
    if (!a || !b || !c || !d)
        return G3TReal(0.0);
    const double dx = d->GetX().Value(), dy = d->GetY().Value();
    const double adx = a->GetX().Value() - dx, ady = a->GetY().Value() - dy;
    const double bdx = b->GetX().Value() - dx, bdy = b->GetY().Value() - dy;
    const double cdx = c->GetX().Value() - dx, cdy = c->GetY().Value() - dy;
    const double bcdet = bdx * cdy - cdx * bdy;
    const double cadet = cdx * ady - adx * cdy;
    const double abdet = adx * bdy - bdx * ady;
    return G3TReal((adx * adx + ady * ady) * bcdet + (bdx * bdx + bdy * bdy) * cadet + (cdx * cdx + cdy * cdy) * abdet);
}

inline bool IsPositive(const G3TReal& v) { return v > 0.0; }
inline bool IsNegative(const G3TReal& v) { return v < 0.0; }
inline bool IsZero(const G3TReal& v) { return v == 0.0; }

} // namespace trelvik::detail

#endif
