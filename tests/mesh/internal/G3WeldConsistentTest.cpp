// The weld of the Boolean engine's merged solids, which passes over the
// loops and edges no merged vertex reaches, against the plain
// G3Surface::RemoveEqualsVertex: both run on identical random scenes of
// repeated, jittered and collapsing corners and must leave identical pools,
// links and flags.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Tolerance.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/mesh/detail/G3WeldIndex.h>

#include "support/StructureFingerprint.h"

namespace {

class WeldProbe : public G3Surface {
public:
    // An edge on no facet, listed at both its vertices.
    void AddLooseEdge(G3Vertex* a, G3Vertex* b) { AddEdge(a, b, nullptr); }
};

using trelvik_test::StructureFingerprint;

// A sheet of grid cells whose corners are added one to three times each,
// some copies moved by less than the weld tolerance and some by more, with
// triangles and quads through random copies, a few triangles through two
// copies of one corner (they collapse when the copies merge), facets left
// without edges and edges on no facet (these only where the surface class
// can make them).
template <class Surface>
void BuildScene(unsigned seed, Surface* s) {
    std::mt19937 random(seed);
    auto below = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const int k = 4 + below(5);
    const double jitter[3] = {0.0, 0.3 * G3TOL_WELD, 3.0 * G3TOL_WELD};
    std::vector<std::vector<int>> copies(static_cast<std::size_t>(k * k));
    int next = 0;
    for (int p = 0; p < k * k; ++p) {
        const int n = 1 + below(3);
        for (int c = 0; c < n; ++c) {
            const double d = jitter[below(3)];
            s->AddVertex(p % k + d, p / k - d, 0.1 * ((p * 7) % 3) + d, 0);
            copies[static_cast<std::size_t>(p)].push_back(next++);
        }
    }
    auto copy = [&](int p) {
        const auto& c = copies[static_cast<std::size_t>(p)];
        return c[static_cast<std::size_t>(below(static_cast<int>(c.size())))];
    };
    std::vector<G3Facet*> made;
    for (int y = 0; y + 1 < k; ++y)
        for (int x = 0; x + 1 < k; ++x) {
            const int p00 = y * k + x, p10 = p00 + 1, p01 = p00 + k, p11 = p01 + 1;
            const int kind = below(6);
            if (kind == 0) {
                int ids[4] = {copy(p00), copy(p10), copy(p11), copy(p01)};
                made.push_back(s->AddFacet(4, ids, 1));
            } else if (kind == 1 && copies[static_cast<std::size_t>(p00)].size() > 1) {
                // Two copies of one corner: the triangle collapses on the weld.
                const auto& c = copies[static_cast<std::size_t>(p00)];
                int ids[3] = {c[0], c[1], copy(p11)};
                made.push_back(s->AddFacet(3, ids, 1));
            } else {
                int a[3] = {copy(p00), copy(p10), copy(p11)};
                int b[3] = {copy(p00), copy(p11), copy(p01)};
                made.push_back(s->AddFacet(3, a, 2));
                made.push_back(s->AddFacet(3, b, 1));
            }
        }
    for (G3Facet* f : made)
        if (f != nullptr && below(10) == 0) f->RemoveEdges();
    GArrayCollection* vertices = s->GetVertexList();
    for (int n = below(4); n > 0; --n) {
        G3Vertex* a = static_cast<G3Vertex*>(vertices->get(below(vertices->size())));
        G3Vertex* b = static_cast<G3Vertex*>(vertices->get(below(vertices->size())));
        if constexpr (std::is_same_v<Surface, WeldProbe>) {
            if (a != b) s->AddLooseEdge(a, b);
        }
    }
    s->FormPlaneEquation();
}

TEST(G3WeldConsistentSurface, RandomScenesWeldAsThePlainWeldDoes) {
    int merging = 0;
    for (unsigned seed = 1; seed <= 80; ++seed) {
        SCOPED_TRACE(seed);
        std::unique_ptr<WeldProbe> plain(new WeldProbe()), fast(new WeldProbe());
        BuildScene(seed, plain.get());
        BuildScene(seed, fast.get());
        ASSERT_EQ(StructureFingerprint(plain.get()), StructureFingerprint(fast.get()));
        const int before = plain->GetVertexCount();
        plain->RemoveEqualsVertex();
        trelvik::detail::RemoveEqualsVertexOfConsistentSurface(fast.get());
        if (plain->GetVertexCount() < before) ++merging;
        ASSERT_EQ(StructureFingerprint(plain.get()), StructureFingerprint(fast.get()));
        // The links are left clear: the weld leaves no vertex pointing at
        // another.
        for (int i = 0; i < fast->GetVertexCount(); ++i)
            EXPECT_EQ(static_cast<G3Vertex*>(fast->GetVertexList()->get(i))->GetExData(), nullptr);
    }
    EXPECT_GT(merging, 60);
}

TEST(G3WeldConsistentSurface, PlainSurfacesWeldAsThePlainWeldDoes) {
    // The kernel's own surface class, whose clean-up after the weld runs
    // only the sweeps that can find anything.
    for (unsigned seed = 101; seed <= 160; ++seed) {
        SCOPED_TRACE(seed);
        std::unique_ptr<G3Surface> plain(new G3Surface()), fast(new G3Surface());
        BuildScene(seed, plain.get());
        BuildScene(seed, fast.get());
        plain->RemoveEqualsVertex();
        trelvik::detail::RemoveEqualsVertexOfConsistentSurface(fast.get());
        ASSERT_EQ(StructureFingerprint(plain.get()), StructureFingerprint(fast.get()));
    }
}

}  // namespace
