// The hole maker's ray index hands the ray test a list from which it
// reports exactly the hits, in the same order, that the whole facet pool
// gives: random triangles and quads on a coarse lattice (so that rays run
// along edges, through vertices and across coplanar facets) hit by random
// rays, many of them along the lattice axes, sized like the hole maker's.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/foundation/GEnvelope.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/operations/G3BooleanCalculator.h>
#include <trelvik/operations/G3RayTraceResult.h>
#include <trelvik/terrain/detail/G3HoleMakerIndex.h>

using trelvik::detail::HoleRayIndex;

namespace {

struct Hit {
    G3Facet* facet;
    double distance;
    double point[3];
};

std::vector<Hit> Hits(double* p, double* q, GArrayCollection* facets) {
    G3RayTraceMetricResult result(p);
    G3BooleanCalculator::TestRayAndFacetList(p, q, facets, &result);
    std::vector<Hit> hits;
    for (G3RayTraceHit* h = result.GetFirstHit(); h != nullptr; h = h->next)
        hits.push_back({h->facet, h->distance, {h->point[0], h->point[1], h->point[2]}});
    return hits;
}

}  // namespace

TEST(G3HoleMakerIndex, RaysMeetTheSameFacetsAsThroughTheWholePool) {
    std::mt19937 rng(26);
    std::uniform_int_distribution<int> lattice(0, 8);
    std::uniform_int_distribution<int> corners(3, 4);
    std::uniform_int_distribution<int> axis(0, 3);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    int hitsSeen = 0;
    for (int round = 0; round < 12; ++round) {
        G3Surface s;
        const int facets = 20 + 40 * round;
        for (int f = 0; f < facets; ++f) {
            // A random planar polygon: a triangle, or a quad in a lattice
            // plane of constant x, y or z.
            const int n = corners(rng);
            const int fixed = axis(rng) % 3;
            const double level = lattice(rng);
            G3Vertex* v[4];
            for (int k = 0; k < n; ++k) {
                double xyz[3] = {double(lattice(rng)), double(lattice(rng)), double(lattice(rng))};
                if (n == 4) xyz[fixed] = level;
                v[k] = s.AddVertex(xyz);
            }
            s.AddFacet(n, v, 1);
        }
        ASSERT_GT(s.GetFacetCount(), 0);
        HoleRayIndex index(&s);
        GEnvelope box;
        s.FormEnvelope(&box);
        const double L = std::sqrt(box.XSize() * box.XSize() + box.YSize() * box.YSize() + box.ZSize() * box.ZSize());
        for (int r = 0; r < 60; ++r) {
            double through[3] = {double(lattice(rng)), double(lattice(rng)), double(lattice(rng))};
            double d[3] = {0, 0, 0};
            const int a = axis(rng);
            if (a < 3) {
                d[a] = unit(rng) < 0 ? -1 : 1;
                through[(a + 1) % 3] += 0.5 * (r % 2);
            } else {
                for (double& c : d) c = unit(rng);
                for (double& c : through) c += unit(rng) * 0.5;
            }
            double p[3], q[3];
            for (int k = 0; k < 3; ++k) {
                p[k] = through[k] - L * d[k];
                q[k] = p[k] + 2 * L * d[k];
            }
            GArrayCollection candidates;
            index.Candidates(p, q, &candidates);
            for (int i = 0; i < s.GetFacetCount(); ++i)
                ASSERT_FALSE(static_cast<G3Facet*>(s.GetFacetList()->get(i))->GetMark());
            const std::vector<Hit> plain = Hits(p, q, s.GetFacetList());
            const std::vector<Hit> indexed = Hits(p, q, &candidates);
            ASSERT_EQ(plain.size(), indexed.size()) << "round " << round << " ray " << r;
            for (std::size_t h = 0; h < plain.size(); ++h) {
                EXPECT_EQ(plain[h].facet, indexed[h].facet);
                EXPECT_EQ(plain[h].distance, indexed[h].distance);
                for (int k = 0; k < 3; ++k) EXPECT_EQ(plain[h].point[k], indexed[h].point[k]);
            }
            hitsSeen += static_cast<int>(plain.size());
        }
    }
    EXPECT_GT(hitsSeen, 100);
}

TEST(G3HoleMakerIndex, CellsGrowWithTheCubeRootOfTheFacetCount) {
    EXPECT_EQ(HoleRayIndex::CellsFor(0), 1);
    EXPECT_EQ(HoleRayIndex::CellsFor(7), 1);
    EXPECT_EQ(HoleRayIndex::CellsFor(1000), 10);
    EXPECT_LE(HoleRayIndex::CellsFor(1 << 30), 96);
}
