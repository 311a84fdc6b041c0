// The vertex index of the contour graph, in its list form and its hashed
// form, against the plain answer (the most recently added vertex within the
// tolerance), on clustered points whose distances straddle the tolerance.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include <trelvik/foundation/GEnvelope.h>
#include <trelvik/mesh/G3Tolerance.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/mesh/detail/G3GraphVertexIndex.h>

namespace {

using trelvik::detail::GraphVertexIndex;

constexpr double kTol = G3TOL_GRAPH_MERGE;

G3Vertex* PlainFind(const std::vector<std::unique_ptr<G3Vertex>>& stored, const double* p) {
    for (auto v = stored.rbegin(); v != stored.rend(); ++v)
        if ((*v)->Equals(p, kTol)) return v->get();
    return nullptr;
}

// Points in a few clusters, each point a small step from its cluster's
// centre: steps of a fraction of the tolerance up to a few tolerances, so
// that some pairs are equal, some not, and some chains of equal points are
// not equal end to end. Planar or spread in space.
std::vector<std::vector<double>> ClusteredPoints(std::mt19937& rng, int count, bool planar) {
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> pick(0, 5);
    std::vector<std::vector<double>> centres;
    for (int c = 0; c < 6; ++c) centres.push_back({10.0 * unit(rng), 10.0 * unit(rng), planar ? 2.0 : unit(rng)});
    std::vector<std::vector<double>> points;
    for (int i = 0; i < count; ++i) {
        const std::vector<double>& c = centres[pick(rng)];
        const double scale = kTol * std::pow(10.0, unit(rng));
        points.push_back({c[0] + scale * unit(rng), c[1] + scale * unit(rng), planar ? c[2] : c[2] + scale * unit(rng)});
    }
    return points;
}

TEST(GraphVertexIndexTest, ListAndCellsAnswerAsThePlainScan) {
    std::mt19937 rng(20261215);
    for (int round = 0; round < 200; ++round) {
        const bool planar = round % 2 == 0;
        const int count = 4 + round % 60;
        const std::vector<std::vector<double>> points = ClusteredPoints(rng, count, planar);
        GEnvelope box;
        GEnvelope::InitDefault(&box);
        for (const auto& p : points) box.Add(p[0], p[1], p[2]);
        // The graph looks every end point up and stores the ones not found.
        GraphVertexIndex list(box, count, kTol, count);
        GraphVertexIndex cells(box, count, kTol, -1);
        std::vector<std::unique_ptr<G3Vertex>> stored;
        int found = 0;
        for (const auto& p : points) {
            G3Vertex* expected = PlainFind(stored, p.data());
            ASSERT_EQ(list.Find(p.data()), expected) << "round " << round;
            ASSERT_EQ(cells.Find(p.data()), expected) << "round " << round;
            if (expected != nullptr) {
                ++found;
                continue;
            }
            stored.push_back(std::make_unique<G3Vertex>(p[0], p[1], p[2], 0));
            list.Add(stored.back().get());
            cells.Add(stored.back().get());
        }
        // Both outcomes occur, or the points prove nothing.
        if (count > 20) {
            EXPECT_GT(found, 0) << "round " << round;
            EXPECT_GT(static_cast<int>(stored.size()), 6) << "round " << round;
        }
    }
}

TEST(GraphVertexIndexTest, PointsWithoutANumberEqualNothing) {
    GEnvelope box;
    GEnvelope::InitDefault(&box);
    box.Add(0.0, 0.0, 0.0);
    box.Add(1.0, 1.0, 0.0);
    for (int linear : {100, -1}) {
        GraphVertexIndex index(box, 40, kTol, linear);
        G3Vertex a(0.5, 0.5, 0.0, 0);
        index.Add(&a);
        const double nan[3] = {std::nan(""), 0.5, 0.0};
        EXPECT_EQ(index.Find(nan), nullptr);
        const double near[3] = {0.5 + 0.25 * kTol, 0.5, 0.0};
        EXPECT_EQ(index.Find(near), &a);
    }
}

}  // namespace
