// Consistency checks of a constrained triangulation, shared by the tests of
// the segment inserter and of the facade's kernel.
#ifndef TRELVIK_TESTS_TERRAIN_INTERNAL_G3TSEGMENTINSERTERCHECK_H
#define TRELVIK_TESTS_TERRAIN_INTERNAL_G3TSEGMENTINSERTERCHECK_H

#include <gtest/gtest.h>

#include <cstddef>
#include <set>
#include <utility>
#include <vector>

#include <trelvik/terrain/detail/G3TMesh.h>
#include <trelvik/terrain/detail/G3TPredicates.h>

namespace trelvik::detail::g3t_test {

struct ConstrainedFacts {
    std::size_t triangles = 0;
    std::size_t usedVertices = 0;
    std::size_t hullSides = 0;
    std::size_t constrainedSides = 0; // sides (counted once) that carry an edge
    std::size_t unconstrainedViolations = 0; // unconstrained interior sides not locally Delaunay
};

inline std::pair<const ::G3TVertex*, const ::G3TVertex*> Unordered(const ::G3TVertex* a, const ::G3TVertex* b)
{
    return a < b ? std::make_pair(a, b) : std::make_pair(b, a);
}

// Checks every link of a triangulation that may carry constraint edges:
//  - every triangle is counter-clockwise and has three vertices;
//  - neighbours are symmetric, with the neighbour's origin at this side's
//    destination;
//  - every constraint edge on a side has the side's two end points as its
//    two vertices, records this side as its triangle for that handle, and
//    lies on the neighbour's side too (with the other orientation);
//  - every edge of the mesh lies on at least one side (none is orphaned);
//  - T = 2n - 2 - h, the hull sides equal the hull count, and the dummy's
//    entry is a hull side seen from inside.
inline ::testing::AssertionResult CheckConstrained(G3TMesh& mesh, ConstrainedFacts* factsOut = nullptr)
{
    ConstrainedFacts facts;
    std::set<const ::G3TVertex*> used;
    std::set<const G3TEdge*> seenEdges;
    for (G3TTriangle& t : mesh.Triangles()) {
        ++facts.triangles;
        if (t.IsOuter())
            return ::testing::AssertionFailure() << "a triangle with a null vertex";
        const G3TTriHandle h0(&t, 0);
        if (!IsPositive(Orientation(h0.Org(), h0.Dest(), h0.Apex())))
            return ::testing::AssertionFailure() << "a triangle is not counter-clockwise";
        for (int o = 0; o < 3; ++o) {
            const G3TTriHandle h(&t, o);
            used.insert(h.Org());
            G3TTriHandle n;
            n.Sym(h);
            const G3TEdgeHandle eh = h.EdgeOnSide();
            if (eh.IsNull())
                return ::testing::AssertionFailure() << "a null edge handle";
            if (!eh.IsDummy()) {
                const G3TEdge* e = eh.GetEdge();
                if (Unordered(e->GetVertex(0), e->GetVertex(1)) != Unordered(h.Org(), h.Dest()))
                    return ::testing::AssertionFailure() << "a constraint edge on a side with other end points";
                if (e->GetTriangle(eh.GetOrientation()) != h)
                    return ::testing::AssertionFailure() << "a constraint edge does not record its side";
                if (!n.IsDummy()) {
                    G3TEdgeHandle other = n.EdgeOnSide();
                    if (other.GetEdge() != e || other.GetOrientation() != 1 - eh.GetOrientation())
                        return ::testing::AssertionFailure() << "a constraint edge on one side of a side only";
                }
                if (seenEdges.insert(e).second)
                    ++facts.constrainedSides;
            }
            if (n.IsNull())
                return ::testing::AssertionFailure() << "a null neighbour";
            if (n.IsDummy()) {
                ++facts.hullSides;
                continue;
            }
            if (!mesh.Triangles().Contains(n.GetTriangle()))
                return ::testing::AssertionFailure() << "a neighbour that is not a live triangle";
            G3TTriHandle back;
            back.Sym(n);
            if (back != h)
                return ::testing::AssertionFailure() << "neighbours are not symmetric";
            if (n.Org() != h.Dest() || n.Dest() != h.Org())
                return ::testing::AssertionFailure() << "a neighbour's origin is not this side's destination";
            if (eh.IsDummy() && IsPositive(InCircle(h.Org(), h.Dest(), h.Apex(), n.Apex())))
                ++facts.unconstrainedViolations;
        }
    }
    facts.usedVertices = used.size();
    for (G3TEdge& e : mesh.Edges())
        if (!seenEdges.count(&e))
            return ::testing::AssertionFailure() << "a constraint edge lies on no side";
    if (facts.hullSides != static_cast<std::size_t>(mesh.GetHullCount()))
        return ::testing::AssertionFailure() << "hull sides " << facts.hullSides << " but hull count "
                                             << mesh.GetHullCount();
    if (facts.triangles > 0 && facts.triangles + 2 + facts.hullSides != 2 * facts.usedVertices)
        return ::testing::AssertionFailure() << "Euler's formula fails";
    if (facts.triangles > 0) {
        const G3TTriHandle entry = mesh.GetDummyTriangle()->GetTriangle(0);
        G3TTriHandle out;
        if (entry.IsDummy() || !mesh.Triangles().Contains(entry.GetTriangle()))
            return ::testing::AssertionFailure() << "the dummy's entry is not a live triangle";
        out.Sym(entry);
        if (!out.IsDummy())
            return ::testing::AssertionFailure() << "the dummy's entry is not a hull side";
    }
    if (factsOut)
        *factsOut = facts;
    return ::testing::AssertionSuccess();
}

// The constraint edge on the side a-b, or null when there is no such side or
// it is not constrained.
inline const G3TEdge* ConstraintBetween(G3TMesh& mesh, const ::G3TVertex* a, const ::G3TVertex* b)
{
    for (G3TTriangle& t : mesh.Triangles()) {
        for (int o = 0; o < 3; ++o) {
            const G3TTriHandle h(&t, o);
            if (Unordered(h.Org(), h.Dest()) == Unordered(a, b))
                return h.EdgeOnSide().IsDummy() ? nullptr : h.EdgeOnSide().GetEdge();
        }
    }
    return nullptr;
}

// Whether a-b is a side of the triangulation.
inline bool HasSide(G3TMesh& mesh, const ::G3TVertex* a, const ::G3TVertex* b)
{
    for (G3TTriangle& t : mesh.Triangles())
        for (int o = 0; o < 3; ++o) {
            const G3TTriHandle h(&t, o);
            if (Unordered(h.Org(), h.Dest()) == Unordered(a, b))
                return true;
        }
    return false;
}

// The vertex triples of the triangles in list order, to tell whether a step
// changed the triangulation.
inline std::vector<std::vector<const ::G3TVertex*>> Snapshot(G3TMesh& mesh)
{
    std::vector<std::vector<const ::G3TVertex*>> out;
    for (G3TTriangle& t : mesh.Triangles())
        out.push_back({t.GetVertex(0), t.GetVertex(1), t.GetVertex(2)});
    return out;
}

} // namespace trelvik::detail::g3t_test

#endif
