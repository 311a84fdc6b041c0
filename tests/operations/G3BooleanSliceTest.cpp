// Sections of surfaces by planes: section facets and section segments.
#include <trelvik/operations/G3BooleanCalculator.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Interval.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Vertex.h>

#include "support/SampleSolids.h"
#include "support/SphereSolid.h"
#include "support/SurfaceChecker.h"

namespace {

using namespace trelvik_test;


double IntervalLength(G3IntervalList* list) {
    double total = 0.0;
    GArrayCollection* pieces = list->GetIntervalList();
    for (int i = 0; i < pieces->size(); ++i) {
        G3Interval* piece = static_cast<G3Interval*>(pieces->get(i));
        double d2 = 0.0;
        for (int a = 0; a < 3; ++a) d2 += std::pow(piece->GetXYZ2(a) - piece->GetXYZ1(a), 2);
        total += std::sqrt(d2);
    }
    return total;
}

// Every vertex of s satisfies the plane equation.
void ExpectInPlane(G3Surface* s, const double* p) {
    for (int i = 0; i < s->GetVertexCount(); ++i) {
        const double* v = static_cast<G3Vertex*>(s->GetVertexList()->get(i))->GetCoo();
        EXPECT_NEAR(p[0] * v[0] + p[1] * v[1] + p[2] * v[2] + p[3], 0.0, 1e-9);
    }
}

TEST(G3BooleanSliceDivide, SectionsOfACube) {
    struct Case {
        const char* name;
        double plane[4];
        double area;
        int vertices;
    } cases[] = {
        {"middle", {0.0, 0.0, 1.0, -0.5}, 1.0, 4},
        {"oblique through two edges", {1.0, 0.0, 1.0, -1.0}, std::sqrt(2.0), 4},
        {"hexagon", {1.0, 1.0, 1.0, -1.5}, 0.0, 6},
    };
    // The regular hexagon through the cube's edge midpoints has side
    // sqrt(2)/2 and area 3 sqrt(3)/2 * (1/2) = 3 sqrt(3) / 4; the plane's
    // normal is not unit, which the section does not care about.
    cases[2].area = 3.0 * std::sqrt(3.0) / 4.0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::unique_ptr<G3Surface> cube(MakeBox());
        G3Surface* sections = nullptr;
        ASSERT_TRUE(G3BooleanCalculator::Divide(cube.get(), 1, k.plane, &sections));
        std::unique_ptr<G3Surface> result(sections);
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result->GetFacetCount(), 1);
        EXPECT_EQ(result->GetVertexCount(), k.vertices);
        EXPECT_TRUE(IsConsistent(result.get()));
        EXPECT_NEAR(SurfaceArea(result.get()), k.area, 1e-9);
        ExpectInPlane(result.get(), k.plane);
        // The cube is only read.
        EXPECT_TRUE(IsClosedManifold(cube.get(), 0, 1.0));
    }
}

TEST(G3BooleanSliceDivide, SeveralPlanesAndMisses) {
    std::unique_ptr<G3Surface> cube(MakeBox());
    const double planes[12] = {0, 0, 1, -0.25, 0, 0, 1, -5.0, 1, 0, 0, -0.5};
    G3Surface* sections = nullptr;
    ASSERT_TRUE(G3BooleanCalculator::Divide(cube.get(), 3, planes, &sections));
    std::unique_ptr<G3Surface> result(sections);
    EXPECT_EQ(result->GetFacetCount(), 2);
    EXPECT_NEAR(SurfaceArea(result.get()), 2.0, 1e-9);
    EXPECT_TRUE(IsConsistent(result.get()));

    const double beside[4] = {0, 0, 1, -1.5};
    sections = reinterpret_cast<G3Surface*>(cube.get());
    EXPECT_FALSE(G3BooleanCalculator::Divide(cube.get(), 1, beside, &sections));
    EXPECT_EQ(sections, nullptr);
    EXPECT_FALSE(G3BooleanCalculator::Divide(cube.get(), 0, beside, &sections));
    EXPECT_EQ(sections, nullptr);
}

TEST(G3BooleanSliceDivide, SectionAcrossATunnel) {
    // The tunnel box cut across the tunnel: the section contours are not
    // bridged, so the outline (area 9) and the tunnel's square (area 1) come
    // back as two facets in the plane.
    std::unique_ptr<G3Surface> box(MakeTunnelBox());
    const double plane[4] = {0, 0, 1, -1.5};
    G3Surface* sections = nullptr;
    ASSERT_TRUE(G3BooleanCalculator::Divide(box.get(), 1, plane, &sections));
    std::unique_ptr<G3Surface> result(sections);
    EXPECT_TRUE(IsConsistent(result.get()));
    ASSERT_EQ(result->GetFacetCount(), 2);
    EXPECT_EQ(result->GetVertexCount(), 8);
    EXPECT_NEAR(SurfaceArea(result.get()), 10.0, 1e-9);
    ExpectInPlane(result.get(), plane);
}

TEST(G3BooleanSliceDivide, SegmentsOfACubeAndASphere) {
    std::unique_ptr<G3Surface> cube(MakeBox());
    const double planes[8] = {0, 0, 1, -0.5, 0, 1, 0, -0.25};
    G3IntervalList list;
    ASSERT_TRUE(G3BooleanCalculator::Divide(cube.get(), 2, planes, &list));
    EXPECT_EQ(list.GetIntervalList()->size(), 8);
    EXPECT_NEAR(IntervalLength(&list), 8.0, 1e-9);
    // Appended, not replaced.
    ASSERT_TRUE(G3BooleanCalculator::Divide(cube.get(), 1, planes, &list));
    EXPECT_EQ(list.GetIntervalList()->size(), 12);

    G3IntervalList none;
    const double beside[4] = {1, 0, 0, 2};
    EXPECT_FALSE(G3BooleanCalculator::Divide(cube.get(), 1, beside, &none));
    EXPECT_TRUE(none.IsEmpty());
    EXPECT_FALSE(G3BooleanCalculator::Divide(cube.get(), 1, beside, static_cast<G3IntervalList*>(nullptr)));

    // The equator of a lat-long sphere with an even band count is a ring of
    // edges: the section is the regular polygon's perimeter.
    std::unique_ptr<G3Surface> sphere(MakeSphere(24, 12));
    const double equator[4] = {0, 0, 1, 0};
    G3IntervalList ring;
    ASSERT_TRUE(G3BooleanCalculator::Divide(sphere.get(), 1, equator, &ring));
    EXPECT_NEAR(IntervalLength(&ring) / 2.0, 24 * 2.0 * std::sin(std::acos(-1.0) / 24), 1e-9);
}

}  // namespace
