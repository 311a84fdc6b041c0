// How a surface is divided into facets: triangulation through GLU, merging
// of facet pairs across flagged edges, hiding of in-plane edges, texture
// coordinates from positions, and the contour surface of each plane.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Point.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Vertex.h>

#include "support/SampleSolids.h"
#include "support/SphereSolid.h"
#include "support/SurfaceChecker.h"

namespace {

using namespace trelvik_test;

G3Facet* FacetAt(G3Surface* s, int i) { return static_cast<G3Facet*>(s->GetFacetList()->get(i)); }
G3Edge* EdgeAt(G3Surface* s, int i) { return static_cast<G3Edge*>(s->GetEdgeList()->get(i)); }

// A surface of one facet through the points (edge flags 1).
G3Surface* Polygon(const std::vector<std::vector<double>>& points) {
    G3Surface* s = new G3Surface();
    std::vector<G3Vertex*> v;
    for (const auto& p : points) v.push_back(s->AddVertex(p[0], p[1], p.size() > 2 ? p[2] : 0.0));
    s->AddFacet(static_cast<int>(v.size()), v.data(), 1);
    return s;
}

// The square [0,1]^2 in z = 0 as two triangles sharing the diagonal
// (0,0)-(1,1), whose flags are `diagonal`; the outline edges have flags 1.
G3Surface* TwoTriangles(int diagonal) {
    G3Surface* s = new G3Surface();
    G3Vertex* a = s->AddVertex(0, 0, 0);
    G3Vertex* b = s->AddVertex(1, 0, 0);
    G3Vertex* c = s->AddVertex(1, 1, 0);
    G3Vertex* d = s->AddVertex(0, 1, 0);
    G3Vertex* lower[3] = {a, b, c};
    int lowerFlags[3] = {1, 1, diagonal};
    s->AddFacet(3, lower, lowerFlags);
    G3Vertex* upper[3] = {a, c, d};
    int upperFlags[3] = {diagonal, 1, 1};
    s->AddFacet(3, upper, upperFlags);
    return s;
}

int CountEdgesWithFlags(G3Surface* s, long flags) {
    int n = 0;
    for (int i = 0; i < s->GetEdgeCount(); ++i) n += EdgeAt(s, i)->GetFlags() == flags;
    return n;
}

bool AllTriangles(G3Surface* s) {
    for (int i = 0; i < s->GetFacetCount(); ++i)
        if (FacetAt(s, i)->GetEdgeCount() != 3) return false;
    return true;
}

TEST(G3SurfaceTriangulate, CubeOfQuadsBecomesTwelveTrianglesAndStaysClosed) {
    std::unique_ptr<G3Surface> box(MakeBox());
    box->ChangeEdgeFlags(0x2, true);  // old sides: visible and form-making
    ASSERT_TRUE(box->Triangulate(4, 0x4));
    EXPECT_EQ(box->GetFacetCount(), 12);
    EXPECT_EQ(box->GetEdgeCount(), 18);
    EXPECT_EQ(box->GetVertexCount(), 8);
    EXPECT_TRUE(AllTriangles(box.get()));
    EXPECT_TRUE(IsClosedManifold(box.get(), 0, 1.0));
    EXPECT_TRUE(CheckPlanes(box.get()).empty()) << CheckPlanes(box.get());
    EXPECT_EQ(CountEdgesWithFlags(box.get(), 0x3), 12) << "the cube's edges keep their flags";
    EXPECT_EQ(CountEdgesWithFlags(box.get(), 0x4), 6) << "one new diagonal per face";
    EXPECT_NEAR(SurfaceArea(box.get()), 6.0, 1e-12);

    // Orienting merges the pairs across the new edges back into the quads.
    box->OrientNormals2(true);
    EXPECT_EQ(box->GetFacetCount(), 6);
    EXPECT_EQ(box->GetEdgeCount(), 12);
    EXPECT_TRUE(IsClosedManifold(box.get(), 0, 1.0));
}

TEST(G3SurfaceTriangulate, PolygonsAndHoledFacetsKeepTheirArea) {
    const double pi = std::acos(-1.0);
    std::vector<std::vector<double>> pentagon;
    for (int k = 0; k < 5; ++k) pentagon.push_back({2 * std::cos(2 * pi * k / 5), 2 * std::sin(2 * pi * k / 5), 1.0});
    struct Case {
        const char* name;
        std::vector<std::vector<double>> points;
        double area;
    } cases[] = {
        {"L hexagon", {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}, 3.0},
        {"pentagon", pentagon, 5 * 0.5 * 4 * std::sin(2 * pi / 5)},
        {"arrow in a vertical plane", {{0, 0, 0}, {0, 4, 0}, {0, 2, 2}, {0, 2, 1}, {0, 0, 1}}, 4.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<G3Surface> s(Polygon(c.points));
        const double before[3] = {FacetAt(s.get(), 0)->GetPlaneA(), FacetAt(s.get(), 0)->GetPlaneB(),
                                  FacetAt(s.get(), 0)->GetPlaneC()};
        const int n = static_cast<int>(c.points.size());
        ASSERT_TRUE(s->Triangulate(4, 1));
        EXPECT_EQ(s->GetFacetCount(), n - 2);
        EXPECT_EQ(s->GetEdgeCount(), 2 * n - 3);
        EXPECT_TRUE(AllTriangles(s.get()));
        EXPECT_TRUE(IsConsistent(s.get()));
        EXPECT_NEAR(SurfaceArea(s.get()), c.area, 1e-12);
        EXPECT_EQ(Measure(s.get()).misorientedPairs, 0);
        for (int i = 0; i < s->GetFacetCount(); ++i) {
            const G3Facet* f = FacetAt(s.get(), i);
            EXPECT_NEAR(f->GetPlaneA() * before[0] + f->GetPlaneB() * before[1] + f->GetPlaneC() * before[2], 1.0, 1e-12)
                << "triangle " << i << " faces the way the polygon did";
        }
    }

    // A square with a square hole: the holed top of the pocket box, and both
    // holed faces of the tunnel box (genus 1).
    struct Solid {
        const char* name;
        G3Surface* (*make)();
        int genus;
        double volume, area;
    } solids[] = {{"pocket box", MakePocketBox, 0, 28.0, 72.0}, {"tunnel box", MakeTunnelBox, 1, 24.0, 64.0}};
    for (const Solid& c : solids) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<G3Surface> s(c.make());
        const double area = SurfaceArea(s.get());
        ASSERT_TRUE(s->Triangulate(4, 1));
        EXPECT_TRUE(AllTriangles(s.get()));
        EXPECT_TRUE(IsClosedManifold(s.get(), c.genus, c.volume));
        EXPECT_NEAR(SurfaceArea(s.get()), area, 1e-9);
        EXPECT_NEAR(area, c.area, 1e-9);
    }
}

TEST(G3SurfaceTriangulate, FlagsChooseWhichFacetsAreSplit) {
    const std::vector<std::vector<double>> convexQuad = {{0, 0}, {2, 0}, {2, 1}, {0, 1}};
    const std::vector<std::vector<double>> concaveQuad = {{0, 0}, {2, 0}, {1, 0.5}, {1, 2}};
    const std::vector<std::vector<double>> pentagon = {{0, 0}, {2, 0}, {3, 1}, {1, 2}, {-1, 1}};
    const std::vector<std::vector<double>> triangle = {{0, 0}, {2, 0}, {1, 1}};
    const std::vector<std::vector<double>> bentQuad = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0.1}, {0, 1, 0}};
    struct Case {
        const char* name;
        const std::vector<std::vector<double>>* points;
        int flags;
        bool split;
    } cases[] = {
        {"convex quad, concave only", &convexQuad, 1, false},
        {"concave quad, concave only", &concaveQuad, 1, true},
        {"quad, more than four edges", &concaveQuad, 8, false},
        {"pentagon, more than four edges", &pentagon, 8, true},
        {"flat quad, not flat only", &convexQuad, 2, false},
        {"bent quad, not flat only", &bentQuad, 2, true},
        {"triangle, all", &triangle, 4, false},
        {"pentagon, no flag", &pentagon, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<G3Surface> s(Polygon(*c.points));
        const int edges = s->GetEdgeCount();
        EXPECT_EQ(s->Triangulate(c.flags, 1), c.split);
        EXPECT_EQ(AllTriangles(s.get()), c.split || c.points->size() == 3);
        if (!c.split) {
            EXPECT_EQ(s->GetEdgeCount(), edges);
        }
        EXPECT_TRUE(IsConsistent(s.get()));
    }
}

