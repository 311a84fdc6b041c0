// Surface construction and topology: shared edges and the free-side rule,
// facets from vertex cycles and edge lists, counters, poly-edges, edge
// splitting with corner data, copying by appending, single-facet surfaces
// and the host hit data.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <type_traits>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/mesh/G3AcisHitDataProvider.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Point.h>
#include <trelvik/mesh/G3PolyEdge.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Vertex.h>

#include "support/SampleSolids.h"
#include "support/SurfaceChecker.h"

// Exercises G3Surface through gtest. Each case builds a surface from the four-vertex Square helper
// or a sample solid, then adds facets, edges or poly-edges, or splits an edge. It then reads the
// pools back by index and checks topology with the support checker. Between walks one vertex's
// edge chain to count the edges joining a pair, and that count is how sharing, duplication and
// splitting are observed. Copy cases append one surface's pools after another's and check that
// vertices, normals, texture coordinates, facets and surface numbers are remapped by the
// receiver's counts. The last cases work with ex-data providers that outlive any surface, so each
// case resets or removes its provider state before it ends.
static_assert(!std::is_copy_constructible<G3Surface>::value, "copies are made with Duplicate and Copy");
static_assert(!std::is_copy_assignable<G3Surface>::value, "copies are made with Duplicate and Copy");

using trelvik_test::CheckOptions;
using trelvik_test::IsClosedSolid;
using trelvik_test::IsConsistent;

namespace {

using SurfacePtr = std::unique_ptr<G3Surface>;

// Index lookups into the four pools. The static_cast assumes each pool holds only its own element
// type, and the index must be below that pool's count.
G3Vertex* V(G3Surface* s, int i) { return static_cast<G3Vertex*>(s->GetVertexList()->get(i)); }
G3Edge* E(G3Surface* s, int i) { return static_cast<G3Edge*>(s->GetEdgeList()->get(i)); }
G3Facet* F(G3Surface* s, int i) { return static_cast<G3Facet*>(s->GetFacetList()->get(i)); }
G3Normal* N(G3Surface* s, int i) { return static_cast<G3Normal*>(s->GetNormalList()->get(i)); }

// The edges joining a and b.
std::vector<G3Edge*> Between(G3Vertex* a, G3Vertex* b) {
    // Starts at a's first edge and follows the link each edge keeps for a, so every edge touching
    // a is visited. More than one result means the pair is joined by separate edges.
    std::vector<G3Edge*> out;
    for (G3Edge* e = a->GetFirstEdge(); e; e = e->GetVertexLink(a))
        if (e->GetOtherVertex(a) == b) out.push_back(e);
    return out;
}

// Four vertices of a unit square in z = 0 (0,0) (1,0) (1,1) (0,1).
SurfacePtr Square() {
    // Listed counterclockwise as seen from +z, so vertex ids 0 to 3 match these indices. Triangles
    // 0,1,2 and 2,3,0 then face +z, with a plane C of 1.
    SurfacePtr s(new G3Surface());
    s->AddVertex(0, 0, 0, 0);
    s->AddVertex(1, 0, 0, 0);
    s->AddVertex(1, 1, 0, 0);
    s->AddVertex(0, 1, 0, 0);
    return s;
}

}  // namespace

// --- construction and counters -------------------------------------------------------

TEST(G3SurfaceConstruction, NewSurfaceHasEveryPoolEmptyAndItsSettings) {
    SurfacePtr s(new G3Surface());
    EXPECT_EQ(2, s->GetObjectType());
    ASSERT_NE(nullptr, s->GetFacetList());
    ASSERT_NE(nullptr, s->GetEdgeList());
    ASSERT_NE(nullptr, s->GetNormalList());
    ASSERT_NE(nullptr, s->GetTexCooList());
    // Only the poly-edge pool is not made up front; it appears with the first accepted poly-edge.
    EXPECT_EQ(nullptr, s->GetPolyEdgeList());
    EXPECT_EQ(256, s->GetEdgeList()->GetCapacity());
    EXPECT_EQ(1024, s->GetEdgeList()->GetGrowBy());
    EXPECT_EQ(1, s->GetSurface());
    EXPECT_EQ(1, s->GetEdgeFlags());
    EXPECT_EQ(0, s->GetMaterialFacetsCount());
    EXPECT_EQ(0, s->GetSelectesFacetsCount());
    EXPECT_FALSE(s->HasGeometry());
    EXPECT_TRUE(s->GetClosed()) << "a surface without edges is closed";
    // Each read advances the counter before answering, so it gives 2 and then 3. The same rule
    // turns SetNextSurface(40) into a read of 41.
    EXPECT_EQ(2, s->GetNextSurface());
    EXPECT_EQ(3, s->GetNextSurface());
}

TEST(G3SurfaceConstruction, SizedConstructorsSetPoolCapacities) {
    // Two sizes: the vertex pool gets 10, the edge pool twice that (20) and the normal pool 7. The
    // facet and texture pools keep the 256 default.
    SurfacePtr a(new G3Surface(10, 7));
    EXPECT_EQ(10, a->GetVertexList()->GetCapacity());
    EXPECT_EQ(20, a->GetEdgeList()->GetCapacity());
    EXPECT_EQ(7, a->GetNormalList()->GetCapacity());
    EXPECT_EQ(256, a->GetFacetList()->GetCapacity());
    EXPECT_EQ(256, a->GetTexCooList()->GetCapacity());
    // The third size goes to the facet pool only, and the grow-by stays 1024.
    SurfacePtr b(new G3Surface(10, 7, 33));
    EXPECT_EQ(33, b->GetFacetList()->GetCapacity());
    EXPECT_EQ(1024, b->GetFacetList()->GetGrowBy());
    EXPECT_EQ(1024, b->GetVertexList()->GetGrowBy());
}

TEST(G3SurfaceConstruction, HostCountersFollowTheirRules) {
    SurfacePtr s(new G3Surface());
    // Inc and Dec answer the value after the change. The selected count holds at 0, while the
    // material count goes from 0 to -1 and the next Inc brings it back to 0.
    EXPECT_EQ(0, s->DecSelectesFacetsCount()) << "the selected count stops at 0";
    EXPECT_EQ(-1, s->DecMaterialFacetsCount()) << "the material count may go below 0";
    EXPECT_EQ(0, s->IncMaterialFacetsCount());
    EXPECT_EQ(1, s->IncSelectesFacetsCount());
    s->SetSelectesFacetsCount(5);
    EXPECT_EQ(4, s->DecSelectesFacetsCount());
    s->SetMaterialFacetsCount(9);
    EXPECT_EQ(9, s->GetMaterialFacetsCount());
    s->SetNextSurface(40);
    EXPECT_EQ(41, s->GetNextSurface());
}

// --- shared edges and the free-side rule ----------------------------------------------

