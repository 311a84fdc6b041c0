// Facets with holes: the contour iterator, the line query against a facet
// with holes, the complex-facet bracket that merges coplanar facets, and
// facets made from contours.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <type_traits>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3EdgeList.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3FacetContourIterator.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Vertex.h>

#include "../support/SampleSolids.h"
#include "../support/SurfaceChecker.h"

// Checks facets with holes from several sides. The contour iterator splits a facet whose outline
// and hole are joined by a bridge into separate closed contours. GetPlaneIntersect sorts a line's
// crossing into hole, material, boundary or outside. Facets added between BeginComplexFacet and
// EndComplexFacet are merged into one when they are coplanar and share edges. AddFacets turns
// edge-list contours into facets and empties the collection. The two static_asserts fix at compile
// time that the contour iterator can be neither copy-constructed nor copy-assigned.
static_assert(!std::is_copy_constructible<G3FacetContourIterator>::value, "the iterator owns its contours");
static_assert(!std::is_copy_assignable<G3FacetContourIterator>::value, "the iterator owns its contours");

namespace {

using trelvik_test::IsClosedSolid;
using trelvik_test::IsConsistent;

// Shoelace sum over the edges, using coordinates i and j as the plane. The result is signed, so
// callers take fabs when outline and hole run opposite ways. Example: the square [1,3]^2 in x,y
// gives an area of magnitude 4.
double ContourArea(G3EdgeList* c, int i, int j) {
    double a = 0.0;
    for (int k = 0; k < c->size(); ++k) {
        const double* p = c->GetEdge(k)->GetVertex1()->GetXYZ();
        const double* q = c->GetEdge(k)->GetVertex2()->GetXYZ();
        a += p[i] * q[j] - q[i] * p[j];
    }
    return a / 2.0;
}

// Each edge must end at the vertex where the next edge starts, with the last edge wrapping to the
// first through the modulo. A list of fewer than three edges is never closed; an empty list skips
// the loop and returns false.
bool IsClosed(G3EdgeList* c) {
    for (int k = 0; k < c->size(); ++k)
        if (c->GetEdge(k)->GetVertex2() != c->GetEdge((k + 1) % c->size())->GetVertex1()) return false;
    return c->size() >= 3;
}

// Returns the first facet in list order that has exactly n edges, or nullptr if there is none.
G3Facet* FacetWithEdges(G3Surface* s, int n) {
    for (int i = 0; i < s->GetFacetCount(); ++i) {
        G3Facet* f = static_cast<G3Facet*>(s->GetFacetList()->get(i));
        if (f->GetEdgeCount() == n) return f;
    }
    return nullptr;
}

// The square [0,4]^2 with the hole [1,3]^2 as one bridged loop in z = 0:
// outline counter-clockwise, a bridge from (0,0) to (1,1), the hole
// clockwise, the bridge back.
G3Facet* AddBridgedSquare(G3Surface* s) {
    // Indices 0 to 3 are the outline corners and 4 to 7 are the hole corners.
    const double xy[8][2] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {1, 1}, {1, 3}, {3, 3}, {3, 1}};
    std::vector<G3Vertex*> v;
    for (const auto& p : xy) v.push_back(s->AddVertex(p[0], p[1], 0.0));
    // v[0] and v[4] each appear twice, so the edges v0->v4 and v4->v0 form the bridge, giving ten
    // edges in all.
    G3Vertex* loop[10] = {v[0], v[1], v[2], v[3], v[0], v[4], v[5], v[6], v[7], v[4]};
    return s->AddFacet(10, loop, 1);
}

// --- contour iterator -------------------------------------------------------------

