// The coarse ray grid of the classification passes answers, for any
// segment, every facet whose reach the segment passes through, once each
// and in list order: facets of mixed sizes (many too wide for one cell),
// flat sheets, coordinates far from the origin, facets whose vertices moved
// after their work boxes were taken, and segments short and long, along the
// axes, lying in a facet's plane, of no length and far outside.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/foundation/GEnvelope.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/operations/G3BooleanCalculator.h>
#include <trelvik/operations/G3BooleanRecords.h>
#include <trelvik/operations/detail/G3RayFacetGrid.h>

using trelvik::detail::FacetReach;
using trelvik::detail::RayFacetGrid;

namespace {

// Whether the segment p-q meets the closed box lo-hi (slab test).
bool Meets(const double* p, const double* q, const double* lo, const double* hi) {
    double a = 0.0, b = 1.0;
    for (int k = 0; k < 3; ++k) {
        const double d = q[k] - p[k];
        if (d == 0.0) {
            if (p[k] < lo[k] || p[k] > hi[k]) return false;
            continue;
        }
        double u = (lo[k] - p[k]) / d, v = (hi[k] - p[k]) / d;
        if (u > v) std::swap(u, v);
        a = std::max(a, u);
        b = std::min(b, v);
        if (a > b) return false;
    }
    return true;
}

struct Sheet {
    std::unique_ptr<G3Surface> surface;
    double lo[3], hi[3];  // the box of every vertex
};

// `count` triangles about `offset`: most small, some long and thin, a few
// across the whole box; with `flat` all in the plane z = offset.
Sheet RandomTriangles(std::mt19937& rng, int count, double offset, bool flat) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Sheet sheet{std::unique_ptr<G3Surface>(new G3Surface()), {HUGE_VAL, HUGE_VAL, HUGE_VAL},
                {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL}};
    for (int t = 0; t < count; ++t) {
        const double size = t % 23 == 0 ? 10.0 : t % 5 == 0 ? 3.0 : 0.2;
        double c[3] = {offset + 10.0 * unit(rng), offset + 10.0 * unit(rng), offset + (flat ? 0.0 : 10.0 * unit(rng))};
        int corners[3];
        for (int v = 0; v < 3; ++v) {
            double p[3];
            for (int k = 0; k < 3; ++k) p[k] = c[k] + (k == 2 && flat ? 0.0 : size * (unit(rng) - 0.5));
            if (t % 5 == 0 && v == 2) p[1] = c[1];  // long and thin
            for (int k = 0; k < 3; ++k) {
                sheet.lo[k] = std::min(sheet.lo[k], p[k]);
                sheet.hi[k] = std::max(sheet.hi[k], p[k]);
            }
            corners[v] = static_cast<int>(sheet.surface->AddVertex(p[0], p[1], p[2], 0)->GetId());
        }
        sheet.surface->AddFacet(3, corners, 1);
    }
    sheet.surface->FormPlaneEquation();
    return sheet;
}

// Every facet whose reach the segment meets is a candidate; the candidates
// ascend, once each.
void ExpectCandidates(RayFacetGrid& grid, GArrayCollection* facets, const double* p, const double* q,
                      std::vector<int>* out, const char* what, int trial) {
    grid.Candidates(p, q, out);
    ASSERT_TRUE(std::is_sorted(out->begin(), out->end())) << what << " trial " << trial;
    ASSERT_TRUE(std::adjacent_find(out->begin(), out->end()) == out->end()) << what << " trial " << trial;
    for (int n = 0; n < facets->size(); ++n) {
        G3Facet* f = static_cast<G3Facet*>(facets->get(n));
        double lo[3], hi[3];
        if (f->IsPlaneZero() || !FacetReach(f, lo, hi) || !Meets(p, q, lo, hi)) continue;
        ASSERT_TRUE(std::binary_search(out->begin(), out->end(), n))
            << what << " trial " << trial << ": facet " << n << " missing";
    }
}

void ProbeRandomSegments(std::mt19937& rng, const Sheet& sheet, const char* what, bool workBoxesHoldLoops = false) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    GArrayCollection* facets = sheet.surface->GetFacetList();
    RayFacetGrid grid(facets, workBoxesHoldLoops);
    ASSERT_EQ(grid.ListSize(), facets->size());
    double extent = 0.0;
    for (int k = 0; k < 3; ++k) extent = std::max(extent, sheet.hi[k] - sheet.lo[k]);
    std::vector<int> out;
    std::size_t found = 0;
    for (int trial = 0; trial < 600; ++trial) {
        double p[3], q[3], d[3];
        for (int k = 0; k < 3; ++k)
            p[k] = sheet.lo[k] - 0.2 * extent + (sheet.hi[k] - sheet.lo[k] + 0.4 * extent) * unit(rng);
        if (trial % 4 == 1) {
            // From a vertex.
            GArrayCollection* vertices = sheet.surface->GetVertexList();
            const double* v = static_cast<G3Vertex*>(vertices->get(static_cast<int>(rng() % vertices->size())))->GetXYZ();
            std::copy(v, v + 3, p);
        }
        switch (trial % 5) {
            case 0:
                std::fill(d, d + 3, 0.0);
                d[rng() % 3] = unit(rng) < 0.5 ? -1.0 : 1.0;
                break;
            case 1: {
                // Within the plane of a facet.
                const double* plane =
                    static_cast<G3Facet*>(facets->get(static_cast<int>(rng() % facets->size())))->GetPlane();
                for (int k = 0; k < 3; ++k) d[k] = 2.0 * unit(rng) - 1.0;
                const double along = d[0] * plane[0] + d[1] * plane[1] + d[2] * plane[2];
                for (int k = 0; k < 3; ++k) d[k] -= along * plane[k];
                break;
            }
            case 2:
                std::fill(d, d + 3, 0.0);  // no length
                break;
            default:
                for (int k = 0; k < 3; ++k) d[k] = 2.0 * unit(rng) - 1.0;
                break;
        }
        const double length = extent * (trial % 3 == 0 ? 0.05 * unit(rng) : 2.5 * unit(rng));
        for (int k = 0; k < 3; ++k) q[k] = p[k] + length * d[k];
        ExpectCandidates(grid, facets, p, q, &out, what, trial);
        found += out.size();
    }
    // The segments met facets at all, and far outside nothing is answered.
    EXPECT_GT(found, 0u) << what;
    double farP[3], farQ[3];
    for (int k = 0; k < 3; ++k) {
        farP[k] = sheet.hi[k] + 2.0 * extent;
        farQ[k] = sheet.hi[k] + 3.0 * extent;
    }
    grid.Candidates(farP, farQ, &out);
    EXPECT_TRUE(out.empty()) << what;
}