TEST(G3SurfaceTriangulate, SelfCrossingFacetIsKeptAndNotCounted) {
    // A bow tie and a facet whose four vertices lie on one line: the
    // tessellator gives no triangle, so both stay unchanged.
    std::unique_ptr<G3Surface> s(Polygon({{0, 0}, {2, 2}, {2, 0}, {0, 2}}));
    std::unique_ptr<G3Surface> line(Polygon({{0, 0}, {1, 0}, {3, 0}, {2, 0}}));
    for (G3Surface* t : {s.get(), line.get()}) {
        const int facets = t->GetFacetCount();
        G3Facet* f = FacetAt(t, 0);
        EXPECT_FALSE(t->Triangulate(4, 1));
        EXPECT_EQ(t->GetFacetCount(), facets);
        EXPECT_EQ(FacetAt(t, 0), f);
        EXPECT_EQ(f->GetEdgeCount(), 4);
        EXPECT_TRUE(IsConsistent(t));
    }
    // Next to a facet that splits, the crossing one is still kept.
    std::unique_ptr<G3Surface> both(Polygon({{0, 0}, {2, 2}, {2, 0}, {0, 2}}));
    both->Copy(std::unique_ptr<G3Surface>(Polygon({{5, 0}, {7, 0}, {7, 2}, {5, 2}})).get());
    EXPECT_TRUE(both->Triangulate(4, 1));
    EXPECT_EQ(both->GetFacetCount(), 3);
}

