// Point and segment queries against one solid between OpenFindIntersection
// and CloseFindIntersection: point and ray classes, segment crossings, the
// facet under a point, and the bracket's refusals.
#include <trelvik/operations/G3BooleanCalculator.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/operations/G3BCPointWriter.h>

#include "support/SampleSolids.h"
#include "support/SphereSolid.h"

namespace {

using trelvik_test::MakeBox;

struct Hit {
    std::array<double, 3> point;
    G3Facet* facet;
};

class Recorder : public G3BCPointWriter {
public:
    void WritePoint(const double* point, G3Facet* facet) override {
        hits.push_back({{point[0], point[1], point[2]}, facet});
    }
    std::vector<Hit> hits;
};

G3Facet* FacetAt(G3Surface* s, int i) { return static_cast<G3Facet*>(s->GetFacetList()->get(i)); }

// The facet of s whose plane is axis = value (MakeBox order: bottom, top,
// y0, y1, x0, x1).
G3Facet* Face(G3Surface* s, int index) { return FacetAt(s, index); }

// Opens the queries on a surface for one test and closes them after.
class OpenQueries {
public:
    explicit OpenQueries(G3Surface* s) : surface(s) { opened = calculator.OpenFindIntersection(s); }
    ~OpenQueries() { calculator.CloseFindIntersection(surface); }
    G3BooleanCalculator calculator;
    G3Surface* surface;
    bool opened;
};

TEST(G3BooleanQueryPoint, InsideOutsideAndOnACube) {
    std::unique_ptr<G3Surface> cube(MakeBox(0, 0, 0, 2, 2, 2));
    OpenQueries q(cube.get());
    ASSERT_TRUE(q.opened);
    struct Case {
        const char* name;
        double p[3];
        SURF_CLASSIFY expected;
    } cases[] = {
        {"inside", {1, 0.7, 1.3}, SURF_IN},
        {"just inside a face", {1, 1, 2 - 1e-5}, SURF_IN},
        {"just outside a face", {1, 1, 2 + 1e-5}, SURF_OUT},
        {"outside, in the box's margin", {1, 1, 2 + 5e-6}, SURF_OUT},
        {"far outside", {9, -7, 30}, SURF_OUT},
        {"on a face", {1, 1.2, 2}, SURF_ON},
        {"on an edge", {2, 2, 0.9}, SURF_ON},
        {"on a corner", {0, 2, 2}, SURF_ON},
    };
    for (const Case& c : cases) EXPECT_EQ(q.calculator.FindVertexClassify(c.p), c.expected) << c.name;
}

TEST(G3BooleanQueryPoint, ThePointNearACornerGetsTheSameAnswerEveryTime) {
    // From a point near a corner the farthest corner is sqrt(3) extents
    // away: a ray of 1.5 extents towards it would end inside the cube and
    // see no crossing.
    std::unique_ptr<G3Surface> cube(MakeBox());
    OpenQueries q(cube.get());
    ASSERT_TRUE(q.opened);
    double inside[3] = {1e-3, 1e-3, 1e-3};
    double outside[3] = {-1e-3, 1e-3, 1e-3};
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(q.calculator.FindVertexClassify(inside), SURF_IN) << "try " << i;
        ASSERT_EQ(q.calculator.FindVertexClassify(outside), SURF_OUT) << "try " << i;
    }
}

TEST(G3BooleanQueryPoint, ALargeSphereClassesPointsByTheirDistanceFromTheCentre) {
    // 200 x 100 facets: enough for the classification rays to use a grid
    // finer than the segment queries' one. Points well inside and outside
    // the polyhedron, and one on a facet's centre.
    std::unique_ptr<G3Surface> sphere(trelvik_test::MakeSphere(200, 100));
    OpenQueries q(sphere.get());
    ASSERT_TRUE(q.opened);
    unsigned state = 12345;
    auto next = [&] {
        state = state * 1103515245u + 12345u;
        return ((state >> 8) & 0xffff) / 65535.0 * 2.0 - 1.0;
    };
    for (int i = 0; i < 300; ++i) {
        double d[3] = {next(), next(), next()};
        const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        if (len < 1e-3) continue;
        const double r = i % 2 == 0 ? 0.99 * std::fabs(next()) : 1.0 + 0.5 * std::fabs(next()) + 1e-3;
        double p[3] = {r * d[0] / len, r * d[1] / len, r * d[2] / len};
        EXPECT_EQ(q.calculator.FindVertexClassify(p), r < 1.0 ? SURF_IN : SURF_OUT) << "point " << i << " r " << r;
    }
    // Near the surface, the answers match those of rays tested against
    // every facet of the sphere.
    for (int i = 0; i < 300; ++i) {
        double d[3] = {next(), next(), next()};
        const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        if (len < 1e-3) continue;
        const double r = 0.998 + 0.004 * std::fabs(next());
        double p[3] = {r * d[0] / len, r * d[1] / len, r * d[2] / len};
        SURF_CLASSIFY reference = SURF_UNKNOWN;
        for (int attempt = 0; attempt < 100 && reference == SURF_UNKNOWN; ++attempt) {
            double end[3];
            G3BooleanCalculator::GenerateRandomRay(p, end, 10.0);
            reference = G3BooleanCalculator::TestPointAndFacetList(p, end, sphere->GetFacetList(), nullptr);
        }
        ASSERT_NE(reference, SURF_UNKNOWN);
        EXPECT_EQ(q.calculator.FindVertexClassify(p), reference) << "point " << i << " r " << r;
    }
    G3Facet* f = FacetAt(sphere.get(), 5000);
    double c[3] = {0, 0, 0};
    int n = 0;
    G3FacetVertexIterator it(f);
    while (it.hasNext()) {
        const double* v = static_cast<G3Vertex*>(it.next())->GetXYZ();
        for (int k = 0; k < 3; ++k) c[k] += v[k];
        ++n;
    }
    for (double& x : c) x /= n;
    EXPECT_EQ(q.calculator.FindVertexClassify(c), SURF_ON);
}

