// Splitting of contours at their crossings, the planar edge graph with its
// three rules for coincident edges, and the extraction of closed contours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <map>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3EdgeList.h>
#include <trelvik/mesh/G3EdgeListSurface.h>
#include <trelvik/mesh/G3LineSegmentIntersector.h>
#include <trelvik/mesh/G3Point.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Vertex.h>

#include "support/ContourRings.h"

namespace {

const double kXYPlane[4] = {0.0, 0.0, 1.0, 0.0};

// Opens the protected extraction steps.
struct ExtractionSteps : G3EdgeList {
    using G3EdgeList::FindLegalEdge;
    using G3EdgeList::RemoveTailVertex;
};

using XY = std::pair<double, double>;

using trelvik_test::SignedArea;

struct GraphEdge {
    G3Vertex* from;
    G3Vertex* to;
    int flags;
};

// Adds the edges in order under the rule that keeps every coincident edge.
void AddKeptEdges(G3EdgeListSurface& graph, std::initializer_list<GraphEdge> edges) {
    for (const GraphEdge& e : edges) graph.AddUnionEdge(e.from, e.to, nullptr, e.flags, UNION_EDGE_KEEP_ALL);
}

// Head to tail and closed.
::testing::AssertionResult IsClosedContour(G3EdgeList* c) {
    const int n = c->size();
    if (n < 3) return ::testing::AssertionFailure() << "only " << n << " edges";
    for (int i = 0; i < n; ++i) {
        G3Edge* e = c->GetEdge(i);
        G3Edge* f = c->GetEdge((i + 1) % n);
        if (e->GetVertex2() != f->GetVertex1())
            return ::testing::AssertionFailure() << "edge " << i << " does not end where edge " << (i + 1) % n
                             << " starts";
        if (e->GetVertex1() == e->GetVertex2()) return ::testing::AssertionFailure() << "edge " << i << " is a loop";
    }
    return ::testing::AssertionSuccess();
}

// Owns a surface with the vertices of a test and the contours it makes.
class ContoursTest : public ::testing::Test {
protected:
    ~ContoursTest() override {
        Clear(&out);
        for (G3EdgeList* c : owned) delete c;
    }

    static void Clear(GArrayCollection* set) {
        for (int i = 0; i < set->size(); ++i) delete set->get(i);
        set->clear();
    }

    G3Vertex* V(double x, double y) { return surface.AddVertex(x, y, 0.0); }

    // A contour through new vertices at the points, plane XY.
    G3EdgeList* Contour(const std::vector<XY>& xy, int facetFlags = 1, int facetSurface = 1) {
        std::vector<G3Vertex*> ring;
        for (const XY& p : xy) ring.push_back(V(p.first, p.second));
        return Contour(ring, facetFlags, facetSurface);
    }

    G3EdgeList* Contour(std::vector<G3Vertex*> ring, int facetFlags = 1, int facetSurface = 1) {
        std::vector<int> flags(ring.size(), 1);
        G3EdgeList* c = new G3EdgeList(static_cast<int>(ring.size()), ring.data(), flags.data(), nullptr, nullptr,
                   facetFlags, facetSurface);
        c->SetPlane(kXYPlane);
        owned.push_back(c);
        return c;
    }

    G3EdgeList* Out(int i) { return static_cast<G3EdgeList*>(out.get(i)); }

    std::multiset<double> Areas() {
        std::multiset<double> areas;
        for (int i = 0; i < out.size(); ++i) areas.insert(std::round(SignedArea(Out(i)) * 1e6) / 1e6);
        return areas;
    }

    G3Surface surface;
    GArrayCollection out;
    std::vector<G3EdgeList*> owned;
};

// --- the edge graph -------------------------------------------------------------

struct UnionCase {
    UNION_EDGE_ALG mode;
    // Edges joining a and b after each of five additions (alternating
    // directions), and whether each addition returned an edge.
    int counts[5];
    bool made[5];
};

class UnionEdgeRuleTest : public ::testing::TestWithParam<UnionCase> {};

TEST_P(UnionEdgeRuleTest, CoincidentEdgesFollowTheRule) {
    const UnionCase& c = GetParam();
    G3EdgeListSurface graph(0, 1, nullptr);
    G3Vertex* a = graph.AddVertex(0.0, 0.0, 0.0);
    G3Vertex* b = graph.AddVertex(1.0, 0.0, 0.0);
    G3Vertex* far = graph.AddVertex(0.0, 1.0, 0.0);
    graph.AddUnionEdge(a, far, nullptr, 1, c.mode);  // an unrelated edge stays throughout
    for (int k = 0; k < 5; ++k) {
        G3Edge* e = k % 2 == 0 ? graph.AddUnionEdge(a, b, nullptr, 1, c.mode)
           : graph.AddUnionEdge(b, a, nullptr, 1, c.mode);
        EXPECT_EQ(e != nullptr, c.made[k]) << "addition " << k;
        EXPECT_EQ(G3EdgeListSurface::CountEdgesBetween(a, b), c.counts[k]) << "addition " << k;
        EXPECT_EQ(G3EdgeListSurface::CountEdgesBetween(b, a), c.counts[k]) << "addition " << k;
        EXPECT_EQ(graph.GetEdgeCount(), c.counts[k] + 1) << "addition " << k;
        for (int i = 0; i < graph.GetEdgeCount(); ++i)
            EXPECT_EQ(static_cast<G3Edge*>(graph.GetEdgeList()->get(i))->GetId(), i);
    }
    EXPECT_EQ(a->GetEdgeCount(), c.counts[4] + 1);
    EXPECT_EQ(b->GetEdgeCount(), c.counts[4]);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, UnionEdgeRuleTest,
    ::testing::Values(
        // Two existing edges are replaced by the new one: three leave one, two stay two.
        UnionCase{UNION_EDGE_REPLACE_PAIR, {1, 2, 1, 2, 1}, {true, true, true, true, true}},
        // Pairs cancel.
        UnionCase{UNION_EDGE_CANCEL_PAIR, {1, 0, 1, 0, 1}, {true, false, true, false, true}},
        // Everything is kept.
        UnionCase{UNION_EDGE_KEEP_ALL, {1, 2, 3, 4, 5}, {true, true, true, true, true}}));

TEST(G3EdgeListSurfaceTest, NewEdgeCarriesCornersFlagsWithoutMarksAndLinks) {
    G3EdgeListSurface graph(0, 1, nullptr);
    G3Vertex* a = graph.AddVertex(0.0, 0.0, 0.0);
    G3Vertex* b = graph.AddVertex(1.0, 0.0, 0.0);
    EXPECT_EQ(graph.AddUnionEdge(a, a, nullptr, 1, UNION_EDGE_KEEP_ALL), nullptr);
    G3Normal* n1 = graph.AddNormal(0.0, 0.0, 1.0);
    G3Normal* n2 = graph.AddNormal(0.0, 1.0, 0.0);
    G3EdgeGeometry corners;
    corners.SetFacet1V1(n1, nullptr);
    corners.SetFacet1V2(n2, nullptr);
    const int flags = static_cast<int>(G3Edge::FLAG_FORM_MAKING | G3OBJ_MARK | G3OBJ_MARK2);
    G3Edge* e = graph.AddUnionEdge(a, b, &corners, flags, UNION_EDGE_CANCEL_PAIR);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->GetVertex1(), a);
    EXPECT_EQ(e->GetVertex2(), b);
    EXPECT_FALSE(e->GetMark());
    EXPECT_FALSE(e->GetMark2());
    EXPECT_TRUE(e->GetFormMaking());
    EXPECT_FALSE(e->GetVisible());
    EXPECT_EQ(e->GetFacet1V1(nullptr), n1);
    EXPECT_EQ(e->GetFacet1V2(nullptr), n2);
    EXPECT_NE(e->GetGeometry(), &corners);  // a copy, not the caller's record
    EXPECT_EQ(a->GetFirstEdge(), e);
    EXPECT_EQ(b->GetFirstEdge(), e);
    EXPECT_EQ(e->GetId(), 0);
}

