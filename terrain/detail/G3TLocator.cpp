#include <trelvik/terrain/detail/G3TLocator.h>

#include <cstddef>

#include <trelvik/terrain/detail/G3TPredicates.h>

namespace trelvik::detail {

namespace {

// Below this many triangles every triangle is tried as a start; above it
// a fixed number of samples is drawn.
constexpr std::size_t kFullScanTriangles = 200;
constexpr int kSamples = 20;
// Each sample advances the cursor by 1 to kSampleStride triangles.
constexpr int kSampleStride = 20;

G3TReal SquaredDistance(const ::G3TVertex* p, const ::G3TVertex* q)
{
    const G3TReal dx = p->GetX() - q->GetX();
    const G3TReal dy = p->GetY() - q->GetY();
    return dx * dx + dy * dy;
}

bool Usable(const G3TTriHandle& h) { return !h.IsNull() && !h.IsDummy(); }

} // namespace

void G3TLocator::LinkVerticesToTriangles()
{
    for (G3TTriangle& t : m_pMesh->Triangles()) {
        for (int o = 0; o < 3; ++o) {
            const G3TTriHandle h(&t, o);
            if (::G3TVertex* v = h.Org())
                v->SetTriangle(h);
        }
    }
}

// A 15-bit linear congruential generator (the classic C runtime recurrence,
// state * 214013 + 2531011, bits 16..30 of the state), kept per locator.
int G3TLocator::NextRandom()
{
    m_RandomState = m_RandomState * 214013u + 2531011u;
    return static_cast<int>((m_RandomState >> 16) & 0x7fffu);
}

int G3TLocator::Locate(const ::G3TVertex* point, G3TTriHandle& handle)
{
    if (!point || !Usable(handle) || !handle.Org())
        return kLocatedOutside;

    G3TReal best = SquaredDistance(point, handle.Org());
    if (Usable(m_Recent) && m_Recent.Org()) {
        if (*m_Recent.Org() == *point) {
            handle = m_Recent;
            return kLocatedOnVertex;
        }
        const G3TReal dist = SquaredDistance(point, m_Recent.Org());
        if (dist < best) {
            handle = m_Recent;
            best = dist;
        }
    }

    // Start from whichever sampled triangle has its origin (at orientation
    // 0) nearest to the point.
    auto consider = [&](G3TTriangle* t) {
        const G3TTriHandle h(t, 0);
        const ::G3TVertex* o = h.Org();
        if (!o)
            return;
        const G3TReal dist = SquaredDistance(point, o);
        if (dist < best) {
            handle = h;
            best = dist;
        }
    };
    const G3TList<G3TTriangle>& triangles = m_pMesh->Triangles();
    if (triangles.Size() <= kFullScanTriangles) {
        for (G3TTriangle& t : triangles)
            consider(&t);
    } else {
        // The cursor carries on from one sample to the next; every step
        // draws a fresh number, so a sample moves it 1 to 20 triangles.
        G3TTriangle* cursor = triangles.Front();
        for (int s = 0; s < kSamples; ++s) {
            for (int j = 0;; ++j) {
                if (NextRandom() % kSampleStride + 1 <= j)
                    break;
                cursor = triangles.After(cursor);
                if (!cursor)
                    cursor = triangles.Front();
            }
            consider(cursor);
        }
    }

    const ::G3TVertex* o = handle.Org();
    const ::G3TVertex* d = handle.Dest();
    if (*o == *point)
        return kLocatedOnVertex;
    if (d && *d == *point) {
        handle.Next();
        return kLocatedOnVertex;
    }
    const G3TReal a = Orientation(o, d, point);
    if (IsNegative(a)) {
        // The point is beyond this side: start from the other side of it.
        handle.Sym();
        if (handle.IsDummy())
            return kLocatedOutside;
    } else if (IsZero(a)) {
        if ((o->GetX() < point->GetX()) == (point->GetX() < d->GetX()) &&
            (o->GetY() < point->GetY()) == (point->GetY() < d->GetY()))
            return kLocatedOnSide;
    }
    return WalkTo(point, handle);
}

int G3TLocator::WalkTo(const ::G3TVertex* point, G3TTriHandle& handle)
{
    if (!point || !Usable(handle))
        return kLocatedOutside;
    const ::G3TVertex* o = handle.Org();
    const ::G3TVertex* d = handle.Dest();
    const ::G3TVertex* a = handle.Apex();
    if (!o || !d || !a)
        return ScanAll(point, handle);

    // A straight walk visits every triangle at most once in a Delaunay
    // triangulation; more steps than triangles means it is cycling.
    const std::size_t limit = m_pMesh->GetTriangleCount() + 1;
    std::size_t steps = 0;
    G3TTriHandle next;
    while (!(*a == *point)) {
        if (++steps > limit)
            return ScanAll(point, handle);
        const G3TReal da = Orientation(o, a, point);
        const G3TReal oa = Orientation(a, d, point);
        bool moveleft;
        if (IsPositive(da)) {
            if (IsPositive(oa)) {
                // Both sides face the point: leave through the one whose
                // direction agrees better with the way to the point.
                const G3TReal along = (a->GetX() - point->GetX()) * (d->GetX() - o->GetX()) +
                    (a->GetY() - point->GetY()) * (d->GetY() - o->GetY());
                moveleft = IsPositive(along);
            } else {
                moveleft = true;
            }
        } else {
            if (!IsPositive(oa)) {
                if (IsZero(da)) {
                    handle.Prev();
                    return kLocatedOnSide;
                }
                if (IsZero(oa)) {
                    handle.Next();
                    return kLocatedOnSide;
                }
                return kLocatedInTriangle;
            }
            moveleft = false;
        }
        if (moveleft) {
            next.Prev(handle);
            d = a;
        } else {
            next.Next(handle);
            o = a;
        }
        handle.Sym(next);
        if (handle.IsDummy()) {
            // The walk left the triangulation.
            handle = next;
            return kLocatedOutside;
        }
        a = handle.Apex();
        if (!a)
            return ScanAll(point, handle);
    }
    handle.Prev();
    return kLocatedOnVertex;
}

// The fallback of a walk that does not arrive: a vertex equal to the point,
// else a triangle that contains it (on a side or inside), else outside with
// the handle left where it was.
int G3TLocator::ScanAll(const ::G3TVertex* point, G3TTriHandle& handle) const
{
    const G3TList<G3TTriangle>& triangles = m_pMesh->Triangles();
    for (G3TTriangle& t : triangles) {
        for (int o = 0; o < 3; ++o) {
            const G3TTriHandle h(&t, o);
            if (h.Org() && *h.Org() == *point) {
                handle = h;
                return kLocatedOnVertex;
            }
        }
    }
    for (G3TTriangle& t : triangles) {
        if (t.IsOuter())
            continue;
        G3TReal side[3];
        bool outside = false;
        for (int o = 0; o < 3 && !outside; ++o) {
            const G3TTriHandle h(&t, o);
            side[o] = Orientation(h.Org(), h.Dest(), point);
            outside = IsNegative(side[o]);
        }
        if (outside)
            continue;
        for (int o = 0; o < 3; ++o) {
            if (IsZero(side[o])) {
                handle = G3TTriHandle(&t, o);
                return kLocatedOnSide;
            }
        }
        handle = G3TTriHandle(&t, 0);
        return kLocatedInTriangle;
    }
    return kLocatedOutside;
}

} // namespace trelvik::detail
