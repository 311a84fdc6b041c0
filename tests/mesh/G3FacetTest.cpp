#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <random>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/foundation/GEnvelope.h>
#include <trelvik/foundation/GMatrix.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Math.h>
#include <trelvik/mesh/G3Point.h>
#include <trelvik/mesh/G3Tolerance.h>
#include <trelvik/mesh/G3Vertex.h>

#include "G3TopologyFixture.h"

using Edges = std::vector<G3Edge*>;
using Verts = std::vector<G3Vertex*>;

namespace {

// True when got is want rotated (the same cyclic order from another start).
bool SameCycle(const Verts& got, const Verts& want) {
    if (got.size() != want.size()) return false;
    for (std::size_t s = 0; s < want.size(); ++s) {
        bool same = true;
        for (std::size_t k = 0; k < want.size() && same; ++k) same = got[k] == want[(s + k) % want.size()];
        if (same) return true;
    }
    return want.empty();
}

// A unit square a, b, c, d in z = 0 as one facet.
struct Square {
    MiniMesh m;
    G3Vertex* a = m.V(0, 0);
    G3Vertex* b = m.V(1, 0);
    G3Vertex* c = m.V(1, 1);
    G3Vertex* d = m.V(0, 1);
    G3Facet* f = m.Facet({a, b, c, d});
    G3Edge* ab = MiniMesh::Between(a, b);
    G3Edge* bc = MiniMesh::Between(b, c);
    G3Edge* cd = MiniMesh::Between(c, d);
    G3Edge* da = MiniMesh::Between(d, a);
};

// The same square split along a-c into f = a, b, c and g = a, c, d, which
// share the edge c-a (f on side 1, g on side 2).
struct SplitSquare {
    MiniMesh m;
    G3Vertex* a = m.V(0, 0);
    G3Vertex* b = m.V(1, 0);
    G3Vertex* c = m.V(1, 1);
    G3Vertex* d = m.V(0, 1);
    G3Facet* f = m.Facet({a, b, c});
    G3Facet* g = m.Facet({a, c, d});
    G3Edge* ca = MiniMesh::Between(c, a);
};

}  // namespace

// --- Walking the loop -----------------------------------------------------------------

TEST(G3FacetWalk, VertexIteratorStartsWhereTheFirstEdgeLeavesTheLoop) {
    MiniMesh m;
    G3Vertex* a = m.V(0, 0);
    G3Vertex* b = m.V(1, 0);
    G3Vertex* c = m.V(0, 1);
    // The loop runs a -> b -> c -> a, but e1 and e3 are stored against it.
    G3Edge* e1 = m.Join(b, a);
    G3Edge* e2 = m.Join(b, c);
    G3Edge* e3 = m.Join(a, c);
    G3Facet* f = m.NewFacet();
    for (G3Edge* e : {e1, e2, e3}) {
        e->SetFacet1(f);
        f->AddEdge(e);
    }
    ASSERT_TRUE(MeshIsSound(m));

    G3FacetVertexIterator it(f);
    const Verts expected{a, b, c};
    const Edges leaving{e1, e2, e3};
    for (std::size_t k = 0; k < 3; ++k) {
        ASSERT_TRUE(it.hasNext());
        EXPECT_EQ(it.next(), expected[k]);
        EXPECT_EQ(it.GetCurrentEdge(), leaving[k]);
    }
    EXPECT_FALSE(it.hasNext());
    EXPECT_EQ(LoopEdges(f), leaving);

    // The direction of each pass is read from the vertex shared with the
    // next edge (the first edge follows the last).
    EXPECT_FALSE(f->GetMoveDirection(e1));  // b <- a
    EXPECT_TRUE(f->GetMoveDirection(e2));   // b -> c
    EXPECT_FALSE(f->GetMoveDirection(e3));  // a <- c

    G3Facet* empty = m.NewFacet();
    G3FacetVertexIterator none(empty);
    EXPECT_FALSE(none.hasNext());
    G3FacetEdgeIterator noEdge(empty);
    EXPECT_FALSE(noEdge.hasNext());
    EXPECT_FALSE(empty->HasEdges());
}

TEST(G3FacetWalk, NeighboursPassTheirSharedEdgeInOppositeDirections) {
    SplitSquare s;
    ASSERT_EQ(s.ca->GetFacet1(), s.f);
    ASSERT_EQ(s.ca->GetFacet2(), s.g);
    EXPECT_NE(s.f->GetMoveDirection(s.ca), s.g->GetMoveDirection(s.ca));
    EXPECT_TRUE(MeshIsSound(s.m));
    // Both are counter-clockwise seen from +z.
    EXPECT_DOUBLE_EQ(s.f->GetPlaneC(), 1.0);
    EXPECT_DOUBLE_EQ(s.g->GetPlaneC(), 1.0);
}