TEST(G3BooleanQueryRay, WhatLiesBeyondAFacePoint) {
    std::unique_ptr<G3Surface> cube(MakeBox(0, 0, 0, 2, 2, 2));
    OpenQueries q(cube.get());
    ASSERT_TRUE(q.opened);
    double onTop[3] = {0.5, 1.5, 2};
    // The rays are drawn on q's side of the plane normal to q - p through p.
    double up[3] = {0.5, 1.5, 3}, down[3] = {0.5, 1.5, 1};
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(q.calculator.FindRayClassify(onTop, up, nullptr), SURF_OUT);
        EXPECT_EQ(q.calculator.FindRayClassify(onTop, down, nullptr), SURF_IN);
    }
}

TEST(G3BooleanQuerySegment, CrossingsThroughTwoCubesAreWrittenAlongTheSegment) {
    // Two unit cubes apart on x; the segment passes through both.
    std::unique_ptr<G3Surface> s(MakeBox());
    std::unique_ptr<G3Surface> other(MakeBox(2, 0, 0, 3, 1, 1));
    s->Copy(other.get());
    s->FormPlaneEquation();
    OpenQueries q(s.get());
    ASSERT_TRUE(q.opened);
    double p[3] = {-1, 0.5, 0.25}, e[3] = {4, 0.5, 0.25};
    Recorder r;
    q.calculator.FindIntersections(p, e, &r);
    ASSERT_EQ(r.hits.size(), 4u);
    const double xs[4] = {0, 1, 2, 3};
    G3Facet* faces[4] = {Face(s.get(), 4), Face(s.get(), 5), Face(s.get(), 10), Face(s.get(), 11)};
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(r.hits[k].point[0], xs[k], 1e-12) << k;
        EXPECT_NEAR(r.hits[k].point[1], 0.5, 1e-12) << k;
        EXPECT_NEAR(r.hits[k].point[2], 0.25, 1e-12) << k;
        EXPECT_EQ(r.hits[k].facet, faces[k]) << k;
    }
}

TEST(G3BooleanQuerySegment, EndsOnFacesAndSegmentsMissingTheSolid) {
    std::unique_ptr<G3Surface> cube(MakeBox(0, 0, 0, 2, 2, 2));
    G3Facet* top = Face(cube.get(), 1);
    OpenQueries q(cube.get());
    ASSERT_TRUE(q.opened);
    struct Case {
        const char* name;
        double p[3], q[3];
        std::vector<std::array<double, 3>> points;
    } cases[] = {
        {"inside to outside through the top", {1, 1, 1}, {1, 1, 3}, {{1, 1, 2}}},
        {"starting on the top going in", {0.5, 1, 2}, {0.5, 1, 1}, {{0.5, 1, 2}}},
        {"ending on the top", {0.5, 1, 1}, {0.5, 1, 2}, {}},
        {"inside only", {0.5, 0.5, 0.5}, {1.5, 1.5, 1.5}, {}},
        {"missing the box", {5, 5, 5}, {6, 7, 8}, {}},
        {"passing beside the cube", {-1, 3, 1}, {3, 3, 1}, {}},
    };
    for (const Case& c : cases) {
        Recorder r;
        q.calculator.FindIntersections(c.p, c.q, &r);
        ASSERT_EQ(r.hits.size(), c.points.size()) << c.name;
        for (size_t k = 0; k < c.points.size(); ++k) {
            for (int a = 0; a < 3; ++a) EXPECT_NEAR(r.hits[k].point[a], c.points[k][a], 1e-12) << c.name;
            EXPECT_EQ(r.hits[k].facet, top) << c.name;
        }
    }
}

