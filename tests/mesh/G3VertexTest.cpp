/*
 * Exercises G3Vertex on the hand-built MiniMesh: the edge list threaded through each edge's
 * per-end links, the counts of facet sides between two vertices, the corner normals and texture
 * coordinates stored on edges, and plain geometry. Each test builds elements through the fixture,
 * which deletes them, and most end by checking every list and loop with the soundness helpers. The
 * link an edge uses depends on which end the vertex is, so lists mixing vertex-1 and vertex-2 ends
 * are built on purpose.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Vertex.h>

#include "G3TopologyFixture.h"

using Edges = std::vector<G3Edge*>;

TEST(G3VertexEdgeList, AppendsAtTheTailAndUnlinksThroughTheRightEnd) {
    MiniMesh m;
    G3Vertex* a = m.V(0, 0);
    G3Vertex* b = m.V(1, 0);
    G3Vertex* c = m.V(0, 1);
    G3Vertex* d = m.V(-1, 0);
    // a is vertex 1 of e1 and e3 but vertex 2 of e2, so the list runs
    // through both kinds of link.
    G3Edge* e1 = m.NewEdge(a, b);
    G3Edge* e2 = m.NewEdge(c, a);
    G3Edge* e3 = m.NewEdge(a, d);
    for (G3Edge* e : {e1, e2, e3}) a->AddEdge(e);
    EXPECT_EQ(VertexEdges(a), (Edges{e1, e2, e3}));
    // AddEdge appends at the tail: e1 reaches e2 through its vertex-1 link because a is e1's first
    // end, and e2 reaches e3 through its vertex-2 link.
    EXPECT_EQ(e1->GetVertex1Edge(), e2);
    EXPECT_EQ(e2->GetVertex2Edge(), e3);
    EXPECT_EQ(e2->GetVertex1Edge(), nullptr);  // c's end is untouched
    EXPECT_TRUE(VertexListIsSound(a));
    EXPECT_EQ(a->GetEdgeCount(), 3);

    // Removing a middle edge joins e1 to e3 and clears the removed edge's own link at a.
    ASSERT_TRUE(a->RemoveEdge(e2));
    EXPECT_EQ(VertexEdges(a), (Edges{e1, e3}));
    EXPECT_EQ(a->GetLastEdge(), e3);
    EXPECT_EQ(e2->GetVertex2Edge(), nullptr);
    EXPECT_TRUE(VertexListIsSound(a));

    ASSERT_TRUE(a->RemoveEdge(e3));
    EXPECT_EQ(VertexEdges(a), (Edges{e1}));
    EXPECT_EQ(a->GetLastEdge(), e1);
    EXPECT_EQ(e1->GetVertex1Edge(), nullptr);

    // RemoveEdge answers false for an edge no longer listed and leaves the list unchanged.
    EXPECT_FALSE(a->RemoveEdge(e2));
    EXPECT_EQ(VertexEdges(a), (Edges{e1}));

    ASSERT_TRUE(a->RemoveEdge(e1));
    EXPECT_FALSE(a->HasEdges());
    EXPECT_EQ(a->GetLastEdge(), nullptr);
    EXPECT_TRUE(VertexListIsSound(a));

    // Removing the head keeps the rest in order.
    for (G3Edge* e : {e1, e2, e3}) a->AddEdge(e);
    ASSERT_TRUE(a->RemoveEdge(e1));
    EXPECT_EQ(VertexEdges(a), (Edges{e2, e3}));
    EXPECT_EQ(a->GetFirstEdge(), e2);
    EXPECT_TRUE(VertexListIsSound(a));

    // GetEdges fills the array in list order and returns the count.
    G3Edge* out[4] = {};
    EXPECT_EQ(a->GetEdges(out), 2);
    EXPECT_EQ(out[0], e2);
    EXPECT_EQ(out[1], e3);
}

TEST(G3VertexEdgeList, IteratorsYieldEdgesAndFarEndsInListOrder) {
    MiniMesh m;
    G3Vertex* a = m.V(0, 0);
    G3Vertex* b = m.V(1, 0);
    G3Vertex* c = m.V(0, 1);
    G3Vertex* d = m.V(1, 1);
    G3Edge* ab = m.Join(a, b);
    G3Edge* ca = m.Join(c, a);
    G3Edge* ad = m.Join(a, d);
    EXPECT_EQ(VertexEdges(a), (Edges{ab, ca, ad}));
    G3VertexVertexIterator it(a);
    std::vector<G3Vertex*> far;
    while (it.hasNext()) far.push_back(static_cast<G3Vertex*>(it.next()));
    // Each step yields the edge's other end, so c-a, where a is vertex 2, yields c.
    EXPECT_EQ(far, (std::vector<G3Vertex*>{b, c, d}));

    G3Vertex* lone = m.V(5, 5);
    G3VertexEdgeIterator none(lone);
    EXPECT_FALSE(none.hasNext());
    EXPECT_TRUE(MeshIsSound(m));
}

TEST(G3VertexEdgeList, CountsTheFacetSidesBetweenTwoVertices) {
    MiniMesh m;
    G3Vertex* a = m.V(0, 0);
    G3Vertex* b = m.V(1, 0);
    G3Vertex* c = m.V(0, 1);
    G3Vertex* d = m.V(1, -1);
    G3Facet* f = m.Facet({a, b, c});
    // The b-a step of g finds a-b with only f on it and takes its free side, so a-b carries f and
    // g, while a-d and d-b are new.
    G3Facet* g = m.Facet({b, a, d});
    // A second, one-sided edge between a and b.
    G3Edge* extra = m.Join(a, b);
    G3Facet* h = m.NewFacet();
    extra->SetFacet1(h);
    ASSERT_TRUE(MeshIsSound(m));

    GArrayCollection joining;
    a->GetEdges(b, &joining);
    ASSERT_EQ(joining.size(), 2);
    EXPECT_EQ(joining.get(1), extra);
    a->GetEdges(a, &joining);
    // Passing a itself matches all four of a's edges, and the size equals the count rather than 2
    // more, so the collection is refilled, not appended to.
    EXPECT_EQ(joining.size(), a->GetEdgeCount());

    // Facet sides, not edges, are counted: a-b gives 2 (f and g) and extra gives 1, for 3.
    EXPECT_EQ(a->GetEdgeCount(b), 3);
    EXPECT_EQ(b->GetEdgeCount(a), 3);
    EXPECT_EQ(a->GetEdgeCount(c), 1);
    EXPECT_EQ(a->GetEdgeCount(b, f), 1);
    EXPECT_EQ(a->GetEdgeCount(b, g), 1);
    EXPECT_EQ(a->GetEdgeCount(b, h), 1);
    EXPECT_EQ(a->GetEdgeCount(c, g), 0);
    EXPECT_EQ(a->GetEdgeCount2(b), 3);
    g->SetDoubleSided();
    // With g double sided its side on a-b counts twice in GetEdgeCount2, turning 3 into 4, while
    // GetEdgeCount stays at 3.
    EXPECT_EQ(a->GetEdgeCount2(b), 4);
    EXPECT_EQ(a->GetEdgeCount(b), 3);
}

TEST(G3VertexCorners, SetNormalAddressesTheCornerOfThisVertexOnEachSide) {
    MiniMesh m;
    G3Vertex* a = m.V(0, 0);
    G3Vertex* b = m.V(1, 0);
    G3Vertex* c = m.V(0, 1);
    G3Vertex* d = m.V(1, 1);
    G3Facet* f = m.Facet({a, b, c});
    G3Facet* g = m.Facet({b, d, c});
    G3Edge* bc = MiniMesh::Between(b, c);
    ASSERT_EQ(bc->GetFacet1(), f);
    ASSERT_EQ(bc->GetFacet2(), g);
    G3Normal* n = m.N(0, 0, 1);
    G3TexCoo* t = m.T(0.25, 0.75);

    // c is vertex 2 of edges b-c and d-c but vertex 1 of c-a.
    c->SetNormal(g, n, t);
    G3TexCoo* got = nullptr;
    // g is facet 2 of b-c and c is its vertex 2, so the corner lands in Facet2V2 while the other
    // corners of b-c stay null.
    EXPECT_EQ(bc->GetFacet2V2(&got), n);
    EXPECT_EQ(got, t);
    EXPECT_EQ(bc->GetFacet2V1(nullptr), nullptr);
    EXPECT_EQ(bc->GetFacet1V2(nullptr), nullptr);
    G3Edge* dc = MiniMesh::Between(d, c);
    // On d-c, g is facet 1 and c is vertex 2.
    EXPECT_EQ(dc->GetFacet1V2(nullptr), n);
    // f's edges at c have no record yet.
    EXPECT_FALSE(MiniMesh::Between(c, a)->HasGeometry());
    EXPECT_EQ(c->GetNormal(g, &got), n);
    EXPECT_EQ(got, t);
    EXPECT_EQ(c->GetNormal(f, &got), nullptr);

    // The facet-less form reaches every side that has a facet.
    G3Normal* n2 = m.N(1, 0, 0);
    // With no facet given, every side that has a facet gets n2 at c's end, so GetNormal for f then
    // returns n2 with no texture coordinate.
    c->SetNormal(n2, nullptr);
    EXPECT_EQ(bc->GetFacet1V2(nullptr), n2);
    EXPECT_EQ(bc->GetFacet2V2(nullptr), n2);
    G3Edge* ca = MiniMesh::Between(c, a);
    EXPECT_EQ(ca->GetFacet1V1(nullptr), n2);
    EXPECT_EQ(ca->GetFacet2V1(nullptr), nullptr);  // the free side stays empty
    EXPECT_EQ(c->GetNormal(f, &got), n2);
    EXPECT_EQ(got, nullptr);
}

TEST(G3VertexCorners, GetNormalReturnsTheFirstRecordedCornerEvenWhenItsNormalIsNull) {
    MiniMesh m;
    G3Vertex* a = m.V(0, 0);
    G3Vertex* b = m.V(1, 0);
    G3Vertex* c = m.V(0, 1);
    G3Facet* f = m.Facet({a, b, c});
    G3Edge* ab = MiniMesh::Between(a, b);
    G3Edge* ca = MiniMesh::Between(c, a);
    G3Normal* n = m.N(0, 0, 1);
    ca->SetFacet1V2(n, nullptr);
    // a-b has a record, but only its corner at b: a's corner there is null
    // and it comes first in a's list.
    ab->SetFacet1V2(n, nullptr);
    // a's list starts with a-b, whose record holds only b's corner, so the lookup stops there with
    // a null normal instead of reaching c-a.
    EXPECT_EQ(a->GetNormal(f, nullptr), nullptr);
    ab->SetGeometry(nullptr);
    // With a-b's record removed, the lookup passes on to c-a and finds n at a's end.
    EXPECT_EQ(a->GetNormal(f, nullptr), n);
}

TEST(G3VertexGeometry, DistanceTransformationAndCopy) {
    MiniMesh m;
    G3Vertex* a = m.V(1, 2, 3);
    G3Vertex* b = m.V(4, 6, 3);
    // Equal z, so the distance is sqrt(3*3 + 4*4) = 5.
    EXPECT_DOUBLE_EQ(a->Distance(b), 5.0);

    double move[4][4] = {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {10, 20, 30, 1}};
    // The matrix is applied to a row vector with the translation in the last row: x = 1*2 + 10 =
    // 12, y = 2*2 + 20 = 24, z = 3*2 + 30 = 36.
    a->RealTransformation(move);
    // A vertex moves as a point: the translation row applies.
    EXPECT_DOUBLE_EQ(a->GetX(), 12.0);
    EXPECT_DOUBLE_EQ(a->GetY(), 24.0);
    EXPECT_DOUBLE_EQ(a->GetZ(), 36.0);

    G3Edge* e = m.Join(a, b);
    a->SetId(7);
    G3Vertex* copy = m.V(0, 0);
    // Copy takes the coordinates, the id and the head and tail of the edge list, so copy points at
    // e although e's ends are only a and b.
    copy->Copy(a);
    EXPECT_DOUBLE_EQ(copy->GetX(), 12.0);
    EXPECT_EQ(copy->GetId(), 7);
    EXPECT_EQ(copy->GetFirstEdge(), e);
    EXPECT_EQ(copy->GetLastEdge(), e);
    EXPECT_EQ(a->GetObjectType(), 0);

    G3Vertex huge(HUGE_VAL, 1, 2);
    EXPECT_EQ(huge.GetX(), 0.0);
    EXPECT_FALSE(huge.HasEdges());
}
