// The section walk of the roof sweep gives up when it exceeds its step
// budget: the sweep then fails as a whole, Regen answers false and the
// output receives no facet, thin or thick. A plain rectangle never comes
// near the budget, so the test lowers it through the hook.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/mesh/G3Point.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/terrain/G3RoofGenerator.h>
#include <trelvik/terrain/detail/G3RoofSweepBudget.h>

namespace {

const double kPi = 3.14159265358979323846;

// Restores the budget on every exit of a test.
struct BudgetOverride {
    explicit BudgetOverride(long limit) { trelvik::detail::SetRoofSectionStepLimitOverride(limit); }
    ~BudgetOverride() { trelvik::detail::SetRoofSectionStepLimitOverride(-1); }
    BudgetOverride(const BudgetOverride&) = delete;
    BudgetOverride& operator=(const BudgetOverride&) = delete;
};

// The rectangle (0,0),(0,10),(20,10),(20,0) at slope pi/4.
struct Rectangle {
    std::vector<std::unique_ptr<G3Point>> points;
    std::vector<std::unique_ptr<double>> angles;
    GArrayCollection pointList;
    GArrayCollection angleList;
    Rectangle() {
        const double xy[4][2] = {{0, 0}, {0, 10}, {20, 10}, {20, 0}};
        for (const auto& p : xy) {
            points.emplace_back(new G3Point(p[0], p[1], 0.0));
            angles.emplace_back(new double(kPi / 4));
            pointList.add(points.back().get());
            angleList.add(reinterpret_cast<GObj*>(angles.back().get()));
        }
    }
};

struct BudgetCase {
    const char* name;
    double thickness;
    int facetsWithinBudget;  // undersides, tops, fascia quads
};

class RoofSweepBudgetTest : public ::testing::TestWithParam<BudgetCase> {};

TEST_P(RoofSweepBudgetTest, WalkBeyondItsBudgetFailsTheRoofAndAddsNoFacet) {
    const BudgetCase& c = GetParam();
    Rectangle outline;
    {
        // One step: the walk of the eaves level needs one per vertex.
        BudgetOverride budget(1);
        G3Surface out;
        G3RoofGenerator gen(&out, 0.0, c.thickness, 0.0);
        EXPECT_FALSE(gen.Regen(&outline.pointList, &outline.angleList));
        EXPECT_EQ(out.GetFacetCount(), 0);
        EXPECT_EQ(out.GetVertexCount(), 0);
    }
    // The same outline within the budget makes the whole roof.
    G3Surface out;
    G3RoofGenerator gen(&out, 0.0, c.thickness, 0.0);
    ASSERT_TRUE(gen.Regen(&outline.pointList, &outline.angleList));
    EXPECT_EQ(out.GetFacetCount(), c.facetsWithinBudget);
}

INSTANTIATE_TEST_SUITE_P(Roofs, RoofSweepBudgetTest,
                         ::testing::Values(BudgetCase{"thin", 0.0, 4}, BudgetCase{"thick", 0.5, 12}),
                         [](const ::testing::TestParamInfo<BudgetCase>& info) { return std::string(info.param.name); });

}  // namespace
