// The cover's outline walk through its end-point hash gives exactly the
// chain of the plain rescanning walk: random boundary loops (some sharing a
// vertex, some closing through a distinct vertex less than the point
// tolerance away, some open), dangling edges and shuffled edge orders.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/terrain/detail/G3LandscapeOutline.h>

using trelvik::detail::WalkOutline;
using trelvik::detail::WalkOutlineByScan;

namespace {

TEST(LandscapeOutline, HashedWalkMatchesTheRescanningWalk)
{
    std::mt19937 rng(20261215);
    std::uniform_real_distribution<double> coord(-50.0, 50.0);
    std::uniform_real_distribution<double> nudge(-3e-7, 3e-7);
    for (int round = 0; round < 200; ++round) {
        G3Surface s;
        std::vector<G3Edge*> edges;
        const int loops = 1 + static_cast<int>(rng() % 4);
        std::vector<G3Vertex*> shared;
        for (int l = 0; l < loops; ++l) {
            const int n = 3 + static_cast<int>(rng() % 12);
            std::vector<G3Vertex*> ring;
            for (int k = 0; k < n; ++k) {
                // Now and then a vertex of an earlier loop (a pinch point).
                if (!shared.empty() && rng() % 6 == 0)
                    ring.push_back(shared[rng() % shared.size()]);
                else
                    ring.push_back(s.AddVertex(coord(rng), coord(rng), rng() % 3 == 0 ? 0.0 : coord(rng)));
            }
            const int kind = static_cast<int>(rng() % 3);
            for (int k = 0; k < n; ++k) {
                G3Vertex* a = ring[k];
                G3Vertex* b = ring[(k + 1) % n];
                if (k == n - 1) {
                    if (kind == 1)
                        continue;  // left open
                    if (kind == 2)  // closed through a distinct, equal vertex
                        b = s.AddVertex(b->GetX() + nudge(rng), b->GetY() + nudge(rng), b->GetZ() + nudge(rng));
                }
                if (a == b)
                    continue;
                G3Edge* e = s.AddEdge(a, b, nullptr);
                if (rng() % 2 == 0)
                    e->SwapVertex();
                edges.push_back(e);
            }
            shared.insert(shared.end(), ring.begin(), ring.end());
        }
        for (int d = static_cast<int>(rng() % 3); d > 0; --d)
            edges.push_back(s.AddEdge(shared[rng() % shared.size()], s.AddVertex(coord(rng), coord(rng), 0.0), nullptr));
        std::shuffle(edges.begin(), edges.end(), rng);

        const std::vector<G3Vertex*> hashed = WalkOutline(edges);
        const std::vector<G3Vertex*> scanned = WalkOutlineByScan(edges);
        ASSERT_EQ(hashed, scanned) << "round " << round;
        ASSERT_GE(hashed.size(), 2u);
    }
    EXPECT_TRUE(WalkOutline({}).empty());
}

// A square loop listed out of order comes back in walking order, closed by
// its first vertex; an edge of a second loop is not used.
TEST(LandscapeOutline, ChainsOneLoopInWalkingOrder)
{
    G3Surface s;
    G3Vertex* v[4] = {s.AddVertex(0, 0, 0), s.AddVertex(1, 0, 0), s.AddVertex(1, 1, 0), s.AddVertex(0, 1, 0)};
    G3Vertex* far1 = s.AddVertex(5, 5, 0);
    G3Vertex* far2 = s.AddVertex(6, 5, 0);
    std::vector<G3Edge*> edges = {s.AddEdge(v[0], v[1], nullptr), s.AddEdge(far1, far2, nullptr),
                                  s.AddEdge(v[3], v[2], nullptr), s.AddEdge(v[3], v[0], nullptr),
                                  s.AddEdge(v[1], v[2], nullptr)};
    const std::vector<G3Vertex*> chain = WalkOutline(edges);
    EXPECT_EQ(chain, (std::vector<G3Vertex*>{v[0], v[1], v[2], v[3], v[0]}));
}

}  // namespace
