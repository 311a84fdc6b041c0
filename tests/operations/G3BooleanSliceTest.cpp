// Sections of surfaces by planes: section facets and section segments.
#include <trelvik/operations/G3BooleanCalculator.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include <trelvik/foundation/GEnvelope.h>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/mesh/CExData.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Interval.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/operations/G3BooleanRecords.h>

#include "support/SampleSolids.h"
#include "support/SphereSolid.h"
#include "support/SurfaceChecker.h"

namespace {

using namespace trelvik_test;


// Sums the straight-line length of every interval, first point to second. An empty list gives 0.
double IntervalLength(G3IntervalList* list) {
    double total = 0.0;
    GArrayCollection* pieces = list->GetIntervalList();
    for (int i = 0; i < pieces->size(); ++i) {
        G3Interval* piece = static_cast<G3Interval*>(pieces->get(i));
        double d2 = 0.0;
        // Squared distance over the three axes; the square root is taken once per interval.
        for (int a = 0; a < 3; ++a) d2 += std::pow(piece->GetXYZ2(a) - piece->GetXYZ1(a), 2);
        total += std::sqrt(d2);
    }
    return total;
}

// Every vertex of s satisfies the plane equation.
void ExpectInPlane(G3Surface* s, const double* p) {
    // The residual is the raw plane equation, not divided by the normal's length. With a non-unit
    // normal such as (1, 1, 1), a vertex must lie within 1e-9 / sqrt(3) of the plane.
    for (int i = 0; i < s->GetVertexCount(); ++i) {
        const double* v = static_cast<G3Vertex*>(s->GetVertexList()->get(i))->GetCoo();
        EXPECT_NEAR(p[0] * v[0] + p[1] * v[1] + p[2] * v[2] + p[3], 0.0, 1e-9);
    }
}

// Each case is a plane (a, b, c, d) with a x + b y + c z + d = 0, plus the area and vertex count
// its single section facet should have. For the box MakeBox builds, z = 0.5 gives a 1 by 1 square,
// and x + z = 1 gives a 1 by sqrt(2) rectangle. The hexagon's area is set after the table.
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
    // A fresh cube for each case, so one case's Divide cannot affect the next.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::unique_ptr<G3Surface> cube(MakeBox());
        G3Surface* sections = nullptr;
        // One plane is passed. The section comes back through the out pointer, and the caller
        // takes ownership of it.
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

// Three planes: z = 0.25 and x = 0.5 each cut a unit square, and z = 5 misses the box. The
// expected 2 facets and area 2.0 show that a missing plane adds nothing and does not fail the
// call.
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
    // The out pointer is preset to a non-null value, so the null check below proves that a failing
    // Divide clears it.
    sections = reinterpret_cast<G3Surface*>(cube.get());
    // z = 1.5 lies above the box, so there is no section: the call returns false and the output is
    // null.
    EXPECT_FALSE(G3BooleanCalculator::Divide(cube.get(), 1, beside, &sections));
    EXPECT_EQ(sections, nullptr);
    // A plane count of zero fails the same way.
    EXPECT_FALSE(G3BooleanCalculator::Divide(cube.get(), 0, beside, &sections));
    EXPECT_EQ(sections, nullptr);
}

// Two facets with 8 vertices: the outer outline and the tunnel's square are each a quad, and their
// areas 9 + 1 give the expected 10.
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

// z = 0.5 and y = 0.25 each cross four faces of the box. Each crossing is a segment of length 1,
// which gives 8 segments and a total length of 8.
TEST(G3BooleanSliceDivide, SegmentsOfACubeAndASphere) {
    std::unique_ptr<G3Surface> cube(MakeBox());
    const double planes[8] = {0, 0, 1, -0.5, 0, 1, 0, -0.25};
    G3IntervalList list;
    ASSERT_TRUE(G3BooleanCalculator::Divide(cube.get(), 2, planes, &list));
    EXPECT_EQ(list.GetIntervalList()->size(), 8);
    EXPECT_NEAR(IntervalLength(&list), 8.0, 1e-9);
    // Appended, not replaced.
    ASSERT_TRUE(G3BooleanCalculator::Divide(cube.get(), 1, planes, &list));
    // The second call uses only the first plane (count 1), adding 4 segments to the 8 already
    // there.
    EXPECT_EQ(list.GetIntervalList()->size(), 12);

    G3IntervalList none;
    // x + 2 = 0 is the plane x = -2, outside the box.
    const double beside[4] = {1, 0, 0, 2};
    EXPECT_FALSE(G3BooleanCalculator::Divide(cube.get(), 1, beside, &none));
    EXPECT_TRUE(none.IsEmpty());
    // A null interval list is refused with false.
    EXPECT_FALSE(G3BooleanCalculator::Divide(cube.get(), 1, beside, static_cast<G3IntervalList*>(nullptr)));

    // The equator of a lat-long sphere with an even band count is a ring of
    // edges: the section is the regular polygon's perimeter.
    std::unique_ptr<G3Surface> sphere(MakeSphere(24, 12));
    const double equator[4] = {0, 0, 1, 0};
    G3IntervalList ring;
    ASSERT_TRUE(G3BooleanCalculator::Divide(sphere.get(), 1, equator, &ring));
    // The expected value is the perimeter of a 24-gon of circumradius 1: 24 chords of 2
    // sin(pi/24), about 0.261 each, about 6.27 in all. The measured length is halved, so the test
    // expects each ring segment to come back twice.
    EXPECT_NEAR(IntervalLength(&ring) / 2.0, 24 * 2.0 * std::sin(std::acos(-1.0) / 24), 1e-9);
}

}  // namespace