TEST(G3FacetContourIteratorTest, BridgedHoleYieldsOutlineAndHoleSeparately) {
    std::unique_ptr<G3Surface> s(new G3Surface());
    G3Facet* f = AddBridgedSquare(s.get());
    ASSERT_NE(f, nullptr);
    // Flags and surface are set here so the loop below can check that the iterator copies them
    // onto every contour.
    f->SetFlags(0x1);
    f->SetSurface(3);
    ASSERT_EQ(f->GetEdgeCount(), 10);
    std::set<G3Vertex*> facetVertices;
    {
        // The facet's own vertices are gathered so the loop below can check that contours reuse
        // them rather than making new ones.
        G3FacetVertexIterator it(f);
        while (it.hasNext()) facetVertices.insert(static_cast<G3Vertex*>(it.next()));
    }
    G3FacetContourIterator it(f);
    EXPECT_EQ(it.GetContourCount(), 2);
    std::multiset<double> areas;
    int contours = 0;
    while (it.hasNext()) {
        G3EdgeList* c = static_cast<G3EdgeList*>(it.next());
        ++contours;
        EXPECT_TRUE(IsClosed(c));
        EXPECT_EQ(c->size(), 4);  // the bridges cancel
        EXPECT_EQ(c->GetFacetFlags(), 0x1);
        EXPECT_EQ(c->GetFacetSurface(), 3);
        for (int k = 0; k < c->size(); ++k) EXPECT_TRUE(facetVertices.count(c->GetEdge(k)->GetVertex1()));
        areas.insert(std::fabs(ContourArea(c, 0, 1)));
    }
    EXPECT_EQ(contours, 2);
    // The outline is 4x4, giving 16, and the hole is 2x2, giving 4.
    EXPECT_EQ(areas, (std::multiset<double>{4.0, 16.0}));
    // The facet itself is not touched.
    EXPECT_EQ(f->GetEdgeCount(), 10);
    EXPECT_TRUE(IsConsistent(s.get()));
}

TEST(G3FacetContourIteratorTest, PocketTopOfTheSampleSolid) {
    std::unique_ptr<G3Surface> s(trelvik_test::MakePocketBox());
    // The sample solid's top is expected to be the facet with ten edges, a bridged hole like
    // AddBridgedSquare.
    G3Facet* top = FacetWithEdges(s.get(), 10);
    ASSERT_NE(top, nullptr);
    int i = 0, j = 1;
    // Areas are taken in the two coordinates GetMaxCoo writes into i and j, so the check does not
    // depend on which way the top faces.
    top->GetMaxCoo(&i, &j);
    G3FacetContourIterator it(top);
    std::multiset<double> areas;
    while (it.hasNext()) areas.insert(std::fabs(ContourArea(static_cast<G3EdgeList*>(it.next()), i, j)));
    EXPECT_EQ(areas, (std::multiset<double>{4.0, 16.0}));

    // A plain quad is one contour.
    G3FacetContourIterator quad(FacetWithEdges(s.get(), 4));
    ASSERT_TRUE(quad.hasNext());
    EXPECT_EQ(static_cast<G3EdgeList*>(quad.next())->size(), 4);
    EXPECT_FALSE(quad.hasNext());
}

// --- line against a facet with holes ----------------------------------------------------

struct LineCase {
    double x, y;
    int expected;
};

class PlaneIntersectTest : public ::testing::TestWithParam<LineCase> {};

// The line runs from z = -1 to z = 2 above (x, y), so it crosses z = 0 exactly at (x, y).
TEST_P(PlaneIntersectTest, ClassifiesTheHit) {
    const LineCase& c = GetParam();
    std::unique_ptr<G3Surface> s(new G3Surface());
    G3Facet* f = AddBridgedSquare(s.get());
    double p[3] = {c.x, c.y, -1.0};
    double q[3] = {c.x, c.y, 2.0};
    // The point is preset to -7 so the checks below prove the crossing is written for every code,
    // including hole and outside.
    double point[3] = {-7.0, -7.0, -7.0};
    EXPECT_EQ(f->GetPlaneIntersect(p, q, point), c.expected) << c.x << ", " << c.y;
    EXPECT_NEAR(point[0], c.x, 1e-12);
    EXPECT_NEAR(point[1], c.y, 1e-12);
    EXPECT_NEAR(point[2], 0.0, 1e-12);
}

