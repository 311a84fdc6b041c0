// The nearest-hit result and its hit list sorted by distance.
#include <trelvik/operations/G3RayTraceResult.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Fake facets and edges: the result only stores their addresses.
G3Facet* FacetNo(int k) { return reinterpret_cast<G3Facet*>(static_cast<std::uintptr_t>(0x1000 + 16 * k)); }
// Edge addresses start in a range separate from the facet ones, so a facet pointer never compares
// equal to an edge pointer in these checks.
G3Edge* EdgeNo(int k) { return reinterpret_cast<G3Edge*>(static_cast<std::uintptr_t>(0x9000 + 16 * k)); }

// Walks the hit list from GetFirstHit along the next links until nullptr, so the distances come
// back in list order.
std::vector<double> Distances(const G3RayTraceMetricResult& r) {
    std::vector<double> out;
    for (G3RayTraceHit* h = r.GetFirstHit(); h != nullptr; h = h->next) out.push_back(h->distance);
    return out;
}

const double kUp[3] = {0, 0, 1};

// A distance of -1 marks a result that has seen no hit yet.
TEST(G3RayTraceMetricResult, NewResultHasNoHit) {
    G3RayTraceMetricResult r;
    EXPECT_EQ(r.GetDistance(), -1);
    EXPECT_EQ(r.GetFirstHit(), nullptr);
    EXPECT_EQ(r.GetHitKind(), G3RayTraceMetricResult::HIT_NONE);
    EXPECT_EQ(r.GetHitFacet(), nullptr);
    EXPECT_EQ(r.GetHitEdge(), nullptr);
}

// From the origin, (3, 4, 0) lies at distance 5.
TEST(G3RayTraceMetricResult, DefaultEyeIsTheOrigin) {
    G3RayTraceMetricResult r;
    const double p[3] = {3, 4, 0};
    EXPECT_TRUE(r.FindFacet(p, kUp, nullptr, nullptr, FacetNo(1)));
    EXPECT_DOUBLE_EQ(r.GetDistance(), 5);
}

// Traced: 5 becomes nearest, 3 is nearer, the second 3 only ties and 7 is farther, so only the
// first two calls return true.
TEST(G3RayTraceMetricResult, FacetHitsAreListedByDistanceAndTheFirstNearestStays) {
    double eye[3] = {0, 0, 0};
    G3RayTraceMetricResult r(eye);
    const double at[4] = {5, 3, 3, 7};
    const bool taken[4] = {true, true, false, false};
    for (int k = 0; k < 4; ++k) {
        const double p[3] = {at[k], 0, 0};
        EXPECT_EQ(r.FindFacet(p, kUp, nullptr, nullptr, FacetNo(k)), taken[k]) << k;
    }
    // Every facet hit enters the sorted list, taken as nearest or not.
    EXPECT_EQ(Distances(r), (std::vector<double>{3, 3, 5, 7}));
    // The later of the two distance-3 hits comes first in the list.
    EXPECT_EQ(r.GetFirstHit()->facet, FacetNo(2));
    EXPECT_EQ(r.GetFirstHit()->next->facet, FacetNo(1));
    EXPECT_EQ(r.GetHitFacet(), FacetNo(1));
    EXPECT_EQ(r.GetHitKind(), G3RayTraceMetricResult::HIT_FACET);
    EXPECT_DOUBLE_EQ(r.HitPointGetX(), 3);
}

// The eye at z = 10 puts the facet 10 away, the edge 2 away and the vertex 1 away.
TEST(G3RayTraceMetricResult, EdgeAndVertexHitsBecomeNearestWithoutARecord) {
    double eye[3] = {0, 0, 10};
    G3RayTraceMetricResult r(eye);
    const double far[3] = {0, 0, 0}, near[3] = {0, 0, 8}, nearer[3] = {0, 0, 9};
    const double n[3] = {0, 1, 0};
    r.FindFacet(far, kUp, nullptr, nullptr, FacetNo(1));
    EXPECT_TRUE(r.FindEdge(near, n, EdgeNo(1)));
    EXPECT_EQ(r.GetHitKind(), G3RayTraceMetricResult::HIT_EDGE);
    EXPECT_EQ(r.GetHitEdge(), EdgeNo(1));
    // The facet named by the earlier hit stays.
    EXPECT_EQ(r.GetHitFacet(), FacetNo(1));
    EXPECT_DOUBLE_EQ(r.HitPointNormalGetY(), 1);
    EXPECT_TRUE(r.FindVertex(nearer, kUp, nullptr));
    EXPECT_EQ(r.GetHitKind(), G3RayTraceMetricResult::HIT_VERTEX);
    // The vertex at z = 9 lies 1 from the eye.
    EXPECT_DOUBLE_EQ(r.GetDistance(), 1);
    // A vertex hit leaves the stored edge as it was.
    EXPECT_EQ(r.GetHitEdge(), EdgeNo(1));
    // Edge and vertex hits add no record, so the list still holds only the facet at 10.
    EXPECT_EQ(Distances(r), (std::vector<double>{10}));
    // A farther edge is not taken.
    EXPECT_FALSE(r.FindEdge(far, n, EdgeNo(2)));
    EXPECT_EQ(r.GetHitEdge(), EdgeNo(1));
}

// From eye (1, 0, 0), the facet point is 2 away and the object point 1 away, so the object wins
// and the facet is cleared.
TEST(G3RayTraceMetricResult, ObjectHitsCarryTheirDataAndAxes) {
    G3RayTraceMetricResult r;
    r.SetEyePosition(1, 0, 0);
    int host = 0, data = 0;
    const double p[3] = {1, 2, 0}, a1[3] = {1, 0, 0}, a2[3] = {0, 1, 0};
    EXPECT_TRUE(r.FindFacet(p, kUp, nullptr, nullptr, FacetNo(1)));
    const double q[3] = {1, 1, 0};
    EXPECT_TRUE(r.FindObject(q, kUp, a1, a2, &host, &data));
    EXPECT_EQ(r.GetHitKind(), G3RayTraceMetricResult::HIT_OBJECT);
    EXPECT_EQ(r.GetHitFacet(), nullptr);
    EXPECT_EQ(r.GetHitObject(), &host);
    EXPECT_EQ(r.GetModelerData(), &data);
    EXPECT_DOUBLE_EQ(r.HitCurvAxis1GetX(), 1);
    EXPECT_DOUBLE_EQ(r.HitCurvAxis2GetY(), 1);
    G3RayTraceHit* first = r.GetFirstHit();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->object, &host);
    EXPECT_EQ(first->facet, nullptr);
    EXPECT_DOUBLE_EQ(first->axis1[0], 1);
    // The facet record has zero axes and no object.
    ASSERT_NE(first->next, nullptr);
    EXPECT_EQ(first->next->object, nullptr);
    EXPECT_DOUBLE_EQ(first->next->axis1[0], 0);
    // Moving the eye keeps the hits gathered so far.
    r.SetEyePosition(0, 0, 0);
    EXPECT_DOUBLE_EQ(r.GetDistance(), 1);
}

}  // namespace