TEST(G3FacetWalk, CollectionsArraysIdsAndMembership) {
    Square s;
    EXPECT_EQ(s.f->GetEdgeCount(), 4);
    EXPECT_EQ(s.f->GetVertexCount(), 4);
    GArrayCollection coll;
    coll.add(s.f);  // emptied first
    s.f->GetEdges(&coll);
    ASSERT_EQ(coll.size(), 4);
    EXPECT_EQ(coll.get(0), s.ab);
    EXPECT_EQ(coll.get(3), s.da);
    s.f->GetVertices(&coll);
    ASSERT_EQ(coll.size(), 4);
    EXPECT_EQ(coll.get(0), s.a);
    EXPECT_EQ(coll.get(2), s.c);

    G3Edge* edges[4];
    G3Vertex* verts[4];
    EXPECT_EQ(s.f->GetEdges(edges), 4);
    EXPECT_EQ(s.f->GetVertices(verts), 4);
    EXPECT_EQ(edges[1], s.bc);
    EXPECT_EQ(verts[3], s.d);

    for (int k = 0; k < 4; ++k) s.m.vertices[static_cast<std::size_t>(k)]->SetId(k);
    s.f->GetVerticesIds(&coll, 10);
    ASSERT_EQ(coll.size(), 4);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(reinterpret_cast<std::intptr_t>(coll.get(k)), 10 + k);

    EXPECT_TRUE(s.f->ContainsVertex(s.c));
    EXPECT_FALSE(s.f->ContainsVertex(s.m.V(5, 5)));
}

// --- Loop edits ---------------------------------------------------------------------

TEST(G3FacetEdits, RemoveEdgeRelinksAndDetaches) {
    Square s;
    ASSERT_TRUE(s.f->RemoveEdge(s.bc));
    EXPECT_EQ(LoopEdges(s.f), (Edges{s.ab, s.cd, s.da}));
    EXPECT_EQ(s.bc->GetFacet1(), nullptr);
    EXPECT_EQ(s.bc->GetFacet1Edge(), nullptr);
    EXPECT_EQ(s.ab->GetFacet1Edge(), s.cd);
    // Vertex lists are not the facet's business.
    EXPECT_EQ(VertexEdges(s.b), (Edges{s.ab, s.bc}));

    ASSERT_TRUE(s.f->RemoveEdge(s.ab));
    EXPECT_EQ(s.f->GetFirstEdge(), s.cd);
    ASSERT_TRUE(s.f->RemoveEdge(s.da));
    EXPECT_EQ(s.f->GetLastEdge(), s.cd);
    EXPECT_EQ(s.cd->GetFacet1Edge(), nullptr);
    EXPECT_FALSE(s.f->RemoveEdge(s.ab));
    EXPECT_EQ(LoopEdges(s.f), (Edges{s.cd}));

    // Appending goes through the tail's link on this side.
    s.ab->SetFacet2(s.f);
    s.f->AddEdge(s.ab);
    EXPECT_EQ(s.cd->GetFacet1Edge(), s.ab);
    EXPECT_EQ(s.f->GetLastEdge(), s.ab);
    EXPECT_EQ(LoopEdges(s.f), (Edges{s.cd, s.ab}));
}

TEST(G3FacetEdits, RemoveEdgesKeepsSharedEdgesInTheirVertexLists) {
    SplitSquare s;
    G3Edge* ab = MiniMesh::Between(s.a, s.b);
    s.f->RemoveEdges();
    EXPECT_FALSE(s.f->HasEdges());
    EXPECT_EQ(s.f->GetLastEdge(), nullptr);
    EXPECT_EQ(ab->GetFacet1(), nullptr);
    EXPECT_EQ(VertexEdges(s.b), (Edges{}));  // a-b and b-c had no other facet
    EXPECT_EQ(s.ca->GetFacet1(), nullptr);
    EXPECT_EQ(s.ca->GetFacet2(), s.g);
    EXPECT_EQ(LoopEdges(s.g).size(), 3u);
    EXPECT_TRUE(MeshIsSound(s.m));
    EXPECT_EQ(s.c->GetEdgeCount(), 2);  // c-a and c-d
}

