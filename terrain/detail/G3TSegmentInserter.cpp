#include <trelvik/terrain/detail/G3TSegmentInserter.h>

#include <cmath>
#include <cstddef>

#include <trelvik/terrain/detail/G3TPredicates.h>

namespace trelvik::detail {

namespace {

bool HasNullVertex(const G3TTriHandle& h)
{
    const G3TTriangle* t = h.GetTriangle();
    return !t->GetVertex(0) || !t->GetVertex(1) || !t->GetVertex(2);
}

bool IsFinitePoint(const ::G3TVertex* v)
{
    return std::isfinite(v->GetX().Value()) && std::isfinite(v->GetY().Value());
}

} // namespace

G3TSegmentInserter::G3TSegmentInserter(G3TMesh* mesh)
    : m_pMesh(mesh), m_pLocator(new G3TLocator(mesh)), m_pDelaunay(nullptr)
{
    try {
        m_pDelaunay = new G3TIncrementalDelaunay(mesh);
    } catch (...) {
        delete m_pLocator;
        throw;
    }
    m_pLocator->LinkVerticesToTriangles();
}

G3TSegmentInserter::~G3TSegmentInserter()
{
    delete m_pDelaunay;
    delete m_pLocator;
}

int G3TSegmentInserter::InsertSegment(::G3TVertex* start, ::G3TVertex* end, unsigned char mark)
{
    if (m_pMesh->GetTriangleCount() == 0)
        return 1;
    if (!start || !end)
        return 0;
    if (!IsFinitePoint(start) || !IsFinitePoint(end))
        return kLocatedOutside;
    if (*start == *end)
        return 1; // both ends on one vertex: nothing to constrain

    ::G3TVertex* endpoints[2] = {start, end};
    G3TTriHandle first;
    for (int i = 0; i < 2; ++i) {
        G3TTriHandle h = endpoints[i]->GetTriangle();
        // The handle a vertex keeps may be stale (flips since it was linked
        // rotate the triangles around it); it is used only while the vertex
        // is still its origin.
        if (h.IsNull() || h.Org() != endpoints[i]) {
            h = m_pMesh->GetDummyTriangle()->GetTriangle(0);
            if (h.IsDummy())
                return 1;
            if (HasNullVertex(h))
                return 0;
            const int where = m_pLocator->Locate(endpoints[i], h);
            if (where != kLocatedOnVertex)
                return where;
        }
        if (h.IsDummy())
            return 1;
        if (HasNullVertex(h))
            return 0;
        // Both ends located on one vertex (duplicates of each other).
        if (*h.Org() == *endpoints[1 - i])
            return 1;
        m_pLocator->SetRecent(h);
        if (FollowSegment(h, endpoints[1 - i], mark))
            return 1;
        // The walk may have moved past vertices on the segment.
        endpoints[i] = h.Org();
        if (i == 0)
            first = h;
    }
    return ForceSegment(first, endpoints[1], mark);
}

int G3TSegmentInserter::TurnTowards(G3TTriHandle& h, const ::G3TVertex* target)
{
    const ::G3TVertex* o = h.Org();
    const ::G3TVertex* d = h.Dest();
    const ::G3TVertex* a = h.Apex();
    G3TReal left = Orientation(target, o, a);
    G3TReal right = Orientation(o, target, d);
    bool leftflag = IsPositive(left);
    bool rightflag = IsPositive(right);
    if (leftflag && rightflag) {
        // The target lies behind the origin: turn whichever way does not
        // run off the hull at once.
        G3TTriHandle probe;
        probe.OrgNext(h);
        if (probe.IsDummy())
            leftflag = false;
        else
            rightflag = false;
    }
    // A turn visits each triangle around the origin at most once; the bound
    // only guards against a mesh that is no longer a triangulation.
    const std::size_t limit = m_pMesh->GetTriangleCount() + 1;
    std::size_t steps = 0;
    while (leftflag) {
        h.OrgNext();
        if (h.IsDummy() || ++steps > limit)
            return kDirectionWithin;
        a = h.Apex();
        right = left;
        left = Orientation(target, o, a);
        leftflag = IsPositive(left);
    }
    while (rightflag) {
        h.OrgPrev();
        if (h.IsDummy() || ++steps > limit)
            return kDirectionWithin;
        d = h.Dest();
        left = right;
        right = Orientation(o, target, d);
        rightflag = IsPositive(right);
    }
    if (IsZero(left))
        return kDirectionAlongApex;
    if (IsZero(right))
        return kDirectionAlongDestination;
    return kDirectionWithin;
}

bool G3TSegmentInserter::FollowSegment(G3TTriHandle& h, ::G3TVertex* endpoint, unsigned char mark)
{
    // Each step moves the origin to a vertex on the segment, nearer to the
    // endpoint, so a walk takes at most one step per vertex.
    const std::size_t limit = m_pMesh->GetVertexCount() + 1;
    for (std::size_t steps = 0; steps <= limit; ++steps) {
        const int dir = TurnTowards(h, endpoint);
        if (h.IsDummy() || HasNullVertex(h))
            return true;
        const ::G3TVertex* d = h.Dest();
        const ::G3TVertex* a = h.Apex();
        if (*a == *endpoint) {
            h.Prev();
            m_pDelaunay->AttachConstraint(h, mark);
            return true;
        }
        if (*d == *endpoint) {
            m_pDelaunay->AttachConstraint(h, mark);
            return true;
        }
        if (dir == kDirectionAlongApex) {
            // The side from the apex (on the segment) to the origin; the walk
            // continues from the apex.
            h.Prev();
            m_pDelaunay->AttachConstraint(h, mark);
            continue;
        }
        if (dir == kDirectionAlongDestination) {
            m_pDelaunay->AttachConstraint(h, mark);
            h.Next();
            continue;
        }
        return false;
    }
    return true;
}

bool G3TSegmentInserter::CanForce(const G3TTriHandle& h, const ::G3TVertex* endpoint) const
{
    // The crossing side runs from a vertex right of the segment to one left
    // of it. Forcing flips exactly the sides this walk crosses, in this
    // order, and reads the same vertices through the same predicates, so
    // the walk foretells where forcing would stop.
    const ::G3TVertex* s = h.Org();
    G3TTriHandle side;
    side.Next(h);
    G3TTriHandle beyond;
    const std::size_t limit = m_pMesh->GetTriangleCount() + 1;
    for (std::size_t steps = 0; steps < limit; ++steps) {
        if (!side.EdgeOnSide().IsDummy())
            return false; // an earlier constraint crosses the segment
        beyond.Sym(side);
        if (beyond.IsDummy() || HasNullVertex(beyond))
            return false;
        const ::G3TVertex* far = beyond.Apex();
        if (*far == *endpoint)
            return true;
        const G3TReal area = Orientation(s, endpoint, far);
        if (IsZero(area))
            return true; // forcing stops at a vertex on the segment
        if (IsPositive(area))
            side.Next(beyond);
        else
            side.Prev(beyond);
    }
    return false;
}

int G3TSegmentInserter::ForceSegment(G3TTriHandle& h, ::G3TVertex* endpoint, unsigned char mark)
{
    for (;;) {
        if (h.IsNull() || h.IsDummy() || HasNullVertex(h) || !CanForce(h, endpoint))
            return 0;
        const ::G3TVertex* s = h.Org();
        G3TTriHandle fix;
        fix.Next(h);
        if (!m_pDelaunay->Flip(fix))
            return 0;
        bool collision = false;
        bool stopped = false;
        G3TTriHandle fix2;
        for (;;) {
            const ::G3TVertex* far = fix.Org();
            if (*far == *endpoint) {
                fix2.OrgPrev(fix);
                RestoreDelaunay(fix, false);
                RestoreDelaunay(fix2, true);
                break;
            }
            const G3TReal area = Orientation(s, endpoint, far);
            if (IsZero(area)) {
                // A vertex on the segment: this piece ends there.
                collision = true;
                fix2.OrgPrev(fix);
                RestoreDelaunay(fix, false);
                RestoreDelaunay(fix2, true);
                break;
            }
            if (IsPositive(area)) {
                // far lies left of the segment: repair the left fan, then dig
                // through the side from far to the right.
                fix2.OrgPrev(fix);
                RestoreDelaunay(fix2, true);
                fix.Prev();
            } else {
                RestoreDelaunay(fix, false);
                fix.OrgPrev();
            }
            // fix's side now crosses the segment. CanForce has seen that it is
            // an unconstrained interior side; should the flip still be
            // refused, the fans are repaired and nothing is attached.
            G3TTriHandle crossing = fix;
            if (!m_pDelaunay->Flip(fix)) {
                fix = crossing;
                fix2.OrgPrev(fix);
                RestoreDelaunay(fix, false);
                RestoreDelaunay(fix2, true);
                stopped = true;
                break;
            }
        }
        if (stopped)
            return 0;
        m_pDelaunay->AttachConstraint(fix, mark);
        if (!collision)
            return 1;
        // The rest of the segment runs from the vertex met on it.
        if (FollowSegment(fix, endpoint, mark))
            return 1;
        h = fix;
    }
}

void G3TSegmentInserter::RestoreDelaunay(G3TTriHandle& fix, bool leftside)
{
    // Each flip opens two places to look again: the next side along fix's
    // own chain (taken at once) and the side beyond the flipped one (kept
    // for later). Pending sides are taken last in, first out, which visits
    // them in the order of a depth-first repair.
    const std::size_t base = m_Pending.size();
    RestoreChain(fix, leftside);
    while (m_Pending.size() > base) {
        G3TTriHandle far = m_Pending.back();
        m_Pending.pop_back();
        RestoreChain(far, leftside);
    }
}

void G3TSegmentInserter::RestoreChain(G3TTriHandle& fix, bool leftside)
{
    G3TTriHandle near, far;
    for (;;) {
        near.Next(fix);
        far.Sym(near);
        if (far.IsDummy() || !near.EdgeOnSide().IsDummy())
            return;
        const ::G3TVertex* nv = near.Apex();
        const ::G3TVertex* lv = near.Org();
        const ::G3TVertex* rv = near.Dest();
        const ::G3TVertex* fv = far.Apex();
        // Stop where the previous polygon vertex is reflex.
        if (leftside) {
            if (!IsPositive(Orientation(nv, lv, fv)))
                return;
        } else {
            if (!IsPositive(Orientation(fv, rv, nv)))
                return;
        }
        // A far triangle that is not inverted and a locally Delaunay side
        // need nothing.
        if (IsPositive(Orientation(rv, lv, fv)) && !IsPositive(InCircle(lv, fv, rv, nv)))
            return;
        m_pDelaunay->Flip(near);
        fix.Prev();
        m_Pending.push_back(far);
    }
}

} // namespace trelvik::detail