TEST(G3SurfaceEdges, TwoTrianglesShareTheEdgeThroughItsFreeSide) {
    // The vertex order decides how the diagonal is met. f1 walks 0->1->2->0 and creates 2->0, and
    // f2 walks 2->3->0->2 and meets it as 0->2. f2 therefore takes the free second side instead of
    // making a new edge, which gives 3 + 3 - 1 = 5 edges.
    SurfacePtr s = Square();
    G3Facet* f1 = s->AddFacet(3, std::vector<int>{0, 1, 2}.data(), 1);
    G3Facet* f2 = s->AddFacet(3, std::vector<int>{2, 3, 0}.data(), 1);
    ASSERT_NE(nullptr, f1);
    ASSERT_NE(nullptr, f2);
    EXPECT_EQ(5, s->GetEdgeCount());
    std::vector<G3Edge*> diagonal = Between(V(s.get(), 0), V(s.get(), 2));
    ASSERT_EQ(1u, diagonal.size());
    EXPECT_EQ(f1, diagonal[0]->GetFacet1());
    EXPECT_EQ(f2, diagonal[0]->GetFacet2());
    // The shared edge keeps its vertex order (made by f1 as 2 -> 0).
    EXPECT_EQ(V(s.get(), 2), diagonal[0]->GetVertex1());
    // Facet ids follow the order of insertion into the facet pool.
    EXPECT_EQ(0, f1->GetId());
    EXPECT_EQ(1, f2->GetId());
    EXPECT_EQ(s.get(), f2->GetParentSurface());
    EXPECT_TRUE(IsConsistent(s.get()));
    EXPECT_FALSE(s->GetClosed()) << "the outline edges have one side each";
    EXPECT_NEAR(1.0, f1->GetPlaneC(), 1e-12) << "AddFacet forms the plane";
}

TEST(G3SurfaceEdges, ThirdFacetOnAPairMakesANewEdge) {
    SurfacePtr s = Square();
    s->AddVertex(0.5, 0.5, 1.0, 0);
    s->AddFacet(3, std::vector<int>{0, 1, 2}.data(), 1);
    s->AddFacet(3, std::vector<int>{2, 3, 0}.data(), 1);
    // Both sides of diagonal 2-0 are already taken, so this facet, passing it as 0->2, finds no
    // free side and a second edge is made for the same pair.
    G3Facet* third = s->AddFacet(3, std::vector<int>{0, 2, 4}.data(), 1);
    ASSERT_NE(nullptr, third);
    std::vector<G3Edge*> pair = Between(V(s.get(), 0), V(s.get(), 2));
    ASSERT_EQ(2u, pair.size());
    // The newer edge comes second in the walk from vertex 0. The third facet is on its side 1 and
    // side 2 is empty.
    EXPECT_EQ(third, pair[1]->GetFacet1());
    EXPECT_EQ(nullptr, pair[1]->GetFacet2());
    GArrayCollection scratch;
    // GetCountEdges totals the facet sides over every edge joining the pair and collects those
    // edges. The old edge gives 2 and the new one 1, so the total is 3, with 2 edges in scratch.
    EXPECT_EQ(3, G3Surface::GetCountEdges(V(s.get(), 0), V(s.get(), 2), &scratch));
    EXPECT_EQ(2, scratch.size());
    third->SetDoubleSided();
    // The pair is given in the other order here. The third facet's one-sided edge now counts 2, so
    // the total is 2 + 2 = 4.
    EXPECT_EQ(4, G3Surface::GetCountEdges(V(s.get(), 2), V(s.get(), 0), &scratch))
        << "a double-sided facet counts two sides";
    EXPECT_TRUE(IsConsistent(s.get()));
}

TEST(G3SurfaceEdges, EdgeFlagsAreOverwrittenAndOredIntoReusedEdges) {
    SurfacePtr s = Square();
    // One flag per edge in walk order: 0->1 gets 0x2, 1->2 gets 0x4 and the closing 2->0 gets 0x8.
    int flags1[3] = {0x2, 0x4, 0x8};
    s->AddFacet(3, std::vector<int>{0, 1, 2}.data(), flags1);
    EXPECT_EQ(0x8, s->GetEdgeFlags()) << "the setting keeps the flags of the last edge";
    EXPECT_EQ(0x2, Between(V(s.get(), 0), V(s.get(), 1))[0]->GetFlags());
    // The second facet's edges are 2->3 (0x10), 3->0 (0x20) and 0->2 (0x40). The last one reuses
    // the diagonal rather than making a new edge.
    int flags2[3] = {0x10, 0x20, 0x40};
    s->AddFacet(3, std::vector<int>{2, 3, 0}.data(), flags2);
    // The diagonal 2-0 was made with 0x8 and is reused by the third edge of
    // the second facet (flags 0x40).
    EXPECT_EQ(0x48, Between(V(s.get(), 0), V(s.get(), 2))[0]->GetFlags());
    // A reused edge still updates the setting, here to 0x40.
    EXPECT_EQ(0x40, s->GetEdgeFlags());
    // AddEdge without facet uses the setting as it stands.
    s->SetEdgeFlags(0x3);
    G3Edge* free = s->AddEdge(V(s.get(), 1), V(s.get(), 3), nullptr);
    ASSERT_NE(nullptr, free);
    EXPECT_EQ(0x3, free->GetFlags());
    EXPECT_EQ(nullptr, free->GetFacet1());
    EXPECT_TRUE(IsConsistent(s.get(), CheckOptions{true}));
}

TEST(G3SurfaceEdges, AFacetThroughAPairTwiceGetsTwoEdges) {
    SurfacePtr s(trelvik_test::MakePocketBox());
    // The pocket box's top is its last facet. Its loop has 10 edges because the bridge between
    // vertices 4 and 12 is passed twice.
    G3Facet* top = F(s.get(), s->GetFacetCount() - 1);
    EXPECT_EQ(10, top->GetEdgeCount());
    std::vector<G3Edge*> bridge = Between(V(s.get(), 4), V(s.get(), 12));
    ASSERT_EQ(2u, bridge.size());
    // A facet passing a pair twice does not fill the free side of its own earlier edge. Each pass
    // gets its own edge, with the second side left empty.
    for (G3Edge* e : bridge) {
        EXPECT_EQ(top, e->GetFacet1());
        EXPECT_EQ(nullptr, e->GetFacet2());
    }
    // Together the two one-sided bridges give the pair two sides. The solid still checks closed,
    // with volume 28 and Euler characteristic 16 - 26 + 11 = 1.
    EXPECT_TRUE(IsClosedSolid(s.get(), 28.0, 1));
    EXPECT_NEAR(1.0, top->GetPlaneC(), 1e-12) << "the bridges do not disturb the plane";
    EXPECT_NEAR(-2.0, top->GetPlaneD(), 1e-12);
}

TEST(G3SurfaceEdges, SameVertexTwiceSkipsTheEdge) {
    SurfacePtr s = Square();
    // An edge from a vertex to itself is refused before anything is added.
    EXPECT_EQ(nullptr, s->AddEdge(V(s.get(), 1), V(s.get(), 1), nullptr));
    EXPECT_EQ(0, s->GetEdgeCount());
}

TEST(G3SurfaceFacets, RefusedFacetsLeaveNoFacet) {
    SurfacePtr s = Square();
    // With fewer than 3 vertices the call returns before any edge is made.
    EXPECT_EQ(nullptr, s->AddFacet(2, std::vector<int>{0, 1}.data(), 1));
    EXPECT_EQ(0, s->GetEdgeCount()) << "n < 3 changes nothing";
    // Two of three vertices the same: one edge skipped, two made, no facet.
    EXPECT_EQ(nullptr, s->AddFacet(3, std::vector<int>{0, 1, 1}.data(), 1));
    EXPECT_EQ(0, s->GetFacetCount());
    EXPECT_EQ(2, s->GetEdgeCount()) << "the edges made on the way stay in the pool";
    // Neither kept edge got a facet side, so both stay in the pool as free edges.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(nullptr, E(s.get(), i)->GetFacet1());
        EXPECT_EQ(nullptr, E(s.get(), i)->GetFacet2());
    }
    EXPECT_TRUE(IsConsistent(s.get(), CheckOptions{true}));
    // A later facet through the same pairs still builds correctly.
    ASSERT_NE(nullptr, s->AddFacet(3, std::vector<int>{0, 1, 2}.data(), 1));
    EXPECT_TRUE(IsConsistent(s.get(), CheckOptions{true}));
}

