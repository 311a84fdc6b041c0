// The facet box index's quick rejection of a point against a facet's own
// box never rejects a point that the box of the facet's vertices, taken in
// full precision and grown by twice the tolerance, holds; triangles far from
// the origin, where single precision cannot hold their coordinates, and
// points right at the grown bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

#include <trelvik/mesh/G3Surface.h>
#include <trelvik/operations/G3OperationsTolerance.h>
#include <trelvik/operations/detail/G3FacetBoxIndex.h>

using trelvik::detail::FacetBoxIndex;

namespace {

TEST(FacetBoxIndexOwnBox, NeverRejectsAPointTheExactBoxHolds) {
    std::mt19937 rng(1512);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double tolerance = G3TOL_RAY_SIDE;
    for (double offset : {0.0, 0.3, 1234.5678, 98765.4321, 3.3e7}) {
        std::unique_ptr<G3Surface> s(new G3Surface());
        constexpr int kTriangles = 40;
        double box[kTriangles][6];
        for (int t = 0; t < kTriangles; ++t) {
            for (int k = 0; k < 3; ++k) {
                box[t][k] = HUGE_VAL;
                box[t][3 + k] = -HUGE_VAL;
            }
            for (int c = 0; c < 3; ++c) {
                double p[3];
                for (int k = 0; k < 3; ++k) {
                    p[k] = offset + 10.0 * unit(rng) + (c == k ? 1.0 : 0.0) + 1e-7 * unit(rng);
                    box[t][k] = std::min(box[t][k], p[k]);
                    box[t][3 + k] = std::max(box[t][3 + k], p[k]);
                }
                s->AddVertex(p[0], p[1], p[2], 0);
            }
            int corners[3] = {3 * t, 3 * t + 1, 3 * t + 2};
            s->AddFacet(3, corners, 1);
        }
        s->FormPlaneEquation();
        ASSERT_EQ(s->GetFacetCount(), kTriangles);
        FacetBoxIndex index(s->GetFacetList());
        for (int t = 0; t < kTriangles; ++t) {
            for (int trial = 0; trial < 200; ++trial) {
                const int i = static_cast<int>(rng() % 3), j = (i + 1 + static_cast<int>(rng() % 2)) % 3;
                double point[3];
                for (int k = 0; k < 3; ++k) {
                    // At a grown bound (either side of it by a hair), or
                    // anywhere inside.
                    const double lo = box[t][k] - 2.0 * tolerance, hi = box[t][3 + k] + 2.0 * tolerance;
                    switch (rng() % 3) {
                        case 0: point[k] = lo; break;
                        case 1: point[k] = hi; break;
                        default: point[k] = lo + (hi - lo) * unit(rng); break;
                    }
                }
                const bool held = point[i] >= box[t][i] - 2.0 * tolerance && point[i] <= box[t][3 + i] + 2.0 * tolerance &&
                                  point[j] >= box[t][j] - 2.0 * tolerance && point[j] <= box[t][3 + j] + 2.0 * tolerance;
                if (held) {
                    ASSERT_TRUE(index.MayHold(t, point, i, j, tolerance)) << "offset " << offset << " facet " << t;
                }
            }
            // Well off the box on an axis, the point is rejected.
            double far[3] = {box[t][0], box[t][1], box[t][2]};
            far[0] = box[t][0] - 1.0 - std::fabs(offset) * 1e-6;
            EXPECT_FALSE(index.MayHold(t, far, 0, 1, tolerance)) << "offset " << offset << " facet " << t;
        }
    }
}

}  // namespace