// Codes as used in the table: -1 is the hole, 1 is material, 2 is an outline or hole boundary
// including vertices, and 3 is outside.
INSTANTIATE_TEST_SUITE_P(Points, PlaneIntersectTest,
                         ::testing::Values(LineCase{2.0, 2.0, -1},   // in the hole
                                           LineCase{1.0, 2.0, 2},    // on the hole's rim
                                           LineCase{3.0, 3.0, 2},    // on a hole vertex
                                           LineCase{0.5, 0.5, 1},    // in the material
                                           LineCase{3.5, 2.0, 1},    // in the material
                                           LineCase{4.0, 2.0, 2},    // on the outline
                                           LineCase{0.0, 0.0, 2},    // on an outline vertex
                                           LineCase{5.0, 5.0, 3},    // outside
                                           LineCase{-1.0, 2.0, 3}));

TEST(G3FacetPlaneIntersectTest, ParallelLineAndExcludedEdge) {
    std::unique_ptr<G3Surface> s(new G3Surface());
    G3Facet* f = AddBridgedSquare(s.get());
    double p[3] = {0.0, 0.0, 1.0};
    double q[3] = {1.0, 1.0, 1.0};
    double point[3] = {0.0, 0.0, 0.0};
    // A line parallel to the facet's plane, here at z = 1, gives 0.
    EXPECT_EQ(f->GetPlaneIntersect(p, q, point), 0);

    // On the outline edge (0,0)-(4,0): boundary, unless that edge is excluded
    // (in either order); the other edges still count.
    double a[3] = {2.0, 0.0, -1.0};
    double b[3] = {2.0, 0.0, 1.0};
    double r[3] = {0.0, 0.0, 0.0};
    double t[3] = {4.0, 0.0, 0.0};
    double other[3] = {4.0, 4.0, 0.0};
    EXPECT_EQ(f->GetPlaneIntersect(a, b, point), 2);
    // An excluded edge is named by its two end vertices. Only the pairing (0,0)-(4,0), in either
    // order, removes the boundary result.
    EXPECT_NE(f->GetPlaneIntersect(a, b, point, r, t), 2);
    EXPECT_NE(f->GetPlaneIntersect(a, b, point, t, r), 2);
    EXPECT_EQ(f->GetPlaneIntersect(a, b, point, r, other), 2);
    EXPECT_EQ(f->GetPlaneIntersect(a, b, point, r, nullptr), 2);
    // On the hole's rim with the hole edge excluded: inside the outline,
    // on no counted boundary.
    double h1[3] = {1.0, 1.0, 0.0};
    double h2[3] = {1.0, 3.0, 0.0};
    double c[3] = {1.0, 2.0, -1.0};
    double d[3] = {1.0, 2.0, 1.0};
    // The hole edge from (1,3) to (1,1) is excluded, so the point inside the outline counts as
    // material and gives 1.
    EXPECT_EQ(f->GetPlaneIntersect(c, d, point, h2, h1), 1);
}

// --- complex facets -------------------------------------------------------------

// The unit squares [0,1]x[0,1] and [1,2]x[0,1] in z = 0, sharing the edge
// x = 1: their corners as the vertices of `surface`, and the corner ids of
// each square counter-clockwise.
struct TwoSquares {
    // The member initialiser of surface runs before this body, so the surface exists when the
    // vertices are added. Ids 1 and 4 form the shared edge at x = 1.
    TwoSquares() {
        const double xy[6][2] = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {1, 1}, {0, 1}};
        for (const auto& p : xy) surface->AddVertex(p[0], p[1], 0.0);
    }
    std::unique_ptr<G3Surface> surface{new G3Surface()};
    int left[4] = {0, 1, 4, 5};
    int right[4] = {1, 2, 3, 4};
};

