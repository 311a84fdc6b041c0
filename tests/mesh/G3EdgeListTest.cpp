// Planar contours: shaping, comparison, containment, classification of
// nested sets and the bridging of holes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <type_traits>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3EdgeList.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Point.h>
#include <trelvik/mesh/G3Shell.h>
#include <trelvik/mesh/G3Vertex.h>

static_assert(!std::is_copy_constructible<G3EdgeList>::value, "contours own their edges");
static_assert(!std::is_copy_assignable<G3EdgeList>::value, "contours own their edges");

#include "support/ContourRings.h"

namespace {

const double kXYPlane[4] = {0.0, 0.0, 1.0, 0.0};

// Owns the vertices of a test and makes contours from coordinate rings in
// the XY plane. Contours made here are deleted with the fixture.
class ContourTest : public ::testing::Test {
protected:
    ~ContourTest() override {
        for (int i = 0; i < set.size(); ++i) delete set.get(i);
        set.clear();
    }

    G3Vertex* V(double x, double y) { return shell.AddVertex(x, y, 0.0); }

    std::vector<G3Vertex*> Ring(const std::vector<std::pair<double, double>>& xy) {
        std::vector<G3Vertex*> out;
        for (const auto& p : xy) out.push_back(V(p.first, p.second));
        return out;
    }

    // A contour through the vertices in order, plane XY, envelope formed.
    G3EdgeList* Contour(const std::vector<G3Vertex*>& ring, int edgeFlags = 1) {
        std::vector<int> flags(ring.size(), edgeFlags);
        G3EdgeList* c = new G3EdgeList(static_cast<int>(ring.size()),
                                       const_cast<G3Vertex**>(ring.data()), flags.data(),
                                       nullptr, nullptr, 1, 1);
        c->SetPlane(kXYPlane);
        c->FormEnvelope();
        return c;
    }

    G3EdgeList* Square(double x0, double y0, double x1, double y1, bool ccw = true) {
        std::vector<std::pair<double, double>> xy = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
        if (!ccw) xy = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
        return Contour(Ring(xy));
    }

    G3EdgeList* Add(G3EdgeList* c) {
        set.add(c);
        return c;
    }

    G3EdgeList* At(int i) { return static_cast<G3EdgeList*>(set.get(i)); }

