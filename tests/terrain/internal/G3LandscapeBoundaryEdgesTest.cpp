// The boundary edges gathered from the edge pool are those gathered from
// the vertices' edge rings, in the same order: random triangulated grids
// with facets taken out (holes, slits, lone triangles), edges left without
// any facet, loose edges made without one, pools compacted by the unused-element sweep, and vertices
// doubled less than the point tolerance apart so that seams stay open.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/terrain/detail/G3LandscapeContour.h>

using trelvik::detail::CollectBoundaryEdges;
using trelvik::detail::CollectBoundaryEdgesByRings;

namespace {

G3Vertex* GridVertex(G3Surface& s, std::vector<G3Vertex*>& grid, int side, int i, int j, std::mt19937& rng)
{
    G3Vertex*& v = grid[static_cast<std::size_t>(j * (side + 1) + i)];
    // Now and then a facet gets a twin of the grid vertex, a hair away: a
    // seam that the triangles do not share.
    if (v != nullptr && rng() % 9 == 0)
        return s.AddVertex(i + 1e-7, j, 0.0);
    if (v == nullptr)
        v = s.AddVertex(i, j, 0.01 * static_cast<double>(rng() % 100));
    return v;
}

TEST(LandscapeBoundaryEdges, PoolWalkMatchesTheRingWalk)
{
    std::mt19937 rng(1512);
    for (int round = 0; round < 60; ++round) {
        G3Surface s;
        const int side = 2 + static_cast<int>(rng() % 12);
        std::vector<G3Vertex*> grid(static_cast<std::size_t>((side + 1) * (side + 1)), nullptr);
        for (int j = 0; j < side; ++j)
            for (int i = 0; i < side; ++i) {
                G3Vertex* a = GridVertex(s, grid, side, i, j, rng);
                G3Vertex* b = GridVertex(s, grid, side, i + 1, j, rng);
                G3Vertex* c = GridVertex(s, grid, side, i + 1, j + 1, rng);
                G3Vertex* d = GridVertex(s, grid, side, i, j + 1, rng);
                G3Vertex* lower[3] = {a, b, c};
                G3Vertex* upper[3] = {a, c, d};
                s.AddFacet(3, lower, 1);
                s.AddFacet(3, upper, 1);
            }
        // Loose edges made without a facet, between random grid vertices.
        for (int k = static_cast<int>(rng() % 4); k > 0; --k) {
            G3Vertex* a = grid[rng() % grid.size()];
            G3Vertex* b = grid[rng() % grid.size()];
            if (a != b)
                s.AddEdge(a, b, nullptr);
        }
        // Holes: facets taken out, their edges left in place.
        const int cut = static_cast<int>(rng() % static_cast<unsigned>(s.GetFacetCount()));
        for (int k = 0; k < cut && s.GetFacetCount() > 0; ++k)
            s.RemoveFacet(static_cast<G3Facet*>(s.GetFacetList()->get(static_cast<int>(rng() % s.GetFacetCount()))));
        // Half the rounds sweep edges without facets away, which moves pool
        // entries around.
        if (round % 2 == 0)
            s.RemoveUnused();

        const std::vector<G3Edge*> expected = CollectBoundaryEdgesByRings(&s);
        ASSERT_EQ(CollectBoundaryEdges(&s), expected) << "round " << round;
        for (G3Edge* e : expected) {
            EXPECT_TRUE(e->GetFacet1() == nullptr || e->GetFacet2() == nullptr);
        }
        // A grid always has an outer boundary.
        EXPECT_FALSE(expected.empty());
    }
}

}  // namespace