TEST(G3SurfaceTriangulate, CornerDataAndFacetSettingsGoToEveryTriangle) {
    std::unique_ptr<G3Surface> box(MakeBox());
    box->AssignNormalsByPlane();
    box->GenerateTexCoo(TEXTURE_PROJECTION_FACET_AXES);
    for (int i = 0; i < 6; ++i) FacetAt(box.get(), i)->SetSurface(10 + i);
    FacetAt(box.get(), 3)->SetDoubleSided();
    std::vector<double> planeC;
    ASSERT_TRUE(box->Triangulate(4, 1));
    EXPECT_TRUE(IsConsistent(box.get()));
    EXPECT_EQ(box->GetNormalCount(), 6);
    int doubleSided = 0;
    std::set<long> surfaces;
    for (int i = 0; i < box->GetFacetCount(); ++i) {
        G3Facet* f = FacetAt(box.get(), i);
        surfaces.insert(f->GetSurface());
        doubleSided += f->GetDoubleSided();
        G3FacetVertexIterator it(f);
        while (it.hasNext()) {
            G3Vertex* v = static_cast<G3Vertex*>(it.next());
            G3TexCoo* t = nullptr;
            G3Normal* n = f->GetNormal(v, &t);
            ASSERT_NE(n, nullptr);
            ASSERT_NE(t, nullptr);
            EXPECT_DOUBLE_EQ(n->GetX() * f->GetPlaneA() + n->GetY() * f->GetPlaneB() + n->GetZ() * f->GetPlaneC(), 1.0);
        }
    }
    EXPECT_EQ(surfaces, (std::set<long>{10, 11, 12, 13, 14, 15}));
    EXPECT_EQ(doubleSided, 2);
}

TEST(G3SurfaceTexCoo, CornersWithoutOneGetTheirPositionOnTheFacetAxes) {
    std::unique_ptr<G3Surface> s(Polygon({{1, 2, 3}, {4, 2, 3}, {4, 6, 3}}));
    s->AssignNormalsByPlane();
    s->GenerateTexCoo(TEXTURE_PROJECTION_FACET_AXES);
    EXPECT_EQ(s->GetTexCooCount(), 3);
    G3Facet* f = FacetAt(s.get(), 0);
    G3FacetVertexIterator it(f);
    while (it.hasNext()) {
        G3Vertex* v = static_cast<G3Vertex*>(it.next());
        G3TexCoo* t = nullptr;
        ASSERT_NE(f->GetNormal(v, &t), nullptr) << "the corner keeps its normal";
        ASSERT_NE(t, nullptr);
        EXPECT_DOUBLE_EQ(t->GetU(), v->GetX());
        EXPECT_DOUBLE_EQ(t->GetV(), v->GetY());
    }
    // A second run finds every corner supplied and adds nothing.
    s->GenerateTexCoo(TEXTURE_PROJECTION_FACET_AXES);
    EXPECT_EQ(s->GetTexCooCount(), 3);
    EXPECT_TRUE(IsConsistent(s.get()));
}

