// Classification of points, vertices and facets of one solid against
// another: random rays, the flood through the edges, facets on a shared
// boundary and the masked removal of facets.
#include <trelvik/operations/G3BooleanCalculator.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/foundation/GMatrix.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/operations/G3BooleanRecords.h>

#include "support/SampleSolids.h"
#include "support/SurfaceChecker.h"

namespace {

using trelvik_test::MakeBox;

class ClassifyProbe : public G3BooleanCalculator {
public:
    ~ClassifyProbe() {
        if (first != nullptr) CloseBoolean(first);
        if (second != nullptr) CloseBoolean(second);
    }
    // Prepares the operands (working scale 1000) and cuts them.
    void Cut(G3Surface* a, G3Surface* b) {
        first = a;
        second = b;
        OpenBoolean();
        Divide();
        MergeSurfaceAndIntersectionTree(first, &firstBox);
        MergeSurfaceAndIntersectionTree(second, &secondBox);
    }
    void ClassifyBoth() {
        ClassifyVertices(first, second->GetFacetList());
        ClassifyVertices(second, first->GetFacetList());
        ClassifyFacets(first, second->GetFacetList());
        ClassifyFacets(second, first->GetFacetList());
    }
    SURF_CLASSIFY Point(double* p, G3Surface* against) { return ClassifyVertex(p, against->GetFacetList()); }
    void Flood(G3Vertex* v, SURF_CLASSIFY c) {
        floodDepth = 0;
        SetClassify(v, c);
    }
    void SetSlicePlane(const double* plane) { slicePlane = plane; }
    SURF_CLASSIFY Facet(G3Surface* s, G3Facet* f, G3Surface* against) {
        return FindFacetClassify(s, f, against->GetFacetList());
    }
    void Remove(G3Surface* s, int mask) { RemoveFacetsByClassify(s, mask); }
    double Cast(const double* p) const { return CastLength(p); }
    const GEnvelope& Union() const { return unionBox; }
    int StackSize() const { return edgeStack->size(); }
};

G3Facet* FacetAt(G3Surface* s, int i) { return static_cast<G3Facet*>(s->GetFacetList()->get(i)); }
G3Vertex* VertexAt(G3Surface* s, int i) { return static_cast<G3Vertex*>(s->GetVertexList()->get(i)); }
SURF_CLASSIFY ClassOf(G3Facet* f) { return G3BooleanFacetData::Of(f)->GetClass(); }
SURF_CLASSIFY ClassOf(G3Vertex* v) { return G3BooleanVertexData::Of(v)->GetClass(); }

double Area(G3Facet* f) {
    std::unique_ptr<G3Surface> one(G3Surface::FormFacetSurface(f));
    return trelvik_test::SurfaceArea(one.get());
}

// Area of s's facets per class, in the caller's units (s is in the working
// scale).
double AreaOfClass(G3Surface* s, SURF_CLASSIFY c) {
    double sum = 0;
    for (int i = 0; i < s->GetFacetCount(); ++i)
        if (ClassOf(FacetAt(s, i)) == c) sum += Area(FacetAt(s, i));
    return sum * 1e-6;
}

TEST(G3BooleanClassifyVertex, PointsAgainstACube) {
    std::unique_ptr<G3Surface> cube(MakeBox(0, 0, 0, 2, 2, 2)), probeBox(MakeBox(5, 5, 5, 6, 6, 6));
    ClassifyProbe probe;
    probe.Cut(probeBox.get(), cube.get());
    struct Case {
        const char* name;
        double p[3];  // working scale
        SURF_CLASSIFY expected;
    } cases[] = {
        {"inside", {1000, 700, 1300}, SURF_IN},
        {"just inside a face", {1000, 1000, 1999.999}, SURF_IN},
        {"just outside a face", {1000, 1000, 2000.001}, SURF_OUT},
        {"far outside", {5500, 5500, 5500}, SURF_OUT},
        {"on a face", {1000, 1200, 2000}, SURF_ON},
        {"on an edge", {2000, 2000, 900}, SURF_ON},
        {"on a corner", {0, 2000, 2000}, SURF_ON},
    };
    for (const Case& c : cases) {
        double p[3] = {c.p[0], c.p[1], c.p[2]};
        EXPECT_EQ(probe.Point(p, cube.get()), c.expected) << c.name;
    }
}

TEST(G3BooleanClassifyVertex, RaysReachPastTheUnionBox) {
    // A small operand in the corner of a large cube: from points near the
    // corner, a ray of 1.5 times the largest extent can end inside the cube
    // and count no crossing at all. Every cast ray leaves the union box.
    std::unique_ptr<G3Surface> cube(MakeBox(0, 0, 0, 10, 10, 10)), small(MakeBox(0, 0, 0, 1, 1, 1));
    ClassifyProbe probe;
    probe.Cut(small.get(), cube.get());
    EXPECT_NEAR(probe.GetRadius(), 1.5 * (10000 + 2e-5), 1e-6);
    const GEnvelope& box = probe.Union();
    for (int i = 1; i <= 400; ++i) {
        const double t = 10.0 + 200.0 * ((i * 37) % 400) / 400.0;
        double p[3] = {t, 10.0 + (i % 7) * 25.0, 10.0 + (i % 11) * 15.0};
        ASSERT_EQ(probe.Point(p, cube.get()), SURF_IN) << "point " << i;
        double q[3];
        G3BooleanCalculator::GenerateRandomRay(p, q, probe.Cast(p));
        ASSERT_FALSE(box.IsIntersectXYZ(q)) << "point " << i;
    }
}

TEST(G3BooleanClassifyFlood, StopsAtTheCurveAndLeavesTheStackAsFound) {
    // A 6 x 4 sheet whose column x = 3 is classed on: a flood from the left
    // corner reaches the left part only.
    std::unique_ptr<G3Surface> sheet(trelvik_test::MakeGridSheet(6, 4));
    G3BooleanCalculator::OpenBoolean(sheet.get());
    for (int i = 0; i < sheet->GetVertexCount(); ++i)
        if (VertexAt(sheet.get(), i)->GetXYZ()[0] == 3.0)
            G3BooleanVertexData::Of(VertexAt(sheet.get(), i))->SetClass(SURF_ON);
    ClassifyProbe probe;
    probe.Flood(VertexAt(sheet.get(), 0), SURF_IN);
    EXPECT_EQ(probe.StackSize(), 0);
    for (int i = 0; i < sheet->GetVertexCount(); ++i) {
        const double x = VertexAt(sheet.get(), i)->GetXYZ()[0];
        const SURF_CLASSIFY expected = x < 3 ? SURF_IN : x == 3 ? SURF_ON : SURF_UNKNOWN;
        EXPECT_EQ(ClassOf(VertexAt(sheet.get(), i)), expected) << "vertex " << i;
    }
    G3BooleanCalculator::CloseBoolean(sheet.get());
}

TEST(G3BooleanClassifyFacet, AFaceSharedWithTheMaterialOnTheSameSide) {
    // B = [0,1]^3 in the corner of A = [0,2]^3: B's faces x = 0, y = 0,
    // z = 0 lie in A's faces with both solids behind them.
    std::unique_ptr<G3Surface> a(MakeBox(0, 0, 0, 2, 2, 2)), b(MakeBox(0, 0, 0, 1, 1, 1));
    ClassifyProbe probe;
    probe.Cut(a.get(), b.get());
    probe.ClassifyBoth();
    EXPECT_NEAR(AreaOfClass(b.get(), SURF_ON_SAME), 3.0, 1e-9);
    EXPECT_NEAR(AreaOfClass(b.get(), SURF_IN), 3.0, 1e-9);
    EXPECT_NEAR(AreaOfClass(a.get(), SURF_ON_SAME), 3.0, 1e-9);
    EXPECT_NEAR(AreaOfClass(a.get(), SURF_OUT), 21.0, 1e-9);
    EXPECT_NEAR(AreaOfClass(a.get(), SURF_UNKNOWN) + AreaOfClass(b.get(), SURF_UNKNOWN), 0.0, 1e-12);
}

TEST(G3BooleanClassifyFacet, AFaceSharedByTouchingSolids) {
    std::unique_ptr<G3Surface> a(MakeBox(0, 0, 0, 1, 1, 1)), b(MakeBox(1, 0, 0, 2, 1, 1));
    ClassifyProbe probe;
    probe.Cut(a.get(), b.get());
    probe.ClassifyBoth();
    for (G3Surface* s : {a.get(), b.get()}) {
        EXPECT_NEAR(AreaOfClass(s, SURF_ON_OPPOSITE), 1.0, 1e-9);
        EXPECT_NEAR(AreaOfClass(s, SURF_OUT), 5.0, 1e-9);
    }
}

TEST(G3BooleanClassifyFacet, AFaceInTheSlicePlaneIsKeptEitherWayRound) {
    // The shared face x = 1 of two touching boxes, with the slice plane
    // given in the caller's scale as x = 1 or as its reflection through the
    // origin, in both orientations.
    const double planes[4][4] = {{1, 0, 0, -1}, {1, 0, 0, 1}, {-1, 0, 0, 1}, {-1, 0, 0, -1}};
    for (const double* plane : planes) {
        std::unique_ptr<G3Surface> a(MakeBox(0, 0, 0, 1, 1, 1)), b(MakeBox(1, 0, 0, 2, 1, 1));
        ClassifyProbe probe;
        probe.Cut(a.get(), b.get());
        probe.ClassifyBoth();
        probe.SetSlicePlane(plane);
        for (G3Surface* s : {a.get(), b.get()}) {
            G3Surface* other = s == a.get() ? b.get() : a.get();
            double kept = 0;
            for (int i = 0; i < s->GetFacetCount(); ++i) {
                G3Facet* f = FacetAt(s, i);
                const SURF_CLASSIFY c = probe.Facet(s, f, other);
                if (std::fabs(std::fabs(f->GetPlaneA()) - 1) < 1e-9 && std::fabs(std::fabs(f->GetPlaneD()) - 1000) < 1e-6) {
                    EXPECT_EQ(c, SURF_IN) << "plane " << plane[0] << " " << plane[3];
                    kept += Area(f);
                } else {
                    EXPECT_EQ(c, SURF_OUT);
                }
            }
            EXPECT_NEAR(kept, 1e6, 1e-3);
        }
        probe.SetSlicePlane(nullptr);
    }
}

TEST(G3BooleanClassifyRemove, RemovesEveryFacetOfTheMaskIncludingOnesMovedIntoPlace) {
    std::unique_ptr<G3Surface> box(MakeBox());
    G3BooleanCalculator::OpenBoolean(box.get());
    const SURF_CLASSIFY classes[6] = {SURF_IN, SURF_OUT, SURF_ON_SAME, SURF_OUT, SURF_IN, SURF_IN};
    for (int i = 0; i < 6; ++i) G3BooleanFacetData::Of(FacetAt(box.get(), i))->SetClass(classes[i]);
    ClassifyProbe probe;
    probe.Remove(box.get(), SURF_IN | SURF_ON_SAME);
    ASSERT_EQ(box->GetFacetCount(), 2);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(ClassOf(FacetAt(box.get(), i)), SURF_OUT);
    G3BooleanCalculator::CloseBoolean(box.get());
}

}  // namespace