TEST(G3SurfaceFacets, CyclesRunningBackAlongAnEdgeAreRefusedAndChangeNothing) {
    // Each case runs on a surface that already has triangle 0,1,2, with one free side per edge. A
    // refused cycle that took any free side would therefore show up in the checks below.
    // {0,1,1,0,2} runs back along 0->1 once the repeated 1 is skipped.
    struct Case {
        const char* name;
        std::vector<int> cycle;
    } cases[] = {
        {"back along the first edge", {0, 1, 0, 2}},
        {"back along an inner edge", {0, 1, 2, 1, 3}},
        {"last edge back along the first", {0, 1, 2, 3, 1}},
        {"back along an edge past a skipped repeat", {0, 1, 1, 0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SurfacePtr s = Square();
        ASSERT_NE(nullptr, s->AddFacet(3, std::vector<int>{0, 1, 2}.data(), 1));
        // The edge count before the attempt, compared afterwards to show that no edge was kept.
        const int edges = s->GetEdgeCount();
        std::vector<int> cycle = c.cycle;
        EXPECT_EQ(nullptr, s->AddFacet(static_cast<int>(cycle.size()), cycle.data(), 1));
        EXPECT_EQ(1, s->GetFacetCount());
        EXPECT_EQ(edges, s->GetEdgeCount());
        EXPECT_TRUE(IsConsistent(s.get(), CheckOptions{true}));
        // The triangle's edges keep a free side each.
        for (int i = 0; i < edges; ++i) EXPECT_EQ(nullptr, E(s.get(), i)->GetFacet2());

        // The same cycle as a list of edges is refused too.
        GArrayCollection list;
        // The free-standing edges belong to this case through unique_ptr; the list only points at
        // them.
        std::vector<std::unique_ptr<G3Edge>> free;
        // Edge i runs from cycle[i] to cycle[i + 1], and the modulo closes the loop from the last
        // entry back to the first.
        for (std::size_t i = 0; i < cycle.size(); ++i) {
            free.emplace_back(new G3Edge(V(s.get(), cycle[i]), V(s.get(), cycle[(i + 1) % cycle.size()])));
            list.add(free.back().get());
        }
        // The same cycle in edge-list form, with flags 0 and surface 1, must be refused in the
        // same way.
        EXPECT_EQ(nullptr, s->AddFacet(&list, 0, 1));
        EXPECT_EQ(1, s->GetFacetCount());
        EXPECT_EQ(edges, s->GetEdgeCount());
    }
}

TEST(G3SurfaceFacets, BridgedCycleThatReturnsToAVertexLaterStillBuilds) {
    // A square with a triangular hole, bridged from corner 0 to hole vertex
    // 4: the bridge pair is passed twice, but not in a row.
    SurfacePtr s = Square();
    s->AddVertex(0.25, 0.25, 0, 0);
    s->AddVertex(0.5, 0.25, 0, 0);
    s->AddVertex(0.25, 0.5, 0, 0);
    // Nine entries give nine edges. The bridge 0->4 is the fifth and the closing 4->0 the ninth,
    // so the pair is passed twice but never back to back. The hole is walked 4, 6, 5, against the
    // direction of the outer loop.
    std::vector<int> cycle = {0, 1, 2, 3, 0, 4, 6, 5, 4};
    G3Facet* f = s->AddFacet(static_cast<int>(cycle.size()), cycle.data(), 1);
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(9, f->GetEdgeCount());
    EXPECT_EQ(2u, Between(V(s.get(), 0), V(s.get(), 4)).size());
    EXPECT_TRUE(IsConsistent(s.get()));
    // The hole is a right triangle with legs of 0.25, so its area is 0.25 * 0.25 / 2 = 0.03125,
    // taken from the unit square.
    EXPECT_NEAR(1.0 - 0.03125, trelvik_test::SurfaceArea(s.get()), 1e-12);
}

TEST(G3SurfaceFacets, SampleSolidsAreClosedWithTheirVolumes) {
    struct Case {
        const char* name;
        // Captureless lambdas convert to this plain function pointer, which lets both MakeBox
        // calls share the table.
        G3Surface* (*make)();
        int vertices, edges, facets, euler;
        double volume;
    } cases[] = {
        {"box", [] { return trelvik_test::MakeBox(); }, 8, 12, 6, 2, 1.0},
        {"offset box", [] { return trelvik_test::MakeBox(-1, 2, 3, 2, 4, 7); }, 8, 12, 6, 2, 24.0},
        {"tetrahedron", trelvik_test::MakeTetrahedron, 4, 6, 4, 2, 1.0 / 6.0},
        {"two boxes", trelvik_test::MakeTwoBoxesSharingFace, 12, 24, 12, 0, 2.0},
        {"pocket box", trelvik_test::MakePocketBox, 16, 26, 11, 1, 28.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SurfacePtr s(c.make());
        EXPECT_EQ(c.vertices, s->GetVertexCount());
        EXPECT_EQ(c.edges, s->GetEdgeCount());
        EXPECT_EQ(c.facets, s->GetFacetCount());
        // The Euler column matches vertices - edges + facets for each row: 8 - 12 + 6 = 2 for a
        // box and 12 - 24 + 12 = 0 for the two boxes.
        EXPECT_TRUE(IsClosedSolid(s.get(), c.volume, c.euler));
    }
}

TEST(G3SurfaceFacets, OpenBoxIsNotClosed) {
    SurfacePtr s(trelvik_test::MakeOpenBox());
    EXPECT_TRUE(IsConsistent(s.get()));
    EXPECT_FALSE(s->GetClosed());
    // Five faces give 8 - 12 + 5 = 1, and five unit squares give an area of 5.
    EXPECT_EQ(1, trelvik_test::EulerCharacteristic(s.get()));
    EXPECT_NEAR(5.0, trelvik_test::SurfaceArea(s.get()), 1e-12);
    // Closing the top closes the surface.
    ASSERT_NE(nullptr, s->AddFacet(4, std::vector<int>{4, 5, 7, 6}.data(), 1));
    EXPECT_TRUE(IsClosedSolid(s.get(), 1.0, 2));
    // A double-sided facet counts twice, so an extra one keeps the pairs odd.
    F(s.get(), 0)->SetDoubleSided();
    EXPECT_FALSE(s->GetClosed());
    // Called after facet 0 became double-sided; afterwards the surface is expected to read closed
    // again.
    s->ExtendDoubleSidedFacets();
    EXPECT_TRUE(s->GetClosed());
}

TEST(G3SurfaceFacets, CornerDataNeedsANormalArray) {
    SurfacePtr s = Square();
    G3TexCoo* t[3] = {s->AddTexCoo(0, 0), s->AddTexCoo(1, 0), s->AddTexCoo(1, 1)};
    G3Vertex* v[3] = {V(s.get(), 0), V(s.get(), 1), V(s.get(), 2)};
    // Texture coordinates are given, but the normal array is nullptr.
    G3Facet* f = s->AddFacet(3, v, 1, nullptr, t);
    ASSERT_NE(nullptr, f);
    // Without normals no corner data is stored, not even the texture coordinates, so neither the
    // edges nor the surface report geometry.
    for (int i = 0; i < s->GetEdgeCount(); ++i) EXPECT_FALSE(E(s.get(), i)->HasGeometry());
    EXPECT_FALSE(s->HasGeometry());
}

TEST(G3SurfaceFacets, CornersLandAtTheirVerticesOnSharedEdges) {
    SurfacePtr s = Square();
    // Normal i is (0,0,1+i) and texture coordinate i is (i,10i), so their ids line up with vertex
    // ids 0 to 3.
    for (int i = 0; i < 4; ++i) s->AddNormal(0, 0, 1.0 + i);
    for (int i = 0; i < 4; ++i) s->AddTexCoo(i, 10.0 * i);
    G3Facet* f1 = s->AddFacet(3, std::vector<int>{0, 1, 2}.data(), 1, std::vector<int>{0, 1, 2}.data(),
                              std::vector<int>{0, 1, 2}.data());
    // The second facet passes the shared edge 2-0 as 0 -> 2.
    G3Facet* f2 = s->AddFacet(3, std::vector<int>{0, 2, 3}.data(), 1, std::vector<int>{0, 2, 3}.data(),
                              std::vector<int>{0, 2, 3}.data());
    ASSERT_NE(nullptr, f1);
    ASSERT_NE(nullptr, f2);
    EXPECT_EQ(5, s->GetEdgeCount());
    EXPECT_TRUE(s->HasGeometry());
    // For each corner of both facets, the normal and texture coordinate found at a vertex must
    // carry that vertex's id, whichever way the facet ran the shared edge.
    for (G3Facet* f : {f1, f2}) {
        G3FacetVertexIterator it(f);
        while (it.hasNext()) {
            G3Vertex* v = static_cast<G3Vertex*>(it.next());
            G3TexCoo* t = nullptr;
            G3Normal* n = f->GetNormal(v, &t);
            ASSERT_NE(nullptr, n);
            ASSERT_NE(nullptr, t);
            EXPECT_EQ(v->GetId(), n->GetId()) << "facet " << f->GetId();
            EXPECT_EQ(v->GetId(), t->GetId()) << "facet " << f->GetId();
        }
    }
    EXPECT_TRUE(IsConsistent(s.get()));
}

TEST(G3SurfaceFacets, EdgeListFormRepeatsFreeStandingEdges) {
    // Free-standing edges (in no list, like a contour's) over this surface's
    // vertices, with flags and first-side corners; one runs against the
    // loop direction of the others to show that corners stay at their points.
    SurfacePtr s = Square();
    // Normal i has x = i, so its id and its vertex index agree.
    for (int i = 0; i < 4; ++i) s->AddNormal(i, 0, 1);
    GArrayCollection edges;
    for (int i = 0; i < 4; ++i) {
        const int a = i, b = (i + 1) % 4;
        // The third edge (i == 2) is built as 3->2, although the loop runs 2->3.
        G3Edge* e = i == 2 ? new G3Edge(V(s.get(), b), V(s.get(), a)) : new G3Edge(V(s.get(), a), V(s.get(), b));
        // The flags are 0x10, 0x20, 0x40 and 0x80 for edges 0 to 3.
        e->SetFlags(0x10 << i);
        // Corners are chosen by each edge's own end vertices, so the reversed edge still puts
        // normal 3 at vertex 3 and normal 2 at vertex 2.
        e->SetFacet1V1(N(s.get(), static_cast<int>(e->GetVertex1()->GetId())), nullptr);
        e->SetFacet1V2(N(s.get(), static_cast<int>(e->GetVertex2()->GetId())), nullptr);
        edges.add(e);
    }
    G3Facet* f = s->AddFacet(&edges, 0x1, 7);
    ASSERT_NE(nullptr, f);
    // The two trailing arguments became the facet's flags and its surface value.
    EXPECT_EQ(0x1, f->GetFlags());
    EXPECT_EQ(7, f->GetSurface());
    EXPECT_EQ(4, f->GetEdgeCount());
    EXPECT_NEAR(1.0, std::fabs(f->GetPlaneC()), 1e-12);
    // 0x80 = 0x10 << 3, the flags of the last edge in the list.
    EXPECT_EQ(0x80, s->GetEdgeFlags());
    for (int i = 0; i < 4; ++i) {
        // The pool's edges follow the list's order and flags, and each vertex reads back its own
        // normal.
        EXPECT_EQ(0x10 << i, E(s.get(), i)->GetFlags());
        EXPECT_EQ(N(s.get(), i), f->GetNormal(V(s.get(), i), nullptr));
    }
    EXPECT_TRUE(IsConsistent(s.get()));

    GArrayCollection two;
    two.add(edges.get(0));
    two.add(edges.get(1));
    // Two edges cannot close a loop, so nothing is added.
    EXPECT_EQ(nullptr, s->AddFacet(&two, 0, 1)) << "two edges make no facet";
    EXPECT_EQ(1, s->GetFacetCount());
    // The list's edges were made with new here, while the pool holds the surface's own edges, so
    // clear(true) is called on the list once it is done.
    edges.clear(true);
}

TEST(G3SurfaceFacets, VertexArrayFormsRecordFacetsWhileTheScratchLinkHoldsACollection) {
    SurfacePtr s = Square();
    GArrayCollection recorded;
    s->SetExData(&recorded);
    G3Facet* f = s->AddFacet(3, std::vector<int>{0, 1, 2}.data(), 1);
    s->SetExData(nullptr);
    // Only the facet added while the collection was set is recorded. After SetExData(nullptr), the
    // second facet leaves the count at one.
    ASSERT_EQ(1, recorded.size());
    EXPECT_EQ(f, recorded.get(0));
    s->AddFacet(3, std::vector<int>{2, 3, 0}.data(), 1);
    EXPECT_EQ(1, recorded.size());
}

TEST(G3SurfaceFacets, AddOneFacetFromVerticesAnswersTheVertexCount) {
    SurfacePtr s = Square();
    G3Vertex tri[3] = {G3Vertex(0, 0, 5), G3Vertex(1, 0, 5), G3Vertex(0, 1, 5)};
    // The given vertices are added to the pool, and the call answers the new count, 4 + 3 = 7. The
    // z of 5 is read back from the surface's vertex 6.
    EXPECT_EQ(7, s->AddOneFacetFromVertices(tri, 3));
    EXPECT_EQ(1, s->GetFacetCount());
    EXPECT_EQ(5.0, V(s.get(), 6)->GetZ());
    EXPECT_EQ(7, s->AddOneFacetFromVertices(tri, 2)) << "two vertices: added, the old count answered";
    // The two vertices were still added, 7 + 2 = 9, though no facet was made.
    EXPECT_EQ(9, s->GetVertexCount());
    G3Vertex same[3] = {G3Vertex(0, 0, 0), G3Vertex(0, 0, 0), G3Vertex(0, 0, 0)};
    // Distinct vertex objects at one point still make three edges: the test
    // is by vertex identity, not by position.
    EXPECT_EQ(12, s->AddOneFacetFromVertices(same, 3));
}

// --- poly-edges ---------------------------------------------------------------------------

TEST(G3SurfacePolyEdges, RunsAndSegments) {
    SurfacePtr s = Square();
    // A poly-edge needs at least two vertices, so the one-vertex request is refused.
    EXPECT_EQ(nullptr, s->AddPolyEdge(1, std::vector<int>{0}.data()));
    EXPECT_EQ(nullptr, s->GetPolyEdgeList()) << "a refused poly-edge makes no pool";
    G3PolyEdge* a = s->AddPolyEdge(3, std::vector<int>{0, 1, 2}.data());
    G3PolyEdge* b = s->AddPolyEdge(2, std::vector<int>{3, 0}.data());
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(1, b->GetId());
    // The runs share one vertex array. a fills slots 0 to 2, so b starts at 3.
    EXPECT_EQ(3, b->GetFirstIndex());
    int count = 0;
    G3Vertex** run = nullptr;
    // Answers the run's length and a pointer to its first vertex inside that array.
    s->GetPolyEdge(1, &count, &run);
    EXPECT_EQ(2, count);
    EXPECT_EQ(V(s.get(), 3), run[0]);
    EXPECT_EQ(V(s.get(), 0), run[1]);
    G3Vertex *p = nullptr, *q = nullptr;
    // Segment k joins vertex k to k + 1 of the run. Segment 2 of the three-vertex run a wraps
    // around, so it closes back to vertex 0.
    s->GetPolyEdge(0, 2, &p, &q);
    EXPECT_EQ(V(s.get(), 2), p) << "the last segment runs from the last vertex";
    EXPECT_EQ(V(s.get(), 0), q) << "back to the first";
    s->GetPolyEdge(0, 0, &p, &q);
    EXPECT_EQ(V(s.get(), 0), p);
    EXPECT_EQ(V(s.get(), 1), q);
}

// --- edge splitting --------------------------------------------------------------------------

TEST(G3SurfaceSplit, SplittingABoxEdgeKeepsTheSolid) {
    SurfacePtr s(trelvik_test::MakeBox());
    G3Edge* edge = Between(V(s.get(), 0), V(s.get(), 1))[0];  // (0,0,0)-(1,0,0)
    G3Facet* f1 = edge->GetFacet1();
    G3Facet* f2 = edge->GetFacet2();
    G3Vertex* quarter = s->AddVertex(0.25, 0, 0, 0);
    G3Vertex* threeQuarters = s->AddVertex(0.75, 0, 0, 0);
    G3Vertex* mids[2] = {quarter, threeQuarters};
    // The flags are set before the split, so each piece's flags can be checked against them.
    const long flags = 0x5;
    edge->SetFlags(flags);
    // The array runs from vertex 2 towards vertex 1 here: reverse puts it in
    // order first.
    G3Vertex* backwards[2] = {mids[1], mids[0]};
    // Whichever way the box made the edge, the array handed over runs from the edge's vertex 2 to
    // its vertex 1. That is {0.75, 0.25} when the edge runs 0->1 and {0.25, 0.75} otherwise.
    const bool forward = edge->GetVertex1() == V(s.get(), 0);
    s->SplitEdge(edge, 2, forward ? backwards : mids, true);
    // Two inner vertices turn one edge into three, 12 - 1 + 3 = 14. Each adjacent square gains two
    // edges, 4 + 2 = 6.
    EXPECT_EQ(14, s->GetEdgeCount());
    EXPECT_EQ(6, f1->GetEdgeCount());
    EXPECT_EQ(6, f2->GetEdgeCount());
    EXPECT_TRUE(IsClosedSolid(s.get(), 1.0, 2));
    G3Vertex* chain[4] = {V(s.get(), 0), quarter, threeQuarters, V(s.get(), 1)};
    for (int k = 0; k < 3; ++k) {
        G3Vertex* a = chain[k];
        G3Vertex* b = chain[k + 1];
        std::vector<G3Edge*> piece = Between(a, b);
        ASSERT_EQ(1u, piece.size());
        EXPECT_EQ(flags, piece[0]->GetFlags());
        // Every piece keeps both of the old edge's facets and its flags.
        EXPECT_TRUE(piece[0]->FacetEqu(f1, f2));
    }
    // No edge joins the original ends directly any more.
    EXPECT_TRUE(Between(V(s.get(), 0), V(s.get(), 1)).empty());
}

TEST(G3SurfaceSplit, EndsOfTheEdgeAndRepeatedVerticesArePassedOver) {
    struct Case {
        const char* name;
        // Indexes into {vertex 1 of the edge, vertex 2, quarter, three quarters}.
        std::vector<int> given;
        // The inner vertices of the chain that results (empty: no change).
        std::vector<int> chain;
    } cases[] = {
        {"vertex 1 alone", {0}, {}},
        {"vertex 2 alone", {1}, {}},
        {"both ends", {0, 1}, {}},
        {"one vertex twice", {2, 2}, {2}},
        {"ends around a vertex", {0, 2, 1}, {2}},
        {"repeat after another vertex", {2, 3, 2}, {2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SurfacePtr s(trelvik_test::MakeBox());
        G3Edge* edge = Between(V(s.get(), 0), V(s.get(), 1))[0];  // (0,0,0)-(1,0,0)
        G3Vertex* a = edge->GetVertex1();
        G3Vertex* b = edge->GetVertex2();
        G3Facet* f1 = edge->GetFacet1();
        G3Facet* f2 = edge->GetFacet2();
        const double qx = a->GetX() == 0 ? 0.25 : 0.75;  // a quarter of the way from vertex 1
        // Both extra vertices are added in every case, used or not. They lie on the edge's line,
        // so the volume stays 1.
        G3Vertex* pick[4] = {a, b, s->AddVertex(qx, 0, 0, 0), s->AddVertex(1 - qx, 0, 0, 0)};
        std::vector<G3Vertex*> given;
        for (int i : c.given) given.push_back(pick[i]);
        // With false, the array is taken in order from vertex 1.
        s->SplitEdge(edge, static_cast<int>(given.size()), given.data(), false);
        // Each kept inner vertex adds one edge to the box's 12. Entries equal to an end or to any
        // earlier entry are dropped, so {2, 3, 2} keeps only 2 and 3.
        EXPECT_EQ(12 + static_cast<int>(c.chain.size()), s->GetEdgeCount());
        EXPECT_TRUE(IsConsistent(s.get(), CheckOptions{true}));
        EXPECT_TRUE(s->GetClosed());
        EXPECT_NEAR(1.0, trelvik_test::SignedVolume(s.get()), 1e-12);
        std::vector<G3Vertex*> chain = {a};
        for (int i : c.chain) chain.push_back(pick[i]);
        chain.push_back(b);
        for (std::size_t k = 0; k + 1 < chain.size(); ++k) {
            std::vector<G3Edge*> piece = Between(chain[k], chain[k + 1]);
            ASSERT_EQ(1u, piece.size());
            EXPECT_TRUE(piece[0]->FacetEqu(f1, f2));
        }
        // Each of the two adjacent squares gains one edge per kept vertex.
        EXPECT_EQ(4 + static_cast<int>(c.chain.size()), f1->GetEdgeCount());
        EXPECT_EQ(4 + static_cast<int>(c.chain.size()), f2->GetEdgeCount());
    }
}

TEST(G3SurfaceSplit, CornerDataIsKeptAtTheEndsAndInterpolatedInside) {
    // Two triangles sharing the edge (0,0,0)-(2,2,2), each with its own
    // corner normals; the edge is split a quarter of the way along (the
    // edge moves along every axis, so each component interpolates).
    SurfacePtr s(new G3Surface());
    s->AddVertex(0, 0, 0, 0);
    s->AddVertex(2, 2, 2, 0);
    s->AddVertex(2, 0, 0, 0);
    s->AddVertex(0, 2, 0, 0);
    s->AddNormal(0, 0, 1);   // 0: upper facet at x = 0
    s->AddNormal(1, 0, 1);   // 1: upper facet at x = 2
    s->AddNormal(0, 0, 1);   // 2: upper apex
    s->AddNormal(0, 1, 0);   // 3: lower facet at x = 0
    s->AddNormal(0, 1, 2);   // 4: lower facet at x = 2
    s->AddNormal(0, 1, 0);   // 5: lower apex
    s->AddTexCoo(0, 0);
    s->AddTexCoo(4, 8);
    s->AddTexCoo(2, 2);
    // upper passes 0->1 with normals 0 and 1 and texture coordinates 0 and 1 at those vertices.
    G3Facet* upper = s->AddFacet(3, std::vector<int>{0, 1, 2}.data(), 1, std::vector<int>{0, 1, 2}.data(),
                                 std::vector<int>{0, 1, 2}.data());
    // lower walks 1, 0, 3 with normals 4, 3, 5, so vertex 0 gets normal 3 and vertex 1 gets normal
    // 4. It gives no texture coordinates.
    G3Facet* lower = s->AddFacet(3, std::vector<int>{1, 0, 3}.data(), 1, std::vector<int>{4, 3, 5}.data());
    ASSERT_NE(nullptr, upper);
    ASSERT_NE(nullptr, lower);
    G3Edge* shared = Between(V(s.get(), 0), V(s.get(), 1))[0];
    ASSERT_TRUE(shared->FacetEqu(upper, lower));
    // (0.5,0.5,0.5) is a quarter of the way from (0,0,0) to (2,2,2).
    G3Vertex* mid = s->AddVertex(0.5, 0.5, 0.5, 0);
    s->SplitEdge(shared, mid);

    EXPECT_TRUE(IsConsistent(s.get()));
    // One new normal per facet; a texture coordinate only for the upper
    // facet, whose corners had them.
    ASSERT_EQ(8, s->GetNormalCount());
    EXPECT_EQ(4, s->GetTexCooCount());
    G3TexCoo* t = nullptr;
    G3Normal* nu = upper->GetNormal(mid, &t);
    ASSERT_NE(nullptr, nu);
    EXPECT_GE(nu->GetId(), 6);
    // For upper: 0.75 * (0,0,1) + 0.25 * (1,0,1) = (0.25, 0, 1), which is not rescaled to unit
    // length.
    EXPECT_NEAR(0.25, nu->GetX(), 1e-12);
    EXPECT_NEAR(1.0, nu->GetZ(), 1e-12);
    ASSERT_NE(nullptr, t);
    // For the texture: 0.75 * (0,0) + 0.25 * (4,8) = (1, 2).
    EXPECT_NEAR(1.0, t->GetU(), 1e-12);
    EXPECT_NEAR(2.0, t->GetV(), 1e-12);
    G3Normal* nl = lower->GetNormal(mid, &t);
    ASSERT_NE(nullptr, nl);
    EXPECT_NE(nu, nl);
    // For lower: 0.75 * (0,1,0) + 0.25 * (0,1,2) = (0, 1, 0.5).
    EXPECT_NEAR(1.0, nl->GetY(), 1e-12);
    EXPECT_NEAR(0.5, nl->GetZ(), 1e-12);
    // lower had no texture coordinates, so none is interpolated and t is cleared.
    EXPECT_EQ(nullptr, t);
    // The ends keep their corners, also on the new pieces.
    EXPECT_EQ(N(s.get(), 0), upper->GetNormal(V(s.get(), 0), nullptr));
    EXPECT_EQ(N(s.get(), 1), upper->GetNormal(V(s.get(), 1), nullptr));
    EXPECT_EQ(N(s.get(), 3), lower->GetNormal(V(s.get(), 0), nullptr));
    EXPECT_EQ(N(s.get(), 4), lower->GetNormal(V(s.get(), 1), nullptr));
    // Both new pieces carry upper's normals at both of their ends.
    for (G3Edge* piece : {Between(V(s.get(), 0), mid)[0], Between(mid, V(s.get(), 1))[0]}) {
        G3Normal *a = nullptr, *b = nullptr;
        piece->GetNormals(upper, &a, nullptr, &b, nullptr);
        EXPECT_NE(nullptr, a);
        EXPECT_NE(nullptr, b);
    }
}

// --- whole-surface operations ----------------------------------------------------------------

TEST(G3SurfaceWhole, ScaleTransformAndNegate) {
    SurfacePtr s(trelvik_test::MakeBox());
    // up is the box's first normal, id 0, and is set on every corner of facet 1.
    G3Normal* up = s->AddNormal(0, 0, 1);
    G3FacetVertexIterator top(F(s.get(), 1));
    while (top.hasNext()) F(s.get(), 1)->SetNormal(static_cast<G3Vertex*>(top.next()), up, nullptr, false);
    const double before = F(s.get(), 1)->GetPlaneD();
    // Coordinates double, so vertex 7 goes to x = 2. Planes and normals keep their old values
    // until they are re-formed.
    s->ScaleCoo(2.0);
    EXPECT_EQ(2.0, V(s.get(), 7)->GetX());
    EXPECT_EQ(before, F(s.get(), 1)->GetPlaneD()) << "scaling leaves the planes";
    EXPECT_EQ(1.0, N(s.get(), 0)->GetZ());
    // Doubling every side gives 2^3 = 8.
    EXPECT_TRUE(IsClosedSolid(s.get(), 8.0, 2));
    s->FormPlaneEquation();
    // The plane z - 2 = 0 gives D = -2.
    EXPECT_NEAR(-2.0, F(s.get(), 1)->GetPlaneD(), 1e-12);  // top: z = 2

    // The bottom row adds 3 to z, which is a row-vector translation, so a z of 2 becomes 5 and the
    // top plane becomes z - 5 = 0.
    double m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 3, 1}};
    s->RealTransformation(m);
    EXPECT_EQ(5.0, V(s.get(), 7)->GetZ());
    EXPECT_NEAR(-5.0, F(s.get(), 1)->GetPlaneD(), 1e-12) << "planes re-formed after the move";

    // Each plane flips, so C becomes -1, and each loop is reversed, so the signed volume is -8.
    s->NegPlane();
    EXPECT_NEAR(-1.0, F(s.get(), 1)->GetPlaneC(), 1e-12);
    EXPECT_NEAR(-8.0, trelvik_test::SignedVolume(s.get()), 1e-9) << "every loop reversed";
    EXPECT_TRUE(IsConsistent(s.get(), CheckOptions{true}));
}

TEST(G3SurfaceWhole, FormFacetSurfaceCopiesOneFacetWithItsCorners) {
    SurfacePtr s = Square();
    for (int i = 0; i < 4; ++i) s->AddNormal(i, 0, 1);
    s->AddTexCoo(0.5, 0.25);
    // Per-edge flags 1 to 4 in loop order. The single texture coordinate 0 is shared by all four
    // corners.
    int flags[4] = {1, 2, 3, 4};
    G3Facet* f = s->AddFacet(4, std::vector<int>{0, 1, 2, 3}.data(), flags, std::vector<int>{0, 1, 2, 3}.data(),
                             std::vector<int>{0, 0, 0, 0}.data());
    ASSERT_NE(nullptr, f);
    // Flag 0x1 is set on the source so that the copy's 0 shows it is not carried.
    f->SetFlags(0x1);
    SurfacePtr copy(G3Surface::FormFacetSurface(f));
    ASSERT_EQ(1, copy->GetFacetCount());
    EXPECT_EQ(4, copy->GetVertexCount());
    EXPECT_EQ(4, copy->GetNormalCount());
    EXPECT_EQ(4, copy->GetTexCooCount()) << "one texture coordinate per corner";
    G3Facet* g = F(copy.get(), 0);
    EXPECT_TRUE(g->IsPlaneZero()) << "the plane is left to the caller";
    EXPECT_EQ(0, g->GetFlags());
    EXPECT_NEAR(1.0, trelvik_test::SurfaceArea(copy.get()), 1e-12);
    std::vector<long> edgeFlags;
    for (int i = 0; i < copy->GetEdgeCount(); ++i) edgeFlags.push_back(E(copy.get(), i)->GetFlags());
    // Sorted because only the set of flags is asserted, not the copy's edge order.
    std::sort(edgeFlags.begin(), edgeFlags.end());
    EXPECT_EQ((std::vector<long>{1, 2, 3, 4}), edgeFlags);
    G3FacetVertexIterator it(g);
    int k = 0;
    while (it.hasNext()) {
        G3Vertex* v = static_cast<G3Vertex*>(it.next());
        G3TexCoo* t = nullptr;
        G3Normal* n = g->GetNormal(v, &t);
        ASSERT_NE(nullptr, n);
        // The source's normal i (x = i) belonged to its vertex i.
        const int source = v->GetX() < 0.5 ? (v->GetY() < 0.5 ? 0 : 3) : (v->GetY() < 0.5 ? 1 : 2);
        EXPECT_EQ(source, n->GetX()) << "corner " << k;
        ASSERT_NE(nullptr, t);
        EXPECT_EQ(0.25, t->GetV());
        ++k;
    }
    EXPECT_EQ(4, k);
    // The plane is formed here because the copy left it zero.
    copy->FormPlaneEquation();
    EXPECT_TRUE(IsConsistent(copy.get()));
}

// --- copying ----------------------------------------------------------------------------------

TEST(G3SurfaceCopy, CopyOntoAnEmptySurfaceKeepsIdsAndShiftsSurfaceNumbers) {
    SurfacePtr box(trelvik_test::MakePocketBox());
    // The box's counter is 4, and a new surface's counter is 1.
    box->SetNextSurface(4);
    // Facet 3 gets a distinct surface value so that the shift is visible on it.
    F(box.get(), 3)->SetSurface(3);
    box->SetMaterialFacetsCount(2);
    box->SetSelectesFacetsCount(5);
    box->SetSolid();
    SurfacePtr copy(new G3Surface());
    // The copy has material 1 and the box 2, and the counts add to 3.
    copy->SetMaterialFacetsCount(1);
    copy->Copy(box.get());
    EXPECT_TRUE(IsClosedSolid(copy.get(), 28.0, 1));
    EXPECT_EQ(box->GetEdgeCount(), copy->GetEdgeCount());
    for (int i = 0; i < box->GetEdgeCount(); ++i) {
        const G3Edge* a = E(box.get(), i);
        const G3Edge* b = E(copy.get(), i);
        EXPECT_EQ(a->GetVertex1()->GetId(), b->GetVertex1()->GetId());
        EXPECT_EQ(a->GetVertex2()->GetId(), b->GetVertex2()->GetId());
        EXPECT_EQ(a->GetFacet1() ? a->GetFacet1()->GetId() : -1, b->GetFacet1() ? b->GetFacet1()->GetId() : -1);
        EXPECT_EQ(a->GetFacet2() ? a->GetFacet2()->GetId() : -1, b->GetFacet2() ? b->GetFacet2()->GetId() : -1);
        EXPECT_EQ(a->GetFlags(), b->GetFlags());
    }
    for (int i = 0; i < box->GetFacetCount(); ++i) {
        // Each facet's surface value is shifted by the receiver's counter, which is 1 for a new
        // surface.
        EXPECT_EQ(F(box.get(), i)->GetSurface() + 1, F(copy.get(), i)->GetSurface());
        EXPECT_EQ(F(box.get(), i)->GetPlaneD(), F(copy.get(), i)->GetPlaneD());
        EXPECT_EQ(copy.get(), F(copy.get(), i)->GetParentSurface());
    }
    // The counters add, 4 + 1 = 5, and the read advances to 6.
    EXPECT_EQ(5, copy->GetNextSurface() - 1) << "the other's nextSurface + 1";
    EXPECT_EQ(3, copy->GetMaterialFacetsCount());
    // 5 comes from the box, since the copy started at 0.
    EXPECT_EQ(5, copy->GetSelectesFacetsCount());
    EXPECT_TRUE(copy->GetSolid()) << "the shell flags come with the copy";
}

TEST(G3SurfaceCopy, AppendingMapsEveryReferenceByTheCounts) {
    SurfacePtr a(trelvik_test::MakeBox());
    // a gets one normal on facet 0, so its normal pool has one entry before the append.
    G3Normal* own = a->AddNormal(0, 0, -1);
    G3FacetVertexIterator ownCorners(F(a.get(), 0));
    while (ownCorners.hasNext()) F(a.get(), 0)->SetNormal(static_cast<G3Vertex*>(ownCorners.next()), own, nullptr, false);
    SurfacePtr b(trelvik_test::MakeBox(3, 0, 0, 4, 2, 1));
    // Corner data on b's bottom facet.
    G3Normal* down = b->AddNormal(0, 0, -1);
    G3TexCoo* uv = b->AddTexCoo(1, 2);
    G3Facet* bottom = F(b.get(), 0);
    G3FacetVertexIterator it(bottom);
    while (it.hasNext()) bottom->SetNormal(static_cast<G3Vertex*>(it.next()), down, uv, false);
    // The read advances a's counter to 2, which is the shift applied to b's facets.
    const int surfaceBefore = a->GetNextSurface();  // 2
    a->Copy(b.get());
    // 8 + 8 vertices, 12 + 12 edges, 6 + 6 facets and 1 + 1 normals.
    EXPECT_EQ(16, a->GetVertexCount());
    EXPECT_EQ(24, a->GetEdgeCount());
    EXPECT_EQ(12, a->GetFacetCount());
    EXPECT_EQ(2, a->GetNormalCount());
    // The two separate boxes give Euler 2 + 2 = 4.
    EXPECT_TRUE(IsClosedSolid(a.get(), 1.0 + 2.0, 4));
    // b's elements sit after a's.
    EXPECT_EQ(3.0, V(a.get(), 8)->GetX());
    G3Facet* appended = F(a.get(), 6);
    // b's surface value 1 plus a's 2 = 3.
    EXPECT_EQ(1 + surfaceBefore, appended->GetSurface());
    EXPECT_EQ(1 + surfaceBefore + 1, a->GetNextSurface()) << "b's 1 + a's 2, then incremented";
    G3FacetVertexIterator corners(appended);
    while (corners.hasNext()) {
        G3Vertex* v = static_cast<G3Vertex*>(corners.next());
        EXPECT_GE(v->GetId(), 8);
        G3TexCoo* t = nullptr;
        // b's normal 0 becomes a's normal 1, since a already had one. a had no texture
        // coordinates, so b's texture coordinate keeps id 0.
        EXPECT_EQ(N(a.get(), 1), appended->GetNormal(v, &t));
        ASSERT_NE(nullptr, t);
        EXPECT_EQ(0, t->GetId());
        EXPECT_EQ(2.0, t->GetV());
    }
    // b itself is unchanged and independent.
    EXPECT_TRUE(IsClosedSolid(b.get(), 2.0, 2));
}

TEST(G3SurfaceCopy, DuplicateIsAFullIndependentCopy) {
    SurfacePtr s(trelvik_test::MakeTwoBoxesSharingFace());
    s->AddPolyEdge(3, std::vector<int>{0, 1, 2}.data());
    // Duplicate answers a base pointer; the object type 2 matches that of a new surface.
    SurfacePtr d(static_cast<G3Surface*>(s->Duplicate()));
    ASSERT_EQ(2, d->GetObjectType());
    // The duplicate's vertex pool is sized to the source's vertex count.
    EXPECT_EQ(s->GetVertexCount(), d->GetVertexList()->GetCapacity());
    EXPECT_TRUE(IsClosedSolid(d.get(), 2.0, 0));
    ASSERT_EQ(1, d->GetPolyEdgeCount());
    G3Vertex *p = nullptr, *q = nullptr;
    // Segment 1 of the run 0,1,2 joins the duplicate's own vertices 1 and 2.
    d->GetPolyEdge(0, 1, &p, &q);
    EXPECT_EQ(V(d.get(), 1), p);
    EXPECT_EQ(V(d.get(), 2), q);
    // Scaling by 3 multiplies the volume by 27, 2 * 27 = 54, while s keeps 2.
    d->ScaleCoo(3.0);
    EXPECT_TRUE(IsClosedSolid(s.get(), 2.0, 0));
    EXPECT_TRUE(IsClosedSolid(d.get(), 54.0, 0));
    // Appending a surface to itself doubles it.
    s->Copy(s.get());
    // 12 + 12 vertices and a volume of 2 + 2.
    EXPECT_EQ(24, s->GetVertexCount());
    EXPECT_TRUE(IsClosedSolid(s.get(), 4.0, 0));
}

TEST(G3SurfaceCopy, SurfaceNumbersWrapAt32Bits) {
    SurfacePtr s(trelvik_test::MakeTetrahedron());
    // With the shift of 1 from a new receiver, INT_MAX + 1 wraps to INT_MIN.
    F(s.get(), 0)->SetSurface(INT_MAX);
    s->SetNextSurface(INT_MAX);
    SurfacePtr copy(new G3Surface());
    copy->Copy(s.get());
    EXPECT_EQ(INT_MIN, F(copy.get(), 0)->GetSurface());
    // The counter INT_MAX + 1 wraps to INT_MIN, and the read then advances it to INT_MIN + 1.
    EXPECT_EQ(INT_MIN + 1, copy->GetNextSurface());
    s->SetNextSurface(INT_MAX);
    // Set, then read: INT_MAX advanced once gives INT_MIN.
    EXPECT_EQ(INT_MIN, s->GetNextSurface());
}

TEST(G3SurfaceCopy, CopyIgnoresAnObjectThatIsNoSurface) {
    SurfacePtr s(trelvik_test::MakeTetrahedron());
    // A vertex is passed as the source. Its id 99 must not reach the surface, whose id stays 0.
    G3Vertex stray(1, 2, 3);
    stray.SetId(99);
    s->Copy(&stray);
    EXPECT_EQ(4, s->GetVertexCount());
    EXPECT_EQ(0, s->GetId());
}

// --- host hit data ----------------------------------------------------------------------------

TEST(G3SurfaceHitData, PairReachesSurfacesOpenedLaterAndFollowsCopies) {
    int hostA = 0, hostB = 0;
    SurfacePtr before(new G3Surface());
    // Sets the current pair without attaching it to before; only surfaces opened from now on
    // receive it.
    before->SetExtAcisHitData(&hostA, &hostB);
    G3AcisHitDataProvider* provider = G3AcisHitDataProvider::GetInstance();
    EXPECT_NE(-1, G3Obj::GetProviderId(provider));
    EXPECT_EQ(nullptr, provider->GetData(before.get())) << "the call does not touch the surface";

    SurfacePtr after(new G3Surface());
    // after is opened while the pair is current, so it gets a datum.
    ASSERT_NE(nullptr, provider->GetData(after.get()));
    G3Surface::ProviderSetExData(nullptr);  // clears the current pair
    EXPECT_TRUE(provider->IsEmpty());
    void *first = nullptr, *second = nullptr;
    // after reads its own datum, which survives the clearing of the current pair.
    after->GetExtAcisHitData(&first, &second);
    EXPECT_EQ(&hostA, first);
    EXPECT_EQ(&hostB, second);
    // before has no datum and falls back to the current pair, which is now empty.
    before->GetExtAcisHitData(&first, &second);
    EXPECT_EQ(nullptr, first) << "without a datum: the current pair";

    // Copy attaches the other surface's datum.
    before->Copy(after.get());
    ASSERT_NE(nullptr, provider->GetData(before.get()));
    // The attached datum's second is hostB.
    EXPECT_EQ(&hostB, provider->GetData(before.get())->second);
    EXPECT_TRUE(provider->IsEmpty()) << "the current pair is reset after the copy";

    SurfacePtr none(new G3Surface());
    EXPECT_EQ(nullptr, provider->GetData(none.get())) << "an empty pair attaches nothing";
    // Loads after's datum as the current pair. It is cleared again below so that later surfaces
    // attach nothing.
    G3Surface::ProviderSetExData(after.get());
    EXPECT_EQ(&hostA, provider->GetCurrentFirst());
    G3Surface::ProviderSetExData(nullptr);
}

// --- provider data on copies ------------------------------------------------------------------

namespace {

// Keeps an int per facet: facets opened while the current value is not 0
// receive a record of it.
class FacetTagProvider : public G3ExDataProvider {
public:
    // Frees a record made by OnOpen.
    void DeleteData(void* record) override { delete static_cast<int*>(record); }
    // Only elements of object type 4 get a record, and only while current is not 0. The record is
    // a new int holding current.
    void OnOpen(G3Obj* element) override {
        if (element->GetObjectType() == 4 && current != 0) element->SetOutExData(this, new int(current));
    }
    // Loads current from the element's record, or 0 when the element is null or has no record.
    void OnSet(G3Obj* element) override {
        const int* record = element ? static_cast<int*>(element->GetOutExData(this)) : nullptr;
        current = record ? *record : 0;
    }
    // Reads an element's record, or 0 without one. const_cast is needed because GetOutExData takes
    // a non-const provider.
    int Tag(G3Obj* element) const {
        const int* record = static_cast<int*>(element->GetOutExData(const_cast<FacetTagProvider*>(this)));
        return record ? *record : 0;
    }
    // The value the next opened element of type 4 is tagged with; the case sets it directly.
    int current = 0;
};

}  // namespace

TEST(G3SurfaceCopy, FacetsTakeTheirSourcesProviderDataOrNone) {
    FacetTagProvider tags;
    // Registered for every G3Obj, so it must be removed before tags goes out of scope.
    G3Obj::AddProvider(&tags);
    {
        SurfacePtr source = Square();
        // A facet opened while current is 5 gets a record of 5.
        tags.current = 5;
        G3Facet* tagged = source->AddFacet(3, std::vector<int>{0, 1, 2}.data(), 1);
        tags.current = 0;
        G3Facet* plain = source->AddFacet(3, std::vector<int>{2, 3, 0}.data(), 1);
        ASSERT_EQ(5, tags.Tag(tagged));
        ASSERT_FALSE(plain->IsOutExDataExist());

        // A current value that must not leak into the untagged facet's copy.
        tags.current = 11;
        SurfacePtr copy(new G3Surface());
        copy->Copy(source.get());
        // The tagged facet's copy carries 5 from its source, not the current 11.
        EXPECT_EQ(5, tags.Tag(F(copy.get(), 0)));
        EXPECT_FALSE(F(copy.get(), 1)->IsOutExDataExist()) << "the provider lock kept it free of records";
        EXPECT_FALSE(copy->IsExDataProviderLocked());
        EXPECT_EQ(0, tags.current) << "the providers are reset after the copy";
    }
    // Removed while tags is still alive, so later elements never reach it.
    G3Obj::RemoveExDataProvider(&tags);
}