TEST(G3SurfaceUnionFacets, MergesAcrossMaskedEdgesWhenTheDataAllows) {
    std::unique_ptr<G3Surface> s(TwoTriangles(0x4));
    s->UnionFacets(0x1);  // the diagonal does not carry the bit
    EXPECT_EQ(s->GetFacetCount(), 2);
    s->UnionFacets(0x4);
    ASSERT_EQ(s->GetFacetCount(), 1);
    EXPECT_EQ(FacetAt(s.get(), 0)->GetEdgeCount(), 4);
    EXPECT_EQ(s->GetEdgeCount(), 4);
    EXPECT_NEAR(SurfaceArea(s.get()), 1.0, 1e-12);
    EXPECT_NEAR(FacetAt(s.get(), 0)->GetPlaneC(), 1.0, 1e-12);
    EXPECT_TRUE(IsConsistent(s.get()));

    // Two facets each with their own data store are not merged.
    std::unique_ptr<G3Surface> apart(TwoTriangles(0x4));
    int one = 1, two = 2;
    FacetAt(apart.get(), 0)->GetExtendedData().Add("ZELD_G3FACE_MATERIAL_INDEX", &one);
    FacetAt(apart.get(), 1)->GetExtendedData().Add("ZELD_G3FACE_MATERIAL_INDEX", &two);
    apart->UnionFacets(0x4);
    EXPECT_EQ(apart->GetFacetCount(), 2);

    // Sharing one store they are, and the merged facet keeps it.
    std::unique_ptr<G3Surface> shared(TwoTriangles(0x4));
    FacetAt(shared.get(), 0)->GetExtendedData().Add("ZELD_G3FACE_MATERIAL_INDEX", &one);
    FacetAt(shared.get(), 1)->GetExtendedData() = FacetAt(shared.get(), 0)->GetExtendedData();
    shared->UnionFacets(0x4);
    ASSERT_EQ(shared->GetFacetCount(), 1);
    EXPECT_EQ(FacetAt(shared.get(), 0)->GetExtendedData().GetData("ZELD_G3FACE_MATERIAL_INDEX"), &one);
    EXPECT_TRUE(shared->GetExtendedDataFacetDefault().IsEmpty()) << "the default is restored";
}

TEST(G3SurfaceInPlaneEdges, OnlyEdgesInsideOnePlaneBecomeInvisible) {
    // The diagonal of a flat quad made of two triangles lies in one plane
    // with the triangles on both sides: its flags are cleared.
    for (auto mark : {&G3Surface::MarkInPlaneEdgesAsInvisible, &G3Surface::MarkInPlaneEdgesAsInvisible2}) {
        std::unique_ptr<G3Surface> s(TwoTriangles(0x1 | 0x4));
        (s.get()->*mark)();
        EXPECT_EQ(CountEdgesWithFlags(s.get(), 0), 1);
        EXPECT_EQ(CountEdgesWithFlags(s.get(), 1), 4) << "outline edges have one side";

        // An edge with neither the visible nor the form-making bit is not
        // examined: its flags stay.
        std::unique_ptr<G3Surface> hidden(TwoTriangles(0x4));
        (hidden.get()->*mark)();
        EXPECT_EQ(CountEdgesWithFlags(hidden.get(), 0x4), 1);

        // A cube's edges join two planes: nothing changes.
        std::unique_ptr<G3Surface> box(MakeBox());
        (box.get()->*mark)();
        EXPECT_EQ(CountEdgesWithFlags(box.get(), 1), 12);
    }
    // Folding the quad along the diagonal: the first form compares planes
    // within the tolerance of the normals, the second component by component.
    std::unique_ptr<G3Surface> folded(TwoTriangles(0x1));
    static_cast<G3Vertex*>(folded->GetVertexList()->get(3))->SetZ(0.5);
    folded->FormPlaneEquation();
    folded->MarkInPlaneEdgesAsInvisible();
    folded->MarkInPlaneEdgesAsInvisible2();
    EXPECT_EQ(CountEdgesWithFlags(folded.get(), 0), 0);
}

TEST(G3SurfaceTriangulate, MarkedDiagonalsOfATriangulatedCubeAreHidden) {
    std::unique_ptr<G3Surface> box(MakeBox());
    box->Triangulate(4, 1);
    box->MarkInPlaneEdgesAsInvisible();
    EXPECT_EQ(CountEdgesWithFlags(box.get(), 0), 6);
    EXPECT_EQ(CountEdgesWithFlags(box.get(), 1), 12);
}

