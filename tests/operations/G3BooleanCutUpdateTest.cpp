// G3Surface::Update: the repair levels, the last of which cuts a surface's
// facets along their mutual intersections.
#include <trelvik/mesh/G3Surface.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Vertex.h>

#include "support/SampleSolids.h"
#include "support/SurfaceChecker.h"

namespace {

using trelvik_test::MakeBox;

G3Facet* FacetAt(G3Surface* s, int i) { return static_cast<G3Facet*>(s->GetFacetList()->get(i)); }

bool AllDoubleSided(G3Surface* s) {
    for (int i = 0; i < s->GetFacetCount(); ++i)
        if (!FacetAt(s, i)->GetDoubleSided()) return false;
    return true;
}

TEST(G3SurfaceUpdate, WeldLevelJoinsTwoTrianglesAcrossTheirCommonEdge) {
    G3Surface s;
    const double p[6][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    G3Vertex* v[6];
    for (int i = 0; i < 6; ++i) v[i] = s.AddVertex(p[i][0], p[i][1], p[i][2]);
    G3Vertex* t1[3] = {v[0], v[1], v[2]};
    G3Vertex* t2[3] = {v[3], v[4], v[5]};
    s.AddFacet(3, t1, 1);
    s.AddFacet(3, t2, 1);
    s.Update(G3Surface::CHECK_LEVEL_WELD);
    ASSERT_TRUE(trelvik_test::IsConsistent(&s));
    EXPECT_EQ(s.GetVertexCount(), 4);
    EXPECT_EQ(s.GetEdgeCount(), 5);
    int shared = 0;
    for (int i = 0; i < s.GetEdgeCount(); ++i) {
        G3Edge* e = static_cast<G3Edge*>(s.GetEdgeList()->get(i));
        if (e->GetFacet1() != nullptr && e->GetFacet2() != nullptr) ++shared;
    }
    EXPECT_EQ(shared, 1);
    // Open: both facets become double-sided.
    EXPECT_TRUE(AllDoubleSided(&s));
}

TEST(G3SurfaceUpdate, OtherLevelsOnlyTrimAndMakeOpenSurfacesDoubleSided) {
    std::unique_ptr<G3Surface> tetra(trelvik_test::MakeTetrahedron());
    tetra->Update(static_cast<G3Surface::CHECK_LEVEL>(0));
    EXPECT_TRUE(trelvik_test::IsClosedManifold(tetra.get(), 0, 1.0 / 6, 1e-12));
    for (int i = 0; i < tetra->GetFacetCount(); ++i) EXPECT_FALSE(FacetAt(tetra.get(), i)->GetDoubleSided());
    std::unique_ptr<G3Surface> open(trelvik_test::MakeOpenBox());
    open->Update(static_cast<G3Surface::CHECK_LEVEL>(0));
    EXPECT_EQ(open->GetFacetCount(), 5);
    EXPECT_TRUE(AllDoubleSided(open.get()));
}

TEST(G3SurfaceUpdate, IntersectionLevelCutsTwoInterpenetratingCubesAlongTheirCurve) {
    // A = [0,2]^3 and B = [1,3] x [0.5,2.5] x [1.5,3.5] in one surface.
    std::unique_ptr<G3Surface> s(MakeBox(0, 0, 0, 2, 2, 2));
    std::unique_ptr<G3Surface> other(MakeBox(1, 0.5, 1.5, 3, 2.5, 3.5));
    s->Copy(other.get());
    s->FormPlaneEquation();
    s->Update(G3Surface::CHECK_LEVEL_INTERSECTION);
    ASSERT_TRUE(trelvik_test::IsConsistent(s.get()));
    EXPECT_TRUE(trelvik_test::CheckPlanes(s.get(), 1e-9).empty());
    const trelvik_test::SurfaceMeasures m = trelvik_test::Measure(s.get());
    EXPECT_TRUE(m.Closed());
    EXPECT_EQ(m.components, 1);
    // Only the six edges of the curve carry four facets.
    EXPECT_EQ(m.nonManifoldPairs, 6);
    EXPECT_NEAR(m.area, 48.0, 1e-9);
    EXPECT_FALSE(AllDoubleSided(s.get()));
    // The level cuts, it does not unite: the pieces of each cube that lie
    // inside the other stay (area 24 + 24). The orientation goes by ray
    // parity, so along any line the facets met alternate between entering
    // and leaving: enter A, enter B's piece inside A (turned to leave),
    // leave A's piece inside B (turned to enter), leave B. The overlap
    // [1,2] x [0.5,2] x [1.5,2] (volume 0.75) thus lies outside the oriented
    // surface, and the signed volume is the union's 15.25 less the overlap,
    // 14.5, not the union's. A union would need the interior pieces removed,
    // which is the Boolean operations' work, not this repair's.
    EXPECT_EQ(m.misorientedPairs, 0);
    EXPECT_NEAR(m.volume, 15.25 - 0.75, 1e-9);
}

// Level 1002 end to end on a surface that needs each of its steps: a unit
// cube given as a polygon soup (every face with its own corners) in which
// one face runs the wrong way round and another is given twice, the second
// time reversed; beside it, in the plane z = 0, a bow tie whose loop crosses
// itself. The self-crossing repair welds the soup and splits the bow tie
// into its two lobes through a new crossing vertex, the repeated face goes,
// and the orientation turns the reversed face outward. The lobes leave the
// surface open, so every facet ends double-sided.
TEST(G3SurfaceUpdate, SelfCrossingLevelWeldsSplitsMergesAndOrients) {
    std::unique_ptr<G3Surface> cube(MakeBox(0, 0, 0, 1, 1, 1));
    G3Surface s;
    auto addFacet = [&](std::vector<const double*> corners, bool reversed) {
        if (reversed) std::reverse(corners.begin(), corners.end());
        std::vector<G3Vertex*> v;
        for (const double* p : corners) v.push_back(s.AddVertex(p[0], p[1], p[2]));
        ASSERT_NE(s.AddFacet(static_cast<int>(v.size()), v.data(), 1), nullptr);
    };
    auto cornersOf = [](G3Facet* f) {
        std::vector<G3Vertex*> v(static_cast<std::size_t>(f->GetVertexCount()));
        v.resize(static_cast<std::size_t>(f->GetVertices(v.data())));
        std::vector<const double*> out;
        for (G3Vertex* x : v) out.push_back(x->GetXYZ());
        return out;
    };
    for (int i = 0; i < cube->GetFacetCount(); ++i) addFacet(cornersOf(FacetAt(cube.get(), i)), i == 2);
    addFacet(cornersOf(FacetAt(cube.get(), 4)), true);
    const double bow[4][3] = {{10, 0, 0}, {12, 2, 0}, {12, 0, 0}, {10, 2, 0}};
    addFacet({bow[0], bow[1], bow[2], bow[3]}, false);
    s.FormPlaneEquation();
    ASSERT_EQ(s.GetFacetCount(), 8);
    ASSERT_EQ(s.GetVertexCount(), 6 * 4 + 4 + 4);

    s.Update(G3Surface::CHECK_LEVEL_SELF_CROSSING);
    ASSERT_TRUE(trelvik_test::IsConsistent(&s));
    const trelvik_test::SurfaceMeasures m = trelvik_test::Measure(&s);
    // The cube's six faces and the two lobes; the cube's 8 corners, the bow
    // tie's 4 and the crossing (11, 1, 0).
    EXPECT_EQ(m.facets, 8);
    EXPECT_EQ(m.vertices, 8 + 4 + 1);
    EXPECT_EQ(m.edges, 12 + 6);
    EXPECT_EQ(m.components, 2);
    EXPECT_EQ(m.euler, 2 + 1);
    // Only the lobes' sides have a free side (a double-sided facet counts
    // twice, so no pair is open); everything else is one way round.
    EXPECT_EQ(m.freeSides, 6);
    EXPECT_EQ(m.nonManifoldPairs, 0);
    EXPECT_EQ(m.misorientedPairs, 0);
    // Each lobe is a triangle of area 1 in the plane through the origin,
    // which adds nothing to the volume: the cube's is the whole, outward.
    EXPECT_NEAR(m.area, 6.0 + 2.0, 1e-9);
    EXPECT_NEAR(m.volume, 1.0, 1e-9);
    EXPECT_TRUE(trelvik_test::CheckPlanes(&s, 1e-9).empty());
    EXPECT_TRUE(AllDoubleSided(&s));
}

}  // namespace
