// Connected marking, the inward direction of a facet at an edge, and the
// separation of a surface into its connected components.
#include <trelvik/operations/G3BooleanCalculator.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/foundation/GMatrix.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Obj.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Vertex.h>

#include "support/SampleSolids.h"
#include "support/SurfaceChecker.h"

namespace {

using trelvik_test::MakeBox;

class SeparateProbe : public G3BooleanCalculator {
public:
    static void Mark(const double* p, G3Surface* s, G3Edge* e, int flag, int stop) {
        MarkConnected(p, s, e, flag, stop);
    }
    static bool Inward(G3Edge* e, G3Facet* f, double* dir) { return FacetInwardDirection(e, f, dir); }
};

G3Facet* FacetAt(G3Surface* s, int i) { return static_cast<G3Facet*>(s->GetFacetList()->get(i)); }
G3Edge* EdgeAt(G3Surface* s, int i) { return static_cast<G3Edge*>(s->GetEdgeList()->get(i)); }

void Centroid(G3Facet* f, double* c) {
    V3Zero(c);
    int n = 0;
    G3FacetVertexIterator it(f);
    while (it.hasNext()) {
        V3Add(c, static_cast<G3Vertex*>(it.next())->GetXYZ());
        ++n;
    }
    V3Scale(c, 1.0 / n);
}

bool Inside(G3Facet* f, double* p) {
    int i = 0, j = 1;
    f->GetMaxCoo(&i, &j);
    G3Vertex *a = nullptr, *b = nullptr;
    return f->PointInFacet(i, j, p, &a, &b, 1e-9);
}

int CountFlag(GArrayCollection* list, long flag) {
    int n = 0;
    for (int i = 0; i < list->size(); ++i)
        if (static_cast<G3Obj*>(list->get(i))->GetFlags() & flag) ++n;
    return n;
}

bool NoMarks(G3Surface* s) {
    return CountFlag(s->GetEdgeList(), G3OBJ_MARK3 | G3OBJ_MARK4) == 0 &&
           CountFlag(s->GetFacetList(), G3OBJ_MARK3 | G3OBJ_MARK4) == 0;
}

// ---------------------------------------------------------------------------
// MarkConnected

TEST(G3MarkConnected, FloodsTheWholeComponentAndStopsAtStopBits) {
    // A 4 x 1 sheet; the edge column x = 2 carries the stop bit: a marking
    // started in the left cell reaches cells 0 and 1 and their edges, except
    // the stop edge, and nothing of the right half.
    std::unique_ptr<G3Surface> sheet(trelvik_test::MakeGridSheet(4, 1));
    G3Edge* stopEdge = nullptr;
    for (int i = 0; i < sheet->GetEdgeCount(); ++i) {
        G3Edge* e = EdgeAt(sheet.get(), i);
        if (e->GetVertex1()->GetXYZ()[0] == 2.0 && e->GetVertex2()->GetXYZ()[0] == 2.0) {
            e->SetMark3();
            stopEdge = e;
        }
    }
    ASSERT_NE(stopEdge, nullptr);
    double corner[3] = {0, 0, 0};
    SeparateProbe::Mark(corner, sheet.get(), nullptr, G3OBJ_MARK4, G3OBJ_MARK3);
    for (int i = 0; i < sheet->GetFacetCount(); ++i) {
        double c[3];
        Centroid(FacetAt(sheet.get(), i), c);
        EXPECT_EQ(FacetAt(sheet.get(), i)->GetMark4(), c[0] < 2.0) << "facet " << i;
    }
    for (int i = 0; i < sheet->GetEdgeCount(); ++i) {
        G3Edge* e = EdgeAt(sheet.get(), i);
        const double mid = 0.5 * (e->GetVertex1()->GetXYZ()[0] + e->GetVertex2()->GetXYZ()[0]);
        EXPECT_EQ(e->GetMark4(), e != stopEdge && mid < 2.0) << "edge " << i;
    }
    EXPECT_FALSE(stopEdge->GetMark4());

    // Without stop bits, from a given edge, the whole cube.
    std::unique_ptr<G3Surface> cube(MakeBox());
    SeparateProbe::Mark(nullptr, cube.get(), EdgeAt(cube.get(), 5), G3OBJ_MARK2, 0);
    EXPECT_EQ(CountFlag(cube->GetFacetList(), G3OBJ_MARK2), 6);
    EXPECT_EQ(CountFlag(cube->GetEdgeList(), G3OBJ_MARK2), 12);
}

TEST(G3MarkConnected, NothingWithoutAStartOrFromAMarkedStart) {
    std::unique_ptr<G3Surface> cube(MakeBox());
    double away[3] = {0.5, 0.5, 0.5};
    SeparateProbe::Mark(away, cube.get(), nullptr, G3OBJ_MARK4, 0);
    EXPECT_EQ(CountFlag(cube->GetEdgeList(), G3OBJ_MARK4), 0);
    // A start edge carrying the stop bit: nothing is marked.
    EdgeAt(cube.get(), 0)->SetMark3();
    SeparateProbe::Mark(nullptr, cube.get(), EdgeAt(cube.get(), 0), G3OBJ_MARK4, G3OBJ_MARK3);
    EXPECT_EQ(CountFlag(cube->GetEdgeList(), G3OBJ_MARK4), 0);
    EXPECT_EQ(CountFlag(cube->GetFacetList(), G3OBJ_MARK4), 0);
}

TEST(G3MarkConnected, FromAPointStartsAtTheLastEdgeThere) {
    // Two disjoint cubes in one surface sharing no vertex: the point picks
    // the second cube's corner only.
    std::unique_ptr<G3Surface> s(MakeBox());
    std::unique_ptr<G3Surface> other(MakeBox(3, 0, 0, 4, 1, 1));
    s->Copy(other.get());
    double corner[3] = {4, 1, 1};
    SeparateProbe::Mark(corner, s.get(), nullptr, G3OBJ_MARK4, 0);
    for (int i = 0; i < s->GetFacetCount(); ++i) EXPECT_EQ(FacetAt(s.get(), i)->GetMark4(), i >= 6) << i;
}

// ---------------------------------------------------------------------------
// FacetInwardDirection

TEST(G3FacetInwardDirection, PointsIntoEveryFacetFromEachOfItsEdges) {
    // Convex quads of a box and the top of a pocket box, which has a hole:
    // from each edge's middle a small step along the direction lands inside
    // the facet and a step against it outside; the direction is a unit
    // vector in the facet's plane perpendicular to the edge.
    for (G3Surface* raw : {MakeBox(0, 0, 0, 2, 3, 1), trelvik_test::MakePocketBoxFromContours()}) {
        std::unique_ptr<G3Surface> s(raw);
        for (int fi = 0; fi < s->GetFacetCount(); ++fi) {
            G3Facet* f = FacetAt(s.get(), fi);
            G3FacetEdgeIterator it(f);
            while (it.hasNext()) {
                G3Edge* e = static_cast<G3Edge*>(it.next());
                // The bridge to a hole has the facet on both sides.
                if ((e->GetFlags() & 3) == 0) continue;
                double* a = e->GetVertex1()->GetXYZ();
                double* b = e->GetVertex2()->GetXYZ();
                double dir[3], along[3];
                ASSERT_TRUE(SeparateProbe::Inward(e, f, dir)) << fi;
                V3Diff(b, a, along);
                EXPECT_NEAR(V3Length(dir), 1.0, 1e-12);
                EXPECT_NEAR(V3Dot(dir, along), 0.0, 1e-12);
                EXPECT_NEAR(V3Dot(dir, f->GetPlane()), 0.0, 1e-12);
                double in[3], out[3];
                for (int k = 0; k < 3; ++k) {
                    const double m = 0.5 * (a[k] + b[k]);
                    in[k] = m + 1e-3 * dir[k];
                    out[k] = m - 1e-3 * dir[k];
                }
                EXPECT_TRUE(Inside(f, in)) << "facet " << fi;
                EXPECT_FALSE(Inside(f, out)) << "facet " << fi;
            }
        }
    }
}

TEST(G3FacetInwardDirection, FailsForAnEdgeAcrossTheFacetPlane) {
    // A vertical edge of the unit cube against its bottom facet: the plane
    // normal to the edge is parallel to the facet's plane.
    std::unique_ptr<G3Surface> cube(MakeBox());
    G3Facet* bottom = FacetAt(cube.get(), 0);
    for (int i = 0; i < cube->GetEdgeCount(); ++i) {
        G3Edge* e = EdgeAt(cube.get(), i);
        if (e->GetVertex1()->GetXYZ()[2] == e->GetVertex2()->GetXYZ()[2]) continue;
        double dir[3];
        EXPECT_FALSE(SeparateProbe::Inward(e, bottom, dir)) << "edge " << i;
    }
}

// ---------------------------------------------------------------------------
// Separate_Surface

// Two unit cubes three apart and, between them in the pools, a stray
// triangle.
G3Surface* TwoCubesAndATriangle() {
    G3Surface* s = MakeBox();
    G3Vertex* t[3] = {s->AddVertex(1.5, 0, 0), s->AddVertex(2.5, 0, 0), s->AddVertex(2, 1, 0)};
    s->AddFacet(3, t, 1);
    std::unique_ptr<G3Surface> second(MakeBox(3, 0, 0, 4, 1, 1));
    s->Copy(second.get());
    return s;
}

TEST(G3SeparateSurface, TwoCubesComeOutWholeAndTheStrayTriangleIsDropped) {
    std::unique_ptr<G3Surface> s(TwoCubesAndATriangle());
    GArrayCollection parts;
    G3BooleanCalculator calculator;
    ASSERT_EQ(calculator.Separate_Surface(s.get(), &parts), 2);
    double lowX[2];
    for (int k = 0; k < 2; ++k) {
        std::unique_ptr<G3Surface> part(static_cast<G3Surface*>(parts.get(k)));
        EXPECT_TRUE(trelvik_test::IsClosedManifold(part.get(), 0, 1.0));
        EXPECT_EQ(part->GetFacetCount(), 6);
        EXPECT_EQ(part->GetVertexCount(), 8);
        EXPECT_TRUE(NoMarks(part.get()));
        // The stray triangle left in the rest of the surface must not make
        // the later cube's facets double-sided.
        for (int i = 0; i < part->GetFacetCount(); ++i)
            EXPECT_FALSE(FacetAt(part.get(), i)->GetDoubleSided()) << "part " << k << " facet " << i;
        GEnvelope box;
        part->FormEnvelope(&box);
        lowX[k] = box.GetMin()[0];
    }
    EXPECT_NE(lowX[0], lowX[1]);
    EXPECT_TRUE(lowX[0] == 0.0 || lowX[0] == 3.0);
    EXPECT_EQ(s->GetEdgeCount(), 0);
    EXPECT_EQ(s->GetFacetCount(), 0);
    EXPECT_EQ(s->GetVertexCount(), 0);
}

TEST(G3SeparateSurface, StaleMarksOnEntryAndPartsAlreadyListed) {
    // Mark4 left on edges and facets of s must neither stop the loop from
    // emptying s nor leak into the parts; the answer counts what parts held
    // before.
    std::unique_ptr<G3Surface> s(trelvik_test::MakeTwoBoxesSharingVertex());
    for (int i = 0; i < s->GetEdgeCount(); i += 3) EdgeAt(s.get(), i)->SetMark4();
    FacetAt(s.get(), 7)->SetMark4();
    std::unique_ptr<G3Surface> earlier(MakeBox());
    GArrayCollection parts;
    parts.add(earlier.get());
    G3BooleanCalculator calculator;
    // The boxes touch at one vertex only: facets joined through edges form
    // two components.
    ASSERT_EQ(calculator.Separate_Surface(s.get(), &parts), 3);
    EXPECT_EQ(parts.get(0), earlier.get());
    for (int k = 1; k < 3; ++k) {
        std::unique_ptr<G3Surface> part(static_cast<G3Surface*>(parts.get(k)));
        EXPECT_TRUE(trelvik_test::IsClosedManifold(part.get(), 0, 1.0));
        EXPECT_TRUE(NoMarks(part.get()));
    }
    EXPECT_EQ(s->GetEdgeCount(), 0);
    EXPECT_EQ(s->GetFacetCount(), 0);
}

TEST(G3SeparateSurface, AnOpenComponentOfFourFacetsIsKept) {
    // The open box (5 facets) is one component and is kept, double-sided as
    // the repair makes an open surface; a lone triangle is not.
    std::unique_ptr<G3Surface> s(trelvik_test::MakeOpenBox());
    G3Vertex* t[3] = {s->AddVertex(5, 0, 0), s->AddVertex(6, 0, 0), s->AddVertex(5, 1, 0)};
    s->AddFacet(3, t, 1);
    GArrayCollection parts;
    G3BooleanCalculator calculator;
    ASSERT_EQ(calculator.Separate_Surface(s.get(), &parts), 1);
    std::unique_ptr<G3Surface> part(static_cast<G3Surface*>(parts.get(0)));
    EXPECT_TRUE(trelvik_test::IsConsistent(part.get()));
    EXPECT_EQ(part->GetFacetCount(), 5);
    EXPECT_EQ(part->GetVertexCount(), 8);
    for (int i = 0; i < part->GetFacetCount(); ++i) EXPECT_TRUE(FacetAt(part.get(), i)->GetDoubleSided()) << i;
}

}  // namespace