TEST(G3SurfaceContours, TriangulatedCubeGivesSixQuadsOnSortedPlanes) {
    std::unique_ptr<G3Surface> box(MakeBox());
    box->AssignNormalsByPlane();
    box->Triangulate(4, 1);
    std::unique_ptr<G3Surface> contours(box->FormContourSurface());
    EXPECT_EQ(contours->GetFacetCount(), 6);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(FacetAt(contours.get(), i)->GetEdgeCount(), 4);
    EXPECT_EQ(contours->GetVertexCount(), 8);
    EXPECT_TRUE(IsClosedManifold(contours.get(), 0, 1.0));
    // The source's facets are sorted by D, then A, B, C, and renumbered.
    for (int i = 0; i + 1 < box->GetFacetCount(); ++i) {
        const G3Facet* a = FacetAt(box.get(), i);
        const G3Facet* b = FacetAt(box.get(), i + 1);
        EXPECT_EQ(a->GetId(), i);
        const double* p = a->GetPlane();
        const double* q = b->GetPlane();
        const int order[4] = {3, 0, 1, 2};
        for (int k : order) {
            if (std::fabs(p[k] - q[k]) < 1e-6) continue;
            EXPECT_LT(p[k], q[k]) << "facets " << i << " and " << i + 1;
            break;
        }
    }
    // No corner of the new surface names the source's normals.
    std::set<const G3Normal*> own;
    for (int i = 0; i < contours->GetNormalCount(); ++i)
        own.insert(static_cast<G3Normal*>(contours->GetNormalList()->get(i)));
    for (int i = 0; i < contours->GetEdgeCount(); ++i) {
        G3Edge* e = EdgeAt(contours.get(), i);
        for (G3Normal* n : {e->GetFacet1V1(nullptr), e->GetFacet1V2(nullptr), e->GetFacet2V1(nullptr),
                            e->GetFacet2V2(nullptr)})
            if (n != nullptr) {
                EXPECT_EQ(own.count(n), 1u) << "edge " << i;
            }
    }
    box.reset();  // the contour surface outlives its source
    EXPECT_TRUE(IsConsistent(contours.get()));

    std::unique_ptr<G3Surface> none(new G3Surface());
    std::unique_ptr<G3Surface> empty(none->FormContourSurface());
    EXPECT_EQ(empty->GetFacetCount(), 0);
}

}  // namespace