TEST(G3BooleanQuerySegment, ASegmentInAFacePlaneReportsTheOutlineCrossingsBeyondItsEnds) {
    std::unique_ptr<G3Surface> cube(MakeBox(0, 0, 0, 2, 2, 2));
    G3Facet* top = Face(cube.get(), 1);
    OpenQueries q(cube.get());
    ASSERT_TRUE(q.opened);
    double p[3] = {0.5, 1.25, 2}, e[3] = {1.5, 1.25, 2};
    Recorder r;
    q.calculator.FindIntersections(p, e, &r);
    ASSERT_EQ(r.hits.size(), 2u);
    double xs[2] = {r.hits[0].point[0], r.hits[1].point[0]};
    if (xs[0] > xs[1]) std::swap(xs[0], xs[1]);
    EXPECT_NEAR(xs[0], 0.0, 1e-12);
    EXPECT_NEAR(xs[1], 2.0, 1e-12);
    for (const Hit& h : r.hits) {
        EXPECT_EQ(h.facet, top);
        EXPECT_NEAR(h.point[1], 1.25, 1e-12);
        EXPECT_NEAR(h.point[2], 2.0, 1e-12);
    }
}

TEST(G3BooleanQueryFacet, TheFacetUnderAPoint) {
    std::unique_ptr<G3Surface> cube(MakeBox(0, 0, 0, 2, 2, 2));
    OpenQueries q(cube.get());
    ASSERT_TRUE(q.opened);
    double onTop[3] = {0.5, 1.5, 2}, onX1[3] = {2, 0.3, 1.7};
    EXPECT_EQ(q.calculator.FindFacet(onTop), Face(cube.get(), 1));
    EXPECT_EQ(q.calculator.FindFacet(onX1), Face(cube.get(), 5));
    // On the edge shared by the top and the x1 face: one of the two.
    double onEdge[3] = {2, 1, 2};
    G3Facet* f = q.calculator.FindFacet(onEdge);
    EXPECT_TRUE(f == Face(cube.get(), 1) || f == Face(cube.get(), 5));
    double inside[3] = {1, 1, 1}, nearTop[3] = {1, 1, 2 - 1e-4}, away[3] = {7, 7, 7};
    EXPECT_EQ(q.calculator.FindFacet(inside), nullptr);
    EXPECT_EQ(q.calculator.FindFacet(nearTop), nullptr);
    EXPECT_EQ(q.calculator.FindFacet(away), nullptr);
}

TEST(G3BooleanQueryBracket, QueriesOutsideTheBracketAndMismatchedCallsAreRefused) {
    std::unique_ptr<G3Surface> cube(MakeBox()), other(MakeBox(5, 5, 5, 6, 6, 6));
    G3BooleanCalculator calculator;
    double inside[3] = {0.5, 0.5, 0.5}, onTop[3] = {0.5, 0.5, 1}, up[3] = {0.5, 0.5, 2};
    Recorder r;

    // Nothing open yet.
    EXPECT_EQ(calculator.FindVertexClassify(inside), SURF_UNKNOWN);
    EXPECT_EQ(calculator.FindRayClassify(onTop, up, nullptr), SURF_UNKNOWN);
    EXPECT_EQ(calculator.FindFacet(onTop), nullptr);
    calculator.FindIntersections(inside, up, &r);
    EXPECT_TRUE(r.hits.empty());
    EXPECT_FALSE(calculator.CloseFindIntersection(cube.get()));
    EXPECT_FALSE(calculator.OpenFindIntersection(nullptr));

    ASSERT_TRUE(calculator.OpenFindIntersection(cube.get()));
    // A second open, of this or another surface, changes nothing.
    EXPECT_FALSE(calculator.OpenFindIntersection(other.get()));
    EXPECT_FALSE(calculator.OpenFindIntersection(cube.get()));
    EXPECT_EQ(other->GetExDataProvider(), nullptr);
    // Closing another surface does not close this one.
    EXPECT_FALSE(calculator.CloseFindIntersection(other.get()));
    EXPECT_EQ(calculator.FindVertexClassify(inside), SURF_IN);
    EXPECT_EQ(calculator.FindFacet(onTop), Face(cube.get(), 1));
    EXPECT_TRUE(calculator.CloseFindIntersection(cube.get()));
    EXPECT_EQ(cube->GetExDataProvider(), nullptr);
    EXPECT_FALSE(calculator.CloseFindIntersection(cube.get()));
    EXPECT_EQ(calculator.FindVertexClassify(inside), SURF_UNKNOWN);

    // The calculator then serves another surface.
    ASSERT_TRUE(calculator.OpenFindIntersection(other.get()));
    double inOther[3] = {5.5, 5.5, 5.5};
    EXPECT_EQ(calculator.FindVertexClassify(inOther), SURF_IN);
    EXPECT_EQ(calculator.FindVertexClassify(inside), SURF_OUT);
    EXPECT_TRUE(calculator.CloseFindIntersection(other.get()));
}

TEST(G3BooleanQueryBracket, ACalculatorDestroyedWhileOpenLeavesNoGrid) {
    // Left open, the calculator's grid goes with it (the sanitizer build
    // sees a leak otherwise); the work records stay on the surface, whose
    // owner removes them (the surface may be gone by the time the
    // calculator is).
    std::unique_ptr<G3Surface> cube(MakeBox());
    {
        G3BooleanCalculator calculator;
        ASSERT_TRUE(calculator.OpenFindIntersection(cube.get()));
    }
    ASSERT_NE(cube->GetExDataProvider(), nullptr);
    G3BooleanCalculator::CloseBoolean(cube.get());
}

}  // namespace