// --- slicing a solid into two parts -----------------------------------------

// Every vertex of s on the side `sign` of the plane u . x = p[3], u the
// unit direction of p's first three values.
void ExpectOnSide(G3Surface* s, const double* p, int sign) {
    // Dividing by the normal's length turns p[3] into an offset along the unit normal. This
    // convention differs from the plane equation that Divide takes.
    const double len = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    for (int i = 0; i < s->GetVertexCount(); ++i) {
        const double* v = static_cast<G3Vertex*>(s->GetVertexList()->get(i))->GetCoo();
        const double d = (p[0] * v[0] + p[1] * v[1] + p[2] * v[2]) / len - p[3];
        // Vertices lying on the plane (d near 0) pass for either sign.
        EXPECT_GE(sign * d, -1e-9) << i;
    }
}

// The facets of s whose vertices all lie in the plane z = z0.
std::vector<G3Facet*> FacetsAtHeight(G3Surface* s, double z0) {
    // Only z is tested, so a facet qualifies when every corner is within 1e-9 of z0.
    std::vector<G3Facet*> found;
    for (int i = 0; i < s->GetFacetCount(); ++i) {
        G3Facet* f = static_cast<G3Facet*>(s->GetFacetList()->get(i));
        bool all = true;
        G3FacetVertexIterator it(f);
        while (it.hasNext())
            if (std::fabs(static_cast<G3Vertex*>(it.next())->GetCoo()[2] - z0) >= 1e-9) all = false;
        if (all) found.push_back(f);
    }
    return found;
}

