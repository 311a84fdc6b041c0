// The vertical-line search of the ray-parity orientation answers its first
// queries by a scan of the facets instead of the quadtree: the scan gives
// the tree's hits in the tree's order, and the orientation comes out the same
// whichever answers.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/foundation/GEnvelope.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/operations/G3SolidsBuilder.h>
#include <trelvik/operations/detail/G3OrientBoxes.h>
#include <trelvik/operations/detail/G3XYTree.h>

#include "support/ScopedSwitch.h"

using trelvik::detail::XYBox;
using trelvik::detail::XYRect;
using trelvik::detail::xyTree;

namespace {

G3Facet* FacetAt(G3Surface* s, int i) { return static_cast<G3Facet*>(s->GetFacetList()->get(i)); }

// How many vertical-line queries the scan answers before the tree is built.
using ScanBudget = trelvik_test::ScopedSwitch<int, trelvik::detail::SetOrientScanQueries>;
// Whether the facet boxes come from attached work records.
using BoxesFromRecords = trelvik_test::ScopedSwitch<bool, trelvik::detail::SetOrientByRecords>;

// Random triangles over [0, 100]^2 that meet the tree's corner cases: stacks
// of equal triangles (equal heights), large ones that stay near the root,
// steep and vertical ones, double-sided ones, and corners on the lines that
// halve the cells.
G3Surface* RandomTriangles(std::mt19937& rng, int count) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    auto* s = new G3Surface();
    for (int t = 0; t < count; ++t) {
        const int kind = static_cast<int>(rng() % 6);
        double size = kind == 0 ? 60.0 : (kind == 1 ? 0.5 : 6.0);
        double x = 100.0 * unit(rng), y = 100.0 * unit(rng);
        if (kind == 2) {
            // On the halving lines of a few levels.
            x = 100.0 * static_cast<double>(rng() % 17) / 16.0;
            y = 100.0 * static_cast<double>(rng() % 9) / 8.0;
        }
        const double z = 10.0 * unit(rng);
        G3Vertex* v[3];
        if (kind == 3) {
            // Vertical: no height to sort by.
            v[0] = s->AddVertex(x, y, z, 0);
            v[1] = s->AddVertex(x + size, y + 0.5 * size, z, 0);
            v[2] = s->AddVertex(x, y, z + size, 0);
        } else {
            const double tilt = kind == 4 ? 30.0 : 0.3;
            v[0] = s->AddVertex(x, y, z, 0);
            v[1] = s->AddVertex(x + size, y + 0.2 * size, z + tilt * unit(rng), 0);
            v[2] = s->AddVertex(x + 0.3 * size, y + size, z + tilt * unit(rng), 0);
        }
        const int copies = kind == 5 ? 3 : 1;
        for (int c = 0; c < copies; ++c) {
            G3Facet* f = s->AddFacet(3, v, 1);
            if (f != nullptr && rng() % 7 == 0) f->SetDoubleSided();
        }
    }
    s->FormPlaneEquation();
    return s;
}

// Spheres (even k) and boxes (odd k) at random places over
// [0, spread]^2 x [0, 10], copied into base one after the other.
struct SolidScene {
    double spread;
    double radiusRange;  // sphere radius 2 + radiusRange * u
    int divisions;       // sphere k gets divisions + k
    double boxScale[3];
};

void AddSolids(G3Surface* base, std::mt19937& rng, int count, const SolidScene& scene) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int k = 0; k < count; ++k) {
        double c[3] = {scene.spread * unit(rng), scene.spread * unit(rng), 10.0 * unit(rng)};
        G3Surface* part = nullptr;
        if (k % 2 == 0) {
            part = G3SolidsBuilder::BuildSphere(c, 2.0 + scene.radiusRange * unit(rng), scene.divisions + k);
        } else {
            double m[4][4] = {{scene.boxScale[0], 0, 0, 0}, {0, scene.boxScale[1], 0, 0}, {0, 0, scene.boxScale[2], 0}, {c[0], c[1], c[2], 1}};
            part = G3SolidsBuilder::BuildBox(m, 1.0, nullptr);
        }
        ASSERT_NE(part, nullptr);
        base->Copy(part);
        delete part;
    }
}