TEST(G3FacetEdits, DivideEdgeKeepsTheLoopConnectedWhateverTheRunOrder) {
    struct Case {
        const char* name;
        int edge;      // index in the square's loop
        bool reverse;  // pass the run back to front
        int insertAfter;
    };
    const Case cases[] = {
        {"middle", 1, false, 1}, {"middle reversed", 1, true, 1}, {"first", 0, false, 0},
        {"first reversed", 0, true, 0}, {"last", 3, false, 3}, {"last reversed", 3, true, 3},
    };
    for (const Case& c : cases) {
        Square s;
        G3Edge* loop[4] = {s.ab, s.bc, s.cd, s.da};
        G3Vertex* verts[4] = {s.a, s.b, s.c, s.d};
        G3Vertex* from = verts[c.edge];
        G3Vertex* to = verts[(c.edge + 1) % 4];
        G3Vertex* mid = s.m.V((from->GetX() + to->GetX()) / 2, (from->GetY() + to->GetY()) / 2);
        G3Edge* first = s.m.Join(from, mid);
        G3Edge* second = s.m.Join(mid, to);
        first->SetFacet1(s.f);
        second->SetFacet1(s.f);
        G3Edge* e = loop[c.edge];
        if (c.reverse) s.f->DivideEdge(e, second, first);
        else s.f->DivideEdge(e, first, second);
        // The caller detaches the replaced edge.
        e->SetFacet1(nullptr);
        e->SetFacet1Edge(nullptr);

        Verts want(verts, verts + 4);
        want.insert(want.begin() + c.insertAfter + 1, mid);
        EXPECT_TRUE(SameCycle(LoopVertices(s.f), want)) << c.name;
        EXPECT_EQ(s.f->GetEdgeCount(), 5) << c.name;
        EXPECT_TRUE(LoopIsSound(s.f)) << c.name;
    }

    // An edge that is not in the loop changes nothing.
    Square s;
    G3Edge* stray = s.m.NewEdge(s.a, s.c);
    G3Edge* x = s.m.NewEdge(s.a, s.b);
    G3Edge* y = s.m.NewEdge(s.b, s.c);
    s.f->DivideEdge(stray, x, y);
    EXPECT_EQ(LoopEdges(s.f), (Edges{s.ab, s.bc, s.cd, s.da}));
}

TEST(G3FacetEdits, NegPlaneReversesTheLoopAndTwiceRestoresIt) {
    Square s;
    const double plane[4] = {0, 0, 1, 0};
    ASSERT_TRUE(s.f->PlaneEquals(plane));
    s.f->NegPlane();
    EXPECT_TRUE(SameCycle(LoopVertices(s.f), (Verts{s.d, s.c, s.b, s.a})));
    EXPECT_EQ(LoopEdges(s.f), (Edges{s.da, s.cd, s.bc, s.ab}));
    EXPECT_DOUBLE_EQ(s.f->GetPlaneC(), -1.0);
    EXPECT_TRUE(LoopIsSound(s.f));
    // The reversed loop gets the reversed plane from its vertices.
    s.f->FormPlaneEquation();
    EXPECT_DOUBLE_EQ(s.f->GetPlaneC(), -1.0);
    EXPECT_FALSE(s.f->GetMoveDirection(s.ab));

    s.f->NegPlane();
    EXPECT_EQ(LoopEdges(s.f), (Edges{s.ab, s.bc, s.cd, s.da}));
    EXPECT_EQ(LoopVertices(s.f), (Verts{s.a, s.b, s.c, s.d}));
    EXPECT_TRUE(s.f->PlaneEquals(plane));
    EXPECT_TRUE(s.f->GetMoveDirection(s.ab));
}

TEST(G3FacetEdits, ChangeEdgesCarriesCornersFlagsAndPosition) {
    Square s;
    G3Facet* g = s.m.NewFacet();
    G3Normal* nb = s.m.N(1, 0, 0);
    G3Normal* nc = s.m.N(0, 1, 0);
    G3TexCoo* tc = s.m.T(1, 1);
    s.bc->SetFacet1V1(nb, nullptr);
    s.bc->SetFacet1V2(nc, tc);
    s.bc->SetNew();
    // The replacement runs the other way and already has a facet on side 1.
    G3Edge* r = s.m.NewEdge(s.c, s.b);
    r->SetFacet1(g);
    r->SetFlags(G3Edge::FLAG_FORM_MAKING);
    ASSERT_TRUE(s.f->ChangeEdges(s.bc, r));
    EXPECT_EQ(LoopEdges(s.f), (Edges{s.ab, r, s.cd, s.da}));
    EXPECT_EQ(r->GetFacet2(), s.f);
    EXPECT_EQ(r->GetFacet2Edge(), s.cd);
    EXPECT_EQ(r->GetFacet1(), g);
    G3TexCoo* t = nullptr;
    EXPECT_EQ(r->GetFacet2V1(&t), nc);  // r's vertex 1 is c
    EXPECT_EQ(t, tc);
    EXPECT_EQ(r->GetFacet2V2(&t), nb);
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(r->GetFlags(), G3Edge::FLAG_FORM_MAKING | G3Edge::FLAG_VISIBLE | G3Edge::FLAG_NEW);
    EXPECT_EQ(s.bc->GetFacet1(), nullptr);
    EXPECT_EQ(s.bc->GetFacet1Edge(), nullptr);
    EXPECT_TRUE(LoopIsSound(s.f));
    EXPECT_EQ(LoopVertices(s.f), (Verts{s.a, s.b, s.c, s.d}));

    // The last edge replaced by a free edge: it takes side 1 and the tail.
    G3Edge* r2 = s.m.NewEdge(s.d, s.a);
    ASSERT_TRUE(s.f->ChangeEdges(s.da, r2));
    EXPECT_EQ(r2->GetFacet1(), s.f);
    EXPECT_EQ(s.f->GetLastEdge(), r2);
    EXPECT_EQ(r2->GetFacet1Edge(), nullptr);
    EXPECT_TRUE(LoopIsSound(s.f));

    // Refusals leave the loop as it was.
    const Edges before = LoopEdges(s.f);
    G3Edge* onSide1 = s.m.NewEdge(s.a, s.b);
    onSide1->SetFacet1(s.f);
    EXPECT_FALSE(s.f->ChangeEdges(s.ab, onSide1));
    G3Edge* onSide2 = s.m.NewEdge(s.a, s.b);
    onSide2->SetFacet2(s.f);
    EXPECT_FALSE(s.f->ChangeEdges(s.ab, onSide2));
    EXPECT_FALSE(s.f->ChangeEdges(s.bc, s.m.NewEdge(s.b, s.c)));  // bc left the loop
    EXPECT_EQ(LoopEdges(s.f), before);
    EXPECT_EQ(s.ab->GetFacet1(), s.f);
}

