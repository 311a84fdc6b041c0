// The slope estimate that walks the vertices in the order the facets reach
// them, several rings side by side, gives every vertex's record exactly what
// the plain walk in pool order gives: random triangulated grids with holes
// and open seams (vertices doubled a hair apart), vertices added in
// shuffled order, a fan with more facets than a vertex usually meets, a
// vertex without facets, boundary records that already carry a slope just
// below, at and above the kept-slope threshold, and ids that are not the
// pool places (the plain walk is then taken) or that repeat another's. The planes it forms on the
// way are those the surface forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/foundation/GHeap.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/terrain/G3Derivative.h>
#include <trelvik/terrain/detail/G3LandscapeSmoothing.h>

using trelvik::detail::EstimateDerivatives;
using trelvik::detail::RecordAndEstimateByFacets;

namespace {

G3Vertex* VertexAt(G3Surface* s, int i) { return static_cast<G3Vertex*>(s->GetVertexList()->get(i)); }

// A terrain made twice from one seed is the same surface, element by
// element. Each vertex gets a preset slope or none.
struct Terrain {
    G3Surface surface;
    std::vector<double> presets;  // d1, d2 per vertex; d1 below -1e30: none
};

void Build(unsigned seed, Terrain* t)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const int side = 2 + static_cast<int>(rng() % 11);
    const int count = (side + 1) * (side + 1);
    // The vertices join the pool in shuffled order: the facets then reach
    // them in an order other than the pool's.
    std::vector<int> order(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        order[static_cast<std::size_t>(i)] = i;
    std::shuffle(order.begin(), order.end(), rng);
    std::vector<G3Vertex*> grid(static_cast<std::size_t>(count), nullptr);
    for (int k : order) {
        const int i = k % (side + 1), j = k / (side + 1);
        grid[static_cast<std::size_t>(k)] =
            t->surface.AddVertex(i + 0.2 * unit(rng), j + 0.2 * unit(rng), 3.0 * unit(rng));
    }
    auto at = [&](int i, int j) -> G3Vertex* {
        G3Vertex* v = grid[static_cast<std::size_t>(j * (side + 1) + i)];
        // Now and then a facet gets a twin of the vertex: an open seam.
        if (rng() % 11 == 0)
            return t->surface.AddVertex(v->GetX() + 1e-7, v->GetY(), v->GetZ());
        return v;
    };
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) {
            // Some cells stay empty: holes with boundary vertices around.
            if (rng() % 7 == 0)
                continue;
            G3Vertex* lower[3] = {at(i, j), at(i + 1, j), at(i + 1, j + 1)};
            G3Vertex* upper[3] = {at(i, j), at(i + 1, j + 1), at(i, j + 1)};
            t->surface.AddFacet(3, lower, 1);
            t->surface.AddFacet(3, upper, 1);
        }
    // A fan of 40 uneven facets about one centre, part of it left open.
    G3Vertex* centre = t->surface.AddVertex(50.0, 50.0, 9.0);
    std::vector<G3Vertex*> rim;
    const double pi = std::acos(-1.0);
    for (int i = 0; i < 40; ++i) {
        const double a = 2.0 * pi * i / 40.0, r = 3.0 + 4.0 * unit(rng);
        rim.push_back(t->surface.AddVertex(50.0 + r * std::cos(a), 50.0 + r * std::sin(a), 6.0 * unit(rng)));
    }
    const int gap = static_cast<int>(rng() % 3);
    for (int i = 0; i + gap < 40; ++i) {
        G3Vertex* corners[3] = {centre, rim[static_cast<std::size_t>(i)], rim[static_cast<std::size_t>((i + 1) % 40)]};
        t->surface.AddFacet(3, corners, 1);
    }
    // A vertex on no facet.
    t->surface.AddVertex(-5.0, -5.0, 1.0);

    const double slopes[] = {0.0, 5e-6, 1e-5, -1e-5, 0.3};
    const int n = t->surface.GetVertexCount();
    t->presets.assign(2 * static_cast<std::size_t>(n), -1e300);
    for (int i = 0; i < n; ++i)
        if (rng() % 3 == 0) {
            t->presets[2 * static_cast<std::size_t>(i)] = slopes[rng() % 5];
            t->presets[2 * static_cast<std::size_t>(i) + 1] = slopes[rng() % 5];
        }
    t->surface.FormPlaneEquation();
}

// Gives the vertices with a preset a record carrying it (from store when
// there is one); the others keep a null link unless all is set.
void Preset(Terrain* t, bool all, std::vector<G3Derivative>* store)
{
    for (int i = 0; i < t->surface.GetVertexCount(); ++i) {
        const double d1 = t->presets[2 * static_cast<std::size_t>(i)];
        if (d1 < -1e30 && !all)
            continue;
        G3Derivative* r = store != nullptr ? &store->emplace_back() : new G3Derivative();
        if (d1 >= -1e30) {
            r->d1 = d1;
            r->d2 = t->presets[2 * static_cast<std::size_t>(i) + 1];
        }
        VertexAt(&t->surface, i)->SetExData(r);
    }
}