TEST(G3ComplexFacetTest, TwoCoplanarSquaresBecomeOneFacetOfSixEdges) {
    TwoSquares squares;
    std::unique_ptr<G3Surface>& s = squares.surface;
    s->BeginComplexFacet();
    ASSERT_NE(s->AddFacet(4, squares.left, 1), nullptr);
    G3Facet* r = s->AddFacet(4, squares.right, 1);
    ASSERT_NE(r, nullptr);
    // Inside the bracket, facets are added as usual; the merge happens only at EndComplexFacet.
    EXPECT_EQ(s->GetFacetCount(), 2);
    s->EndComplexFacet();

    // EndComplexFacet releases the bracket's record and resets ExData to nullptr.
    EXPECT_EQ(s->GetExData(), nullptr);
    ASSERT_EQ(s->GetFacetCount(), 1);
    G3Facet* f = static_cast<G3Facet*>(s->GetFacetList()->get(0));
    EXPECT_EQ(f->GetEdgeCount(), 6);
    // The two squares have eight edges, and the shared edge counted twice drops out, leaving 6.
    EXPECT_EQ(s->GetEdgeCount(), 6);
    EXPECT_NEAR(trelvik_test::SurfaceArea(s.get()), 2.0, 1e-12);
    EXPECT_NEAR(f->GetPlaneC(), 1.0, 1e-12);  // oriented like the first facet
    EXPECT_TRUE(IsConsistent(s.get()));
}

// A 3x3 grid of unit squares with the centre skipped leaves eight squares around a one-unit hole.
TEST(G3ComplexFacetTest, RingOfEightSquaresBecomesAFacetWithABridgedHole) {
    std::unique_ptr<G3Surface> s(new G3Surface());
    G3Vertex* grid[4][4];
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) grid[y][x] = s->AddVertex(x, y, 0.0);
    s->BeginComplexFacet();
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            if (x == 1 && y == 1) continue;
            G3Vertex* quad[4] = {grid[y][x], grid[y][x + 1], grid[y + 1][x + 1], grid[y + 1][x]};
            ASSERT_NE(s->AddFacet(4, quad, 1), nullptr);
        }
    s->EndComplexFacet();
    ASSERT_EQ(s->GetFacetCount(), 1);
    G3Facet* f = static_cast<G3Facet*>(s->GetFacetList()->get(0));
    // 12 unit edges on the outline, 4 around the hole, and 2 for the bridge there and back.
    EXPECT_EQ(f->GetEdgeCount(), 12 + 4 + 2);
    EXPECT_NEAR(trelvik_test::SurfaceArea(s.get()), 8.0, 1e-12);
    EXPECT_TRUE(IsConsistent(s.get()));
    // After the merge, no edge keeps the mark flags.
    for (int i = 0; i < s->GetEdgeCount(); ++i)
        EXPECT_EQ(static_cast<G3Edge*>(s->GetEdgeList()->get(i))->GetFlags() & (G3OBJ_MARK | G3OBJ_MARK2), 0);

    G3FacetContourIterator it(f);
    std::multiset<double> areas;
    while (it.hasNext()) areas.insert(std::fabs(ContourArea(static_cast<G3EdgeList*>(it.next()), 0, 1)));
    EXPECT_EQ(areas, (std::multiset<double>{1.0, 9.0}));
    double p[3] = {1.5, 1.5, 1.0}, q[3] = {1.5, 1.5, -1.0}, hit[3];
    // The line through the centre (1.5, 1.5) passes through the hole, so the result is -1.
    EXPECT_EQ(f->GetPlaneIntersect(p, q, hit), -1);
}

