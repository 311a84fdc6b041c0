// Consistency checks of a finished triangulation, shared by the kernel tests.
#ifndef TRELVIK_TESTS_TERRAIN_INTERNAL_G3TMESHCHECK_H
#define TRELVIK_TESTS_TERRAIN_INTERNAL_G3TMESHCHECK_H

#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <set>
#include <vector>

#include <trelvik/terrain/detail/G3TMesh.h>
#include <trelvik/terrain/detail/G3TPredicates.h>

namespace trelvik::detail::g3t_test {

struct TriangulationFacts {
    std::size_t triangles = 0;
    std::size_t usedVertices = 0; // vertices that some triangle references
    std::size_t hullSides = 0;    // sides facing the dummy triangle
    std::size_t localViolations = 0; // interior sides that InCircle finds not Delaunay
};

// Checks every link of a finished triangulation and gathers its counts:
//  - no outer triangle (null vertex) is left, and every triangle runs
//    counter-clockwise;
//  - every side's neighbour is the dummy triangle or a live triangle of the
//    mesh whose neighbour on that side is this side again, with the
//    neighbour's origin at this side's destination and vice versa;
//  - no side carries a constraint edge (only the dummy edge);
//  - the sides facing the dummy equal the hull count, and the triangle count
//    is 2n - 2 - h (Euler's formula for a triangulated disc);
//  - the dummy triangle's neighbour 0 is a hull triangle seen from inside,
//    or the dummy itself when there is no triangle.
inline ::testing::AssertionResult CheckTriangulation(G3TMesh& mesh, TriangulationFacts* factsOut = nullptr)
{
    TriangulationFacts facts;
    std::set<const ::G3TVertex*> used;
    for (G3TTriangle& t : mesh.Triangles()) {
        ++facts.triangles;
        if (t.IsOuter())
            return ::testing::AssertionFailure() << "an outer triangle is left";
        if (t.GetMesh() != &mesh)
            return ::testing::AssertionFailure() << "a triangle of another mesh";
        const G3TTriHandle h0(&t, 0);
        if (!IsPositive(Orientation(h0.Org(), h0.Dest(), h0.Apex())))
            return ::testing::AssertionFailure() << "a triangle is not counter-clockwise";
        for (int o = 0; o < 3; ++o) {
            const G3TTriHandle h(&t, o);
            used.insert(h.Org());
            if (!h.EdgeOnSide().IsDummy())
                return ::testing::AssertionFailure() << "a side carries a constraint edge";
            G3TTriHandle n;
            n.Sym(h);
            if (n.IsNull())
                return ::testing::AssertionFailure() << "a null neighbour";
            if (n.IsDummy()) {
                ++facts.hullSides;
                continue;
            }
            if (!mesh.Triangles().Contains(n.GetTriangle()))
                return ::testing::AssertionFailure() << "a neighbour that is not a live triangle of the mesh";
            G3TTriHandle back;
            back.Sym(n);
            if (back != h)
                return ::testing::AssertionFailure() << "neighbours are not symmetric";
            if (n.Org() != h.Dest() || n.Dest() != h.Org())
                return ::testing::AssertionFailure() << "a neighbour's origin is not this side's destination";
            if (IsPositive(InCircle(h.Org(), h.Dest(), h.Apex(), n.Apex())))
                ++facts.localViolations;
        }
    }
    facts.usedVertices = used.size();
    if (facts.hullSides != static_cast<std::size_t>(mesh.GetHullCount()))
        return ::testing::AssertionFailure() << "hull sides " << facts.hullSides << " but hull count "
                                             << mesh.GetHullCount();
    if (facts.triangles > 0 && facts.triangles + 2 + facts.hullSides != 2 * facts.usedVertices)
        return ::testing::AssertionFailure() << facts.triangles << " triangles on " << facts.usedVertices
                                             << " vertices with " << facts.hullSides << " hull sides";
    G3TTriHandle entry = mesh.GetDummyTriangle()->GetTriangle(0);
    if (facts.triangles == 0) {
        if (entry.GetTriangle() != mesh.GetDummyTriangle())
            return ::testing::AssertionFailure() << "an empty mesh's dummy links to a triangle";
    } else {
        if (entry.IsDummy() || !mesh.Triangles().Contains(entry.GetTriangle()))
            return ::testing::AssertionFailure() << "the dummy's entry is not a live triangle";
        G3TTriHandle out;
        out.Sym(entry);
        if (!out.IsDummy())
            return ::testing::AssertionFailure() << "the dummy's entry is not a hull side";
    }
    if (factsOut)
        *factsOut = facts;
    return ::testing::AssertionSuccess();
}

// Seeded uniform points in [0, size)^2.
inline std::vector<std::pair<double, double>> RandomPoints(std::size_t n, unsigned seed, double size)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, size);
    std::vector<std::pair<double, double>> pts(n);
    for (auto& p : pts) {
        p.first = u(rng);
        p.second = u(rng);
    }
    return pts;
}

} // namespace trelvik::detail::g3t_test

#endif