TEST(G3FacetEdits, ChangeEdgeToVertexCollapsesAnEdge) {
    Square s;
    G3Vertex* m = s.m.V(1, 0.5);
    s.f->ChangeEdgeToVertex(s.bc, m);
    EXPECT_EQ(LoopEdges(s.f), (Edges{s.ab, s.cd, s.da}));
    EXPECT_EQ(LoopVertices(s.f), (Verts{s.a, m, s.d}));
    EXPECT_EQ(s.ab->GetVertex2(), m);
    EXPECT_EQ(s.cd->GetVertex1(), m);
    EXPECT_EQ(VertexEdges(m), (Edges{s.ab, s.cd}));
    // The collapsed edge is off the facet but stays in its vertices' lists.
    EXPECT_EQ(s.bc->GetFacet1(), nullptr);
    EXPECT_EQ(VertexEdges(s.b), (Edges{s.bc}));
    EXPECT_EQ(VertexEdges(s.c), (Edges{s.bc}));
    EXPECT_TRUE(MeshIsSound(s.m));

    // Collapsing into one of the edge's own ends.
    Square t;
    t.f->ChangeEdgeToVertex(t.ab, t.a);
    EXPECT_EQ(LoopVertices(t.f), (Verts{t.a, t.c, t.d}));
    EXPECT_EQ(t.bc->GetVertex1(), t.a);
    EXPECT_EQ(VertexEdges(t.a), (Edges{t.ab, t.da, t.bc}));
    EXPECT_TRUE(MeshIsSound(t.m));
}

TEST(G3FacetEdits, RemoveSmallEdgesDropsMergedEdges) {
    {
        Square s;
        s.c->SetExData(s.b);  // c was merged into b
        EXPECT_FALSE(s.f->RemoveSmallEdges());
        EXPECT_EQ(LoopEdges(s.f), (Edges{s.ab, s.cd, s.da}));
        EXPECT_EQ(s.bc->GetFacet1(), nullptr);
        EXPECT_EQ(VertexEdges(s.b), (Edges{s.ab}));
        EXPECT_EQ(VertexEdges(s.c), (Edges{s.cd}));
        EXPECT_EQ(s.f->GetLastEdge(), s.da);
    }
    {
        Square s;
        s.c->SetExData(s.b);
        s.d->SetExData(s.b);
        EXPECT_TRUE(s.f->RemoveSmallEdges());
        EXPECT_FALSE(s.f->HasEdges());
        for (G3Vertex* v : s.m.vertices) EXPECT_FALSE(v->HasEdges());
        for (G3Edge* e : s.m.edges) EXPECT_EQ(e->GetFacet1(), nullptr);
    }
    {
        // A dropped edge that another facet still uses stays in the lists;
        // a dropped last edge hands the tail to its predecessor.
        Square s;
        G3Facet* g = s.m.Facet({s.a, s.d, s.m.V(-1, 0.5)});
        ASSERT_EQ(s.da->GetFacet2(), g);
        s.d->SetExData(s.a);
        EXPECT_FALSE(s.f->RemoveSmallEdges());
        EXPECT_EQ(s.f->GetLastEdge(), s.cd);
        EXPECT_EQ(s.cd->GetFacet1Edge(), nullptr);
        EXPECT_EQ(s.da->GetFacet2(), g);
        EXPECT_EQ(s.a->GetEdgeCount(), 3);
    }
}

// --- Corner data --------------------------------------------------------------------

