/*
 * Unit tests for G3Edge, the mesh edge that links two vertices, up to two facets and neighbouring
 * edges, and can carry a corner record of normals and texture coordinates for each side. The tests
 * cover flag bits, how that corner record is made and addressed, swapping the ends, the copy
 * forms, measurements between the two ends, and the outline queries used for drawing and merging.
 * Each test builds a small mesh with the MiniMesh fixture. Edges made by NewEdge stay out of the
 * vertices' lists, while the tests that walk those lists build their edges with Join.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <trelvik/foundation/GEnvelope.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Point.h>
#include <trelvik/mesh/G3Vertex.h>

#include "G3TopologyFixture.h"

using Edges = std::vector<G3Edge*>;

TEST(G3EdgeFields, ConstructionFlagsAndAccessors) {
    MiniMesh m;
    G3Vertex* a = m.V(0, 0);
    G3Vertex* b = m.V(1, 0);
    G3Edge* e = m.NewEdge(a, b);
    // A fresh edge carries exactly FLAG_VISIBLE, so GetVisible reads true before any setter has
    // run.
    EXPECT_EQ(e->GetFlags(), G3Edge::FLAG_VISIBLE);
    EXPECT_EQ(e->GetVertex1(), a);
    EXPECT_EQ(e->GetVertex2(), b);
    for (G3Edge* link : {e->GetVertex1Edge(), e->GetVertex2Edge(), e->GetFacet1Edge(), e->GetFacet2Edge()})
        EXPECT_EQ(link, nullptr);
    EXPECT_EQ(e->GetFacet1(), nullptr);
    EXPECT_EQ(e->GetFacet2(), nullptr);
    EXPECT_FALSE(e->HasGeometry());
    // Construction does not enter the edge into the vertices' lists.
    EXPECT_FALSE(a->HasEdges());
    EXPECT_FALSE(b->HasEdges());
    EXPECT_EQ(e->GetObjectType(), 0);

    EXPECT_TRUE(e->GetVisible());
    EXPECT_FALSE(e->IsInvisible());
    // IsInvisible is true only while neither the visible bit nor the form-making bit is set, as
    // the check after SetFormMaking shows.
    e->SetUnVisible();
    EXPECT_FALSE(e->GetVisible());
    EXPECT_TRUE(e->IsInvisible());
    e->SetFormMaking();
    EXPECT_TRUE(e->GetFormMaking());
    EXPECT_FALSE(e->IsInvisible());
    e->SetNew();
    e->SetMark();
    // The visible bit is absent from this mask, which proves SetUnVisible cleared it; G3OBJ_MARK
    // shares the flag word with the edge's own bits.
    EXPECT_EQ(e->GetFlags(), G3Edge::FLAG_FORM_MAKING | G3Edge::FLAG_NEW | G3OBJ_MARK);
    e->ClearNew();
    e->ClearFormMaking();
    EXPECT_EQ(e->GetFlags(), G3OBJ_MARK);

    // Setting one field changes no other.
    G3Edge* other = m.NewEdge(b, a);
    e->SetVertex2Edge(other);
    EXPECT_EQ(e->GetVertex1Edge(), nullptr);
    EXPECT_EQ(e->GetVertex2(), b);
    G3Facet* f = m.NewFacet();
    e->SetFacet2(f);
    EXPECT_EQ(e->GetFacet1(), nullptr);
    EXPECT_EQ(e->GetFacet2Edge(), nullptr);
    // f sits only in facet 2, so the other facet is facet 1, which is null.
    EXPECT_EQ(e->GetOtherFacet(f), nullptr);
    EXPECT_EQ(e->GetOtherVertex(a), b);
    EXPECT_EQ(e->GetOtherVertex(b), a);
}

TEST(G3EdgeCorners, RecordsAreMadeOnlyForAValue) {
    MiniMesh m;
    G3Edge* e = m.NewEdge(m.V(0, 0), m.V(1, 0));
    // A null normal with a null texture on an edge without a record creates no record.
    e->SetFacet2V2(nullptr, nullptr);
    EXPECT_FALSE(e->HasGeometry());
    // t starts as a non-null sentinel, so the next check proves the getter writes null into it
    // when there is no record.
    G3TexCoo* t = reinterpret_cast<G3TexCoo*>(1);
    EXPECT_EQ(e->GetFacet1V1(&t), nullptr);
    EXPECT_EQ(t, nullptr);

    G3Normal* n = m.N(0, 0, 1);
    // The first non-null value creates the record; the other three corners stay null.
    e->SetFacet2V2(n, nullptr);
    ASSERT_TRUE(e->HasGeometry());
    EXPECT_EQ(e->GetFacet2V2(&t), n);
    EXPECT_EQ(t, nullptr);
    for (G3Normal* other : {e->GetFacet1V1(nullptr), e->GetFacet1V2(nullptr), e->GetFacet2V1(nullptr)})
        EXPECT_EQ(other, nullptr);

    // With a record, a null value clears the corner but keeps the record.
    e->SetFacet2V2(nullptr, nullptr);
    EXPECT_TRUE(e->HasGeometry());
    EXPECT_EQ(e->GetFacet2V2(nullptr), nullptr);

    // Unlike a null corner value, SetGeometry(nullptr) drops the whole record.
    e->SetGeometry(nullptr);
    EXPECT_FALSE(e->HasGeometry());
    EXPECT_EQ(e->GetGeometry(), nullptr);
}

TEST(G3EdgeCorners, SidesAreAddressedByFacetAndEndsByVertex) {
    MiniMesh m;
    G3Vertex* a = m.V(0, 0);
    G3Vertex* b = m.V(1, 0);
    G3Edge* e = m.NewEdge(a, b);
    G3Facet* f = m.NewFacet();
    G3Facet* g = m.NewFacet();
    e->SetFacet1(f);
    e->SetFacet2(g);
    G3Normal* na = m.N(1, 0, 0);
    G3Normal* nb = m.N(0, 1, 0);
    G3TexCoo* ta = m.T(0, 0);
    G3TexCoo* tb = m.T(1, 0);

    // HasGeometry(f) looks only at the corners on f's side.
    EXPECT_FALSE(e->HasGeometry(f));
    // Passed from b's end: the pairs land crossed.
    e->SetNormals(g, b, nb, tb, a, na, ta);
    // g is facet 2 and a is vertex 1, so the (a, na) pair lands in Facet2V1 although it was passed
    // second.
    EXPECT_EQ(e->GetFacet2V1(nullptr), na);
    EXPECT_EQ(e->GetFacet2V2(nullptr), nb);
    EXPECT_FALSE(e->HasGeometry(f));
    EXPECT_TRUE(e->HasGeometry(g));
    // For f the pairs come in vertex order: Facet1V1 gets na with no texture, and Facet1V2 gets no
    // normal with tb.
    e->SetNormals(f, a, na, nullptr, b, nullptr, tb);

    G3Normal *n1, *n2;
    G3TexCoo *t1, *t2;
    // GetNormals returns a side's pairs in vertex-1, vertex-2 order, whatever order they were set
    // in.
    EXPECT_TRUE(e->GetNormals(g, &n1, &t1, &n2, &t2));
    EXPECT_EQ(n1, na);
    EXPECT_EQ(t1, ta);
    EXPECT_EQ(n2, nb);
    EXPECT_EQ(t2, tb);
    // The integer form picks the side by number, and 1 reads the same corners as passing f.
    EXPECT_TRUE(e->GetNormals(1, &n1, &t1, &n2, &t2));
    EXPECT_EQ(n1, na);
    EXPECT_EQ(t1, nullptr);
    EXPECT_EQ(n2, nullptr);
    EXPECT_EQ(t2, tb);
    // f's vertex-2 corner has no normal, yet the call still reports true.
    EXPECT_EQ(e->GetNormals(f, &n1, &t1, &n2, &t2), true);

    // A vertex-1 corner without normal reads as "no normals".
    e->SetFacet1V1(nullptr, ta);
    EXPECT_FALSE(e->GetNormals(f, &n1, &t1, &n2, &t2));
    // The out-parameters are filled even when the call reports false, so t1 carries ta.
    EXPECT_EQ(t1, ta);
    // Both f corners still hold textures here, but both of their normals are null.
    EXPECT_FALSE(e->HasGeometry(f));
}

TEST(G3EdgeCorners, SwapVertexKeepsCornersAndListsWithTheirPoints) {
    MiniMesh m;
    G3Vertex* a = m.V(0, 0);
    G3Vertex* b = m.V(1, 0);
    G3Vertex* c = m.V(0, 1);
    G3Vertex* d = m.V(2, 0);
    // Join enters each edge into its vertices' lists, so the lists can be walked after the swap.
    G3Edge* e = m.Join(a, b);
    G3Edge* ca = m.Join(c, a);
    G3Edge* bd = m.Join(b, d);
    G3Facet* f = m.NewFacet();
    G3Facet* g = m.NewFacet();
    e->SetFacet1(f);
    e->SetFacet2(g);
    // The facet link is set so the test can show that SwapVertex leaves it in place.
    e->SetFacet1Edge(ca);
    G3Normal* fa = m.N(1, 0, 0);
    G3Normal* fb = m.N(0, 1, 0);
    G3Normal* ga = m.N(0, 0, 1);
    G3Normal* gb = m.N(1, 1, 0);
    G3TexCoo* ta = m.T(0.5, 0.5);
    e->SetNormals(f, a, fa, ta, b, fb, nullptr);
    e->SetNormals(g, a, ga, nullptr, b, gb, nullptr);

    // Before the swap, Facet1V1 held fa at a. Afterwards a is vertex 2, so fa must read from
    // Facet1V2.
    e->SwapVertex();
    EXPECT_EQ(e->GetVertex1(), b);
    EXPECT_EQ(e->GetVertex2(), a);
    // Every corner is still at the same point: the V1 corners are now at b.
    G3TexCoo* t = nullptr;
    EXPECT_EQ(e->GetFacet1V1(&t), fb);
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(e->GetFacet1V2(&t), fa);
    EXPECT_EQ(t, ta);
    EXPECT_EQ(e->GetFacet2V1(nullptr), gb);
    EXPECT_EQ(e->GetFacet2V2(nullptr), ga);
    // Facets and facet links stay.
    EXPECT_EQ(e->GetFacet1(), f);
    EXPECT_EQ(e->GetFacet2(), g);
    EXPECT_EQ(e->GetFacet1Edge(), ca);
    // The vertex links moved with the vertices, so both lists still walk.
    EXPECT_EQ(VertexEdges(a), (Edges{e, ca}));
    EXPECT_EQ(VertexEdges(b), (Edges{e, bd}));
    EXPECT_TRUE(MeshIsSound(m));
    // b's normal for f is still the one that was set at b before the swap.
    EXPECT_EQ(b->GetNormal(f, nullptr), fb);
    EXPECT_EQ(a->GetNormal(g, nullptr), ga);
}

TEST(G3EdgeCopying, CopiesOwnTheirCornerRecord) {
    MiniMesh m;
    G3Vertex* a = m.V(0, 0);
    G3Vertex* b = m.V(1, 0);
    G3Normal* n = m.N(0, 0, 1);
    G3Normal* n2 = m.N(0, 1, 0);
    G3Facet* f = m.NewFacet();

    G3Edge* original = new G3Edge(a, b);
    original->SetId(3);
    original->SetFacet1(f);
    // The edge links to itself, so each copy's vertex-1 link must point at the original, not at
    // the copy.
    original->SetVertex1Edge(original);
    original->SetFacet1V1(n, nullptr);

    G3Edge constructed(*original);
    G3Edge assigned;
    assigned = *original;
    G3Edge copied;
    // This record is replaced rather than merged, so Facet2V2 reads null after Copy.
    copied.SetFacet2V2(n2, nullptr);  // replaced by the copy
    copied.Copy(original);
    // Duplicate returns a base pointer that is cast back. It is the only heap copy and is deleted
    // further down.
    G3Edge* duplicate = static_cast<G3Edge*>(original->Duplicate());

    for (G3Edge* c : {&constructed, &assigned, &copied, duplicate}) {
        EXPECT_EQ(c->GetVertex1(), a);
        EXPECT_EQ(c->GetVertex2(), b);
        EXPECT_EQ(c->GetFacet1(), f);
        EXPECT_EQ(c->GetVertex1Edge(), original);
        EXPECT_EQ(c->GetId(), 3);
        ASSERT_TRUE(c->HasGeometry());
        // Each copy owns a distinct record, while the normal pointers inside it are the same ones
        // as in the original.
        EXPECT_NE(c->GetGeometry(), original->GetGeometry());
        EXPECT_EQ(c->GetFacet1V1(nullptr), n);
        EXPECT_EQ(c->GetFacet2V2(nullptr), nullptr);
    }
    // Changing or deleting the original's record leaves the copies alone.
    original->SetFacet1V1(n2, nullptr);
    EXPECT_EQ(constructed.GetFacet1V1(nullptr), n);
    // Deleting the original checks that the remaining copies do not read through its record.
    delete original;
    EXPECT_EQ(assigned.GetFacet1V1(nullptr), n);
    EXPECT_EQ(duplicate->GetFacet1V1(nullptr), n);

    // Self-assignment keeps the record; copying an edge without one drops it.
    assigned = assigned;
    EXPECT_EQ(assigned.GetFacet1V1(nullptr), n);
    G3Edge bare(a, b);
    assigned = bare;
    EXPECT_FALSE(assigned.HasGeometry());
    duplicate->Copy(&bare);
    EXPECT_FALSE(duplicate->HasGeometry());
    delete duplicate;

    // SetGeometry copies the given record's pointers; the record stays the caller's.
    G3EdgeGeometry* g = new G3EdgeGeometry();
    g->SetFacet2V1(n2, nullptr);
    bare.SetGeometry(g);
    g->SetFacet2V1(n, nullptr);
    EXPECT_EQ(bare.GetFacet2V1(nullptr), n2);
    // The record's own Duplicate reflects g's current value, n. The test deletes gd and g itself
    // because both remain its own.
    G3EdgeGeometry* gd = static_cast<G3EdgeGeometry*>(g->Duplicate());
    EXPECT_EQ(gd->GetFacet2V1(nullptr), n);
    delete gd;
    delete g;
}

TEST(G3EdgeQueries, SharedVerticesAndFacets) {
    MiniMesh m;
    G3Vertex* a = m.V(0, 0);
    G3Vertex* b = m.V(1, 0);
    G3Vertex* c = m.V(0, 1);
    G3Vertex* d = m.V(1, 1);
    G3Edge* ab = m.NewEdge(a, b);
    G3Edge* ba = m.NewEdge(b, a);
    G3Edge* bc = m.NewEdge(b, c);
    G3Edge* cd = m.NewEdge(c, d);
    // IsLink is true when two edges share any vertex, as ab and bc share b.
    EXPECT_TRUE(ab->IsLink(ba));
    EXPECT_TRUE(ab->IsLink(bc));
    EXPECT_FALSE(ab->IsLink(cd));
    // IsVertexEquals ignores direction, and an edge equals itself.
    EXPECT_TRUE(ab->IsVertexEquals(ba));
    EXPECT_TRUE(ab->IsVertexEquals(ab));
    EXPECT_FALSE(ab->IsVertexEquals(bc));

    G3Facet* f = m.NewFacet();
    G3Facet* g = m.NewFacet();
    ab->SetFacet1(f);
    ab->SetFacet2(g);
    // The two facets match as an unordered pair. (f, f) fails because g is missing, and (f,
    // nullptr) fails because facet 2 is g.
    EXPECT_TRUE(ab->FacetEqu(f, g));
    EXPECT_TRUE(ab->FacetEqu(g, f));
    EXPECT_FALSE(ab->FacetEqu(f, nullptr));
    EXPECT_FALSE(ab->FacetEqu(f, f));
}

TEST(G3EdgeQueries, LengthsBoxAndCentre) {
    MiniMesh m;
    G3Vertex* a = m.V(1, 2, 3);
    G3Vertex* b = m.V(4, 6, 15);
    // The edge is built from b to a, so the results must not depend on the order of the ends.
    G3Edge* e = m.NewEdge(b, a);
    // The differences 3, 4 and 12 give sqrt(9+16+144) = 13. XY uses only 3 and 4, giving 5, and
    // GetSize(0, 2) takes only x and z.
    EXPECT_DOUBLE_EQ(e->GetSizeXYZ(), 13.0);
    EXPECT_DOUBLE_EQ(e->GetSizeXY(), 5.0);
    EXPECT_DOUBLE_EQ(e->GetSize(0, 2), std::sqrt(9.0 + 144.0));
    EXPECT_DOUBLE_EQ(G3Edge::GetSizeXYZ(a->GetXYZ(), b->GetXYZ()), 13.0);
    GEnvelope box;
    // FormEnvelope fills and returns the caller's box, here spanning (1,2,3) to (4,6,15).
    EXPECT_EQ(e->FormEnvelope(&box), &box);
    EXPECT_EQ(box.GetMin()[0], 1.0);
    EXPECT_EQ(box.GetMin()[2], 3.0);
    EXPECT_EQ(box.GetMax()[1], 6.0);
    EXPECT_EQ(box.GetMax()[2], 15.0);
    double mid[3];
    // The centre is the mean per axis: (1+4)/2 = 2.5, (2+6)/2 = 4 and (3+15)/2 = 9.
    G3Edge::CalcCentrePoint(a, b, mid);
    EXPECT_DOUBLE_EQ(mid[0], 2.5);
    EXPECT_DOUBLE_EQ(mid[1], 4.0);
    EXPECT_DOUBLE_EQ(mid[2], 9.0);
}

TEST(G3EdgeQueries, FindProjectionMeasuresTheDistanceAlongTheEdge) {
    MiniMesh m;
    G3Edge* e = m.NewEdge(m.V(0, 0, 0), m.V(2, 0, 0));
    struct Case {
        double p[3];
        bool on;
        double t;
    } cases[] = {
        {{1, 5, 0}, true, 1.0},          {{2 + 0.5e-6, 0, 0}, true, 2 + 0.5e-6},
        {{2 + 2e-6, 0, 0}, false, 2 + 2e-6}, {{-0.5e-6, 3, 3}, true, -0.5e-6},
        {{-2e-6, 0, 0}, false, -2e-6},    {{0, 0, 0}, true, 0.0},
    };
    for (const Case& c : cases) {
        double out[3], t = -99;
        // The edge runs from 0 to 2 along x, so the foot point's x equals t, the distance from
        // vertex 1. The result stays true within 0.5e-6 past either end but not at 2e-6, and t and
        // out are written even when the result is false.
        EXPECT_EQ(e->FindProjection(c.p, out, &t), c.on) << c.p[0];
        EXPECT_NEAR(t, c.t, 1e-15);
        EXPECT_NEAR(out[0], c.t, 1e-15);
        EXPECT_EQ(out[1], 0.0);
        EXPECT_EQ(out[2], 0.0);
    }
}

TEST(G3EdgeQueries, TriangleOfTwoEdgesAndItsAngleAndArea) {
    MiniMesh m;
    G3Vertex* a = m.V(3, 0);
    G3Vertex* b = m.V(0, 0);
    G3Vertex* c = m.V(0, 4);
    struct Case {
        G3Edge* e1;
        G3Edge* e2;
    } cases[] = {
        {m.NewEdge(b, a), m.NewEdge(b, c)},
        {m.NewEdge(b, a), m.NewEdge(c, b)},
        {m.NewEdge(a, b), m.NewEdge(b, c)},
        {m.NewEdge(a, b), m.NewEdge(c, b)},
    };
    for (const Case& k : cases) {
        G3Vertex *x, *y, *z;
        // All four direction pairs give the same answer: y is the shared vertex b, x is e1's other
        // end a, and z is e2's other end c.
        G3Edge::GetTriangleVertex(k.e1, k.e2, &x, &y, &z);
        EXPECT_EQ(x, a);
        EXPECT_EQ(y, b);
        EXPECT_EQ(z, c);
        // The angle at b is right, so its cosine is 0, and the area is 3*4/2 = 6.
        EXPECT_NEAR(G3Edge::GetCosAngle(k.e1, k.e2), 0.0, 1e-15);
        EXPECT_DOUBLE_EQ(G3Edge::CalcRealSquareOfTriangle(k.e1, k.e2), 6.0);
    }
    G3Vertex* d = m.V(1, std::sqrt(3.0));
    // d at (1, sqrt 3) lies 60 degrees from the direction b to a, so the cosine is 0.5.
    EXPECT_NEAR(G3Edge::GetCosAngle(m.NewEdge(b, a), m.NewEdge(b, d)), 0.5, 1e-12);
    // A zero-length edge yields exactly 0 here.
    EXPECT_EQ(G3Edge::GetCosAngle(m.NewEdge(b, b), m.NewEdge(b, c)), 0.0);

    G3Vertex *x = a, *y = a, *z = a;
    // Edges with no common vertex overwrite all three seeded outputs with null.
    G3Edge::GetTriangleVertex(m.NewEdge(a, c), m.NewEdge(b, m.V(9, 9)), &x, &y, &z);
    EXPECT_EQ(x, nullptr);
    EXPECT_EQ(y, nullptr);
    EXPECT_EQ(z, nullptr);
}

TEST(G3EdgeQueries, InterpolateFollowsEachAxisSeparately) {
    MiniMesh m;
    G3Vertex* a = m.V(0, 0, 0);
    G3Vertex* b = m.V(2, 4, 0);
    G3Normal* na = m.N(0, 0, 1);
    G3Normal* nb = m.N(1, 1, 3);
    G3TexCoo* ta = m.T(0, 0);
    G3TexCoo* tb = m.T(1, 1);
    const double p[3] = {1, 3, 0};
    G3Normal* n = nullptr;
    G3TexCoo* t = nullptr;
    // Each axis uses p's own parameter along that axis: x is 1 of 2, giving 0.5, and y is 3 of 4,
    // giving 0.75. z has no extent, so the result keeps na's 1 rather than nb's 3. The outputs are
    // new objects that the caller deletes.
    G3Edge::Interpolate(a, na, ta, b, nb, tb, p, &n, &t);
    ASSERT_NE(n, nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_DOUBLE_EQ(n->GetX(), 0.5);   // x parameter 1/2
    EXPECT_DOUBLE_EQ(n->GetY(), 0.75);  // y parameter 3/4
    EXPECT_DOUBLE_EQ(n->GetZ(), 1.0);   // no extent along z
    EXPECT_DOUBLE_EQ(t->GetU(), 0.5);
    EXPECT_DOUBLE_EQ(t->GetV(), 0.75);
    delete n;
    delete t;

    // A missing texture at one end drops the texture but still yields a normal.
    G3Edge::Interpolate(a, na, ta, b, nb, nullptr, p, &n, &t);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(t, nullptr);
    delete n;

    // With t seeded non-null, a missing normal at one end nulls both outputs.
    t = reinterpret_cast<G3TexCoo*>(1);
    G3Edge::Interpolate(a, na, ta, b, nullptr, tb, p, &n, &t);
    EXPECT_EQ(n, nullptr);
    EXPECT_EQ(t, nullptr);
}

TEST(G3EdgeOutline, IsEdgeOnMeshCountsTheSidesBetweenTheVertices) {
    MiniMesh m;
    G3Vertex* a = m.V(0, 0);
    G3Vertex* b = m.V(1, 0);
    G3Edge* e = m.Join(a, b);
    G3Facet* f = m.NewFacet();
    G3Facet* g = m.NewFacet();
    // With the visible bit set, the result is true before any facet is attached.
    EXPECT_TRUE(e->IsEdgeOnMesh());  // visible
    e->SetFlags(0);
    EXPECT_FALSE(e->IsEdgeOnMesh());
    e->SetFlags(G3Edge::FLAG_FORM_MAKING);
    EXPECT_TRUE(e->IsEdgeOnMesh());  // no facet
    e->SetFacet1(f);
    EXPECT_TRUE(e->IsEdgeOnMesh());  // one side in all
    EXPECT_TRUE(e->IsEdgeVisibleForDrawing(false));
    // twin is a second edge between a and b with its own facet. The sides are counted across both
    // edges, not just e.
    G3Edge* twin = m.Join(b, a);
    twin->SetFacet1(g);
    EXPECT_FALSE(e->IsEdgeOnMesh());  // two one-sided edges: two sides
    // For this form-making edge, drawing visibility follows the same side counting.
    EXPECT_FALSE(e->IsEdgeVisibleForDrawing(false));
    e->SetFacet2(g);
    EXPECT_TRUE(e->IsEdgeOnMesh());  // both facets
}

TEST(G3EdgeOutline, SilhouetteForDrawing) {
    MiniMesh m;
    G3Vertex* a = m.V(1, 1, 1);
    G3Vertex* b = m.V(1, -1, 1);
    G3Edge* e = m.Join(a, b);
    G3Facet* f = m.NewFacet();
    G3Facet* g = m.NewFacet();
    e->SetFacet1(f);
    e->SetFacet2(g);
    e->SetFlags(G3Edge::FLAG_FORM_MAKING);
    struct Case {
        double c1, c2;
        bool visible;
    } cases[] = {{0.5, -0.5, true}, {0.5, 0.7, false}, {0.5, 0.0000005, true}, {-0.2, -0.9, false}, {0.0, 0.0, true}};
    for (const Case& c : cases) {
        const double p1[4] = {0, 0, c.c1, 0}, p2[4] = {0, 0, c.c2, 0};
        f->SetPlane(p1);
        g->SetPlane(p2);
        EXPECT_EQ(e->IsEdgeVisibleForDrawing(false), c.visible) << c.c1 << " " << c.c2;
    }
    // Perspective from the origin: a sees both planes from the same side,
    // b sees them from opposite sides.
    const double up[4] = {0, 0, 1, 0}, side[4] = {0, 1, 0, 0};
    f->SetPlane(up);
    g->SetPlane(side);
    EXPECT_TRUE(e->IsEdgeVisibleForDrawing(true));
    // Moving b to y = 2 puts it on the same side of both planes, as a already is, so the edge is
    // no longer a silhouette.
    b->SetY(2);
    EXPECT_FALSE(e->IsEdgeVisibleForDrawing(true));
    // The visible bit shows the edge regardless of the planes, and with no flags it is hidden.
    e->SetVisible();
    EXPECT_TRUE(e->IsEdgeVisibleForDrawing(true));
    e->SetFlags(0);
    EXPECT_FALSE(e->IsEdgeVisibleForDrawing(true));
}

TEST(G3EdgeOutline, LegalForMergeNeedsOneUnbrokenRunOfSharedEdges) {
    MiniMesh m;
    G3Vertex* a = m.V(0, 0);
    G3Vertex* b = m.V(1, 0);
    G3Vertex* c = m.V(1, 1);
    G3Vertex* d = m.V(0, 1);
    G3Vertex* e = m.V(2, 0);
    G3Vertex* f = m.V(2, 1);
    // The two squares share only the edge b-c, one unbroken run.
    m.Facet({a, b, c, d});
    m.Facet({b, e, f, c});
    ASSERT_TRUE(MeshIsSound(m));
    EXPECT_TRUE(MiniMesh::Between(b, c)->IsLegalForMerge());
    EXPECT_FALSE(MiniMesh::Between(a, b)->IsLegalForMerge());  // a free side

    // Two facets touching along the separate edges a-b and c-d.
    MiniMesh m2;
    G3Vertex* p = m2.V(0, 0);
    G3Vertex* q = m2.V(1, 0);
    G3Vertex* r = m2.V(1, 1);
    G3Vertex* s = m2.V(0, 1);
    G3Vertex* x = m2.V(0.5, -1);
    G3Vertex* y = m2.V(0.5, 2);
    m2.Facet({p, q, r, s});
    // This facet wraps around the square and shares p-q and r-s as two separate runs, so both
    // edges are refused although they have two facets each.
    m2.Facet({q, p, x, s, r, y});
    ASSERT_TRUE(MeshIsSound(m2));
    G3Edge* pq = MiniMesh::Between(p, q);
    ASSERT_NE(pq->GetFacet2(), nullptr);
    EXPECT_FALSE(pq->IsLegalForMerge());
    EXPECT_FALSE(MiniMesh::Between(r, s)->IsLegalForMerge());
}