TEST_F(ContoursTest, OverlappedEdgesAreResolvedBySidesOfTheOwner) {
    G3EdgeList* square = Contour({{0, 0}, {4, 0}, {4, 4}, {0, 4}});
    G3EdgeListSurface graph(0, 1, square);
    G3Vertex* a = graph.AddVertex(0.0, 0.0, 0.0);
    G3Vertex* b = graph.AddVertex(4.0, 0.0, 0.0);
    G3Vertex* c = graph.AddVertex(1.0, 1.0, 0.0);
    G3Vertex* d = graph.AddVertex(3.0, 1.0, 0.0);
    G3Vertex* e = graph.AddVertex(5.0, 5.0, 0.0);
    G3Vertex* f = graph.AddVertex(6.0, 5.0, 0.0);
    AddKeptEdges(graph, {
        // On the owner's boundary (inside on one side only): one edge stays.
        {a, b, 0},
        {b, a, 1},
        // Inside on both sides, and outside on both sides: the pairs vanish.
        {c, d, 1},
        {d, c, 1},
        {e, f, 1},
        {f, e, 1},
        // An odd group keeps one edge whatever the sides, visible when any was.
        {c, e, 0},
        {e, c, 1},
        {c, e, 0},
        // A single edge is left alone.
        {a, d, 0},
    });

    graph.RemoveOverlappedEdges();

    EXPECT_EQ(graph.GetEdgeCount(), 3);
    EXPECT_EQ(G3EdgeListSurface::CountEdgesBetween(a, b), 1);
    EXPECT_EQ(G3EdgeListSurface::CountEdgesBetween(c, d), 0);
    EXPECT_EQ(G3EdgeListSurface::CountEdgesBetween(e, f), 0);
    ASSERT_EQ(G3EdgeListSurface::CountEdgesBetween(c, e), 1);
    EXPECT_TRUE(c->GetFirstEdge()->GetOtherVertex(c) == e ? c->GetFirstEdge()->GetVisible()
                                       : c->GetLastEdge()->GetVisible());
    EXPECT_EQ(G3EdgeListSurface::CountEdgesBetween(a, d), 1);
    for (int i = 0; i < graph.GetEdgeCount(); ++i)
        EXPECT_EQ(static_cast<G3Edge*>(graph.GetEdgeList()->get(i))->GetId(), i);
}

TEST(G3EdgeListStepsTest, RemoveTailVertexPrunesChainsAndSpursButNoVertex) {
    G3EdgeListSurface graph(0, 1, nullptr);
    G3Vertex* p = graph.AddVertex(0.0, 0.0, 0.0);
    G3Vertex* q = graph.AddVertex(2.0, 0.0, 0.0);
    G3Vertex* r = graph.AddVertex(1.0, 2.0, 0.0);
    G3Vertex* t1 = graph.AddVertex(3.0, 0.0, 0.0);
    G3Vertex* t2 = graph.AddVertex(4.0, 0.0, 0.0);
    G3Vertex* t3 = graph.AddVertex(5.0, 0.0, 0.0);
    G3Vertex* s = graph.AddVertex(1.0, 3.0, 0.0);
    AddKeptEdges(graph, {
        {p, q, 1},
        {q, r, 1},
        {r, p, 1},
        // A dangling chain q - t1 - t2 - t3.
        {q, t1, 1},
        {t1, t2, 1},
        {t2, t3, 1},
        // A spur r - s - r of two coincident edges.
        {r, s, 1},
        {s, r, 1},
    });

    ExtractionSteps::RemoveTailVertex(&graph);

    EXPECT_EQ(graph.GetEdgeCount(), 3);
    EXPECT_EQ(graph.GetVertexCount(), 7);
    EXPECT_EQ(p->GetEdgeCount(), 2);
    EXPECT_EQ(q->GetEdgeCount(), 2);
    EXPECT_EQ(r->GetEdgeCount(), 2);
    EXPECT_FALSE(t1->HasEdges() || t2->HasEdges() || t3->HasEdges() || s->HasEdges());
}

TEST(G3EdgeListStepsTest, FindLegalEdgeStartsTopRightAndLeavesLeftmost) {
    G3EdgeListSurface graph(0, 1, nullptr);
    G3Vertex* low = graph.AddVertex(0.0, 0.0, 0.0);
    G3Vertex* top = graph.AddVertex(1.0, 2.0, 0.0);
    // Level with `top` within the tolerance and farther right: it wins.
    G3Vertex* right = graph.AddVertex(3.0, 2.0 - 5e-7, 0.0);
    G3Vertex* down = graph.AddVertex(3.0, 0.0, 0.0);
    G3Vertex* isolated = graph.AddVertex(10.0, 10.0, 0.0);  // no edges: never a start
    (void)isolated;
    AddKeptEdges(graph, {{low, top, 1}, {right, down, 1}, {right, low, 1}});
    G3Vertex* reached = nullptr;
    G3Edge* e = ExtractionSteps::FindLegalEdge(&graph, 0, 1, &reached);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->HasVertex(right));
    // Of the two edges down from `right`, the one running farthest left.
    EXPECT_EQ(reached, low);

    // A level edge to the left is taken at once.
    graph.AddUnionEdge(right, top, nullptr, 1, UNION_EDGE_KEEP_ALL);
    e = ExtractionSteps::FindLegalEdge(&graph, 0, 1, &reached);
    EXPECT_EQ(reached, top);

    G3EdgeListSurface empty(0, 1, nullptr);
    empty.AddVertex(0.0, 0.0, 0.0);
    EXPECT_EQ(ExtractionSteps::FindLegalEdge(&empty, 0, 1, &reached), nullptr);
}

TEST(G3EdgeListStepsTest, FailedWalkConsumesNothingAndClearsItsMarks) {
    G3Surface graph;
    G3Vertex* p = graph.AddVertex(0.0, 2.0, 0.0);
    G3Vertex* q = graph.AddVertex(0.0, 0.0, 0.0);
    G3Vertex* r = graph.AddVertex(2.0, 0.0, 0.0);
    G3Vertex* s = graph.AddVertex(1.0, 0.9, 0.0);
    for (int i = 0; i < graph.GetVertexCount(); ++i) {
        G3Vertex* v = static_cast<G3Vertex*>(graph.GetVertexList()->get(i));
        v->SetExData(v);
    }
    G3Edge* pq = graph.AddEdge(p, q, nullptr);
    G3Edge* qr = graph.AddEdge(q, r, nullptr);
    G3Edge* rp = graph.AddEdge(r, p, nullptr);
    // At r the leftmost turn leads to s, where only an edge running the same
    // way as the one taken is left: the walk has no way on.
    G3Edge* rs1 = graph.AddEdge(r, s, nullptr);
    G3Edge* rs2 = graph.AddEdge(r, s, nullptr);
    ASSERT_EQ(graph.GetEdgeCount(), 5);

    EXPECT_EQ(G3EdgeList::RemoveContour(&graph, pq, q, 0, 1, 1, 1), nullptr);
    EXPECT_EQ(graph.GetEdgeCount(), 5);
    for (G3Edge* e : {pq, qr, rp, rs1, rs2}) {
        EXPECT_FALSE(e->GetMark());
        EXPECT_FALSE(e->GetMark2());
    }

    // Without the spur, the same start walks the triangle.
    graph.RemoveEdge(rs1);
    graph.RemoveEdge(rs2);
    G3EdgeList* c = G3EdgeList::RemoveContour(&graph, pq, q, 0, 1, 5, 7);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(IsClosedContour(c));
    EXPECT_EQ(c->size(), 3);
    EXPECT_DOUBLE_EQ(std::fabs(SignedArea(c)), 2.0);
    EXPECT_EQ(c->GetFacetFlags(), 5);
    EXPECT_EQ(c->GetFacetSurface(), 7);
    EXPECT_EQ(graph.GetEdgeCount(), 0);
    delete c;
}

TEST(G3EdgeListStepsTest, WalkFollowsTheLeftmostTurnThroughASharedVertex) {
    // Two triangles meeting at x: walking from b to x, the leftmost turn
    // stays in b's triangle.
    G3Surface graph;
    G3Vertex* a = graph.AddVertex(0.0, 0.0, 0.0);
    G3Vertex* x = graph.AddVertex(1.0, 1.0, 0.0);
    G3Vertex* b = graph.AddVertex(2.0, 2.0, 0.0);
    G3Vertex* c = graph.AddVertex(2.0, 0.0, 0.0);
    G3Vertex* d = graph.AddVertex(0.0, 2.0, 0.0);
    for (int i = 0; i < graph.GetVertexCount(); ++i) {
        G3Vertex* v = static_cast<G3Vertex*>(graph.GetVertexList()->get(i));
        v->SetExData(v);
    }
    graph.AddEdge(a, x, nullptr);
    G3Edge* xb = graph.AddEdge(x, b, nullptr);
    graph.AddEdge(b, c, nullptr);
    graph.AddEdge(c, x, nullptr);
    graph.AddEdge(x, d, nullptr);
    graph.AddEdge(d, a, nullptr);
    G3EdgeList* t = G3EdgeList::RemoveContour(&graph, xb, x, 0, 1, 1, 1);
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(IsClosedContour(t));
    EXPECT_EQ(t->size(), 3);
    EXPECT_DOUBLE_EQ(SignedArea(t), 1.0);  // counter-clockwise
    std::set<G3Vertex*> vs;
    for (int i = 0; i < 3; ++i) vs.insert(t->GetEdge(i)->GetVertex1());
    EXPECT_EQ(vs, (std::set<G3Vertex*>{x, b, c}));
    EXPECT_EQ(graph.GetEdgeCount(), 3);
    delete t;
}