TEST(G3FacetCorners, SetNormalGetNormalAndHasGeometry) {
    Square s;
    G3Normal* n = s.m.N(0, 0, 1);
    G3TexCoo* t = s.m.T(0.5, 0.25);
    EXPECT_FALSE(s.f->HasGeometry());
    EXPECT_FALSE(G3Facet::HasGeometry(s.f));
    s.f->SetNormal(s.b, nullptr, nullptr, false);
    EXPECT_FALSE(s.ab->HasGeometry());
    s.f->SetNormal(s.b, n, t, false);
    EXPECT_EQ(s.ab->GetFacet1V2(nullptr), n);
    EXPECT_EQ(s.bc->GetFacet1V1(nullptr), n);
    EXPECT_TRUE(s.f->HasGeometry());
    // The static form asks for the corner at vertex 1 of the first edge.
    EXPECT_FALSE(G3Facet::HasGeometry(s.f));
    s.f->SetNormal(s.a, n, nullptr, false);
    EXPECT_TRUE(G3Facet::HasGeometry(s.f));

    G3TexCoo* got = nullptr;
    EXPECT_EQ(s.f->GetNormal(s.b, &got), n);
    EXPECT_EQ(got, t);
    EXPECT_EQ(s.f->GetNormal(s.c, &got), nullptr);

    s.f->SetNormal(s.b, nullptr, nullptr, true);
    EXPECT_EQ(s.f->GetNormal(s.b, &got), nullptr);
    EXPECT_EQ(s.bc->GetFacet1V1(&got), nullptr);
    EXPECT_EQ(got, nullptr);
}

TEST(G3FacetCorners, InterpolateAlongAnEdgeNeedsBothCornerNormals) {
    Square s;
    G3Normal* n0 = s.m.N(0, 0, 1);
    G3Normal* n1 = s.m.N(1, 0, 1);
    G3TexCoo* t0 = s.m.T(0, 0);
    G3TexCoo* t1 = s.m.T(1, 0);
    double p[3] = {0.25, 0, 0};
    G3Normal* n = nullptr;
    G3TexCoo* t = nullptr;

    EXPECT_FALSE(s.f->Interpolate(s.ab, p, &n, &t));
    EXPECT_EQ(n, nullptr);

    s.ab->SetFacet1V1(n0, t0);
    EXPECT_FALSE(s.f->Interpolate(s.ab, p, &n, &t));  // no normal at b
    EXPECT_EQ(n, nullptr);
    EXPECT_EQ(t, nullptr);

    s.ab->SetFacet1V2(n1, nullptr);
    ASSERT_TRUE(s.f->Interpolate(s.ab, p, &n, &t));
    ASSERT_NE(n, nullptr);
    EXPECT_DOUBLE_EQ(n->GetX(), 0.25);
    EXPECT_EQ(t, nullptr);  // b has no texture coordinate
    delete n;

    s.ab->SetFacet1V2(n1, t1);
    ASSERT_TRUE(s.f->Interpolate(s.ab, p, &n, &t));
    ASSERT_NE(t, nullptr);
    EXPECT_DOUBLE_EQ(t->GetU(), 0.25);
    delete n;
    delete t;
}

namespace {

// A polygon whose corners carry the linear fields normal = (x, y, 1) and
// uv = (x, y).
struct Shaded {
    MiniMesh m;
    G3Facet* f = nullptr;
    explicit Shaded(std::initializer_list<std::initializer_list<double>> pts) {
        std::vector<G3Vertex*> v;
        for (auto p : pts) v.push_back(m.V(p.begin()[0], p.begin()[1]));
        G3Facet* g = m.NewFacet();
        for (std::size_t k = 0; k < v.size(); ++k) {
            G3Edge* e = m.Join(v[k], v[(k + 1) % v.size()]);
            e->SetFacet1(g);
            g->AddEdge(e);
        }
        g->FormPlaneEquation();
        for (G3Vertex* x : v) g->SetNormal(x, m.N(x->GetX(), x->GetY(), 1), m.T(x->GetX(), x->GetY()), false);
        f = g;
    }
    G3Edge* Edge(int k) { return m.edges[static_cast<std::size_t>(k)]; }
};

}  // namespace

TEST(G3FacetCorners, ScanLineInterpolationAtAVertexGivesThatCorner) {
    Shaded s({{0, 0}, {1, 0}, {0, 1}});
    double normal[3], uv[2];
    struct Case {
        double x, y;
    } corners[] = {{1, 0}, {0, 0}, {0, 1}};
    for (const Case& c : corners) {
        double p[3] = {c.x, c.y, 0};
        ASSERT_EQ(s.f->Interpolate(p, normal, uv), 2) << c.x << "," << c.y;
        EXPECT_DOUBLE_EQ(normal[0], c.x);
        EXPECT_DOUBLE_EQ(normal[1], c.y);
        EXPECT_DOUBLE_EQ(normal[2], 1.0);
        EXPECT_DOUBLE_EQ(uv[0], c.x);
        EXPECT_DOUBLE_EQ(uv[1], c.y);
    }
    // Nothing crosses the scan line above the triangle.
    double above[3] = {0.2, 5, 0};
    normal[0] = uv[0] = 9;
    EXPECT_EQ(s.f->Interpolate(above, normal, uv), 0);
    EXPECT_EQ(normal[0], 0.0);
    EXPECT_EQ(normal[2], 0.0);
    EXPECT_EQ(uv[0], 0.0);
}

