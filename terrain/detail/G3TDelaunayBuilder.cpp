#include <trelvik/terrain/detail/G3TDelaunayBuilder.h>

#include <cmath>
#include <utility>

#include <trelvik/terrain/detail/G3TPredicates.h>
#include <trelvik/terrain/detail/G3TSort.h>

namespace trelvik::detail {

namespace {

using Entry = G3TDelaunayBuilder::Entry;

struct ByXY {
    bool operator()(const Entry& a, const Entry& b) const { return LessXY(a.x, a.y, b.x, b.y); }
};
struct ByYX {
    bool operator()(const Entry& a, const Entry& b) const { return LessYX(a.x, a.y, b.x, b.y); }
};

// The size of the ranges whose vertex records are fetched ahead (see
// Divide): small enough for their records to stay in cache through the
// range's merges.
constexpr std::size_t kPrefetchRange = 64;

inline void PrefetchCoordinates(const ::G3TVertex* v)
{
#if defined(__GNUC__)
    // x and y may straddle a cache line.
    const char* p = reinterpret_cast<const char*>(v);
    __builtin_prefetch(p);
    __builtin_prefetch(p + 2 * sizeof(double) - 1);
#else
    (void)v;
#endif
}

bool SamePosition(const Entry& a, const Entry& b)
{
    return G3TReal(a.x) == G3TReal(b.x) && G3TReal(a.y) == G3TReal(b.y);
}

// Tolerant coordinate tests on vertices that may be null (a null vertex
// never satisfies them).
bool BelowY(const ::G3TVertex* a, const ::G3TVertex* b) { return a && b && ApartBelow(a->GetY().Value(), b->GetY().Value()); }
bool AboveY(const ::G3TVertex* a, const ::G3TVertex* b) { return a && b && ApartBelow(b->GetY().Value(), a->GetY().Value()); }
bool LeftX(const ::G3TVertex* a, const ::G3TVertex* b) { return a && b && ApartBelow(a->GetX().Value(), b->GetX().Value()); }
bool RightX(const ::G3TVertex* a, const ::G3TVertex* b) { return a && b && ApartBelow(b->GetX().Value(), a->GetX().Value()); }

// Whether the triangle base0, base1, apex (counter-clockwise) would cover
// vertex v: v lies not strictly outside the side apex-base1 nor the side
// base0-apex, and strictly above the base base0-base1.
bool WouldCover(const ::G3TVertex* v, const ::G3TVertex* base0, const ::G3TVertex* base1, const ::G3TVertex* apex)
{
    return !IsPositive(Orientation(v, apex, base1)) && !IsPositive(Orientation(v, base0, apex)) &&
        IsPositive(Orientation(v, base0, base1));
}

// Whether the triangle base0, base1, apex that a cross edge to the other
// part's candidate would close covers a vertex of this part: its candidate
// (the apex of the outer triangle cand) or a vertex further along its
// boundary.
//
// While no edge of the part has been removed in this merge its boundary is
// convex, and the candidate alone decides (steps is 0): a convex part that
// the candidate keeps outside the triangle's corner at the base stays
// outside the whole triangle. Removed edges dent the boundary in, and a
// vertex behind the candidate may then lie in the triangle, so the walk goes
// on, up to steps more vertices, until a vertex lies plainly outside the
// triangle's circumcircle (a vertex in the triangle is inside it) or no
// longer above the base. stepOn moves a handle to the next outer triangle of
// the part's boundary.
template <class StepOn>
bool TriangleCoversPart(G3TTriHandle cand, const ::G3TVertex* base0, const ::G3TVertex* base1, const ::G3TVertex* apex,
    StepOn stepOn, std::size_t steps)
{
    const ::G3TVertex* v = cand.Apex();
    for (;;) {
        if (WouldCover(v, base0, base1, apex))
            return true;
        if (steps-- == 0 || IsNegative(InCircle(base0, base1, apex, v)))
            return false;
        stepOn(cand);
        v = cand.Apex();
        if (!v || !IsPositive(Orientation(v, base0, base1)))
            return false;
    }
}

// Breaks a tie of the cross edge choice below (the in-circle test within the
// tolerance): true when the left triangle would cover a vertex of the right
// part and the right triangle covers none of the left part. leftSteps and
// rightSteps bound the walk along each part's boundary beyond its candidate
// (0 while that boundary is convex). Kept out of line: ties are rare, and
// the merge loop stays small without it.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
bool RightCandidateBreaksTie(const G3TTriHandle& leftcand, const G3TTriHandle& rightcand,
    const ::G3TVertex* lowerleft, const ::G3TVertex* lowerright, std::size_t leftSteps, std::size_t rightSteps)
{
    // The outer triangles of the right part's boundary run (null, v, next
    // vertex), those of the left part (v, null, next vertex).
    const auto rightOn = [](G3TTriHandle& h) {
        h.Prev();
        h.Sym();
    };
    const auto leftOn = [](G3TTriHandle& h) {
        h.Next();
        h.Sym();
    };
    return TriangleCoversPart(rightcand, lowerleft, lowerright, leftcand.Apex(), rightOn, rightSteps) &&
        !TriangleCoversPart(leftcand, lowerleft, lowerright, rightcand.Apex(), leftOn, leftSteps);
}

// The choice of the next cross edge of a merge when both candidates lie
// above the base lowerleft-lowerright: true for the right candidate.
// leftcand and rightcand are the outer triangles whose apexes are the
// candidates upperleft and upperright. Precondition: neither part is
// finished.
//
// The in-circle test decides. It is tolerant, and its value shrinks with the
// fourth power of the distances, so for points a few thousandths apart it
// can fall inside the tolerance although the right candidate lies plainly
// inside the circle, for example on the side upperleft-lowerright:
//
//        upperleft     upperright    lowerright
//            o-------------o-------------o
//             \                         /
//              \         left          /
//               \      triangle      /
//                \                  /
//                    o lowerleft
//
// Taking the left candidate there would make the triangle lowerleft,
// lowerright, upperleft with upperright on (or, further along the right
// part's boundary, some vertex inside) it, and the merge would then see the
// right part as finished and leave it unjoined. So where the test cannot
// tell, the right candidate is taken when the left triangle would cover a
// vertex of the right part and the right triangle covers none of the left
// part. Everywhere else the in-circle sign decides alone.
inline bool PreferRightCandidate(const G3TTriHandle& leftcand, const G3TTriHandle& rightcand,
    const ::G3TVertex* lowerleft, const ::G3TVertex* lowerright, const ::G3TVertex* upperleft,
    const ::G3TVertex* upperright, std::size_t leftSteps, std::size_t rightSteps)
{
    const G3TReal circle = InCircle(upperleft, lowerleft, lowerright, upperright);
    if (IsPositive(circle))
        return true;
    // Not negative either: within the tolerance, or exactly at it.
    if (IsNegative(circle))
        return false;
    // The common tie (four co-circular points): the right candidate lies
    // plainly beyond the left triangle's side upperleft-lowerright, and with
    // a convex right boundary nothing of the right part can be covered.
    if (rightSteps == 0 && IsPositive(Orientation(upperright, upperleft, lowerright)))
        return false;
    return RightCandidateBreaksTie(leftcand, rightcand, lowerleft, lowerright, leftSteps, rightSteps);
}

} // namespace

void G3TDelaunayBuilder::Build()
{
    m_Vertices.clear();
    m_Vertices.reserve(m_pMesh->GetVertexCount());
    // A vertex with a coordinate that is not finite cannot be ordered or
    // tested; like a duplicate it stays in the mesh, in no triangle.
    for (::G3TVertex& v : m_pMesh->Vertices()) {
        if (std::isfinite(v.GetX().Value()) && std::isfinite(v.GetY().Value()) && std::isfinite(v.GetZ().Value()))
            m_Vertices.push_back(Entry{v.GetX().Value(), v.GetY().Value(), &v});
    }
    if (m_Vertices.empty())
        return;
    SortRange(m_Vertices.data(), m_Vertices.data() + m_Vertices.size(), ByXY());

    // Drop tolerant duplicates: a vertex is kept when it differs (x or y by
    // at least the tolerance) from the last kept one. Dropped vertices stay
    // in the mesh, in no triangle.
    std::size_t kept = 0;
    for (std::size_t i = 1; i < m_Vertices.size(); ++i) {
        if (!SamePosition(m_Vertices[i], m_Vertices[kept]))
            m_Vertices[++kept] = m_Vertices[i];
    }
    m_Vertices.resize(kept + 1);

    if (m_Vertices.size() <= 2)
        return;
    // Divide and Merge make 2n - 2 triangles for n vertices (the real ones
    // and the outer ring, a triangulation of the sphere through the point at
    // infinity); take their storage in one piece.
    m_pMesh->ReserveTriangles(2 * m_Vertices.size());
    G3TTriHandle farleft, farright;
    Divide(m_Vertices.data(), m_Vertices.size(), 0, farleft, farright);
    RemoveOuterTriangles(farleft);
}

// On return farleft is a handle of an outer triangle whose origin is the
// leftmost vertex of the range (first by x, then y) and farright one whose
// destination is the rightmost vertex. The top call cuts by x, the halves
// by y, their halves by x again; ranges of 2 and 3 are always ordered by x.
void G3TDelaunayBuilder::Divide(Entry* first, std::size_t n, int axis, G3TTriHandle& farleft,
    G3TTriHandle& farright)
{
    G3TMesh* mesh = m_pMesh;
    if (n <= kPrefetchRange && 2 * n > kPrefetchRange) {
        // The vertex records lie in input order, so for scattered input each
        // one is a cache miss when the leaves and the small merges first read
        // it. Asking for all of a small range's records at once lets those
        // misses overlap; the merges of the range then find them in cache.
        for (std::size_t i = 0; i < n; ++i)
            PrefetchCoordinates(first[i].vertex);
    }
    if (n == 2) {
        ::G3TVertex* a = first[0].vertex;
        ::G3TVertex* b = first[1].vertex;
        if (ByXY()(first[1], first[0]))
            std::swap(a, b);
        // The edge a-b, represented by two outer triangles, one per side.
        farleft = G3TTriHandle(mesh->MakeTriangle(a, b, nullptr), 0);
        farright = G3TTriHandle(mesh->MakeTriangle(b, a, nullptr), 0);
        farleft.Bond(farright);
        farleft.Prev();
        farright.Next();
        farleft.Bond(farright);
        farleft.Prev();
        farright.Next();
        farleft.Bond(farright);
        farleft.Prev(farright);
        return;
    }
    if (n == 3) {
        const Entry* e0 = &first[0];
        const Entry* e1 = &first[1];
        const Entry* e2 = &first[2];
        ByXY less;
        if (less(*e1, *e0))
            std::swap(e0, e1);
        if (less(*e2, *e1)) {
            std::swap(e1, e2);
            if (less(*e1, *e0))
                std::swap(e0, e1);
        }
        ::G3TVertex* s0 = e0->vertex;
        ::G3TVertex* s1 = e1->vertex;
        ::G3TVertex* s2 = e2->vertex;
        const G3TReal area = Orientation(s0, s1, s2);
        if (IsZero(area)) {
            // Three collinear vertices: two edges, four outer triangles.
            G3TTriHandle m(mesh->MakeTriangle(s0, s1, nullptr), 0);
            G3TTriHandle t1(mesh->MakeTriangle(s1, s0, nullptr), 0);
            G3TTriHandle t2(mesh->MakeTriangle(s2, s1, nullptr), 0);
            G3TTriHandle t3(mesh->MakeTriangle(s1, s2, nullptr), 0);
            m.Bond(t1);
            m.Next();
            t1.Prev();
            t2.Bond(t3);
            t2.Next();
            t3.Prev();
            m.Bond(t3);
            m.Next();
            t3.Prev();
            t1.Bond(t2);
            t1.Prev();
            t2.Next();
            m.Bond(t1);
            t2.Bond(t3);
            farleft = t1;
            farright = t2;
            return;
        }
        const bool counterClockwise = IsPositive(area);
        if (!counterClockwise)
            std::swap(s1, s2);
        // One real triangle and three outer ones around it.
        G3TTriHandle m(mesh->MakeTriangle(s0, s1, s2), 0);
        G3TTriHandle t1(mesh->MakeTriangle(s1, s0, nullptr), 0);
        G3TTriHandle t2(mesh->MakeTriangle(s2, s1, nullptr), 0);
        G3TTriHandle t3(mesh->MakeTriangle(s0, s2, nullptr), 0);
        m.Bond(t1);
        m.Next();
        m.Bond(t2);
        m.Next();
        m.Bond(t3);
        t1.Prev();
        t2.Next();
        t1.Bond(t2);
        t1.Prev();
        t3.Prev();
        t1.Bond(t3);
        t2.Next();
        t3.Prev();
        t2.Bond(t3);
        farleft = t1;
        if (counterClockwise)
            farright = t2;
        else
            farright.Next(farleft);
        return;
    }

    const std::size_t mid = n / 2;
    if (axis == 0)
        SelectNth(first, first + mid, first + n, ByXY());
    else
        SelectNth(first, first + mid, first + n, ByYX());
    G3TTriHandle innerleft, innerright;
    Divide(first, mid, 1 - axis, farleft, innerleft);
    Divide(first + mid, n - mid, 1 - axis, innerright, farright);
    Merge(farleft, innerleft, innerright, farright, axis);
}

// Knits two triangulations together along their hulls, from the lower
// common tangent upwards. innerleft's destination is the rightmost vertex of
// the left part and innerright's origin the leftmost of the right part (in
// the order of the cut; for a cut by y "left" is below and "right" above).
void G3TDelaunayBuilder::Merge(G3TTriHandle& farleft, G3TTriHandle& innerleft, G3TTriHandle& innerright,
    G3TTriHandle& farright, int axis)
{
    G3TMesh* mesh = m_pMesh;
    ::G3TVertex* ild = innerleft.Dest();
    ::G3TVertex* ila = innerleft.Apex();
    ::G3TVertex* iro = innerright.Org();
    ::G3TVertex* ira = innerright.Apex();
    G3TTriHandle check;
    ::G3TVertex* checkVertex;

    if (axis == 1) {
        // The parts lie below and above each other: move the four hull
        // handles to the bottommost and topmost vertices.
        ::G3TVertex* flp = farleft.Org();
        ::G3TVertex* fla = farleft.Apex();
        while (BelowY(fla, flp)) {
            farleft.Next();
            farleft.Sym();
            flp = fla;
            fla = farleft.Apex();
        }
        check.Sym(innerleft);
        checkVertex = check.Apex();
        while (AboveY(checkVertex, ild)) {
            innerleft.Next(check);
            ila = ild;
            ild = checkVertex;
            check.Sym(innerleft);
            checkVertex = check.Apex();
        }
        while (BelowY(ira, iro)) {
            innerright.Next();
            innerright.Sym();
            iro = ira;
            ira = innerright.Apex();
        }
        ::G3TVertex* frp = farright.Dest();
        check.Sym(farright);
        checkVertex = check.Apex();
        while (AboveY(checkVertex, frp)) {
            farright.Next(check);
            frp = checkVertex;
            check.Sym(farright);
            checkVertex = check.Apex();
        }
    }

    // The lower common tangent of both hulls.
    bool changed;
    do {
        changed = false;
        if (IsPositive(Orientation(ild, ila, iro))) {
            innerleft.Prev();
            innerleft.Sym();
            ild = ila;
            ila = innerleft.Apex();
            changed = true;
        }
        if (IsPositive(Orientation(ira, iro, ild))) {
            innerright.Next();
            innerright.Sym();
            iro = ira;
            ira = innerright.Apex();
            changed = true;
        }
    } while (changed);

    // The candidates for the next cross edge, and a new outer triangle below
    // the tangent.
    G3TTriHandle leftcand, rightcand;
    leftcand.Sym(innerleft);
    rightcand.Sym(innerright);
    G3TTriHandle base(mesh->MakeTriangle(ild, nullptr, iro), 0);
    base.Bond(innerleft);
    base.Next();
    base.Bond(innerright);
    base.Next();
    if (ild == farleft.Org())
        farleft.Next(base);
    if (iro == farright.Dest())
        farright.Prev(base);

    ::G3TVertex* lowerleft = ild;
    ::G3TVertex* lowerright = iro;
    ::G3TVertex* upperleft = leftcand.Apex();
    ::G3TVertex* upperright = rightcand.Apex();
    G3TTriHandle next, top, side, outer;
    // Whether an edge of the left or the right part has been removed in this
    // merge (its boundary is no longer convex).
    bool leftDented = false;
    bool rightDented = false;
    for (;;) {
        // A null upper vertex gives orientation 0 and so counts as finished.
        const bool leftfinished = !IsPositive(Orientation(upperleft, lowerleft, lowerright));
        const bool rightfinished = !IsPositive(Orientation(upperright, lowerleft, lowerright));
        if (leftfinished && rightfinished) {
            // The top outer triangle closes the gap.
            next = G3TTriHandle(mesh->MakeTriangle(lowerleft, lowerright, nullptr), 0);
            next.Bond(base);
            next.Next();
            next.Bond(rightcand);
            next.Next();
            next.Bond(leftcand);
            if (axis == 1) {
                // Move farleft and farright back to the leftmost and
                // rightmost vertices.
                ::G3TVertex* flp = farleft.Org();
                check.Sym(farleft);
                checkVertex = check.Apex();
                while (LeftX(checkVertex, flp)) {
                    farleft.Prev(check);
                    flp = checkVertex;
                    check.Sym(farleft);
                    checkVertex = check.Apex();
                }
                ::G3TVertex* frp = farright.Dest();
                ::G3TVertex* fra = farright.Apex();
                while (RightX(fra, frp)) {
                    farright.Prev();
                    farright.Sym();
                    frp = fra;
                    fra = farright.Apex();
                }
            }
            return;
        }

        if (!leftfinished) {
            // While the vertex behind the left candidate's far side lies
            // inside the circle through lowerleft, lowerright and upperleft,
            // the edge lowerleft-upperleft cannot be Delaunay: remove it by
            // turning its two triangles into outer triangles of the left
            // part (their null vertex takes the place of the removed edge's
            // far side), which exposes nextapex as the new upperleft.
            next.Prev(leftcand);
            next.Sym();
            ::G3TVertex* nextapex = next.Apex();
            while (nextapex && IsPositive(InCircle(lowerleft, lowerright, upperleft, nextapex))) {
                leftDented = true;
                next.Next();
                top.Sym(next);
                next.Next();
                side.Sym(next);
                next.Bond(top);
                leftcand.Bond(side);
                leftcand.Next();
                outer.Sym(leftcand);
                next.Prev();
                next.Bond(outer);
                leftcand.SetVertices(lowerleft, nullptr, nextapex);
                next.SetVertices(nullptr, upperleft, nextapex);
                upperleft = nextapex;
                next = side;
                nextapex = next.Apex();
            }
        }

        if (!rightfinished) {
            // The same on the right part.
            next.Next(rightcand);
            next.Sym();
            ::G3TVertex* nextapex = next.Apex();
            while (nextapex && IsPositive(InCircle(lowerleft, lowerright, upperright, nextapex))) {
                rightDented = true;
                next.Prev();
                top.Sym(next);
                next.Prev();
                side.Sym(next);
                next.Bond(top);
                rightcand.Bond(side);
                rightcand.Prev();
                outer.Sym(rightcand);
                next.Next();
                next.Bond(outer);
                rightcand.SetVertices(nullptr, lowerright, nextapex);
                next.SetVertices(upperright, nullptr, nextapex);
                upperright = nextapex;
                next = side;
                nextapex = next.Apex();
            }
        }

        // The next cross edge: to the right candidate when the left part is
        // finished or the right candidate lies inside the circle through the
        // left one; otherwise to the left candidate. Co-circular counts as
        // not inside, so four co-circular points never flip back and forth;
        // only where the left triangle would cover a vertex of the right
        // part does a tie go to the right (PreferRightCandidate).
        if (leftfinished ||
            (!rightfinished &&
                PreferRightCandidate(leftcand, rightcand, lowerleft, lowerright, upperleft, upperright,
                    leftDented ? mesh->GetTriangleCount() : 0, rightDented ? mesh->GetTriangleCount() : 0))) {
            base.Bond(rightcand);
            base.Prev(rightcand);
            base.SetDest(lowerleft);
            lowerright = upperright;
            rightcand.Sym(base);
            upperright = rightcand.Apex();
        } else {
            base.Bond(leftcand);
            base.Next(leftcand);
            base.SetOrg(lowerright);
            lowerleft = upperleft;
            leftcand.Sym(base);
            upperleft = leftcand.Apex();
        }
    }
}

// Removes the ring of outer triangles around the finished hull, counts the
// hull sides and records the entry point of point location.
//
// The ring is walked twice: first to dissolve and count the sides of real
// triangles, then to delete the outer triangles in the same order. Outer
// triangles stay bonded to each other around the ring until they are
// deleted (dissolving changes only the real triangle's side), so the second
// walk retraces the first, reading each triangle's link to the next before
// deleting it. When every vertex is collinear the ring consists of outer
// triangles only, and the first walk must therefore not delete anything.
// Both walks are bounded by the number of triangles, so a damaged ring
// cannot make them spin; a ring that does not close is deleted only after
// the second walk.
void G3TDelaunayBuilder::RemoveOuterTriangles(const G3TTriHandle& farleft)
{
    G3TMesh* mesh = m_pMesh;
    G3TTriHandle entry;
    entry.Prev(farleft);
    entry.Sym();

    int hullCount = 0;
    std::size_t ringSize = 0;
    G3TTriHandle d = farleft;
    G3TTriHandle deadHandle;
    std::size_t budget = mesh->GetTriangleCount();
    do {
        deadHandle.Next(d);
        d.Prev();
        d.Sym();
        if (!d.GetTriangle()->IsOuter() && !d.IsDummy()) {
            ++hullCount;
            d.Dissolve(); // the hull triangle's side now faces the dummy
        }
        ++ringSize;
        d.Sym(deadHandle);
    } while (d != farleft && budget-- > 0);

    G3TTriangle* dummy = mesh->GetDummyTriangle();
    if (hullCount > 0 && !entry.GetTriangle()->IsOuter())
        dummy->SetTriangle(0, entry);
    else
        dummy->SetTriangle(0, G3TTriHandle(dummy, 0));
    const bool closed = d == farleft;
    d = farleft;
    if (closed) {
        for (std::size_t i = 0; i < ringSize; ++i) {
            deadHandle.Next(d);
            d.Sym(deadHandle);
            mesh->DeleteTriangle(deadHandle.GetTriangle());
        }
    } else {
        // A ring that did not come back to its start may pass a triangle
        // twice: collect first, delete afterwards.
        std::vector<G3TTriangle*> dead;
        dead.reserve(ringSize);
        for (std::size_t i = 0; i < ringSize; ++i) {
            deadHandle.Next(d);
            d.Sym(deadHandle);
            dead.push_back(deadHandle.GetTriangle());
        }
        for (G3TTriangle* t : dead)
            mesh->DeleteTriangle(t);
    }
    mesh->SetHullCount(hullCount);
}

} // namespace trelvik::detail