// --- splitting ------------------------------------------------------------------

TEST_F(ContoursTest, TestSelfIntersectionsSeesCrossingsOnly) {
    EXPECT_TRUE(Contour({{0, 0}, {2, 2}, {2, 0}, {0, 2}})->TestSelfIntersections());
    EXPECT_FALSE(Contour({{0, 0}, {2, 0}, {2, 2}, {0, 2}})->TestSelfIntersections());
    // Concave, touching nowhere.
    EXPECT_FALSE(Contour({{0, 0}, {4, 0}, {4, 4}, {2, 1}, {0, 4}})->TestSelfIntersections());
}

TEST_F(ContoursTest, SplitEdgeInterpolatesCornerDataOntoNewElements) {
    // Corner data is interpolated per axis: a diagonal edge moves both x and
    // y, and the normals differ only there.
    G3Vertex* a = V(0.0, 0.0);
    G3Vertex* b = V(2.0, 2.0);
    G3Vertex* m[2] = {V(0.5, 0.5), V(1.0, 1.0)};
    G3Normal* na = surface.AddNormal(1.0, 0.0, 0.5);
    G3Normal* nb = surface.AddNormal(0.0, 1.0, 0.5);
    G3TexCoo* ta = surface.AddTexCoo(0.0, 0.0);
    G3TexCoo* tb = surface.AddTexCoo(1.0, 2.0);
    G3Edge edge(a, b);
    edge.SetFlags(G3Edge::FLAG_FORM_MAKING | G3Edge::FLAG_NEW);
    edge.SetFacet1V1(na, ta);
    edge.SetFacet1V2(nb, tb);
    const int normalsBefore = surface.GetNormalCount();
    G3Edge* pieces[3];
    G3EdgeList::SplitEdge(&surface, &edge, 2, m, pieces);
    EXPECT_EQ(surface.GetNormalCount(), normalsBefore + 6);
    const G3Vertex* ends[4] = {a, m[0], m[1], b};
    for (int k = 0; k < 3; ++k) {
        G3Edge* e = pieces[k];
        EXPECT_EQ(e->GetVertex1(), ends[k]);
        EXPECT_EQ(e->GetVertex2(), ends[k + 1]);
        EXPECT_EQ(e->GetFlags(), edge.GetFlags());
        for (int end = 0; end < 2; ++end) {
            G3TexCoo* t1 = nullptr;
            G3TexCoo* t2 = nullptr;
            G3Normal* n1 = end == 0 ? e->GetFacet1V1(&t1) : e->GetFacet1V2(&t1);
            G3Normal* n2 = end == 0 ? e->GetFacet2V1(&t2) : e->GetFacet2V2(&t2);
            ASSERT_NE(n1, nullptr);
            EXPECT_EQ(n1, n2);  // both sides
            EXPECT_EQ(t1, t2);
            EXPECT_NE(n1, na);  // a new normal of the surface, also at the old ends
            EXPECT_EQ(surface.GetNormalList()->get(n1->GetId()), n1);
            const double s = ends[k + end]->GetX() / 2.0;
            EXPECT_NEAR(n1->GetX(), 1.0 - s, 1e-12);
            EXPECT_NEAR(n1->GetY(), s, 1e-12);
            EXPECT_NEAR(n1->GetZ(), 0.5, 1e-12);
            ASSERT_NE(t1, nullptr);
            EXPECT_NEAR(t1->GetU(), s, 1e-12);
            EXPECT_NEAR(t1->GetV(), 2.0 * s, 1e-12);
        }
        delete e;
    }
}

TEST_F(ContoursTest, LoaderSplitsEachEdgeAlongItsOwnDirection) {
    G3Vertex* a = V(4, 0);
    G3Vertex* b = V(0, 0);
    G3Vertex* c = V(0, 1);
    G3Vertex* d = V(0, 2);
    G3EdgeList* pair = Contour(std::vector<G3Vertex*>{a, b});
    Clear(pair);
    pair->AddEdge(a, b, nullptr, nullptr, nullptr, nullptr, 1);  // runs towards -x
    pair->AddEdge(c, d, nullptr, nullptr, nullptr, nullptr, 2);  // runs towards +y
    pair->AddEdge(d, a, nullptr, nullptr, nullptr, nullptr, 4);  // gets no point
    const int before = surface.GetVertexCount();
    {
        G3EdgeListIntersectionLoader loader(pair);
        EXPECT_EQ(loader.GetSlotCount(), 3);
        const double p1[3] = {1, 0, 0}, p2[3] = {3, 0, 0}, q1[3] = {0, 1.8, 0}, q2[3] = {0, 1.2, 0};
        loader.LoadPoint(p1, reinterpret_cast<void*>(std::intptr_t(0)), reinterpret_cast<void*>(std::intptr_t(0)), 0, 0);
        loader.LoadPoint(p2, reinterpret_cast<void*>(std::intptr_t(0)), reinterpret_cast<void*>(std::intptr_t(1)), 0, 0);
        loader.LoadPoint(q1, reinterpret_cast<void*>(std::intptr_t(1)), reinterpret_cast<void*>(std::intptr_t(7)), 0, 0);
        EXPECT_EQ(loader.GetSlot(0)->size(), 3);  // a point of the edge with itself counts twice
        EXPECT_EQ(loader.GetSlot(1)->size(), 2);
        EXPECT_EQ(loader.GetSlot(2), nullptr);
        // Replace edge 1's points by two on its own line.
        loader.GetSlot(1)->clear(true);
        loader.LoadPoint(q1, reinterpret_cast<void*>(std::intptr_t(1)), reinterpret_cast<void*>(std::intptr_t(-1)), 0, 0);
        loader.LoadPoint(q2, reinterpret_cast<void*>(std::intptr_t(1)), reinterpret_cast<void*>(std::intptr_t(-1)), 0, 0);
        loader.SplitEdges(pair, &surface, 0, 1);
    }
    EXPECT_EQ(surface.GetVertexCount(), before + 5);
    const double expected[][2] = {{4, 0}, {3, 0}, {1, 0}, {1, 0}, {0, 0}, {0, 1}, {0, 1.2}, {0, 1.8}, {0, 2}};
    const int pieces[] = {0, 0, 0, 0, 1, 1, 1};
    ASSERT_EQ(pair->size(), 4 + 3 + 1);
    for (int k = 0; k < 7; ++k) {
        G3Edge* e = pair->GetEdge(k);
        const int at = k < 4 ? k : k + 1;
        EXPECT_DOUBLE_EQ(e->GetVertex1()->GetX(), expected[at][0]) << "piece " << k;
        EXPECT_DOUBLE_EQ(e->GetVertex1()->GetY(), expected[at][1]) << "piece " << k;
        EXPECT_DOUBLE_EQ(e->GetVertex2()->GetX(), expected[at + 1][0]) << "piece " << k;
        EXPECT_DOUBLE_EQ(e->GetVertex2()->GetY(), expected[at + 1][1]) << "piece " << k;
        EXPECT_EQ(e->GetFlags(), pieces[k] == 0 ? 1 : 2);
    }
    EXPECT_EQ(pair->GetEdge(7)->GetVertex1(), d);  // untouched edge kept as it was
    EXPECT_EQ(pair->GetEdge(7)->GetFlags(), 4);
}

// --- self-intersection removal ----------------------------------------------------

class BowTieTest : public ContoursTest, public ::testing::WithParamInterface<UNION_EDGE_ALG> {};