XYBox BoxOf(const G3Facet* f, double grow) {
    GEnvelope box;
    f->FormEnvelope(&box);
    return XYBox{box.GetMinX() - grow, box.GetMinY() - grow, box.GetMaxX() + grow, box.GetMaxY() + grow};
}

TEST(OrientScanQuery, GivesTheTreesHitsInTheTreesOrder) {
    std::mt19937 rng(2024);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int round = 0; round < 12; ++round) {
        std::unique_ptr<G3Surface> s(RandomTriangles(rng, 200 + 150 * round));
        const int n = s->GetFacetCount();
        const double grow = round % 3 == 0 ? 0.0 : 1e-5;
        const XYRect rect{0.0, 0.0, 100.0 + 60.0 * (round % 2), 100.0 + 60.0 * (round % 2)};
        std::vector<std::pair<G3Facet*, XYBox>> inserted;
        xyTree root;
        // Inserted from the last facet to the first, as the orientation does.
        for (int i = n - 1; i >= 0; --i) {
            G3Facet* f = FacetAt(s.get(), i);
            inserted.emplace_back(f, BoxOf(f, grow));
            root.Insert(f, inserted.back().second, rect, 1);
        }
        std::vector<std::pair<int, G3Facet*>> scratch;
        int hitsSeen = 0, stacked = 0;
        for (int q = 0; q < 300; ++q) {
            double x = rect.x1 * unit(rng), y = rect.y1 * unit(rng);
            if (q % 5 == 0) {
                // Right on a corner, or on a halving line.
                const G3Vertex* v = FacetAt(s.get(), static_cast<int>(rng() % n))->GetFirstEdge()->GetVertex1();
                x = v->GetX();
                y = q % 10 == 0 ? v->GetY() : rect.y1 * static_cast<double>(rng() % 33) / 32.0;
            }
            std::vector<G3Facet*> byTree, byScan;
            root.Query(x, y, rect, &byTree);
            xyTree::QueryByScan(
                n, [&](int k) { return inserted[static_cast<std::size_t>(k)].first; },
                // Facet i went in as entry n - 1 - i.
                [&](G3Facet* f) { return inserted[static_cast<std::size_t>(n - 1 - static_cast<int>(f->GetId()))].second; },
                x, y, rect, &byScan, &scratch);
            ASSERT_EQ(byScan, byTree) << "round " << round << " query " << q << " at " << x << ", " << y;
            hitsSeen += static_cast<int>(byTree.size());
            if (byTree.size() >= 3) ++stacked;
        }
        EXPECT_GT(hitsSeen, 0) << round;
        EXPECT_GT(stacked, 0) << round;
    }
}

// Facets and planes, in pool order, of an oriented surface: the loop of each
// facet as the ids of its vertices from its first edge on, and its plane.
struct Orientation {
    std::vector<std::vector<long>> loops;
    std::vector<std::vector<double>> planes;
    // Scratch links of the vertices, then of the facets, left non-null.
    int linked = 0;
    bool operator==(const Orientation& o) const
    {
        return loops == o.loops && planes == o.planes && linked == o.linked;
    }
};

Orientation Read(G3Surface* s) {
    Orientation o;
    for (int i = 0; i < s->GetFacetCount(); ++i) {
        G3Facet* f = FacetAt(s, i);
        std::vector<long> loop;
        G3FacetVertexIterator it(f);
        while (it.hasNext()) loop.push_back(static_cast<long>(static_cast<G3Vertex*>(it.next())->GetId()));
        o.loops.push_back(loop);
        const double* p = f->GetPlane();
        o.planes.push_back({p[0], p[1], p[2], p[3]});
        if (f->GetExData() != nullptr)
            ++o.linked;
    }
    for (int i = 0; i < s->GetVertexCount(); ++i)
        if (static_cast<G3Vertex*>(s->GetVertexList()->get(i))->GetExData() != nullptr)
            ++o.linked;
    return o;
}

