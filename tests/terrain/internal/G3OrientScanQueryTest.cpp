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
#include <trelvik/operations/detail/G3XYTree.h>

using trelvik::detail::XYBox;
using trelvik::detail::XYRect;
using trelvik::detail::xyTree;

namespace {

G3Facet* FacetAt(G3Surface* s, int i) { return static_cast<G3Facet*>(s->GetFacetList()->get(i)); }

// Restores the scan budget of the orientation when a test ends.
class ScanBudget {
public:
    explicit ScanBudget(int count) : m_Old(trelvik::detail::SetOrientScanQueries(count)) {}
    ~ScanBudget() { trelvik::detail::SetOrientScanQueries(m_Old); }

private:
    int m_Old;
};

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
    bool operator==(const Orientation& o) const { return loops == o.loops && planes == o.planes; }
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
    }
    return o;
}

// Solids, sheets and loose triangles, some facets turned: the orientation
// with every query answered by the tree, by the scan, and by the default mix.
TEST(OrientScanQuery, OrientationIsTheSameWhicheverAnswersTheQueries) {
    std::mt19937 rng(77);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int round = 0; round < 8; ++round) {
        std::unique_ptr<G3Surface> base(new G3Surface());
        const int solids = 1 + round;
        for (int k = 0; k < solids; ++k) {
            double c[3] = {40.0 * unit(rng), 40.0 * unit(rng), 10.0 * unit(rng)};
            G3Surface* part = nullptr;
            if (k % 2 == 0) {
                part = G3SolidsBuilder::BuildSphere(c, 2.0 + 5.0 * unit(rng), 6 + k);
            } else {
                double m[4][4] = {{3, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 1.5, 0}, {c[0], c[1], c[2], 1}};
                part = G3SolidsBuilder::BuildBox(m, 1.0, nullptr);
            }
            ASSERT_NE(part, nullptr);
            base->Copy(part);
            delete part;
        }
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

}  // namespace