TEST_P(BowTieTest, SplitsIntoTwoTrianglesThroughOneCrossingVertex) {
    G3EdgeList* bowTie = Contour({{0, 0}, {2, 2}, {2, 0}, {0, 2}}, 9, 4);
    const int verticesBefore = surface.GetVertexCount();
    bowTie->RemoveSelfIntersections(&out, &surface, false, GetParam(), 0);

    // One new vertex per crossing edge; the source is left split.
    EXPECT_EQ(surface.GetVertexCount(), verticesBefore + 2);
    EXPECT_EQ(bowTie->size(), 6);
    G3Vertex* firstCrossing = static_cast<G3Vertex*>(surface.GetVertexList()->get(verticesBefore));
    EXPECT_DOUBLE_EQ(firstCrossing->GetX(), 1.0);
    EXPECT_DOUBLE_EQ(firstCrossing->GetY(), 1.0);

    ASSERT_EQ(out.size(), 2);
    EXPECT_EQ(Areas(), (std::multiset<double>{1.0, 1.0}));  // both counter-clockwise, like the source's +z
    for (int i = 0; i < 2; ++i) {
        G3EdgeList* c = Out(i);
        EXPECT_TRUE(IsClosedContour(c));
        EXPECT_EQ(c->size(), 3);
        EXPECT_FALSE(c->TestSelfIntersections());
        EXPECT_EQ(c->GetFacetFlags(), 9);
        EXPECT_EQ(c->GetFacetSurface(), 4);
        EXPECT_DOUBLE_EQ(c->GetPlane()[2], 1.0);
        EXPECT_DOUBLE_EQ(c->GetEnvelope()->GetMaxSize(), 2.0);
        int uses = 0;
        for (int k = 0; k < 3; ++k) {
            uses += c->GetEdge(k)->GetVertex1() == firstCrossing;
            EXPECT_EQ(c->GetEdge(k)->GetFlags() & (G3OBJ_MARK | G3OBJ_MARK2), 0) << "walk marks left on the result";
        }
        EXPECT_EQ(uses, 1) << "both contours pass the crossing met first";
    }
}

TEST_P(BowTieTest, ClockwiseSourceGivesClockwiseContours) {
    G3EdgeList* bowTie = Contour({{0, 2}, {2, 0}, {2, 2}, {0, 0}});
    const double down[4] = {0.0, 0.0, -1.0, 0.0};
    bowTie->SetPlane(down);
    bowTie->RemoveSelfIntersections(&out, &surface, false, GetParam(), 0);
    ASSERT_EQ(out.size(), 2);
    EXPECT_EQ(Areas(), (std::multiset<double>{-1.0, -1.0}));
}

INSTANTIATE_TEST_SUITE_P(Rules, BowTieTest,
                         ::testing::Values(UNION_EDGE_REPLACE_PAIR, UNION_EDGE_CANCEL_PAIR, UNION_EDGE_KEEP_ALL));

struct SpikeCase {
    UNION_EDGE_ALG mode;
    bool inward;
    bool sharedVertexObject;  // the spike's root is the same vertex object both times
};

class SpikeTest : public ContoursTest, public ::testing::WithParamInterface<SpikeCase> {};

TEST_P(SpikeTest, SpikeIsRemoved) {
    const SpikeCase& c = GetParam();
    std::vector<G3Vertex*> ring = {V(0, 0), V(4, 0), V(4, 2)};
    ring.push_back(c.inward ? V(2, 2) : V(6, 2));
    ring.push_back(c.sharedVertexObject ? ring[2] : V(4, 2));
    ring.push_back(V(4, 4));
    ring.push_back(V(0, 4));
    G3EdgeList* spiked = Contour(ring);
    spiked->RemoveSelfIntersections(&out, &surface, false, c.mode, 0);
    ASSERT_EQ(out.size(), 1);
    G3EdgeList* result = Out(0);
    EXPECT_TRUE(IsClosedContour(result));
    EXPECT_DOUBLE_EQ(SignedArea(result), 16.0);
    EXPECT_EQ(result->size(), 5);  // the spike's root stays a vertex of the right side
    for (int k = 0; k < result->size(); ++k) {
        EXPECT_NE(result->GetEdge(k)->GetVertex1()->GetX(), c.inward ? 2.0 : 6.0);
        EXPECT_EQ(result->GetEdge(k)->GetVertex1(), surface.GetVertexList()->get(result->GetEdge(k)->GetVertex1()->GetId()));
    }
}

INSTANTIATE_TEST_SUITE_P(Rules, SpikeTest,
                         ::testing::Values(SpikeCase{UNION_EDGE_REPLACE_PAIR, false, false},
                       SpikeCase{UNION_EDGE_REPLACE_PAIR, true, true},
                       SpikeCase{UNION_EDGE_CANCEL_PAIR, false, true},
                       SpikeCase{UNION_EDGE_CANCEL_PAIR, true, false},
                       SpikeCase{UNION_EDGE_KEEP_ALL, false, false},
                       SpikeCase{UNION_EDGE_KEEP_ALL, true, true}));

TEST_F(ContoursTest, TwoAdjacentSquaresMergeIntoOneContourOfSixEdges) {
    G3Vertex* a = V(0, 0);
    G3Vertex* b = V(1, 0);
    G3Vertex* c = V(2, 0);
    G3Vertex* d = V(2, 1);
    G3Vertex* e = V(1, 1);
    G3Vertex* f = V(0, 1);
    G3EdgeList* both = Contour(std::vector<G3Vertex*>{a, b, e, f});
    G3EdgeList* right = Contour(std::vector<G3Vertex*>{b, c, d, e});
    for (int i = 0; i < right->size(); ++i) {
        G3Edge* x = right->GetEdge(i);
        both->AddEdge(x->GetVertex1(), x->GetVertex2(), nullptr, nullptr, nullptr, nullptr, 1);
    }
    both->RemoveSelfIntersections(&out, &surface, true, UNION_EDGE_CANCEL_PAIR, 0);
    ASSERT_EQ(out.size(), 1);
    EXPECT_TRUE(IsClosedContour(Out(0)));
    EXPECT_EQ(Out(0)->size(), 6);
    EXPECT_DOUBLE_EQ(SignedArea(Out(0)), 2.0);
    EXPECT_EQ(Out(0)->GetContourType(), CONTOUR_TYPE_OUTER);
    for (int i = 0; i < 6; ++i) {
        G3Edge* x = Out(0)->GetEdge(i);
        EXPECT_FALSE(x->HasVertex(b) && x->HasVertex(e)) << "the shared edge cancels";
    }
}

TEST_F(ContoursTest, SquareWithHoleIsBridgedWhenRemeshedAndOrientedLikeTheSource) {
    G3EdgeList* outline = Contour({{0, 0}, {4, 0}, {4, 4}, {0, 4}});
    G3EdgeList* hole = Contour({{1, 1}, {3, 1}, {3, 3}, {1, 3}});  // same turn: the set fixes it
    for (int i = 0; i < hole->size(); ++i) {
        G3Edge* x = hole->GetEdge(i);
        outline->AddEdge(x->GetVertex1(), x->GetVertex2(), nullptr, nullptr, nullptr, nullptr, 1);
    }
    G3EdgeList* copy = static_cast<G3EdgeList*>(outline->Duplicate());
    copy->SetPlane(kXYPlane);
    owned.push_back(copy);

    outline->RemoveSelfIntersections(&out, &surface, false, UNION_EDGE_CANCEL_PAIR, 0);
    ASSERT_EQ(out.size(), 2);
    EXPECT_EQ(Areas(), (std::multiset<double>{4.0, 16.0}));
    Clear(&out);

    copy->RemoveSelfIntersections(&out, &surface, true, UNION_EDGE_CANCEL_PAIR, 0);
    ASSERT_EQ(out.size(), 1);
    EXPECT_TRUE(IsClosedContour(Out(0)));
    EXPECT_EQ(Out(0)->size(), 10);
    EXPECT_DOUBLE_EQ(SignedArea(Out(0)), 12.0);  // the hole runs the other way inside the loop
}

TEST_F(ContoursTest, HoleTouchingTheOutlineAtAVertexBecomesANotch) {
    G3Vertex* corner = V(0, 0);
    G3EdgeList* loop = Contour(std::vector<G3Vertex*>{corner, V(4, 0), V(4, 4), V(0, 4)});
    G3Vertex* h1 = V(1, 2);
    G3Vertex* h2 = V(2, 1);
    loop->AddEdge(corner, h1, nullptr, nullptr, nullptr, nullptr, 1);
    loop->AddEdge(h1, h2, nullptr, nullptr, nullptr, nullptr, 1);
    loop->AddEdge(h2, corner, nullptr, nullptr, nullptr, nullptr, 1);
    loop->FormContours(&out);
    ASSERT_EQ(out.size(), 1);
    EXPECT_TRUE(IsClosedContour(Out(0)));
    EXPECT_EQ(Out(0)->size(), 7);
    EXPECT_DOUBLE_EQ(std::fabs(SignedArea(Out(0))), 16.0 - 1.5);
    EXPECT_EQ(loop->size(), 7);  // FormContours leaves its contour alone
}