// ---------------------------------------------------------------------------
// SliceBySurface

namespace slice {

// An open square sheet [x0,x1] x [y0,y1] at height z, facing +z.
G3Surface* Sheet(double x0, double y0, double x1, double y1, double z) {
    G3Surface* s = new G3Surface();
    G3Vertex* v[4] = {s->AddVertex(x0, y0, z), s->AddVertex(x1, y0, z), s->AddVertex(x1, y1, z),
                      s->AddVertex(x0, y1, z)};
    s->AddFacet(4, v, 1);
    s->FormPlaneEquation();
    return s;
}

// What identifies a surface's geometry for the "untouched" checks.
struct Snapshot {
    explicit Snapshot(G3Surface* s)
        : vertices(s->GetVertexCount()),
          edges(s->GetEdgeCount()),
          facets(s->GetFacetCount()),
          volume(trelvik_test::SignedVolume(s)),
          area(trelvik_test::SurfaceArea(s)) {}
    bool operator==(const Snapshot& o) const {
        return vertices == o.vertices && edges == o.edges && facets == o.facets && volume == o.volume &&
               area == o.area;
    }
    int vertices, edges, facets;
    double volume, area;
};

// The facets of s lying in the plane z = height, with the z component of
// their normals.
std::vector<double> CapNormals(G3Surface* s, double height) {
    std::vector<double> nz;
    for (int i = 0; i < s->GetFacetCount(); ++i) {
        G3Facet* f = FacetAt(s, i);
        bool inPlane = true;
        G3FacetVertexIterator it(f);
        while (it.hasNext())
            if (std::fabs(static_cast<G3Vertex*>(it.next())->GetXYZ()[2] - height) >= 1e-9) inPlane = false;
        if (inPlane) nz.push_back(f->GetPlane()[2]);
    }
    return nz;
}

}  // namespace slice

