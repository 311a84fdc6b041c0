// The cover's second orientation may rest on what its first one proved (a
// connected, consistently oriented terrain with its skirts), and the
// ray-parity orientation answers its first query from its plane pass and
// turns facets in place: each must leave every surface exactly as the plain
// forms do, to the last bit of every plane and the order of every loop.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/operations/detail/G3OrientBoxes.h>
#include <trelvik/operations/detail/G3XYTree.h>
#include <trelvik/terrain/G3LandscapeHandler.h>
#include <trelvik/terrain/G3TriInterface.h>

#include "support/ScopedSwitch.h"
#include "support/StructureFingerprint.h"

namespace {

using trelvik_test::StructureFingerprint;

G3Facet* FacetAt(G3Surface* s, int i) { return static_cast<G3Facet*>(s->GetFacetList()->get(i)); }

using ClosingShortcut = trelvik_test::ScopedSwitch<bool, trelvik::detail::SetOrientClosingShortcut>;
using OrientByRecords = trelvik_test::ScopedSwitch<bool, trelvik::detail::SetOrientByRecords>;
using ScanBudget = trelvik_test::ScopedSwitch<int, trelvik::detail::SetOrientScanQueries>;

// Random survey points over [0, 100]^2 on a rolling height, some of them on
// a coarse lattice (collinear and cocircular runs, repeated points).
G3Surface* RandomTerrain(std::mt19937& rng, int points) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    G3TriInterface tri;
    for (int i = 0; i < points; ++i) {
        double x = 100.0 * unit(rng), y = 100.0 * unit(rng);
        if (i % 5 == 0) {
            x = 12.5 * static_cast<double>(rng() % 9);
            y = 12.5 * static_cast<double>(rng() % 9);
        }
        const double z = 20.0 + 5.0 * std::sin(x / 17.0) * std::cos(y / 23.0) + 0.01 * x;
        double p[3] = {x, y, z};
        tri.AddVertex(p);
    }
    tri.MakeTriangulation();
    return tri.GetSurface();
}

// A square platform of the given side and band in the middle of the terrain.
G3Surface* Flatten(G3Surface* terrain, double side, double band) {
    G3LandscapeHandler handler;
    const double c = 50.0, h = side / 2;
    const double corners[5][2] = {{c - h, c - h}, {c + h, c - h}, {c + h, c + h}, {c - h, c + h}, {c - h, c - h}};
    handler.StartContour();
    for (const auto& p : corners) handler.AddContourVertex(p[0], p[1], 21.0);
    handler.EndContour();
    handler.m_FlatRegionOffset = band;
    return handler.ApplyFlatRegion(terrain);
}

std::string Covered(G3Surface* terrain, bool shortcut, int (*filter)(G3Facet*)) {
    std::unique_ptr<G3Surface> s(static_cast<G3Surface*>(terrain->Duplicate()));
    ClosingShortcut use(shortcut);
    G3LandscapeHandler handler;
    handler.m_pfnFacetFilter = filter;
    handler.SurfaceCover(s.get());
    return StructureFingerprint(s.get()) + (s->GetClosed() ? "closed" : "open");
}

int UpwardOnly(G3Facet* f) { return f->GetPlaneC() > 0.5 ? 1 : 0; }

// Terrains as they come from the triangulation and from a flat region, with
// facets turned against their neighbours, with a hole (a second boundary
// loop: no closing orientation), and with a loop doubled (more than two
// sides at its edges, which the flood must not cross).
TEST(LandscapeCoverOrient, ShortcutLeavesTheSurfaceAsTwoFloodsDo) {
    std::mt19937 rng(20261216);
    int shortcuts = 0, rounds = 0;
    for (int round = 0; round < 24; ++round) {
        std::unique_ptr<G3Surface> terrain(RandomTerrain(rng, 60 + 40 * (round % 6)));
        const int kind = round % 6;
        if (kind == 1 || kind == 5) {
            std::unique_ptr<G3Surface> flat(Flatten(terrain.get(), 20.0 + round, 5.0 + round % 4));
            ASSERT_NE(flat, nullptr) << round;
            terrain.reset(flat.release());
        }
        if (kind == 2)
            for (int i = 0; i < terrain->GetFacetCount(); ++i)
                if (rng() % 9 == 0) FacetAt(terrain.get(), i)->NegPlane();
        if (kind == 3) {
            terrain->RemoveFacet(FacetAt(terrain.get(), terrain->GetFacetCount() / 2));
            terrain->RemoveUnused();
        }
        if (kind == 4) {
            G3Facet* f = FacetAt(terrain.get(), static_cast<int>(rng() % terrain->GetFacetCount()));
            std::vector<G3Vertex*> loop;
            G3FacetVertexIterator it(f);
            while (it.hasNext()) loop.push_back(static_cast<G3Vertex*>(it.next()));
            G3Vertex* fin[3] = {loop[0], loop[1], terrain->AddVertex(loop[0]->GetX(), loop[0]->GetY(), 40.0, 0)};
            terrain->AddFacet(3, fin, 1);
        }
        int (*filter)(G3Facet*) = round % 4 == 3 ? UpwardOnly : nullptr;
        const int before = trelvik::detail::GetOrientClosingShortcuts();
        const std::string fast = Covered(terrain.get(), true, filter);
        shortcuts += trelvik::detail::GetOrientClosingShortcuts() - before;
        const std::string plain = Covered(terrain.get(), false, filter);
        ASSERT_EQ(fast, plain) << "round " << round;
        ++rounds;
    }
    // The plain terrains and the flat regions close with the shortcut.
    EXPECT_GE(shortcuts, 8);
    EXPECT_EQ(rounds, 24);
}

// The plane pass's answer to the first query and the in-place turn against
// the plain form (work records, a ring walk at every edge, NegPlane), on
// open and closed terrains with turned facets, whichever way the queries
// are answered.
TEST(LandscapeCoverOrient, PlanePassAnswerAndInPlaceTurnOrientAsThePlainForm) {
    std::mt19937 rng(777);
    for (int round = 0; round < 12; ++round) {
        std::unique_ptr<G3Surface> base(RandomTerrain(rng, 80 + 30 * round));
        if (round % 3 == 1) {
            G3LandscapeHandler handler;
            handler.SurfaceCover(base.get());
        }
        for (int i = 0; i < base->GetFacetCount(); ++i) {
            G3Facet* f = FacetAt(base.get(), i);
            if (rng() % 3 == 0) f->NegPlane();
            if (round % 3 == 2 && rng() % 11 == 0) f->SetDoubleSided();
            if (round % 4 == 3 && rng() % 13 == 0) f->SetMark();
        }
        for (int budget : {0, 1, trelvik::detail::kOrientScanQueries}) {
            std::string results[2];
            for (int records = 0; records < 2; ++records) {
                std::unique_ptr<G3Surface> s(static_cast<G3Surface*>(base->Duplicate()));
                for (int i = 0; i < base->GetFacetCount(); ++i)
                    if (FacetAt(base.get(), i)->GetMark()) FacetAt(s.get(), i)->SetMark();
                ScanBudget scans(budget);
                OrientByRecords plain(records == 1);
                EXPECT_TRUE(s->OrientNormals2(round % 2 == 0));
                results[records] = StructureFingerprint(s.get());
            }
            ASSERT_EQ(results[0], results[1]) << "round " << round << " scans " << budget;
        }
    }
}

}  // namespace
