// G3Surface::GetClosed, which walks vertex rings only for edges with an odd
// count of facet sides of their own, against the plain form that walks a
// ring for every edge.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/operations/G3SolidsBuilder.h>
#include <trelvik/mesh/detail/G3SurfaceClosed.h>

using trelvik::detail::IsClosedByRingWalk;

namespace {

G3Facet* FacetAt(G3Surface* s, int i) { return static_cast<G3Facet*>(s->GetFacetList()->get(i)); }
G3Edge* EdgeAt(G3Surface* s, int i) { return static_cast<G3Edge*>(s->GetEdgeList()->get(i)); }

// Spheres and boxes, copied into one surface.
G3Surface* Solids(std::mt19937& rng, int count)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    auto* s = new G3Surface();
    for (int k = 0; k < count; ++k) {
        double c[3] = {30.0 * unit(rng), 30.0 * unit(rng), 30.0 * unit(rng)};
        G3Surface* part = nullptr;
        if (k % 2 == 0) {
            part = G3SolidsBuilder::BuildSphere(c, 1.0 + 4.0 * unit(rng), 5 + k % 4);
        } else {
            double m[4][4] = {{2, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 3, 0}, {c[0], c[1], c[2], 1}};
            part = G3SolidsBuilder::BuildBox(m, 1.0, nullptr);
        }
        if (part != nullptr) {
            s->Copy(part);
            delete part;
        }
    }
    return s;
}

TEST(SurfaceClosed, ClosedSolidsAndTheirOpenings)
{
    std::mt19937 rng(5);
    std::unique_ptr<G3Surface> s(Solids(rng, 3));
    ASSERT_TRUE(IsClosedByRingWalk(s.get()));
    EXPECT_TRUE(s->GetClosed());
    // A double-sided facet counts two sides at each of its edges: the pair
    // of sides there is three.
    FacetAt(s.get(), 0)->SetDoubleSided();
    EXPECT_FALSE(IsClosedByRingWalk(s.get()));
    EXPECT_FALSE(s->GetClosed());
    // Every facet double-sided: four sides everywhere again.
    s->ExtendDoubleSidedFacets();
    EXPECT_TRUE(IsClosedByRingWalk(s.get()));
    EXPECT_TRUE(s->GetClosed());
}

// Random solids with facets removed, facets made double-sided and fins (a
// third facet on a pair of vertices that two facets join already, which
// gives the pair a second edge): the two answers agree every time, and both
// kinds of answer come up.
TEST(SurfaceClosed, AgreesWithTheRingWalkOfEveryEdge)
{
    std::mt19937 rng(31);
    int closed = 0, open = 0;
    for (int round = 0; round < 60; ++round) {
        std::unique_ptr<G3Surface> s(Solids(rng, 1 + round % 3));
        const int kind = round % 5;
        const int facets = s->GetFacetCount();
        if (kind == 1 || kind == 4) {
            // Fins, one or two on the same pair: an even count of fins on a
            // pair keeps it closed.
            G3Edge* e = EdgeAt(s.get(), static_cast<int>(rng() % s->GetEdgeCount()));
            G3Vertex* a = e->GetVertex1();
            G3Vertex* b = e->GetVertex2();
            const int fins = 1 + static_cast<int>(rng() % 2);
            for (int k = 0; k < fins; ++k) {
                G3Vertex* apex = s->AddVertex(a->GetX() + 5.0 + k, a->GetY() - 3.0, a->GetZ() + 7.0, 0);
                G3Vertex* tri[3] = {a, b, apex};
                s->AddFacet(3, tri, 1);
                G3Vertex* back[3] = {b, a, apex};
                if (rng() % 2 == 0)
                    s->AddFacet(3, back, 1);
            }
        }
        if (kind == 2 || kind == 4)
            for (int k = 0; k < 1 + static_cast<int>(rng() % 3); ++k)
                FacetAt(s.get(), static_cast<int>(rng() % facets))->SetDoubleSided();
        if (kind == 3 || (kind == 4 && rng() % 2 == 0)) {
            s->RemoveFacet(FacetAt(s.get(), static_cast<int>(rng() % facets)));
            if (rng() % 2 == 0)
                s->RemoveUnused();
        }
        const bool expected = IsClosedByRingWalk(s.get());
        EXPECT_EQ(s->GetClosed(), expected) << "round " << round << " kind " << kind;
        ++(expected ? closed : open);
    }
    EXPECT_GT(closed, 5);
    EXPECT_GT(open, 5);
}

}  // namespace