TEST_F(ContoursTest, ExtractionWithANaNVertexEndsAndKeepsTheCleanLoop) {
    // A ring of 40 vertices, one of them at NaN, and a separate unit square:
    // the graph's cells and the order of its start vertices must stay
    // defined for a coordinate that compares with nothing.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<XY> ring;
    for (int k = 0; k < 40; ++k) {
        const double a = 6.283185307179586 * k / 40;
        ring.push_back(k == 17 ? XY{nan, nan} : XY{10.0 + 3.0 * std::cos(a), 3.0 * std::sin(a)});
    }
    G3EdgeList* loop = Contour(ring);
    G3Vertex* s0 = V(0, 0);
    G3Vertex* s1 = V(1, 0);
    G3Vertex* s2 = V(1, 1);
    G3Vertex* s3 = V(0, 1);
    loop->AddEdge(s0, s1, nullptr, nullptr, nullptr, nullptr, 1);
    loop->AddEdge(s1, s2, nullptr, nullptr, nullptr, nullptr, 1);
    loop->AddEdge(s2, s3, nullptr, nullptr, nullptr, nullptr, 1);
    loop->AddEdge(s3, s0, nullptr, nullptr, nullptr, nullptr, 1);
    loop->FormContours(&out);
    int squares = 0;
    for (int i = 0; i < out.size(); ++i) {
        EXPECT_TRUE(IsClosedContour(Out(i)));
        if (Out(i)->size() == 4 && std::fabs(SignedArea(Out(i))) == 1.0) ++squares;
    }
    EXPECT_EQ(squares, 1);
}

TEST_F(ContoursTest, ExtractionOfADegenerateContourEnds) {
    G3Vertex* a = V(0, 0);
    G3Vertex* b = V(1, 0);
    G3EdgeList* flat = Contour(std::vector<G3Vertex*>{a, b});
    flat->AddEdge(a, b, nullptr, nullptr, nullptr, nullptr, 1);
    for (UNION_EDGE_ALG mode : {UNION_EDGE_REPLACE_PAIR, UNION_EDGE_CANCEL_PAIR, UNION_EDGE_KEEP_ALL}) {
        flat->RemoveSelfIntersections(&out, &surface, true, mode, 0);
        EXPECT_EQ(out.size(), 0);
    }
    G3EdgeList empty(1, 1);
    empty.SetPlane(kXYPlane);
    empty.RemoveSelfIntersections(&out, &surface, true, UNION_EDGE_REPLACE_PAIR, 0);
    empty.FormContours(&out);
    EXPECT_EQ(out.size(), 0);
}

// A polygon without crossings keeps its area and edges; a self-crossing one
// splits into simple closed contours, each turning like the source.
TEST_F(ContoursTest, RandomPolygonsGiveSimpleClosedContours) {
    std::mt19937 rng(12345);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double pi = std::acos(-1.0);
    for (int round = 0; round < 20; ++round) {
        const int n = 8 + round * 3;
        // Star-shaped around the origin: simple.
        std::vector<XY> star;
        for (int i = 0; i < n; ++i) {
            const double angle = 2.0 * pi * i / n;
            const double radius = 1.0 + 3.0 * unit(rng);
            star.push_back({radius * std::cos(angle), radius * std::sin(angle)});
        }
        G3EdgeList* simple = Contour(star);
        double expected = 0.0;
        for (int i = 0; i < n; ++i)
            expected += star[i].first * star[(i + 1) % n].second - star[(i + 1) % n].first * star[i].second;
        simple->RemoveSelfIntersections(&out, &surface, false, UNION_EDGE_REPLACE_PAIR, 0);
        ASSERT_EQ(out.size(), 1) << "round " << round;
        EXPECT_EQ(Out(0)->size(), n);
        EXPECT_NEAR(SignedArea(Out(0)), expected / 2.0, 1e-9);
        Clear(&out);

        // Jittered angles make neighbouring edges cross.
        std::vector<XY> tangled;
        for (int i = 0; i < n; ++i) {
            const double angle = 2.0 * pi * (i + 2.5 * (unit(rng) - 0.5)) / n;
            const double radius = 1.0 + 3.0 * unit(rng);
            tangled.push_back({radius * std::cos(angle), radius * std::sin(angle)});
        }
        G3EdgeList* crossing = Contour(tangled);
        const UNION_EDGE_ALG modes[3] = {UNION_EDGE_REPLACE_PAIR, UNION_EDGE_CANCEL_PAIR, UNION_EDGE_KEEP_ALL};
        crossing->RemoveSelfIntersections(&out, &surface, false, modes[round % 3], 0);
        ASSERT_GE(out.size(), 1) << "round " << round;
        for (int i = 0; i < out.size(); ++i) {
            EXPECT_TRUE(IsClosedContour(Out(i))) << "round " << round << " contour " << i;
            EXPECT_FALSE(Out(i)->TestSelfIntersections()) << "round " << round << " contour " << i;
            EXPECT_GT(SignedArea(Out(i)), 0.0) << "round " << round << " contour " << i;
        }
        Clear(&out);
    }
}

// A hole whose vertex lies inside an outline edge: the edge is split there
// and the hole becomes a notch of one closed contour through that vertex.
class TouchingHoleTest : public ContoursTest, public ::testing::WithParamInterface<UNION_EDGE_ALG> {};

TEST_P(TouchingHoleTest, HoleTouchingAnOutlineEdgeBecomesANotch) {
    G3EdgeList* c = Contour({{0, 0}, {4, 0}, {4, 4}, {0, 4}});
    G3Vertex* hole[3] = {V(2, 0), V(1, 2), V(3, 2)};
    for (int i = 0; i < 3; ++i) c->AddEdge(hole[i], hole[(i + 1) % 3], nullptr, nullptr, nullptr, nullptr, 1);
    c->RemoveSelfIntersections(&out, &surface, true, GetParam(), 0);
    ASSERT_EQ(out.size(), 1);
    EXPECT_TRUE(IsClosedContour(Out(0)));
    EXPECT_EQ(Out(0)->size(), 8);
    EXPECT_DOUBLE_EQ(SignedArea(Out(0)), 16.0 - 2.0);
    int throughTouch = 0;
    for (int k = 0; k < Out(0)->size(); ++k) {
        const double* p = Out(0)->GetEdge(k)->GetVertex1()->GetXYZ();
        throughTouch += p[0] == 2.0 && p[1] == 0.0;
    }
    EXPECT_EQ(throughTouch, 2);
}

INSTANTIATE_TEST_SUITE_P(Rules, TouchingHoleTest, ::testing::Values(UNION_EDGE_REPLACE_PAIR, UNION_EDGE_CANCEL_PAIR));

// A single edge joining a hole to its outline has the same face on both
// sides: the walk around the hole reaches it from the far end, and the
// contour must close without it.
TEST_F(ContoursTest, SingleBridgeEdgeLeavesTwoClosedContours) {
    G3Vertex* corner = V(0, 0);
    G3Vertex* inner = V(1, 1);
    G3EdgeList* c = Contour(std::vector<G3Vertex*>{corner, V(4, 0), V(4, 4), V(0, 4)});
    c->AddEdge(corner, inner, nullptr, nullptr, nullptr, nullptr, 1);
    G3Vertex* hole[4] = {inner, V(3, 1), V(3, 3), V(1, 3)};
    for (int i = 0; i < 4; ++i) c->AddEdge(hole[i], hole[(i + 1) % 4], nullptr, nullptr, nullptr, nullptr, 1);
    c->FormContours(&out);
    ASSERT_EQ(out.size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(IsClosedContour(Out(i)));
        EXPECT_EQ(Out(i)->size(), 4);
    }
    std::multiset<double> areas;
    for (int i = 0; i < 2; ++i) areas.insert(std::fabs(SignedArea(Out(i))));
    EXPECT_EQ(areas, (std::multiset<double>{4.0, 16.0}));
}

