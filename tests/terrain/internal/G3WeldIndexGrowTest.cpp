// The weld index filled far past the count it was sized for: its cell
// table grows and rehashes many times, and cells collide in it, yet every
// Add and Find answers what the plain scan answers (the most recently
// stored point strictly within the tolerance, or none).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include <trelvik/foundation/GEnvelope.h>
#include <trelvik/mesh/G3Point.h>
#include <trelvik/mesh/detail/G3WeldIndex.h>

using trelvik::detail::WeldIndex;

namespace {

constexpr double kTolerance = 1e-3;

G3Obj* ScanFind(const std::vector<G3Point*>& stored, const double* p) {
    for (auto it = stored.rbegin(); it != stored.rend(); ++it)
        if (G3Point::Equals((*it)->GetXYZ(), p, kTolerance)) return *it;
    return nullptr;
}

TEST(WeldIndexGrow, UndersizedIndexAnswersAsThePlainScan) {
    std::mt19937 rng(20261215);
    std::uniform_real_distribution<double> coordinate(-5.0, 5.0);
    std::uniform_real_distribution<double> near(-1.5 * kTolerance, 1.5 * kTolerance);
    GEnvelope box;
    box.Init(-5.0, -5.0, -5.0, 5.0, 5.0, 5.0);
    for (int round = 0; round < 8; ++round) {
        const int n = 500 + static_cast<int>(rng() % 3000);
        // Estimates from one point to the true count: the small ones force
        // repeated growth of the cell table.
        const int estimate = round % 2 == 0 ? 1 : 1 + static_cast<int>(rng() % static_cast<unsigned>(n));
        WeldIndex index(box, estimate, kTolerance);
        std::vector<std::unique_ptr<G3Point>> points;
        std::vector<G3Point*> stored;
        int merged = 0;
        for (int i = 0; i < n; ++i) {
            double p[3];
            const unsigned kind = rng() % 4;
            if (!points.empty() && kind == 0) {
                // Beside an earlier point, at about the tolerance.
                const double* q = points[rng() % points.size()]->GetXYZ();
                for (int k = 0; k < 3; ++k) p[k] = q[k] + near(rng);
            } else {
                for (double& c : p) c = coordinate(rng);
            }
            points.emplace_back(new G3Point(p[0], p[1], p[2]));
            G3Point* point = points.back().get();
            G3Obj* expected = ScanFind(stored, p);
            ASSERT_EQ(index.Find(p), expected) << "round " << round << " point " << i;
            ASSERT_EQ(index.Add(point), expected) << "round " << round << " point " << i;
            if (expected == nullptr)
                stored.push_back(point);
            else
                ++merged;
        }
        EXPECT_GT(merged, 0);
        // Every stored point is found again as itself or a later equal one.
        for (G3Point* p : stored) ASSERT_EQ(index.Find(p->GetXYZ()), ScanFind(stored, p->GetXYZ()));
    }
}

}  // namespace