long UsedSlots(GHeap* heap)
{
    long used = 0;
    for (GArrayCollection* list : {heap->GetFreeBlocks(), heap->GetFullBlocks()})
        for (int i = 0; i < list->size(); ++i)
            used += heap->GetSlotsPerBlock() - static_cast<GHeapBlock*>(list->get(i))->freeCount;
    return used;
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

TEST(LandscapeEstimateOrder, SideBySideWalkGivesThePlainWalksRecords)
{
    for (unsigned seed = 1; seed <= 40; ++seed)
        for (bool stored : {false, true}) {
            const std::string what = "seed " + std::to_string(seed) + (stored ? " stored" : " pooled");
            Terrain plain, fast;
            Build(seed, &plain);
            Build(seed, &fast);
            ASSERT_EQ(plain.surface.GetVertexCount(), fast.surface.GetVertexCount());
            const int n = plain.surface.GetVertexCount();

            Preset(&plain, true, nullptr);
            EstimateDerivatives(&plain.surface);

            std::vector<G3Derivative> store;
            // The preset records and the ones made by the estimate share
            // the store: reserved for both, so that no slot moves.
            if (stored)
                store.reserve(2 * static_cast<std::size_t>(n));
            Preset(&fast, false, stored ? &store : nullptr);
            // The fast walk forms the planes itself: stale ones are left.
            GArrayCollection* facets = fast.surface.GetFacetList();
            for (int i = 0; i < facets->size(); ++i)
                std::fill_n(static_cast<G3Facet*>(facets->get(i))->GetPlane(), 4, 7.5);
            // Now and then the ids are not the pool places, which the walk
            // in facet order relies on: it falls back on the plain one.
            if (seed % 5 == 0)
                for (Terrain* t : {&plain, &fast})
                    for (int i = 0; i < n; ++i)
                        VertexAt(&t->surface, i)->SetId(n - 1 - i);
            // Or a few vertices carry the id of another (whose place it
            // is): each vertex must still be estimated once.
            if (seed % 5 == 1)
                for (Terrain* t : {&plain, &fast})
                    for (int i = 1; i < n; i += 7)
                        VertexAt(&t->surface, i)->SetId(i - 1);
            const long pooledBefore = UsedSlots(G3Derivative::GetClassHeap());
            RecordAndEstimateByFacets(&fast.surface, stored ? &store : nullptr);
            if (stored) {
                EXPECT_EQ(UsedSlots(G3Derivative::GetClassHeap()), pooledBefore) << what;
            }

            GArrayCollection* plainFacets = plain.surface.GetFacetList();
            ASSERT_EQ(plainFacets->size(), facets->size()) << what;
            for (int i = 0; i < facets->size(); ++i) {
                const double* pa = static_cast<G3Facet*>(plainFacets->get(i))->GetPlane();
                const double* pb = static_cast<G3Facet*>(facets->get(i))->GetPlane();
                for (int k = 0; k < 4; ++k)
                    EXPECT_TRUE(SameBits(pa[k], pb[k])) << what << " facet " << i << " plane " << k;
            }
            int leaning = 0;
            for (int i = 0; i < n; ++i) {
                auto* a = dynamic_cast<G3Derivative*>(VertexAt(&plain.surface, i)->GetExData());
                auto* b = dynamic_cast<G3Derivative*>(VertexAt(&fast.surface, i)->GetExData());
                ASSERT_NE(a, nullptr) << what;
                ASSERT_NE(b, nullptr) << what << " vertex " << i << " got no record";
                const double pa[6] = {a->d1, a->d2, a->d3, a->d4, a->d5, a->d6};
                const double pb[6] = {b->d1, b->d2, b->d3, b->d4, b->d5, b->d6};
                for (int k = 0; k < 6; ++k)
                    EXPECT_TRUE(SameBits(pa[k], pb[k]))
                        << what << " vertex " << i << " d" << k + 1 << ": " << pa[k] << " vs " << pb[k];
                leaning += std::fabs(a->d1) > 1e-3 ? 1 : 0;
            }
            EXPECT_GT(leaning, 0) << what << ": the terrain is not flat";

            for (Terrain* t : {&plain, &fast})
                for (int i = 0; i < n; ++i) {
                    G3Vertex* v = VertexAt(&t->surface, i);
                    if (!stored || t == &plain)
                        delete v->GetExData();
                    v->SetExData(nullptr);
                }
        }
}