TEST(G3FacetCorners, ScanLineInterpolationBlendsTheLeftAndRightEdges) {
    // Square a(0,0) b(2,0) c(2,1) d(0,1): the scan line meets d-a on the left
    // and b-c on the right, both along y, so the blend is exact.
    Shaded s({{0, 0}, {2, 0}, {2, 1}, {0, 1}});
    double normal[3], uv[2];
    struct Case {
        double x, y;
    } cases[] = {{0.5, 0.25}, {1.5, 0.9}, {1.0, 0.5}, {0.0, 0.5}, {2.0, 0.75}};
    for (const Case& c : cases) {
        double p[3] = {c.x, c.y, 0};
        ASSERT_EQ(s.f->Interpolate(p, normal, uv), 2) << c.x << "," << c.y;
        EXPECT_NEAR(normal[0], c.x, 1e-12) << c.x << "," << c.y;
        EXPECT_NEAR(normal[1], c.y, 1e-12);
        EXPECT_NEAR(normal[2], 1.0, 1e-12);
        EXPECT_NEAR(uv[0], c.x, 1e-12);
        EXPECT_NEAR(uv[1], c.y, 1e-12);
    }
}

TEST(G3FacetCorners, ScanLineInterpolationNeedsCompletePairs) {
    double p[3] = {0.5, 0.25, 0};
    double normal[3], uv[2];
    {
        // The right edge b-c lacks the texture coordinate at c: normals only.
        Shaded s({{0, 0}, {2, 0}, {2, 1}, {0, 1}});
        G3Edge* bc = s.Edge(1);
        bc->SetFacet1V2(bc->GetFacet1V2(nullptr), nullptr);
        uv[0] = uv[1] = 7;
        ASSERT_EQ(s.f->Interpolate(p, normal, uv), 1);
        EXPECT_NEAR(normal[0], 0.5, 1e-12);
        EXPECT_NEAR(normal[1], 0.25, 1e-12);
        EXPECT_EQ(uv[0], 7.0);
    }
    {
        // The left edge d-a lacks its normal at a (its vertex 2): no pair.
        Shaded s({{0, 0}, {2, 0}, {2, 1}, {0, 1}});
        s.Edge(3)->SetFacet1V2(nullptr, nullptr);
        normal[0] = uv[0] = 7;
        EXPECT_EQ(s.f->Interpolate(p, normal, uv), 0);
        EXPECT_EQ(normal[0], 0.0);
        EXPECT_EQ(uv[0], 0.0);
    }
    {
        // The right edge lacks its normal at b (its vertex 1).
        Shaded s({{0, 0}, {2, 0}, {2, 1}, {0, 1}});
        s.Edge(1)->SetFacet1V1(nullptr, nullptr);
        EXPECT_EQ(s.f->Interpolate(p, normal, uv), 0);
    }
}

// --- Geometry -----------------------------------------------------------------------

TEST(G3FacetGeometry, FormPlaneEquationFallsBackForDegenerateLoops) {
    Square s;
    EXPECT_TRUE(s.f->PlaneEquals(std::vector<double>{0, 0, 1, 0}.data()));
    EXPECT_FALSE(s.f->IsPlaneZero());

    MiniMesh m;
    G3Facet* sliver = m.Facet({m.V(0, 1, 0), m.V(1, 1, 0), m.V(2, 1, 0)});
    EXPECT_TRUE(sliver->FormPlaneEquation());
    EXPECT_FALSE(sliver->IsPlaneZero());
    // The fallback plane contains the points.
    for (G3Vertex* v : LoopVertices(sliver))
        EXPECT_NEAR(sliver->GetPlaneA() * v->GetX() + sliver->GetPlaneB() * v->GetY() +
                        sliver->GetPlaneC() * v->GetZ() + sliver->GetPlaneD(),
                    0.0, 1e-12);

    G3Facet* f = m.NewFacet();
    EXPECT_TRUE(f->IsPlaneZero());
    EXPECT_TRUE(f->IsTrivial());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    f->SetPlane(std::vector<double>{nan, 0, 0, 0}.data());
    EXPECT_TRUE(f->IsPlaneZero());
    f->SetPlane(std::vector<double>{0, 0, 1e-300, 0}.data());
    EXPECT_FALSE(f->IsPlaneZero());
}