    G3Shell shell;
    GArrayCollection set;
};

// Every edge ends where the next begins, the last one at the first.
bool IsClosedHeadToTail(G3EdgeList* c) {
    const int n = c->size();
    for (int i = 0; i < n; ++i)
        if (c->GetEdge(i)->GetVertex2() != c->GetEdge((i + 1) % n)->GetVertex1()) return false;
    return n > 0;
}

using trelvik_test::SignedArea;

std::vector<G3Edge*> EdgesWithFlags(G3EdgeList* c, long flags) {
    std::vector<G3Edge*> out;
    for (int i = 0; i < c->size(); ++i)
        if (c->GetEdge(i)->GetFlags() == flags) out.push_back(c->GetEdge(i));
    return out;
}

// Exposes the protected steps of the bridging.
class ContourProbe : public G3EdgeList {
public:
    using G3EdgeList::G3EdgeList;
    using G3EdgeList::GetExtremalRay;
};

// --- shaping -----------------------------------------------------------------

TEST_F(ContourTest, NormalizeOrientsEdgesHeadToTail) {
    G3Vertex* A = V(0, 0);
    G3Vertex* B = V(1, 0);
    G3Vertex* C = V(1, 1);
    G3Vertex* D = V(0, 1);
    G3EdgeList* c = Add(new G3EdgeList(0, 0));
    c->AddEdge(B, A, nullptr, nullptr, nullptr, nullptr, 1);
    c->AddEdge(B, C, nullptr, nullptr, nullptr, nullptr, 1);
    c->AddEdge(D, C, nullptr, nullptr, nullptr, nullptr, 1);
    c->Normalize();
    const G3Vertex* expected[3][2] = {{A, B}, {B, C}, {C, D}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(c->GetEdge(i)->GetVertex1(), expected[i][0]) << "edge " << i;
        EXPECT_EQ(c->GetEdge(i)->GetVertex2(), expected[i][1]) << "edge " << i;
    }
}

TEST_F(ContourTest, NormalizeKeepsCornerDataWithItsVertex) {
    G3Vertex* A = V(0, 0);
    G3Vertex* B = V(1, 0);
    G3Vertex* C = V(1, 1);
    G3Normal nA(0, 0, 1), nB(0, 1, 0);
    G3EdgeList* c = Add(new G3EdgeList(0, 0));
    c->AddEdge(B, A, &nB, &nA, nullptr, nullptr, 1);
    c->AddEdge(B, C, nullptr, nullptr, nullptr, nullptr, 1);
    c->Normalize();
    G3Edge* e = c->GetEdge(0);
    ASSERT_EQ(e->GetVertex1(), A);
    G3TexCoo* t = nullptr;
    EXPECT_EQ(e->GetFacet1V1(&t), &nA);
    EXPECT_EQ(e->GetFacet2V1(&t), &nA);
    EXPECT_EQ(e->GetFacet1V2(&t), &nB);
}

TEST_F(ContourTest, VertexArrayConstructorSkipsRepeatsAndKeepsRunCornerData) {
    G3Vertex* A = V(0, 0);
    G3Vertex* B = V(1, 0);
    G3Vertex* C = V(1, 1);
    G3Normal n0(0, 0, 1), n1(0, 0, 2), n2(0, 0, 3), n3(0, 0, 4);
    struct Case {
        std::vector<G3Vertex*> ring;
        // Expected edges (start, end) with the normal index at each end.
        std::vector<std::pair<G3Vertex*, G3Vertex*>> edges;
        std::vector<std::pair<int, int>> corners;
    };
    const std::vector<Case> cases = {
        // A run at the start: the edge after it takes the run's first corner.
        {{A, A, B, C}, {{A, B}, {B, C}, {C, A}}, {{0, 2}, {2, 3}, {3, 0}}},
        // A run that wraps around the end of the array.
        {{A, B, C, A}, {{A, B}, {B, C}, {C, A}}, {{3, 1}, {1, 2}, {2, 3}}},
        // No repeats.
        {{A, B, C}, {{A, B}, {B, C}, {C, A}}, {{0, 1}, {1, 2}, {2, 0}}},
    };
    G3Normal* normals[4] = {&n0, &n1, &n2, &n3};
    for (size_t k = 0; k < cases.size(); ++k) {
        const Case& cs = cases[k];
        std::vector<int> flags(cs.ring.size());
        for (size_t i = 0; i < flags.size(); ++i) flags[i] = static_cast<int>(10 + i);
        G3EdgeList c(static_cast<int>(cs.ring.size()), const_cast<G3Vertex**>(cs.ring.data()),
                     flags.data(), normals, nullptr, 7, 9);
        EXPECT_EQ(c.GetFacetFlags(), 7);
        EXPECT_EQ(c.GetFacetSurface(), 9);
        EXPECT_EQ(c.GetXCoo(), -1) << "no plane yet";
        ASSERT_EQ(c.size(), static_cast<int>(cs.edges.size())) << "case " << k;
        EXPECT_TRUE(IsClosedHeadToTail(&c));
        for (int i = 0; i < c.size(); ++i) {
            G3Edge* e = c.GetEdge(i);
            EXPECT_EQ(e->GetVertex1(), cs.edges[i].first) << "case " << k << " edge " << i;
            EXPECT_EQ(e->GetVertex2(), cs.edges[i].second) << "case " << k << " edge " << i;
            G3TexCoo* t = nullptr;
            EXPECT_EQ(e->GetFacet1V1(&t), normals[cs.corners[i].first]) << k << "/" << i;
            EXPECT_EQ(e->GetFacet2V1(&t), normals[cs.corners[i].first]) << k << "/" << i;
            EXPECT_EQ(e->GetFacet1V2(&t), normals[cs.corners[i].second]) << k << "/" << i;
            EXPECT_EQ(e->GetFacet2V2(&t), normals[cs.corners[i].second]) << k << "/" << i;
        }
    }
}

TEST_F(ContourTest, FacetConstructorCopiesLoopFlagsPlaneAndSideCorners) {
    G3Vertex* A = V(0, 0);
    G3Vertex* B = V(2, 0);
    G3Vertex* C = V(0, 2);
    G3Normal n1(0, 0, 1), n2(0, 0, -1);
    G3Facet facet;
    G3Facet other;
    facet.SetFlags(5);
    facet.SetSurface(3);
    // The first edge lies on the facet's side 2 (side 1 belongs to another
    // facet): its corners must be read from side 2.
    G3Edge ab(A, B), bc(B, C), ca(C, A);
    ab.SetFacet1(&other);
    ab.SetFacet2(&facet);
    ab.SetFacet1V1(&n2, nullptr);
    ab.SetFacet2V1(&n1, nullptr);
    bc.SetFacet1(&facet);
    ca.SetFacet1(&facet);
    bc.SetFlags(2);
    facet.AddEdge(&ab);
    facet.AddEdge(&bc);
    facet.AddEdge(&ca);
    ASSERT_TRUE(facet.FormPlaneEquation());

    G3EdgeList c(&facet);
    EXPECT_EQ(c.GetFacetFlags(), 5);
    EXPECT_EQ(c.GetFacetSurface(), 3);
    EXPECT_DOUBLE_EQ(c.GetPlane()[2], 1.0);
    EXPECT_EQ(c.GetXCoo(), 0);
    EXPECT_EQ(c.GetYCoo(), 1);
    ASSERT_EQ(c.size(), 3);
    EXPECT_TRUE(IsClosedHeadToTail(&c));
    EXPECT_NE(c.GetEdge(0), &ab) << "the contour holds copies";
    G3TexCoo* t = nullptr;
    EXPECT_EQ(c.GetEdge(0)->GetFacet1V1(&t), &n1);
    EXPECT_EQ(c.GetEdge(1)->GetFlags(), 2);
    EXPECT_EQ(c.GetEdge(0)->GetFacet1(), nullptr) << "contour edges are free-standing";
    // The source edges were not touched.
    EXPECT_EQ(ab.GetVertex1(), A);
    facet.RemoveEdges();
}

TEST_F(ContourTest, EdgeCollectionConstructorNormalizesAndPicksTheSide) {
    G3Vertex* A = V(0, 0);
    G3Vertex* B = V(1, 0);
    G3Vertex* C = V(1, 1);
    G3Facet owner;
    G3Normal side1(0, 0, 1), side2(0, 0, -1);
    // ab has no first facet: side 1 is read; cb has one: side 2 is read.
    G3Edge ab(A, B), cb(C, B), ca(C, A);
    ab.SetFacet1V1(&side1, nullptr);
    ab.SetFacet2V1(&side2, nullptr);
    cb.SetFacet1(&owner);
    cb.SetFacet1V2(&side1, nullptr);
    cb.SetFacet2V2(&side2, nullptr);
    GArrayCollection edges;
    edges.add(&ab);
    edges.add(&cb);
    edges.add(&ca);
    G3EdgeList c(&edges);
    EXPECT_EQ(c.GetFacetFlags(), 1);
    EXPECT_EQ(c.GetFacetSurface(), 1);
    ASSERT_EQ(c.size(), 3);
    EXPECT_TRUE(IsClosedHeadToTail(&c));
    G3TexCoo* t = nullptr;
    EXPECT_EQ(c.GetEdge(0)->GetFacet2V1(&t), &side1);
    // cb was reversed to b->c; its vertex-2 corner moved to vertex 1.
    EXPECT_EQ(c.GetEdge(1)->GetVertex1(), B);
    EXPECT_EQ(c.GetEdge(1)->GetFacet1V1(&t), &side2);
    G3EdgeList flagged(&edges, 6, 8);
    EXPECT_EQ(flagged.GetFacetFlags(), 6);
    EXPECT_EQ(flagged.GetFacetSurface(), 8);
    EXPECT_EQ(flagged.size(), 3);
}

TEST_F(ContourTest, DuplicateCopiesEdgesAndTypeButNotPlane) {
    G3EdgeList* c = Add(Square(0, 0, 1, 1));
    c->SetContourType(CONTOUR_TYPE_INNER);
    c->SetInCount(3);
    G3EdgeList* d = Add(static_cast<G3EdgeList*>(c->Duplicate()));
    ASSERT_EQ(d->size(), 4);
    EXPECT_TRUE(d->Equals(c));
    for (int i = 0; i < 4; ++i) EXPECT_NE(d->GetEdge(i), c->GetEdge(i));
    EXPECT_EQ(d->GetContourType(), CONTOUR_TYPE_INNER);
    EXPECT_EQ(d->GetInCount(), 0);
    EXPECT_EQ(d->GetXCoo(), -1);
    EXPECT_EQ(d->GetEnvelope()->GetMax()[0], 0.0);
}

TEST_F(ContourTest, FormEnvelopeAndMaxPlane) {
    G3EdgeList* c = Add(Contour(Ring({{1, 2}, {5, 2}, {5, 7}})));
    c->FormEnvelope();
    EXPECT_EQ(c->GetEnvelope()->GetMin()[0], 1.0);
    EXPECT_EQ(c->GetEnvelope()->GetMin()[1], 2.0);
    EXPECT_EQ(c->GetEnvelope()->GetMax()[0], 5.0);
    EXPECT_EQ(c->GetEnvelope()->GetMax()[1], 7.0);
    // A contour in the plane x = 3 projects onto (y, z).
    G3EdgeList* side = Add(new G3EdgeList(0, 0));
    G3Vertex* a = shell.AddVertex(3, 0, 0);
    G3Vertex* b = shell.AddVertex(3, 1, 0);
    G3Vertex* d = shell.AddVertex(3, 1, 1);
    side->AddEdge(a, b, nullptr, nullptr, nullptr, nullptr, 1);
    side->AddEdge(b, d, nullptr, nullptr, nullptr, nullptr, 1);
    side->AddEdge(d, a, nullptr, nullptr, nullptr, nullptr, 1);
    side->FormMaxPlaneCoo();
    EXPECT_EQ(side->GetXCoo(), 1);
    EXPECT_EQ(side->GetYCoo(), 2);
    EXPECT_NEAR(std::fabs(side->GetPlane()[0]), 1.0, 1e-12);
    EXPECT_NEAR(side->GetPlane()[0] * 3 + side->GetPlane()[3], 0.0, 1e-12);
}

// --- queries -----------------------------------------------------------------

TEST_F(ContourTest, EqualsComparesCyclicSequenceByIdentityAndDirection) {
    std::vector<G3Vertex*> ring = Ring({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    G3EdgeList* a = Add(Contour(ring));
    G3EdgeList* rotated =
        Add(Contour({ring[2], ring[3], ring[0], ring[1]}));
    G3EdgeList* reversed = Add(Contour({ring[3], ring[2], ring[1], ring[0]}));
    G3EdgeList* shorter = Add(Contour({ring[0], ring[1], ring[2]}));
    // Same coordinates, other vertex objects.
    G3EdgeList* lookalike = Add(Square(0, 0, 1, 1));
    EXPECT_TRUE(a->Equals(rotated));
    EXPECT_TRUE(rotated->Equals(a));
    EXPECT_FALSE(a->Equals(reversed));
    EXPECT_FALSE(a->Equals(shorter));
    EXPECT_FALSE(a->Equals(lookalike));
}

TEST_F(ContourTest, IsInDecidesContainmentInTheProjection) {
    G3EdgeList* outer = Add(Square(0, 0, 10, 10));
    G3EdgeList* inner = Add(Square(2, 2, 4, 4));
    // The first vertex that is not on the other's boundary decides: here
    // (12, 12), outside; (8, 8) further on would have said inside.
    G3EdgeList* overlapping = Add(Square(12, 12, 8, 8));
    G3EdgeList* overlappingInsideFirst = Add(Square(8, 8, 12, 12));
    // Shares the outer's left side and lies inside otherwise.
    G3EdgeList* touching = Add(Square(0, 0, 5, 10));
    G3EdgeList* same = Add(Square(0, 0, 10, 10));
    EXPECT_TRUE(inner->IsIn(outer));
    EXPECT_FALSE(outer->IsIn(inner));
    EXPECT_FALSE(overlapping->IsIn(outer));
    EXPECT_TRUE(overlappingInsideFirst->IsIn(outer));
    EXPECT_TRUE(touching->IsIn(outer));
    // Every vertex on the boundary: a point inside decides.
    EXPECT_TRUE(same->IsIn(outer));
    EXPECT_FALSE(outer->IsIn(touching)) << "half of the outer lies outside";
}

// --- classification ----------------------------------------------------------

TEST_F(ContourTest, FormContourTypesClassifiesNestedContours) {
    G3EdgeList* island = Add(Square(4, 4, 6, 6));
    G3EdgeList* outer = Add(Square(0, 0, 10, 10));
    G3EdgeList* hole = Add(Square(2, 2, 8, 8, false));
    G3EdgeList* apart = Add(Square(20, 0, 22, 2));
    G3EdgeList::FormContourTypes(&set);
    EXPECT_EQ(outer->GetContourType(), CONTOUR_TYPE_OUTER);
    EXPECT_EQ(hole->GetContourType(), CONTOUR_TYPE_INNER);
    EXPECT_EQ(hole->GetInCount(), 1);
    EXPECT_EQ(island->GetContourType(), CONTOUR_TYPE_OUTER);
    EXPECT_EQ(island->GetInCount(), 0) << "an outer contour keeps its inner count";
    EXPECT_EQ(apart->GetContourType(), CONTOUR_TYPE_OUTER);
}

TEST_F(ContourTest, FormContourTypesMakesExactlyTheFirstOfTwoEqualContoursInner) {
    std::vector<G3Vertex*> ring = Ring({{0, 0}, {3, 0}, {3, 3}, {0, 3}});
    // Equal though listed from different edges. The lower index counts the
    // other, whatever the addresses: the one at index 0 is the one at the
    // higher address, so ranking by address would pick the other.
    G3EdgeList* a = Contour(ring);
    G3EdgeList* b = Contour({ring[1], ring[2], ring[3], ring[0]});
    const bool aHigher = std::greater<G3EdgeList*>()(a, b);
    G3EdgeList* first = aHigher ? a : b;
    G3EdgeList* second = aHigher ? b : a;
    Add(first);
    Add(second);
    G3EdgeList::FormContourTypes(&set);
    EXPECT_EQ(first->GetContourType(), CONTOUR_TYPE_INNER);
    EXPECT_EQ(first->GetInCount(), 1);
    EXPECT_EQ(second->GetContourType(), CONTOUR_TYPE_OUTER);
}

TEST_F(ContourTest, RemeshOfOneContourOnlyClassifiesIt) {
    G3EdgeList* only = Add(Square(0, 0, 1, 1));
    G3EdgeList::RemeshContours(nullptr, &set, true, 0);
    ASSERT_EQ(set.size(), 1);
    EXPECT_EQ(At(0), only);
    EXPECT_EQ(only->GetContourType(), CONTOUR_TYPE_OUTER);
    EXPECT_EQ(only->size(), 4);
    GArrayCollection empty;
    G3EdgeList::RemeshContours(nullptr, &empty, true, 0);
    EXPECT_EQ(empty.size(), 0);
}

// --- bridging ----------------------------------------------------------------

// The outcome that every bridging must have: one closed loop whose area is
// the outline's minus the holes', two bridge edges per hole running in
// opposite directions between the same two vertices.
void ExpectBridged(G3EdgeList* merged, int edges, double area, int bridges, long bridgeFlags) {
    EXPECT_EQ(merged->GetContourType(), CONTOUR_TYPE_OUTER);
    ASSERT_EQ(merged->size(), edges);
    EXPECT_TRUE(IsClosedHeadToTail(merged));
    EXPECT_NEAR(std::fabs(SignedArea(merged)), area, 1e-9);
    std::vector<G3Edge*> b = EdgesWithFlags(merged, bridgeFlags);
    ASSERT_EQ(static_cast<int>(b.size()), 2 * bridges);
    for (G3Edge* e : b) {
        int opposite = 0;
        for (G3Edge* f : b)
            if (f->GetVertex1() == e->GetVertex2() && f->GetVertex2() == e->GetVertex1())
                ++opposite;
        EXPECT_EQ(opposite, 1) << "each bridge has one partner running the other way";
    }
}

TEST_F(ContourTest, SquareWithSquareHoleBecomesOneContourOfTenEdges) {
    const long kBridge = 0x40;
    for (bool holeCcw : {true, false}) {
        for (int i = 0; i < set.size(); ++i) delete set.get(i);
        set.clear();
        G3EdgeList* outer = Add(Square(0, 0, 10, 10));
        Add(Square(4, 4, 6, 6, holeCcw));
        std::set<G3Vertex*> vertices;
        for (int k = 0; k < 2; ++k)
            for (int i = 0; i < At(k)->size(); ++i) vertices.insert(At(k)->GetEdge(i)->GetVertex1());
        G3EdgeList::RemeshContours(nullptr, &set, true, kBridge);
        ASSERT_EQ(set.size(), 1) << "hole ccw " << holeCcw;
        G3EdgeList* merged = At(0);
        EXPECT_NE(merged, outer) << "the hole absorbs the outline";
        ExpectBridged(merged, 10, 96.0, 1, kBridge);
        std::set<G3Vertex*> used;
        for (int i = 0; i < merged->size(); ++i) used.insert(merged->GetEdge(i)->GetVertex1());
        EXPECT_EQ(used, vertices);
        // The bridge leaves the hole at a vertex of greatest x.
        G3Edge* bridge = EdgesWithFlags(merged, kBridge)[0];
        G3Vertex* holeEnd = bridge->GetVertex1()->GetX() < 7 ? bridge->GetVertex1()
                                                             : bridge->GetVertex2();
        EXPECT_EQ(holeEnd->GetX(), 6.0);
        EXPECT_EQ(merged->GetEnvelope()->GetMax()[0], 10.0) << "the envelope grew";
    }
}

TEST_F(ContourTest, HoleIsBridgedToOutlineAndIslandStaysApart) {
    const long kBridge = 0x40;
    G3EdgeList* island = Add(Square(4, 4, 6, 6));
    Add(Square(0, 0, 20, 20));
    Add(Square(2, 2, 8, 8, false));
    G3EdgeList::RemeshContours(nullptr, &set, true, kBridge);
    ASSERT_EQ(set.size(), 2);
    G3EdgeList* merged = At(0) == island ? At(1) : At(0);
    EXPECT_EQ(island->size(), 4);
    EXPECT_EQ(island->GetContourType(), CONTOUR_TYPE_OUTER);
    EXPECT_TRUE(EdgesWithFlags(island, kBridge).empty());
    ExpectBridged(merged, 10, 400.0 - 36.0, 1, kBridge);
    // The far end of the bridge is a corner of the outline, not of the island.
    G3Edge* bridge = EdgesWithFlags(merged, kBridge)[0];
    for (G3Vertex* v : {bridge->GetVertex1(), bridge->GetVertex2()})
        EXPECT_TRUE(v->GetX() == 8.0 || v->GetX() == 20.0 || v->GetX() == 0.0) << v->GetX();
}

TEST_F(ContourTest, SiblingHoleNearerThanTheOutlineIsBridgedFirst) {
    const long kBridge = 0x40;
    Add(Square(0, 0, 20, 20));
    // The ray from (4, 8) runs down and to the right and meets the second
    // hole's left side before the outline; the hit moves to the corner
    // (5, 7.5), the end nearer to the ray's direction.
    G3EdgeList* first = Add(Square(2, 8, 4, 12));
    Add(Square(5, 4, 7, 7.5, false));
    G3Vertex* from = first->GetEdge(1)->GetVertex1();
    ASSERT_EQ(from->GetX(), 4.0);
    ASSERT_EQ(from->GetY(), 8.0);
    G3EdgeList::RemeshContours(nullptr, &set, true, kBridge);
    ASSERT_EQ(set.size(), 1);
    ExpectBridged(At(0), 16, 400.0 - 8.0 - 7.0, 2, kBridge);
    bool holeToHole = false;
    for (G3Edge* e : EdgesWithFlags(At(0), kBridge)) {
        G3Vertex* other = e->GetVertex1() == from ? e->GetVertex2()
                          : e->GetVertex2() == from ? e->GetVertex1()
                                                    : nullptr;
        if (other != nullptr && other->GetX() == 5.0 && other->GetY() == 7.5) holeToHole = true;
    }
    EXPECT_TRUE(holeToHole);
}

TEST_F(ContourTest, StraightVertexIsNotUsedForTheBridge) {
    // The first vertex (6, 5) lies on the straight right side of the hole:
    // its bisector vanishes, so the bridge starts at (6, 6), the next vertex
    // of greatest x.
    std::vector<G3Vertex*> ring = Ring({{6, 5}, {6, 6}, {4, 6}, {4, 4}, {6, 4}});
    std::vector<int> flags(ring.size(), 1);
    ContourProbe probe(static_cast<int>(ring.size()), ring.data(), flags.data(), nullptr,
                       nullptr, 1, 1);
    probe.SetPlane(kXYPlane);
    double d[3] = {9, 9, 9};
    EXPECT_EQ(probe.GetExtremalRay(d), ring[1]);
    EXPECT_NEAR(d[0], std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(d[1], std::sqrt(0.5), 1e-12);
    EXPECT_EQ(d[2], 0.0);

    Add(Square(0, 0, 10, 10));
    Add(Contour(ring));
    G3EdgeList::RemeshContours(nullptr, &set, true, 0x40);
    ASSERT_EQ(set.size(), 1);
    ExpectBridged(At(0), 11, 96.0, 1, 0x40);
    G3Edge* bridge = EdgesWithFlags(At(0), 0x40)[0];
    EXPECT_TRUE(bridge->GetVertex1() == ring[1] || bridge->GetVertex2() == ring[1]);
}

TEST_F(ContourTest, HoleWithoutContainerStaysUnchangedAndInner) {
    // Two equal contours: the first becomes a hole of the second, but a
    // contour that equals the hole is never a bridge target.
    std::vector<G3Vertex*> ring = Ring({{0, 0}, {3, 0}, {3, 3}, {0, 3}});
    G3EdgeList* first = Add(Contour(ring));
    G3EdgeList* second = Add(Contour({ring[2], ring[3], ring[0], ring[1]}));
    G3EdgeList::RemeshContours(nullptr, &set, true, 0x40);
    ASSERT_EQ(set.size(), 2);
    EXPECT_EQ(At(0), first);
    EXPECT_EQ(At(1), second);
    EXPECT_EQ(first->GetContourType(), CONTOUR_TYPE_INNER);
    EXPECT_EQ(first->size(), 4);
    EXPECT_EQ(second->size(), 4);
    EXPECT_TRUE(EdgesWithFlags(first, 0x40).empty());
}

TEST_F(ContourTest, LinkWithoutRequestOnlyClassifies) {
    Add(Square(0, 0, 10, 10));
    Add(Square(4, 4, 6, 6));
    G3EdgeList::RemeshContours(nullptr, &set, false, 0x40);
    ASSERT_EQ(set.size(), 2);
    EXPECT_EQ(At(1)->GetContourType(), CONTOUR_TYPE_INNER);
    EXPECT_EQ(At(1)->size(), 4);
}

// --- vertex iterator ---------------------------------------------------------

TEST_F(ContourTest, VertexIteratorYieldsFirstVertexOfEachEdgeInRange) {
    std::vector<G3Vertex*> ring = Ring({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    G3EdgeList* c = Add(Contour(ring));
    std::vector<GObj*> seen;
    G3EdgeListVertexIterator all(c);
    while (all.hasNext()) seen.push_back(all.next());
    EXPECT_EQ(seen, std::vector<GObj*>(ring.begin(), ring.end()));
    G3EdgeListVertexIterator part(c->toArray(), 1, 3);
    EXPECT_EQ(part.next(), ring[1]);
    EXPECT_EQ(part.next(), ring[2]);
    EXPECT_FALSE(part.hasNext());
    part.init(2, c->toArray());
    EXPECT_EQ(part.next(), ring[0]);
    EXPECT_TRUE(part.hasNext());
}

}  // namespace
