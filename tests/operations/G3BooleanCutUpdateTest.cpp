// G3Surface::Update: the repair levels, the last of which cuts a surface's
// facets along their mutual intersections.
#include <trelvik/mesh/G3Surface.h>

#include <gtest/gtest.h>

#include <memory>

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
    // Oriented by ray parity: facets met along any line alternate between
    // entering and leaving, so the pieces inside the other cube are turned
    // and the signed volume counts the overlap (0.75) against the union
    // (15.25). The pieces inside stay: this level cuts, it does not unite.
    EXPECT_EQ(m.misorientedPairs, 0);
    EXPECT_NEAR(m.volume, 15.25 - 0.75, 1e-9);
}

}  // namespace