TEST(G3FacetGeometry, FlatnessPlaneEqualityAndDepth) {
    Square s;
    const double z0[4] = {0, 0, 1, 0};
    s.f->SetPlane(z0);
    s.c->SetZ(6e-7);
    EXPECT_FALSE(s.f->IsFlat());
    s.c->SetZ(-4e-7);
    EXPECT_TRUE(s.f->IsFlat());

    EXPECT_TRUE(s.f->PlaneEquals(z0));
    const double negated[4] = {0, 0, -1, 0};
    EXPECT_FALSE(s.f->PlaneEquals(negated));
    const double shifted[4] = {0, 0, 1, 1e-5};
    EXPECT_FALSE(s.f->PlaneEquals(shifted));
    EXPECT_TRUE(s.f->PlaneEquals(shifted, 1e-4, 1e-6));
    const double tilted[4] = {std::sin(2e-3), 0, std::cos(2e-3), 0};  // 1 - cos = 2e-6
    EXPECT_FALSE(s.f->PlaneEquals(tilted));
    EXPECT_TRUE(s.f->PlaneEquals(tilted, 1e-6, 1e-5));

    const double r = std::sqrt(0.5);
    const double slope[4] = {-r, 0, r, -r};  // z = x + 1
    s.f->SetPlane(slope);
    EXPECT_NEAR(s.f->CalcDepth(2, 7), 3.0, 1e-12);
    const double wall[4] = {1, 0, 0, -1};
    s.f->SetPlane(wall);
    s.a->SetZ(4.5);
    EXPECT_EQ(s.f->CalcDepth(0, 0), 4.5);  // z of the first edge's vertex 1
}

TEST(G3FacetGeometry, DiagonalDeviationAndEnvelope) {
    MiniMesh m;
    G3Vertex* a = m.V(0, 0);
    G3Vertex* b = m.V(4, 0);
    G3Vertex* c = m.V(4, 1);
    G3Vertex* d = m.V(0, 1);
    G3Facet* f = m.Facet({a, b, c, d});
    G3Vertex *x = nullptr, *y = nullptr;
    EXPECT_TRUE(f->CalcDiagonalEdge(&x, &y));
    // Both diagonals are equally long: the first pair found stays.
    EXPECT_EQ(x, a);
    EXPECT_EQ(y, c);
    EXPECT_DOUBLE_EQ(f->CalcDeviationFromEdge(a, b), 1.0);
    EXPECT_DOUBLE_EQ(f->CalcDeviationFromEdge(a, c), 4.0 / std::sqrt(17.0));

    GEnvelope box;
    EXPECT_EQ(f->FormEnvelope(&box), &box);
    EXPECT_EQ(box.GetMax()[0], 4.0);
    EXPECT_EQ(box.GetMax()[1], 1.0);
    EXPECT_EQ(box.GetMin()[2], 0.0);

    G3Facet* empty = m.NewFacet();
    EXPECT_EQ(empty->FormEnvelope(&box), nullptr);
    EXPECT_FALSE(empty->CalcDiagonalEdge(&x, &y));
    EXPECT_EQ(x, nullptr);
    EXPECT_EQ(y, nullptr);
}

TEST(G3FacetGeometry, EnvelopeMatchesTheBoxOfTheVertexIteratorBitForBit) {
    // Random loops of one to seven edges, each edge made in either
    // direction, with coordinates that include both zeros, a value that
    // does not compare and infinities: the facet's box is the one that the
    // generic box of its vertex iterator gives, down to the bits.
    std::mt19937 rng(4711);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double values[] = {0.0, -0.0, 1.0, -2.5, 3.25, nan, -inf, 1e300};
    auto coordinate = [&]() {
        if (rng() % 3 == 0) return values[rng() % 8];
        return std::uniform_real_distribution<double>(-10.0, 10.0)(rng);
    };
    for (int trial = 0; trial < 400; ++trial) {
        MiniMesh m;
        const int n = 1 + static_cast<int>(rng() % 7);
        std::vector<G3Vertex*> corners;
        for (int k = 0; k < n; ++k) corners.push_back(m.V(coordinate(), coordinate(), coordinate()));
        G3Facet* f = m.NewFacet();
        const int edges = n == 1 ? 1 : n;
        for (int k = 0; k < edges; ++k) {
            G3Vertex* a = corners[static_cast<std::size_t>(k)];
            G3Vertex* b = corners[static_cast<std::size_t>((k + 1) % n)];
            if (n == 1) b = m.V(coordinate(), coordinate(), coordinate());
            G3Edge* e = rng() % 2 ? m.Join(a, b) : m.Join(b, a);
            e->SetFacet1(f);
            f->AddEdge(e);
        }
        GEnvelope fast, plain;
        G3FacetVertexIterator it(f);
        const GEnvelope* plainResult = G3Facet::FormEnvelope(&it, &plain);
        ASSERT_EQ(f->FormEnvelope(&fast), &fast) << "trial " << trial;
        ASSERT_EQ(plainResult, &plain) << "trial " << trial;
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(std::memcmp(&fast.GetMin()[k], &plain.GetMin()[k], sizeof(double)), 0) << "trial " << trial;
            EXPECT_EQ(std::memcmp(&fast.GetMax()[k], &plain.GetMax()[k], sizeof(double)), 0) << "trial " << trial;
        }
    }
}