TEST(G3ComplexFacetTest, SquaresTouchingAtACornerStayTwoFacets) {
    // They share the vertex (1,1) but no edge: the walk turns leftmost
    // there and keeps them apart.
    std::unique_ptr<G3Surface> s(new G3Surface());
    const double xy[7][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {2, 1}, {2, 2}, {1, 2}};
    for (const auto& p : xy) s->AddVertex(p[0], p[1], 0.0);
    int a[4] = {0, 1, 2, 3};
    int b[4] = {2, 4, 5, 6};
    s->BeginComplexFacet();
    s->AddFacet(4, a, 1);
    s->AddFacet(4, b, 1);
    s->EndComplexFacet();
    ASSERT_EQ(s->GetFacetCount(), 2);
    for (int i = 0; i < 2; ++i) {
        G3Facet* f = static_cast<G3Facet*>(s->GetFacetList()->get(i));
        EXPECT_EQ(f->GetEdgeCount(), 4);
        EXPECT_NEAR(f->GetPlaneC(), 1.0, 1e-12);
    }
    // Nothing is shared, so the edges are 4 + 4.
    EXPECT_EQ(s->GetEdgeCount(), 8);
    EXPECT_NEAR(trelvik_test::SurfaceArea(s.get()), 2.0, 1e-12);
    EXPECT_TRUE(IsConsistent(s.get()));
}

TEST(G3ComplexFacetTest, SecondBeginKeepsTheFacetsRecordedSoFar) {
    TwoSquares squares;
    std::unique_ptr<G3Surface>& s = squares.surface;
    s->BeginComplexFacet();
    s->AddFacet(4, squares.left, 1);
    // A second Begin while a bracket is open keeps the left square already recorded, so both
    // squares still merge.
    s->BeginComplexFacet();
    s->AddFacet(4, squares.right, 1);
    s->EndComplexFacet();
    EXPECT_EQ(s->GetExData(), nullptr);
    ASSERT_EQ(s->GetFacetCount(), 1);
    EXPECT_EQ(static_cast<G3Facet*>(s->GetFacetList()->get(0))->GetEdgeCount(), 6);
    EXPECT_TRUE(IsConsistent(s.get()));
}

TEST(G3ComplexFacetTest, SplitTopOfABoxMergesAndTheSolidStaysClosed) {
    // The unit box with its top given as two rectangles, the front and back
    // faces carrying the vertex where the rectangles meet.
    std::unique_ptr<G3Surface> s(new G3Surface());
    // Vertices 8 and 9 are where the two top rectangles meet at x = 0.5. Front and back carry them
    // so their edges match the top's.
    const double p[10][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1},
                             {1, 0, 1}, {1, 1, 1}, {0, 1, 1}, {0.5, 0, 1}, {0.5, 1, 1}};
    for (const auto& v : p) s->AddVertex(v[0], v[1], v[2]);
    int bottom[4] = {0, 3, 2, 1};
    int front[5] = {0, 1, 5, 8, 4};
    int right[4] = {1, 2, 6, 5};
    int back[5] = {2, 3, 7, 9, 6};
    int left[4] = {3, 0, 4, 7};
    int topLeft[4] = {4, 8, 9, 7};
    int topRight[4] = {8, 5, 6, 9};
    s->AddFacet(4, bottom, 1);
    s->AddFacet(5, front, 1);
    s->AddFacet(4, right, 1);
    s->AddFacet(5, back, 1);
    s->AddFacet(4, left, 1);
    s->BeginComplexFacet();
    s->AddFacet(4, topLeft, 1);
    s->AddFacet(4, topRight, 1);
    s->EndComplexFacet();

    ASSERT_EQ(s->GetFacetCount(), 6);
    EXPECT_NE(FacetWithEdges(s.get(), 6), nullptr);
    // Edge ends are bottom 4, front 5, right 4, back 5, left 4 and the merged top 6, totalling 28,
    // which pairs into 14 edges.
    EXPECT_EQ(s->GetEdgeCount(), 14);
    EXPECT_TRUE(IsClosedSolid(s.get(), 1.0, 2));
}