TEST(G3SliceBySurface, ACubeCutByALargerSheetGivesTwoCappedHalves) {
    G3Surface* cube = MakeBox(0, 0, 0, 2, 2, 2);
    G3Surface* sheet = slice::Sheet(-1, -1, 3, 3, 0.5);
    G3Surface *a = nullptr, *b = nullptr;
    G3BooleanCalculator calculator;
    ASSERT_TRUE(calculator.SliceBySurface(cube, sheet, &a, &b));
    // cube and sheet are consumed.
    std::unique_ptr<G3Surface> partA(a), partB(b);
    const double volumes[2] = {trelvik_test::SignedVolume(a), trelvik_test::SignedVolume(b)};
    const bool aIsTop = volumes[0] > volumes[1];
    G3Surface* top = aIsTop ? a : b;
    G3Surface* bottom = aIsTop ? b : a;
    // Closed, manifold, oriented outwards (positive volume), one component.
    EXPECT_TRUE(trelvik_test::IsClosedManifold(bottom, 0, 2.0));
    EXPECT_TRUE(trelvik_test::IsClosedManifold(top, 0, 6.0));
    EXPECT_TRUE(trelvik_test::CheckPlanes(bottom, 1e-9).empty());
    EXPECT_TRUE(trelvik_test::CheckPlanes(top, 1e-9).empty());
    // Each is capped in the plane of the cut, its cap facing out of its own
    // material: up on the lower part, down on the upper one.
    const std::vector<double> capBottom = slice::CapNormals(bottom, 0.5), capTop = slice::CapNormals(top, 0.5);
    ASSERT_FALSE(capBottom.empty());
    ASSERT_FALSE(capTop.empty());
    for (double nz : capBottom) EXPECT_NEAR(nz, 1.0, 1e-12);
    for (double nz : capTop) EXPECT_NEAR(nz, -1.0, 1e-12);
    EXPECT_TRUE(NoMarks(a));
    EXPECT_TRUE(NoMarks(b));
}