TEST(G3FacetGeometry, PlaneAndFlatnessMatchTheVertexIteratorBitForBit) {
    // Random loops of one to twenty-four edges (past the corners a facet
    // gathers without a heap allocation), each edge made in either
    // direction, flat or bent, some with repeated corners: the facet's plane
    // is the one the plane math gives over its vertex iterator (with the
    // fallback for a zero plane), down to the bits, and its flatness is the
    // iterator's.
    std::mt19937 rng(1913);
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    for (int trial = 0; trial < 400; ++trial) {
        MiniMesh m;
        const int n = 1 + static_cast<int>(rng() % 24);
        const bool flat = rng() % 2 == 0;
        std::vector<G3Vertex*> corners;
        for (int k = 0; k < n; ++k) {
            const double x = uniform(-10.0, 10.0), y = uniform(-10.0, 10.0);
            const double z = flat ? 0.5 * x - 0.25 * y + 3.0 : uniform(-1.0, 1.0);
            corners.push_back(rng() % 8 == 0 && k > 0 ? corners[static_cast<std::size_t>(k - 1)] : m.V(x, y, z));
        }
        G3Facet* f = m.NewFacet();
        for (int k = 0; k < n; ++k) {
            G3Vertex* a = corners[static_cast<std::size_t>(k)];
            G3Vertex* b = corners[static_cast<std::size_t>((k + 1) % n)];
            if (a == b) b = m.V(uniform(-10.0, 10.0), uniform(-10.0, 10.0), 0.0);
            G3Edge* e = rng() % 2 ? m.Join(a, b) : m.Join(b, a);
            e->SetFacet1(f);
            f->AddEdge(e);
        }
        double plain[4];
        G3FacetVertexIterator it(f);
        G3Math::FormPlaneEquation(&it, plain);
        if (plain[0] == 0 && plain[1] == 0 && plain[2] == 0 && plain[3] == 0) {
            G3FacetVertexIterator again(f);
            int i = 0, j = 0;
            G3Math::FormMaxPlaneCoo(&again, &i, &j, plain);
        }
        f->FormPlaneEquation();
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(std::memcmp(&f->GetPlane()[k], &plain[k], sizeof(double)), 0) << "trial " << trial;
        bool plainFlat = true;
        G3FacetVertexIterator corner(f);
        while (corner.hasNext()) {
            const double* p = static_cast<G3Vertex*>(corner.next())->GetXYZ();
            if (std::fabs(V3Dot(f->GetPlane(), p) + f->GetPlane()[3]) > G3TOL_FLAT) plainFlat = false;
        }
        EXPECT_EQ(f->IsFlat(), plainFlat) << "trial " << trial;
    }
}

TEST(G3FacetGeometry, FieldsCopyAndType) {
    Square s;
    G3Facet* f = s.f;
    EXPECT_EQ(f->GetFlags(), 0);
    EXPECT_EQ(f->GetObjectType(), 4);
    EXPECT_EQ(f->ToString(), nullptr);
    EXPECT_EQ(f->GetSurface(), 0);
    f->SetDoubleSided();
    EXPECT_TRUE(f->GetDoubleSided());
    f->SetSurface(12);
    f->SetId(5);
    G3Surface* parent = reinterpret_cast<G3Surface*>(&s);
    f->SetParentSurface(parent);

    G3Facet* copy = s.m.NewFacet();
    copy->Copy(f);
    EXPECT_EQ(copy->GetFirstEdge(), s.ab);
    EXPECT_EQ(copy->GetLastEdge(), s.da);
    EXPECT_EQ(copy->GetSurface(), 12);
    EXPECT_EQ(copy->GetId(), 5);
    EXPECT_TRUE(copy->GetDoubleSided());
    EXPECT_DOUBLE_EQ(copy->GetPlaneC(), 1.0);
    EXPECT_EQ(copy->GetParentSurface(), nullptr);
    int i = -1, j = -1;
    copy->GetMaxCoo(&i, &j);
    EXPECT_EQ(i, 0);
    EXPECT_EQ(j, 1);
    f->SetDefSurface();
    EXPECT_EQ(f->GetSurface(), 0);
    f->ClearDoubleSided();
    EXPECT_FALSE(f->GetDoubleSided());
    EXPECT_FALSE(f->TestForEqualsVertex());
}