// The extraction loop keeps work lists instead of rescanning the graph for
// every contour; it must give exactly what the plain steps give, also when
// start vertices tie within the tolerance.
TEST_F(ContoursTest, ExtractionMatchesThePlainSteps) {
    std::mt19937 rng(777);
    std::uniform_int_distribution<int> cell(0, 5);
    std::uniform_real_distribution<double> jitter(-4e-7, 4e-7);
    for (int round = 0; round < 40; ++round) {
        // Grid points shared as vertex objects; their heights are jittered
        // below the tolerance so that start candidates tie.
        std::vector<std::vector<G3Vertex*>> grid(6, std::vector<G3Vertex*>(6, nullptr));
        std::vector<G3Vertex*> ring;
        const int n = 6 + round;
        for (int i = 0; i < n; ++i) {
            const int gx = cell(rng), gy = cell(rng);
            G3Vertex*& v = grid[gx][gy];
            if (v == nullptr) v = V(gx, gy + jitter(rng));
            if (!ring.empty() && ring.back() == v) continue;
            ring.push_back(v);
        }
        while (ring.size() > 1 && ring.back() == ring.front()) ring.pop_back();
        if (ring.size() < 3) continue;
        G3EdgeList* c = Contour(ring);
        c->FormContours(&out);

        // The same graph, walked with the plain steps.
        G3EdgeListSurface graph(0, 1, c);
        std::vector<std::pair<G3Vertex*, G3Vertex*>> nodes;
        auto node = [&](G3Vertex* v) {
            for (auto& p : nodes)
                if (p.first == v) return p.second;
            G3Vertex* g = graph.AddVertex(v->GetXYZ(), 0);
            g->SetExData(v);
            nodes.push_back({v, g});
            return g;
        };
        for (int i = 0; i < c->size(); ++i) {
            G3Edge* e = c->GetEdge(i);
            G3Vertex* a = node(e->GetVertex1());
            G3Vertex* b = node(e->GetVertex2());
            graph.AddUnionEdge(a, b, e->GetGeometry(), static_cast<int>(e->GetFlags()), UNION_EDGE_CANCEL_PAIR);
        }
        GArrayCollection expected;
        for (;;) {
            ExtractionSteps::RemoveTailVertex(&graph);
            G3Vertex* at = nullptr;
            G3Edge* start = ExtractionSteps::FindLegalEdge(&graph, 0, 1, &at);
            if (start == nullptr) break;
            const int before = graph.GetEdgeCount();
            G3EdgeList* found = G3EdgeList::RemoveContour(&graph, start, at, 0, 1, 1, 1);
            if (found != nullptr) expected.add(found);
            else if (graph.GetEdgeCount() == before) break;
        }
        ASSERT_EQ(out.size(), expected.size()) << "round " << round;
        for (int i = 0; i < out.size(); ++i) {
            G3EdgeList* got = Out(i);
            G3EdgeList* want = static_cast<G3EdgeList*>(expected.get(i));
            ASSERT_EQ(got->size(), want->size()) << "round " << round << " contour " << i;
            EXPECT_TRUE(IsClosedContour(got));
            for (int k = 0; k < got->size(); ++k)
                EXPECT_EQ(got->GetEdge(k)->GetVertex1(), want->GetEdge(k)->GetVertex1())
                    << "round " << round << " contour " << i << " edge " << k;
        }
        Clear(&expected);
        Clear(&out);
    }
}

// A hole that crosses itself splits into two lobes that touch at the
// crossing vertex: both lobes are holes of the frame, and bridging must cut
// both out (the area is the frame's less the lobes'), whichever rule joins
// coincident edges.
class TouchingLobesTest : public ContoursTest, public ::testing::WithParamInterface<UNION_EDGE_ALG> {};