namespace {

TEST(G3SurfaceUnionInPlane, CoplanarNeighboursMergeAcrossTheEdgesTheMaskAllows) {
    struct Case {
        const char* name;
        int diagonal;
        int mask;
        bool doubleSidedOne;
        int facets;
    } cases[] = {
        {"invisible diagonal, mask 0", 0x0, 0, false, 1},
        {"visible diagonal, mask 0", 0x1, 0, false, 2},
        {"visible diagonal, mask -1", 0x1, -1, false, 1},
        {"new diagonal, mask 4", 0x5, 0x4, false, 1},
        {"invisible diagonal, one facet double-sided", 0x0, -1, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<G3Surface> s(TwoTriangles(c.diagonal));
        if (c.doubleSidedOne) FacetAt(s.get(), 1)->SetDoubleSided();
        s->UnionInPlaneFacets(c.mask);
        EXPECT_EQ(s->GetFacetCount(), c.facets);
        EXPECT_TRUE(IsConsistent(s.get()));
        EXPECT_NEAR(SurfaceArea(s.get()), 1.0, 1e-12);
        if (c.facets == 1) {
            EXPECT_EQ(FacetAt(s.get(), 0)->GetEdgeCount(), 4);
            EXPECT_EQ(s->GetEdgeCount(), 4);
            EXPECT_GT(FacetAt(s.get(), 0)->GetPlaneC(), 0.0);
        }
        for (int i = 0; i < s->GetFacetCount(); ++i) EXPECT_FALSE(FacetAt(s.get(), i)->GetMark3());
    }
}

TEST(G3SurfaceUnionInPlane, SheetsAndTriangulatedSolidsComeBackWhole) {
    // A 3 x 3 sheet whose inner edges are invisible becomes one facet round
    // the outline; the four inner vertices go.
    std::unique_ptr<G3Surface> sheet(MakeGridSheet(3, 3));
    for (int i = 0; i < sheet->GetEdgeCount(); ++i) {
        G3Edge* e = EdgeAt(sheet.get(), i);
        if (e->GetFacet1() != nullptr && e->GetFacet2() != nullptr) e->SetFlags(0);
    }
    sheet->UnionInPlaneFacets(0);
    ASSERT_EQ(sheet->GetFacetCount(), 1);
    EXPECT_EQ(FacetAt(sheet.get(), 0)->GetEdgeCount(), 12);
    EXPECT_EQ(sheet->GetVertexCount(), 12);
    EXPECT_NEAR(SurfaceArea(sheet.get()), 9.0, 1e-12);
    EXPECT_TRUE(IsConsistent(sheet.get()));

    // A cube triangulated, its diagonals hidden, merged back into six quads.
    std::unique_ptr<G3Surface> box(MakeBox());
    box->Triangulate(4, 0);
    box->UnionInPlaneFacets(0);
    EXPECT_EQ(box->GetFacetCount(), 6);
    EXPECT_EQ(box->GetEdgeCount(), 12);
    EXPECT_TRUE(IsClosedManifold(box.get(), 0, 1.0));

    // The pocket box triangulated: the holed top comes back as one facet
    // with its hole bridged; the solid stays whole.
    std::unique_ptr<G3Surface> pocket(MakePocketBox());
    pocket->Triangulate(4, 0);
    pocket->UnionInPlaneFacets(0);
    EXPECT_EQ(pocket->GetFacetCount(), 11);
    EXPECT_TRUE(IsClosedManifold(pocket.get(), 0, 28.0));
}

TEST(G3SurfaceGetContour, BoundaryLoopOfAnOpenSurface) {
    std::unique_ptr<G3Surface> square(Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
    GArrayCollection loop;
    ASSERT_TRUE(square->GetContour(loop));
    ASSERT_EQ(loop.size(), 4);
    // Consecutive entries are joined by boundary edges, and all four differ.
    std::set<GObj*> distinct(loop.toArray(), loop.toArray() + 4);
    EXPECT_EQ(distinct.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        G3Vertex* a = static_cast<G3Vertex*>(loop.get(i));
        G3Vertex* b = static_cast<G3Vertex*>(loop.get((i + 1) % 4));
        EXPECT_NEAR(std::fabs(a->GetX() - b->GetX()) + std::fabs(a->GetY() - b->GetY()), 1.0, 1e-12) << i;
    }

    // The rim of an open box, appended after what the collection held.
    std::unique_ptr<G3Surface> open(MakeOpenBox());
    GArrayCollection rim;
    GObj marker;
    rim.add(&marker);
    ASSERT_TRUE(open->GetContour(rim));
    ASSERT_EQ(rim.size(), 5);
    EXPECT_EQ(rim.get(0), &marker);
    for (int i = 1; i < 5; ++i) EXPECT_DOUBLE_EQ(static_cast<G3Vertex*>(rim.get(i))->GetZ(), 1.0);

    // A closed cube has no boundary.
    std::unique_ptr<G3Surface> box(MakeBox());
    GArrayCollection none;
    EXPECT_FALSE(box->GetContour(none));
    EXPECT_EQ(none.size(), 0);

    // Two squares touching at one corner C. Walking from (0,0) the loop
    // reaches C and, C's first boundary edge belonging to the square made
    // first, runs round that square back to C: a vertex met twice, which
    // the walk reports as a branching boundary.
    std::unique_ptr<G3Surface> bow(new G3Surface());
    G3Vertex* a0 = bow->AddVertex(0, 0, 0);
    G3Vertex* a1 = bow->AddVertex(1, 0, 0);
    G3Vertex* c = bow->AddVertex(1, 1, 0);
    G3Vertex* a3 = bow->AddVertex(0, 1, 0);
    G3Vertex* second[4] = {c, bow->AddVertex(2, 1, 0), bow->AddVertex(2, 2, 0), bow->AddVertex(1, 2, 0)};
    bow->AddFacet(4, second, 1);
    G3Vertex* first[4] = {a0, a1, c, a3};
    bow->AddFacet(4, first, 1);
    GArrayCollection branched;
    EXPECT_FALSE(bow->GetContour(branched));
}

}  // namespace