TEST(RayFacetGrid, AnswersEveryFacetWhoseReachTheSegmentMeets) {
    std::mt19937 rng(2718);
    for (double offset : {0.0, 5000.0, -3.3e6}) {
        for (bool flat : {false, true}) {
            Sheet sheet = RandomTriangles(rng, 400, offset, flat);
            ProbeRandomSegments(rng, sheet, flat ? "flat" : "volume");
        }
    }
}

TEST(RayFacetGrid, TakesTheReachAfterTheWorkBoxesWereFormed) {
    // With work records the reach joins the work box (taken when the records
    // were attached) and the facet's box now: moved vertices, some far out of
    // the box that sized the grid, are still found.
    std::mt19937 rng(314);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Sheet sheet = RandomTriangles(rng, 300, 0.0, false);
    G3BooleanCalculator::OpenBoolean(sheet.surface.get());
    GArrayCollection* vertices = sheet.surface->GetVertexList();
    for (int i = 0; i < vertices->size(); i += 7) {
        double* p = static_cast<G3Vertex*>(vertices->get(i))->GetXYZ();
        const double push = i % 21 == 0 ? 25.0 : 0.5;
        for (int k = 0; k < 3; ++k) {
            p[k] += push * (unit(rng) - 0.5);
            sheet.lo[k] = std::min(sheet.lo[k], p[k]);
            sheet.hi[k] = std::max(sheet.hi[k], p[k]);
        }
    }
    ProbeRandomSegments(rng, sheet, "moved");
    G3BooleanCalculator::CloseBoolean(sheet.surface.get());
}

TEST(RayFacetGrid, WorkBoxesThatHoldTheLoopsServeAsTheReaches) {
    // Records formed from the loops as they are: the work boxes alone give
    // the same reaches. Facets whose boxes are empty still take their own.
    for (int every : {0, 4}) {
        std::mt19937 rng(606 + every);
        Sheet sheet = RandomTriangles(rng, 300, -70.0, false);
        G3BooleanCalculator::OpenBoolean(sheet.surface.get());
        GArrayCollection* facets = sheet.surface->GetFacetList();
        for (int n = 0; every > 0 && n < facets->size(); n += every)
            GEnvelope::InitDefault(G3BooleanFacetData::Of(static_cast<G3Facet*>(facets->get(n)))->GetBox());
        ProbeRandomSegments(rng, sheet, every > 0 ? "work boxes, some empty" : "work boxes", true);
        G3BooleanCalculator::CloseBoolean(sheet.surface.get());
    }
}

TEST(RayFacetGrid, FacetsWithEmptyWorkBoxesAreFoundByTheirOwnBoxes) {
    // Work records whose boxes are empty (the canonical empty box) leave
    // the reach to the facets' own boxes, for some facets or for all.
    for (int every : {3, 1}) {
        std::mt19937 rng(99 + every);
        Sheet sheet = RandomTriangles(rng, 200, 100.0, false);
        G3BooleanCalculator::OpenBoolean(sheet.surface.get());
        GArrayCollection* facets = sheet.surface->GetFacetList();
        for (int n = 0; n < facets->size(); n += every)
            GEnvelope::InitDefault(G3BooleanFacetData::Of(static_cast<G3Facet*>(facets->get(n)))->GetBox());
        ProbeRandomSegments(rng, sheet, every == 1 ? "all empty" : "some empty");
        G3BooleanCalculator::CloseBoolean(sheet.surface.get());
    }
}

TEST(RayFacetGrid, AnEmptyOrUnformedListAnswersNothing) {
    std::unique_ptr<G3Surface> s(new G3Surface());
    const double p[3] = {0, 0, 0}, q[3] = {1, 1, 1};
    std::vector<int> out = {7};
    {
        RayFacetGrid grid(s->GetFacetList());
        grid.Candidates(p, q, &out);
        EXPECT_TRUE(out.empty());
    }
    // A facet whose plane was never formed takes part in no ray test.
    s->AddVertex(0, 0, 0, 0);
    s->AddVertex(1, 0, 1, 0);
    s->AddVertex(0, 1, 1, 0);
    int corners[3] = {0, 1, 2};
    s->AddFacet(3, corners, 1);
    const double zero[4] = {0, 0, 0, 0};
    static_cast<G3Facet*>(s->GetFacetList()->get(0))->SetPlane(zero);
    RayFacetGrid grid(s->GetFacetList());
    out = {7};
    grid.Candidates(p, q, &out);
    EXPECT_TRUE(out.empty());
}

}  // namespace