// Slice takes the normal and an offset along its unit direction. For example, (3, 3, 0) with r =
// 1/sqrt(2) is x + y = 1, the box's diagonal plane, and (1, 1, 1) with 0.5/sqrt(3) is x + y + z =
// 0.5, which cuts off a corner tetrahedron of volume 0.5^3 / 6, about 0.0208. The downward normal
// with -0.25 puts z >= 0.25, volume 0.75, on the below side.
TEST(G3BooleanSlice, CubeCutIntoTwoClosedParts) {
    const double r = 1.0 / std::sqrt(2.0);
    struct Case {
        const char* name;
        double p[4];
        double below;
    } cases[] = {
        {"middle", {0, 0, 1, 0.5}, 0.5},
        {"low", {0, 0, 1, 0.25}, 0.25},
        {"downward normal", {0, 0, -1, -0.25}, 0.75},
        {"diagonal, long normal", {3, 3, 0, r}, 0.5},
        {"through the centre, oblique", {1, 1, 1, 1.5 / std::sqrt(3.0)}, 0.5},
        {"corner off", {1, 1, 1, 0.5 / std::sqrt(3.0)}, 0.5 * 0.5 * 0.5 / 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        G3BooleanCalculator calc;
        G3Surface* below = nullptr;
        G3Surface* above = nullptr;
        // Slice takes a writable array, so a copy is passed and c.p stays available for the side
        // checks.
        double p[4] = {c.p[0], c.p[1], c.p[2], c.p[3]};
        // The box is built inline; the test keeps no pointer to it.
        ASSERT_TRUE(calc.Slice(MakeBox(), p, true, &below, &above, false));
        std::unique_ptr<G3Surface> lower(below), upper(above);
        ASSERT_NE(below, nullptr);
        ASSERT_NE(above, nullptr);
        // The third argument is the expected volume, so the two parts must add up to the box's
        // volume of 1.
        EXPECT_TRUE(IsClosedManifold(below, 0, c.below, 1e-9));
        EXPECT_TRUE(IsClosedManifold(above, 0, 1.0 - c.below, 1e-9));
        // The below part is on the side the normal points away from.
        ExpectOnSide(below, c.p, -1);
        ExpectOnSide(above, c.p, 1);
        // CheckPlanes gives an empty result on success and is streamed as the failure message
        // otherwise.
        EXPECT_TRUE(CheckPlanes(below, 1e-9).empty()) << CheckPlanes(below, 1e-9);
    }
}

// A plane that misses the box or only touches it (a face, or the edge on x + y = 0) returns false
// but still hands back the whole box as below.
TEST(G3BooleanSlice, PlaneBesideOrTouchingGivesTheWholeSolidInBelow) {
    struct Case {
        const char* name;
        double p[4];
    } cases[] = {
        {"above", {0, 0, 1, 2}},
        {"far above", {0, 0, 1, 1000}},
        {"below", {0, 0, 1, -1}},
        {"far below, long normal", {0, 0, 7, -500}},
        {"on the top face", {0, 0, 1, 1}},
        {"on the bottom face", {0, 0, 1, 0}},
        {"through an edge", {1, 1, 0, 0}},
        {"beside, away from the origin", {1, 0, 0, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        G3BooleanCalculator calc;
        G3Surface* below = nullptr;
        // The above pointer is preset to a non-null dummy so that the test can see Slice clear it.
        G3Surface* above = reinterpret_cast<G3Surface*>(&calc);
        double p[4] = {c.p[0], c.p[1], c.p[2], c.p[3]};
        EXPECT_FALSE(calc.Slice(MakeBox(), p, true, &below, &above, false));
        std::unique_ptr<G3Surface> kept(below);
        EXPECT_EQ(above, nullptr);
        ASSERT_NE(below, nullptr);
        EXPECT_TRUE(IsClosedManifold(below, 0, 1.0, 1e-9));
    }
}

// A near-zero normal, a zero normal and doIt false are each refused. Each refusal nulls both
// outputs and leaves the six-facet box intact.
TEST(G3BooleanSlice, RefusalsLeaveTheSolidUntouched) {
    std::unique_ptr<G3Surface> s(MakeBox());
    G3BooleanCalculator calc;
    struct Case {
        const char* name;
        double p[4];
        bool doIt;
    } cases[] = {
        {"normal too short", {0, 0, 1e-7, 0.5}, true},
        {"zero normal", {0, 0, 0, 0.5}, true},
        {"not done", {0, 0, 1, 0.5}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both outputs are preset to a live pointer, to prove that a refusal overwrites them with
        // null.
        G3Surface* below = s.get();
        G3Surface* above = s.get();
        double p[4] = {c.p[0], c.p[1], c.p[2], c.p[3]};
        EXPECT_FALSE(calc.Slice(s.get(), p, c.doIt, &below, &above, false));
        EXPECT_EQ(below, nullptr);
        EXPECT_EQ(above, nullptr);
        EXPECT_TRUE(IsClosedManifold(s.get(), 0, 1.0));
        EXPECT_EQ(s->GetFacetCount(), 6);
    }
    G3Surface* below = s.get();
    G3Surface* above = s.get();
    double p[4] = {0, 0, 1, 0.5};
    // A null solid is refused the same way.
    EXPECT_FALSE(calc.Slice(nullptr, p, true, &below, &above, false));
    EXPECT_EQ(below, nullptr);
    EXPECT_EQ(above, nullptr);
}

// Unlike Slice, CutUpByPlane takes the plane equation directly. The 2 by 2 by 3 box cut at z = 1
// gives volumes 2·2·1 = 4 below and 2·2·2 = 8 above.
TEST(G3BooleanSlice, CutUpByPlaneTakesThePlaneEquation) {
    // (0, 0, 1, -1) is the plane z - 1 = 0.
    G3BooleanCalculator calc;
    G3Surface* below = nullptr;
    G3Surface* above = nullptr;
    const double p[4] = {0, 0, 1, -1};
    ASSERT_TRUE(calc.CutUpByPlane(MakeBox(0, 0, 0, 2, 2, 3), p, true, &below, &above));
    std::unique_ptr<G3Surface> lower(below), upper(above);
    EXPECT_TRUE(IsClosedManifold(below, 0, 4.0, 1e-9));
    EXPECT_TRUE(IsClosedManifold(above, 0, 8.0, 1e-9));
    GEnvelope box;
    below->FormEnvelope(&box);
    // The lower part's envelope spans exactly z = 0 to 1.
    EXPECT_NEAR(box.GetMax()[2], 1.0, 1e-9);
    EXPECT_NEAR(box.GetMin()[2], 0.0, 1e-9);
}

// Every facet of s tagged with data, and the surface's default facet data
// `fallback`.
G3Surface* TaggedCube(const CExData& data, const CExData& fallback) {
    G3Surface* s = MakeBox();
    // Every facet's data is overwritten through the returned reference.
    for (int i = 0; i < s->GetFacetCount(); ++i) static_cast<G3Facet*>(s->GetFacetList()->get(i))->GetExtendedData() = data;
    s->GetExtendedDataFacetDefault() = fallback;
    return s;
}

TEST(G3BooleanSlice, OnPlaneTakesTheSolidsOwnFaceInThePlaneOut) {
    // The plane z = 1 holds the cube's top face. Without onPlane the cube
    // keeps it and stays whole in *below; with onPlane the cube's own face
    // leaves both parts, and the cutting body's face takes its place.
    CExData tag, none;
    int value = 3;
    tag.Add("ZELD_G3FACE_MATERIAL_INDEX", &value);
    for (bool onPlane : {false, true}) {
        SCOPED_TRACE(onPlane);
        G3BooleanCalculator calc;
        G3Surface* below = nullptr;
        G3Surface* above = nullptr;
        // A long normal: the plane is still z = 1.
        double p[4] = {0, 0, 2, 1};
        // The return value is not checked: without onPlane this plane only touches the top face, a
        // case the earlier test shows returns false.
        calc.Slice(TaggedCube(tag, none), p, true, &below, &above, onPlane);
        std::unique_ptr<G3Surface> lower(below), upper(above);
        ASSERT_NE(below, nullptr);
        EXPECT_TRUE(IsClosedManifold(below, 0, 1.0, 1e-9));
        for (G3Surface* part : {below, above}) {
            // Above may be null when the plane only touches the box.
            if (part == nullptr) continue;
            const std::vector<G3Facet*> top = FacetsAtHeight(part, 1.0);
            if (part == below) {
                // Below always has exactly one facet at z = 1, whichever face supplies it.
                EXPECT_EQ(top.size(), 1u);
            }
            // Stores are compared by identity. The top facet carries the tag only when the cube's
            // own face was kept, that is, without onPlane.
            for (G3Facet* f : top) EXPECT_EQ(f->GetExtendedData().GetStore() == tag.GetStore(), !onPlane);
        }
        if (!onPlane) {
            EXPECT_EQ(above, nullptr);
        }
    }
}

TEST(G3BooleanSlice, SliceEDGivesTheCutFacesTheDefaultData) {
    CExData own, fallback;
    int a = 1, b = 2;
    own.Add("ZELD_G3FACE_MATERIAL_INDEX", &a);
    fallback.Add("ZELD_G3FACE_MATERIAL_INDEX", &b);
    G3BooleanCalculator calc;
    G3Surface* below = nullptr;
    G3Surface* above = nullptr;
    double p[4] = {0, 0, 1, 0.5};
    ASSERT_TRUE(calc.SliceED(TaggedCube(own, fallback), p, true, &below, &above));
    std::unique_ptr<G3Surface> lower(below), upper(above);
    for (G3Surface* part : {below, above}) {
        // z = 0.5 halves the box, so each part has volume 0.5.
        EXPECT_TRUE(IsClosedManifold(part, 0, 0.5, 1e-9));
        const std::vector<G3Facet*> cap = FacetsAtHeight(part, 0.5);
        ASSERT_EQ(cap.size(), 1u);
        for (int i = 0; i < part->GetFacetCount(); ++i) {
            G3Facet* f = static_cast<G3Facet*>(part->GetFacetList()->get(i));
            // The cap facet must carry the surface's fallback data, and every other facet the data
            // it had before the cut.
            EXPECT_EQ(f->GetExtendedData().GetStore(), (f == cap[0] ? fallback : own).GetStore()) << i;
        }
    }

    // Slice gives its cut faces no data.
    ASSERT_TRUE(calc.Slice(TaggedCube(own, fallback), p, true, &below, &above, false));
    // The parts of the earlier cut are still owned by lower and upper, so the out pointers can be
    // reused.
    std::unique_ptr<G3Surface> lower2(below), upper2(above);
    // Index 0 relies on the lower part having a cap at z = 0.5.
    EXPECT_TRUE(FacetsAtHeight(below, 0.5)[0]->GetExtendedData().IsEmpty());
}