// Solids, sheets and loose triangles, some facets turned: the orientation
// with every query answered by the tree, by the scan, and by the default mix.
TEST(OrientScanQuery, OrientationIsTheSameWhicheverAnswersTheQueries) {
    std::mt19937 rng(77);
    for (int round = 0; round < 8; ++round) {
        std::unique_ptr<G3Surface> base(new G3Surface());
        AddSolids(base.get(), rng, 1 + round, {40.0, 5.0, 6, {3.0, 2.0, 1.5}});
        std::unique_ptr<G3Surface> loose(RandomTriangles(rng, 20 + 10 * round));
        base->Copy(loose.get());
        for (int i = 0; i < base->GetFacetCount(); ++i)
            if (rng() % 3 == 0) FacetAt(base.get(), i)->NegPlane();

        Orientation results[3];
        const int budgets[3] = {0, 1 << 30, trelvik::detail::kOrientScanQueries};
        for (int b = 0; b < 3; ++b) {
            std::unique_ptr<G3Surface> s(static_cast<G3Surface*>(base->Duplicate()));
            ScanBudget budget(budgets[b]);
            EXPECT_TRUE(s->OrientNormals2(round % 2 == 0));
            results[b] = Read(s.get());
        }
        EXPECT_TRUE(results[1] == results[0]) << "all by scan, round " << round;
        EXPECT_TRUE(results[2] == results[0]) << "default, round " << round;
    }
}

// The boxes formed where the queries read them against the boxes of the
// attached work records: the same orientation, from the seed choice through
// the flood, and no scratch link or observer left behind either way, also
// where the elements had links of their own before.
TEST(OrientScanQuery, BoxesFormedOnDemandOrientAsTheRecordsDo) {
    std::mt19937 rng(4242);
    GObj foreign;
    for (int round = 0; round < 10; ++round) {
        std::unique_ptr<G3Surface> base(new G3Surface());
        AddSolids(base.get(), rng, 1 + round % 4, {50.0, 6.0, 5, {2.0, 3.0, 1.0}});
        // Loose, stacked, steep and double-sided triangles make queries that
        // hit many facets and seeds that flood little.
        std::unique_ptr<G3Surface> loose(RandomTriangles(rng, 30 + 25 * round));
        base->Copy(loose.get());
        // Fins: more facets on pairs of vertices that two facets join
        // already, which the flood must not cross; on some pairs a second
        // edge, on others a double-sided facet.
        const int edges = base->GetEdgeCount();
        for (int k = 0; k < 3 + round; ++k) {
            auto* e = static_cast<G3Edge*>(base->GetEdgeList()->get(static_cast<int>(rng() % edges)));
            G3Vertex* a = e->GetVertex1();
            G3Vertex* b = e->GetVertex2();
            G3Vertex* apex = base->AddVertex(a->GetX() + 1.5, a->GetY() - 0.5, a->GetZ() + 2.0 + k, 0);
            G3Vertex* tri[3] = {a, b, apex};
            G3Facet* fin = base->AddFacet(3, tri, 1);
            if (fin != nullptr && k % 3 == 1)
                fin->SetDoubleSided();
        }
        for (int i = 0; i < base->GetFacetCount(); ++i)
            if (rng() % 3 == 0)
                FacetAt(base.get(), i)->NegPlane();
        base->FormPlaneEquation();

        for (int budget : {0, 2, trelvik::detail::kOrientScanQueries, 1 << 30}) {
            Orientation results[2];
            for (int records = 0; records < 2; ++records) {
                std::unique_ptr<G3Surface> s(static_cast<G3Surface*>(base->Duplicate()));
                for (int i = 0; i < s->GetVertexCount(); i += 3)
                    static_cast<G3Vertex*>(s->GetVertexList()->get(i))->SetExData(&foreign);
                for (int i = 0; i < s->GetFacetCount(); i += 2)
                    FacetAt(s.get(), i)->SetExData(&foreign);
                ScanBudget scans(budget);
                BoxesFromRecords from(records == 1);
                EXPECT_TRUE(s->OrientNormals2(round % 2 == 1));
                EXPECT_EQ(s->GetExDataProvider(), nullptr);
                results[records] = Read(s.get());
            }
            EXPECT_EQ(results[0].linked, 0);
            EXPECT_TRUE(results[0] == results[1]) << "round " << round << " scans " << budget;
        }
    }
}

}  // namespace