TEST(G3ComplexFacetTest, BracketWithoutFacetsOrWithoutBeginDoesNothing) {
    std::unique_ptr<G3Surface> s(trelvik_test::MakeBox());
    // An End with no open bracket leaves the six facets as they are.
    s->EndComplexFacet();  // no bracket
    EXPECT_EQ(s->GetFacetCount(), 6);
    s->BeginComplexFacet();
    // Begin opens the bracket as an empty GArrayCollection in ExData, which later records each
    // added facet.
    ASSERT_NE(s->GetExData(), nullptr);
    EXPECT_EQ(static_cast<GArrayCollection*>(s->GetExData())->size(), 0);
    // Closing a bracket that recorded nothing only clears ExData.
    s->EndComplexFacet();
    EXPECT_EQ(s->GetExData(), nullptr);
    EXPECT_EQ(s->GetFacetCount(), 6);
    EXPECT_TRUE(IsClosedSolid(s.get(), 1.0, 2));
}

TEST(G3ComplexFacetTest, SeparateFacetsStaySeparate) {
    // Two coplanar squares apart from each other: two facets again, and the
    // bracket records facets made by vertex ids as well.
    std::unique_ptr<G3Surface> s(new G3Surface());
    const double xy[8][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {3, 0}, {4, 0}, {4, 1}, {3, 1}};
    for (const auto& p : xy) s->AddVertex(p[0], p[1], 0.0);
    int a[4] = {0, 1, 2, 3};
    int b[4] = {4, 5, 6, 7};
    s->BeginComplexFacet();
    s->AddFacet(4, a, 1);
    s->AddFacet(4, b, 1);
    // Facets made from vertex-id arrays are recorded too: one entry per AddFacet call.
    EXPECT_EQ(static_cast<GArrayCollection*>(s->GetExData())->size(), 2);
    s->EndComplexFacet();
    EXPECT_EQ(s->GetFacetCount(), 2);
    EXPECT_EQ(s->GetEdgeCount(), 8);
    EXPECT_NEAR(trelvik_test::SurfaceArea(s.get()), 2.0, 1e-12);
    EXPECT_TRUE(IsConsistent(s.get()));
}

// --- facets from contours -----------------------------------------------------------

TEST(G3AddFacetsTest, EachContourBecomesAFacetAndIsDeleted) {
    // The same checks run once for AddFacets and once for AddFacetsEx.
    for (bool ex : {false, true}) {
        std::unique_ptr<G3Surface> s(new G3Surface());
        G3Vertex* v[6];
        const double xy[6][2] = {{0, 0}, {1, 0}, {1, 1}, {2, 0}, {3, 0}, {3, 1}};
        for (int i = 0; i < 6; ++i) v[i] = s->AddVertex(xy[i][0], xy[i][1], 0.0);
        GArrayCollection contours;
        int flags[3] = {1, 2, 1};
        // The last two arguments set the facet flags and the surface. The first contour's 0x1
        // makes its facet double-sided, and it takes surface 5.
        contours.add(new G3EdgeList(3, v, flags, nullptr, nullptr, 0x1, 5));
        contours.add(new G3EdgeList(3, v + 3, flags, nullptr, nullptr, 0, 6));
        if (ex)
            s->AddFacetsEx(&contours, nullptr, GEVENT_NONE);
        else
            s->AddFacets(&contours);
        EXPECT_EQ(contours.size(), 0);
        ASSERT_EQ(s->GetFacetCount(), 2);
        G3Facet* f0 = static_cast<G3Facet*>(s->GetFacetList()->get(0));
        G3Facet* f1 = static_cast<G3Facet*>(s->GetFacetList()->get(1));
        EXPECT_TRUE(f0->GetDoubleSided());
        EXPECT_EQ(f0->GetSurface(), 5);
        EXPECT_FALSE(f1->GetDoubleSided());
        EXPECT_EQ(f1->GetSurface(), 6);
        EXPECT_EQ(f0->GetEdgeCount(), 3);
        // Each triangle has area 0.5, so the total is 1.
        EXPECT_NEAR(trelvik_test::SurfaceArea(s.get()), 1.0, 1e-12);
        EXPECT_TRUE(IsConsistent(s.get()));
    }
}

}  // namespace