TEST(G3SliceBySurface, ThroughTheMiddleTheHalvesHaveEqualVolumes) {
    G3Surface* cube = MakeBox(0, 0, 0, 2, 2, 2);
    G3Surface* sheet = slice::Sheet(-1, -1, 3, 3, 1);
    G3Surface *a = nullptr, *b = nullptr;
    G3BooleanCalculator calculator;
    ASSERT_TRUE(calculator.SliceBySurface(cube, sheet, &a, &b));
    std::unique_ptr<G3Surface> partA(a), partB(b);
    EXPECT_TRUE(trelvik_test::IsClosedManifold(a, 0, 4.0));
    EXPECT_TRUE(trelvik_test::IsClosedManifold(b, 0, 4.0));
    EXPECT_TRUE(trelvik_test::IsClosedSolid(a, 4.0, 2));
    EXPECT_TRUE(trelvik_test::IsClosedSolid(b, 4.0, 2));
}

TEST(G3SliceBySurface, CuttersThatCannotCutAreRefusedWithTheInputsIntact) {
    struct Case {
        const char* name;
        G3Surface* (*cutter)();
    } cases[] = {
        {"closed cutter", [] { return MakeBox(1, 1, 1, 3, 3, 3); }},
        {"sheet reaching halfway across", [] { return slice::Sheet(-1, -1, 1, 3, 1); }},
        {"sheet beside the cube", [] { return slice::Sheet(5, 5, 6, 6, 1); }},
        {"sheet above the cube", [] { return slice::Sheet(-1, -1, 3, 3, 2.5); }},
    };
    for (const Case& c : cases) {
        std::unique_ptr<G3Surface> cube(MakeBox(0, 0, 0, 2, 2, 2)), cutter(c.cutter());
        const slice::Snapshot cubeBefore(cube.get()), cutterBefore(cutter.get());
        G3Surface* a = reinterpret_cast<G3Surface*>(&cube);
        G3Surface* b = a;
        G3BooleanCalculator calculator;
        EXPECT_FALSE(calculator.SliceBySurface(cube.get(), cutter.get(), &a, &b)) << c.name;
        EXPECT_EQ(a, nullptr) << c.name;
        EXPECT_EQ(b, nullptr) << c.name;
        EXPECT_TRUE(slice::Snapshot(cube.get()) == cubeBefore) << c.name;
        EXPECT_TRUE(slice::Snapshot(cutter.get()) == cutterBefore) << c.name;
        EXPECT_TRUE(trelvik_test::IsClosedManifold(cube.get(), 0, 8.0)) << c.name;
        EXPECT_TRUE(NoMarks(cube.get())) << c.name;
    }
}