TEST_P(TouchingLobesTest, BowTieHoleLeavesTheFrameLessBothLobes) {
    G3EdgeList* c = Contour({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    G3Vertex* bow[4] = {V(3, 3), V(7, 7), V(7, 3), V(3, 7)};
    for (int i = 0; i < 4; ++i) c->AddEdge(bow[i], bow[(i + 1) % 4], nullptr, nullptr, nullptr, nullptr, 1);
    c->RemoveSelfIntersections(&out, &surface, true, GetParam(), 0);
    ASSERT_EQ(out.size(), 1);
    EXPECT_TRUE(IsClosedContour(Out(0)));
    EXPECT_NEAR(SignedArea(Out(0)), 100.0 - 4.0 - 4.0, 1e-9);
    // The lobes are joined at their common vertex, which the loop passes
    // twice, and only the joined hole is bridged to the frame.
    int throughCrossing = 0;
    for (int k = 0; k < Out(0)->size(); ++k) {
        const double* p = Out(0)->GetEdge(k)->GetVertex1()->GetXYZ();
        throughCrossing += p[0] == 5.0 && p[1] == 5.0;
    }
    EXPECT_EQ(throughCrossing, 2);
    EXPECT_EQ(Out(0)->size(), 4 + 3 + 3 + 2);
}

INSTANTIATE_TEST_SUITE_P(Rules, TouchingLobesTest, ::testing::Values(UNION_EDGE_REPLACE_PAIR, UNION_EDGE_CANCEL_PAIR));

// The same touching holes handed to the bridging directly: whichever lobe
// comes first and whichever way each runs, the frame keeps its area less
// both lobes in one loop.
struct TouchingHolesCase {
    const char* name;
    bool rightFirst;
    bool leftReversed;
    bool rightReversed;
};

class TouchingHolesLinkTest : public ContoursTest, public ::testing::WithParamInterface<TouchingHolesCase> {};

TEST_P(TouchingHolesLinkTest, HolesSharingAVertexAreCutOutTogether) {
    const TouchingHolesCase& c = GetParam();
    G3Vertex* X = V(5, 5);
    std::vector<G3Vertex*> left{V(3, 3), X, V(3, 7)};
    std::vector<G3Vertex*> right{X, V(7, 3), V(7, 7)};
    if (c.leftReversed) std::reverse(left.begin(), left.end());
    if (c.rightReversed) std::reverse(right.begin(), right.end());
    GArrayCollection set;
    set.add(Contour({{0, 0}, {10, 0}, {10, 10}, {0, 10}}));
    set.add(Contour(c.rightFirst ? right : left));
    set.add(Contour(c.rightFirst ? left : right));
    for (int i = 0; i < set.size(); ++i) static_cast<G3EdgeList*>(set.get(i))->FormEnvelope();
    G3EdgeList::RemeshContours(&surface, &set, true, 1);
    ASSERT_EQ(set.size(), 1);
    G3EdgeList* joined = static_cast<G3EdgeList*>(set.get(0));
    EXPECT_TRUE(IsClosedContour(joined));
    EXPECT_EQ(joined->size(), 4 + 3 + 3 + 2);
    EXPECT_NEAR(std::fabs(SignedArea(joined)), 100.0 - 4.0 - 4.0, 1e-9);
    // The absorbed contours were deleted by the bridging; the survivor is
    // one of the fixture's.
    owned.erase(std::remove_if(owned.begin(), owned.end(), [&](G3EdgeList* x) { return x != joined; }), owned.end());
}

INSTANTIATE_TEST_SUITE_P(Orders, TouchingHolesLinkTest,
                         ::testing::Values(TouchingHolesCase{"LeftFirst", false, false, false},
                                           TouchingHolesCase{"RightFirst", true, false, false},
                                           TouchingHolesCase{"LeftReversed", false, true, false},
                                           TouchingHolesCase{"RightReversedFirst", true, false, true}),
                         [](const ::testing::TestParamInfo<TouchingHolesCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Cut lines doubled inside a facet, as the Boolean rebuild adds them, that
// outline unit squares sharing edges: a block lying free inside the facet.
// Under pair replacement every square comes out once, and the outline of the
// whole block once more as the hole it makes in the facet; an edge shared by
// two squares bounds those two only.
struct DoubledBlockCase {
    const char* name;
    std::vector<XY> squares;  // lower left corners of the unit squares
    int holeEdges;            // edges round the block
};

void PrintTo(const DoubledBlockCase& c, std::ostream* os) { *os << c.name; }

class DoubledBlockTest : public ContoursTest, public ::testing::WithParamInterface<DoubledBlockCase> {
protected:
    // The facet [-1,3]^2 with the doubled sides of every square.
    G3EdgeList* Facet() {
        G3EdgeList* c = Contour({{-1, -1}, {3, -1}, {3, 3}, {-1, 3}});
        std::vector<std::pair<XY, G3Vertex*>> points;
        auto at = [&](double x, double y) {
            for (auto& p : points)
                if (p.first == XY(x, y)) return p.second;
            points.push_back({XY(x, y), V(x, y)});
            return points.back().second;
        };
        std::set<std::pair<XY, XY>> sides;
        for (const XY& s : GetParam().squares) {
            const XY corner[4] = {s, {s.first + 1, s.second}, {s.first + 1, s.second + 1}, {s.first, s.second + 1}};
            for (int k = 0; k < 4; ++k) {
                XY a = corner[k], b = corner[(k + 1) % 4];
                if (b < a) std::swap(a, b);
                if (!sides.insert({a, b}).second) continue;
                for (int twice = 0; twice < 2; ++twice)
                    c->AddEdge(at(a.first, a.second), at(b.first, b.second), nullptr, nullptr, nullptr, nullptr, 1);
            }
        }
        return c;
    }

    // Number of contours that pass the segment a-b, either way.
    int ContoursThrough(XY a, XY b) {
        int n = 0;
        for (int i = 0; i < out.size(); ++i) {
            bool found = false;
            for (int k = 0; k < Out(i)->size(); ++k) {
                const double* p = Out(i)->GetEdge(k)->GetVertex1()->GetXYZ();
                const double* q = Out(i)->GetEdge(k)->GetVertex2()->GetXYZ();
                found = found || (XY(p[0], p[1]) == a && XY(q[0], q[1]) == b) ||
                        (XY(p[0], p[1]) == b && XY(q[0], q[1]) == a);
            }
            n += found;
        }
        return n;
    }
};

TEST_P(DoubledBlockTest, EverySquareComesOutOnceAndTheBlockOnceAsAHole) {
    const DoubledBlockCase& c = GetParam();
    const double n = static_cast<double>(c.squares.size());
    Facet()->RemoveSelfIntersections(&out, &surface, false, UNION_EDGE_REPLACE_PAIR, 0);
    for (int i = 0; i < out.size(); ++i) EXPECT_TRUE(IsClosedContour(Out(i))) << "contour " << i;
    // Unbridged, every contour is turned like the source, the hole too.
    std::multiset<double> expected{16.0, n};
    for (std::size_t k = 0; k < c.squares.size(); ++k) expected.insert(1.0);
    EXPECT_EQ(Areas(), expected);
    int hole = 0;
    for (int i = 0; i < out.size(); ++i)
        if (std::fabs(SignedArea(Out(i)) - n) < 1e-9 && Out(i)->size() == c.holeEdges) ++hole;
    // A single square and the hole it makes are the same loop.
    EXPECT_EQ(hole, c.squares.size() == 1 ? 2 : 1);
    // Each side of a square lies on two contours: a side shared by two
    // squares on those two, an outer side on its square and the hole.
    for (const XY& s : c.squares) {
        EXPECT_EQ(ContoursThrough(s, {s.first + 1, s.second}), 2);
        EXPECT_EQ(ContoursThrough(s, {s.first, s.second + 1}), 2);
    }
    Clear(&out);

    // Bridged, the hole joins the facet's outline.
    Facet()->RemoveSelfIntersections(&out, &surface, true, UNION_EDGE_REPLACE_PAIR, 0);
    std::multiset<double> bridged{16.0 - n};
    for (std::size_t k = 0; k < c.squares.size(); ++k) bridged.insert(1.0);
    EXPECT_EQ(Areas(), bridged);
    for (int i = 0; i < out.size(); ++i) EXPECT_TRUE(IsClosedContour(Out(i))) << "contour " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, DoubledBlockTest,
    ::testing::Values(DoubledBlockCase{"SideBySide", {{0, 0}, {1, 0}}, 6},
                      DoubledBlockCase{"Stacked", {{0, 0}, {0, 1}}, 6},
                      DoubledBlockCase{"LShaped", {{0, 0}, {1, 0}, {0, 1}}, 8},
                      DoubledBlockCase{"TwoByTwo", {{0, 0}, {1, 0}, {0, 1}, {1, 1}}, 8},
                      DoubledBlockCase{"Single", {{0, 0}}, 4}),
    [](const ::testing::TestParamInfo<DoubledBlockCase>& info) { return std::string(info.param.name); });

// Random sets of grid cells, their sides doubled as cuts inside a larger
// facet: blocks of every shape, with cells enclosed by others and cells
// touching at corners only. Whatever the shape, each region of the facet is
// walked once: every cut side lies on exactly two contours (once for the
// region on each side, or for a block's outline once for the cell inside
// and once for the hole the block makes), every side of the facet on one.
TEST_F(ContoursTest, RandomDoubledCellsUseEveryCutSideTwice) {
    std::mt19937 rng(4242);
    std::bernoulli_distribution chosen(0.5);
    constexpr int kN = 4;
    for (int round = 0; round < 200; ++round) {
        bool cell[kN][kN];
        for (auto& row : cell)
            for (bool& c : row) c = chosen(rng);
        G3EdgeList* c = Contour({{-1, -1}, {kN + 1, -1}, {kN + 1, kN + 1}, {-1, kN + 1}});
        std::vector<std::vector<G3Vertex*>> grid(kN + 1, std::vector<G3Vertex*>(kN + 1, nullptr));
        auto at = [&](int i, int j) {
            if (grid[i][j] == nullptr) grid[i][j] = V(i, j);
            return grid[i][j];
        };
        // A side is cut when a chosen cell lies on either side of it.
        auto isChosen = [&](int i, int j) { return i >= 0 && j >= 0 && i < kN && j < kN && cell[i][j]; };
        std::set<std::pair<XY, XY>> cuts;
        for (int i = 0; i <= kN; ++i) {
            for (int j = 0; j <= kN; ++j) {
                if (i < kN && (isChosen(i, j) || isChosen(i, j - 1))) cuts.insert({{i, j}, {i + 1, j}});
                if (j < kN && (isChosen(i, j) || isChosen(i - 1, j))) cuts.insert({{i, j}, {i, j + 1}});
            }
        }
        for (const auto& side : cuts)
            for (int twice = 0; twice < 2; ++twice)
                c->AddEdge(at(int(side.first.first), int(side.first.second)),
                           at(int(side.second.first), int(side.second.second)), nullptr, nullptr, nullptr,
                           nullptr, 1);
        c->RemoveSelfIntersections(&out, &surface, false, UNION_EDGE_REPLACE_PAIR, 0);
        std::map<std::pair<XY, XY>, int> used;
        for (int i = 0; i < out.size(); ++i) {
            ASSERT_TRUE(IsClosedContour(Out(i))) << "round " << round << " contour " << i;
            for (int k = 0; k < Out(i)->size(); ++k) {
                const double* p = Out(i)->GetEdge(k)->GetVertex1()->GetXYZ();
                const double* q = Out(i)->GetEdge(k)->GetVertex2()->GetXYZ();
                XY a(p[0], p[1]), b(q[0], q[1]);
                if (b < a) std::swap(a, b);
                ++used[{a, b}];
            }
        }
        EXPECT_EQ(used.size(), cuts.size() + 4) << "round " << round;
        for (const auto& side : cuts) EXPECT_EQ(used[side], 2) << "round " << round;
        const XY corner[4] = {{-1, -1}, {kN + 1, -1}, {kN + 1, kN + 1}, {-1, kN + 1}};
        for (int k = 0; k < 4; ++k) {
            XY a = corner[k], b = corner[(k + 1) % 4];
            if (b < a) std::swap(a, b);
            EXPECT_EQ(used[std::make_pair(a, b)], 1) << "round " << round << " side " << k;
        }
        Clear(&out);
    }
}

// The same two squares standing on the facet's outline in its corner: the
// cuts along the outline merge with it, and the rest of the facet comes out
// as one piece round the squares, with no hole.
TEST_F(ContoursTest, DoubledSquaresOnTheOutlineLeaveOnePieceAroundThem) {
    for (bool remesh : {false, true}) {
        G3EdgeList* c = Contour({{0, 0}, {3, 0}, {3, 2}, {0, 2}});
        G3Vertex* p[6] = {V(0, 0), V(1, 0), V(2, 0), V(2, 1), V(1, 1), V(0, 1)};
        const int cuts[7][2] = {{0, 1}, {1, 4}, {4, 5}, {5, 0}, {1, 2}, {2, 3}, {3, 4}};
        for (const auto& s : cuts)
            for (int twice = 0; twice < 2; ++twice)
                c->AddEdge(p[s[0]], p[s[1]], nullptr, nullptr, nullptr, nullptr, 1);
        c->RemoveSelfIntersections(&out, &surface, remesh, UNION_EDGE_REPLACE_PAIR, 0);
        EXPECT_EQ(Areas(), (std::multiset<double>{1.0, 1.0, 4.0})) << (remesh ? "bridged" : "unbridged");
        for (int i = 0; i < out.size(); ++i) {
            EXPECT_TRUE(IsClosedContour(Out(i))) << "contour " << i;
            if (SignedArea(Out(i)) > 2.0) {
                EXPECT_EQ(Out(i)->size(), 7);  // up, over the squares' tops and round the rest
            }
        }
        Clear(&out);
    }
}


// Remeshing right after the split gives what classifying and bridging the
// unremeshed split gives, for cut facets whose pieces include no hole (the
// bridging has nothing to start from there): random outlines with doubled
// chords between points of their boundary, as the Boolean rebuild makes.
TEST_F(ContoursTest, RemeshedSplitWithoutHolesMatchesClassifyingAfterwards) {
    std::mt19937 rng(4242);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double pi = std::acos(-1.0);
    int compared = 0;
    for (int round = 0; round < 60; ++round) {
        const int n = 3 + round % 7;
        std::vector<XY> outline;
        for (int i = 0; i < n; ++i) {
            const double angle = 2.0 * pi * (i + 0.8 * unit(rng)) / n;
            const double radius = 2.0 + unit(rng);
            outline.push_back({radius * std::cos(angle), radius * std::sin(angle)});
        }
        // Chords between points on the outline's edges, some through one
        // inner point; every chord is doubled.
        std::vector<std::pair<XY, XY>> chords;
        const int m = 1 + round % 3;
        auto onOutline = [&]() {
            const int i = static_cast<int>(unit(rng) * n) % n;
            const double t = 0.1 + 0.8 * unit(rng);
            const XY& a = outline[i];
            const XY& b = outline[(i + 1) % n];
            return XY(a.first + t * (b.first - a.first), a.second + t * (b.second - a.second));
        };
        for (int k = 0; k < m; ++k) {
            const XY a = onOutline(), b = onOutline();
            if (round % 2 == 0) {
                const XY mid((a.first + b.first) / 2 + 0.3 * (unit(rng) - 0.5),
                             (a.second + b.second) / 2 + 0.3 * (unit(rng) - 0.5));
                chords.push_back({a, mid});
                chords.push_back({mid, b});
            } else {
                chords.push_back({a, b});
            }
        }
        G3EdgeList* pair[2];
        for (G3EdgeList*& c : pair) {
            c = Contour(outline);
            for (const auto& chord : chords) {
                G3Vertex* a = V(chord.first.first, chord.first.second);
                G3Vertex* b = V(chord.second.first, chord.second.second);
                for (int twice = 0; twice < 2; ++twice) c->AddEdge(a, b, nullptr, nullptr, nullptr, nullptr, 1);
            }
        }
        GArrayCollection reference;
        pair[0]->RemoveSelfIntersections(&out, &surface, true, UNION_EDGE_REPLACE_PAIR, 0);
        pair[1]->RemoveSelfIntersections(&reference, &surface, false, UNION_EDGE_REPLACE_PAIR, 0);
        G3EdgeList::RemeshContours(&surface, &reference, true, 0);
        bool hole = false;
        for (int i = 0; i < reference.size(); ++i)
            hole = hole || static_cast<G3EdgeList*>(reference.get(i))->GetContourType() == CONTOUR_TYPE_INNER;
        if (!hole) {
            ++compared;
            ASSERT_EQ(out.size(), reference.size()) << "round " << round;
            for (int i = 0; i < out.size(); ++i) {
                G3EdgeList* got = Out(i);
                G3EdgeList* want = static_cast<G3EdgeList*>(reference.get(i));
                EXPECT_EQ(got->GetContourType(), want->GetContourType()) << "round " << round << " contour " << i;
                ASSERT_EQ(got->size(), want->size()) << "round " << round << " contour " << i;
                for (int k = 0; k < got->size(); ++k) {
                    const double* p = got->GetEdge(k)->GetVertex1()->GetXYZ();
                    const double* q = want->GetEdge(k)->GetVertex1()->GetXYZ();
                    EXPECT_TRUE(p[0] == q[0] && p[1] == q[1] && p[2] == q[2])
                        << "round " << round << " contour " << i << " edge " << k;
                }
            }
        }
        Clear(&reference);
        Clear(&out);
    }
    EXPECT_GT(compared, 30);
}

}  // namespace

// A tangled ring through lattice points (shared ends, collinear overlaps,
// ends on other edges) with chords added twice, as a rebuilt facet adds its
// cut lines, built the same way into a surface of its own.
G3EdgeList* TangledRingWithCutLines(G3Surface* s, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> lattice(0, 8);
    std::uniform_int_distribution<int> nudge(0, 5);
    const double nudges[6] = {0.0, 0.0, 0.0, 4e-7, -4e-7, 3e-6};
    auto at = [&]() {
        return s->AddVertex(0.5 * lattice(rng) + nudges[nudge(rng)], 0.5 * lattice(rng) + nudges[nudge(rng)], 0.0);
    };
    const int n = 6 + static_cast<int>(seed % 9);
    std::vector<G3Vertex*> ring;
    for (int i = 0; i < n; ++i) ring.push_back(at());
    std::vector<int> flags(ring.size(), 1);
    G3EdgeList* c = new G3EdgeList(n, ring.data(), flags.data(), nullptr, nullptr, 1, 1);
    const double plane[4] = {0, 0, 1, 0};
    c->SetPlane(plane);
    for (int k = 0; k < 3 + static_cast<int>(seed % 4); ++k) {
        G3Vertex* a = at();
        G3Vertex* b = k % 2 == 0 ? ring[static_cast<std::size_t>(k) % ring.size()] : at();
        for (int twice = 0; twice < 2; ++twice) c->AddEdge(a, b, nullptr, nullptr, nullptr, nullptr, 4);
    }
    return c;
}

TEST(G3EdgeListSplitTest, SelfIntersectionSplitMatchesTheSlotLoader) {
    // The split of FindSelfIntersections against the intersector's reports
    // gathered by G3EdgeListIntersectionLoader: the same pieces, the same
    // new vertices in the same order.
    int splits = 0;
    for (unsigned seed = 1; seed <= 120; ++seed) {
        G3Surface fast, slow;
        G3EdgeList* a = TangledRingWithCutLines(&fast, seed);
        G3EdgeList* b = TangledRingWithCutLines(&slow, seed);
        const int before = fast.GetVertexCount();
        a->FindSelfIntersections(&fast);
        {
            G3LineSegmentIntersector intersector(b->GetXCoo(), b->GetYCoo());
            for (int i = 0; i < b->size(); ++i)
                intersector.AddSegment(b->GetEdge(i)->GetVertex1()->GetXYZ(), b->GetEdge(i)->GetVertex2()->GetXYZ(),
                                       reinterpret_cast<void*>(static_cast<std::intptr_t>(i)));
            G3EdgeListIntersectionLoader loader(b);
            intersector.FindIntersections(&loader);
            loader.SplitEdges(b, &slow, b->GetXCoo(), b->GetYCoo());
        }
        ASSERT_EQ(fast.GetVertexCount(), slow.GetVertexCount()) << "seed " << seed;
        if (fast.GetVertexCount() > before) ++splits;
        for (int i = 0; i < fast.GetVertexCount(); ++i) {
            const double* p = static_cast<G3Vertex*>(fast.GetVertexList()->get(i))->GetXYZ();
            const double* q = static_cast<G3Vertex*>(slow.GetVertexList()->get(i))->GetXYZ();
            for (int k = 0; k < 3; ++k) ASSERT_EQ(p[k], q[k]) << "seed " << seed << " vertex " << i;
        }
        ASSERT_EQ(a->size(), b->size()) << "seed " << seed;
        for (int i = 0; i < a->size(); ++i) {
            G3Edge* e = a->GetEdge(i);
            G3Edge* f = b->GetEdge(i);
            EXPECT_EQ(e->GetVertex1()->GetId(), f->GetVertex1()->GetId()) << "seed " << seed << " edge " << i;
            EXPECT_EQ(e->GetVertex2()->GetId(), f->GetVertex2()->GetId()) << "seed " << seed << " edge " << i;
            EXPECT_EQ(e->GetFlags(), f->GetFlags()) << "seed " << seed << " edge " << i;
        }
        delete a;  // with its edges
        delete b;
    }
    EXPECT_GT(splits, 60);
}
