// Booleans whose cut lines coincide with other features of the operands:
// cut squares of one facet that share an edge.
#include <trelvik/operations/G3BooleanCalculator.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <trelvik/mesh/G3Surface.h>

#include "support/SampleSolids.h"
#include "support/SurfaceChecker.h"

namespace {

using trelvik_test::IsClosedManifold;
using trelvik_test::MakeBox;

// Through the working scale and back the coordinates carry a few ulps.
constexpr double kVolumeTolerance = 1e-9;

// The stepped solid: the slab [0,2] x [0,1] x [0,1] with the block
// [0,1] x [0,1] x [1,2] on its left half; the step face z = 1 covers
// [1,2] x [0,1]. Its profile in x and z runs along y. Volume 3.
G3Surface* MakeStep() {
    const double profile[6][2] = {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
    G3Surface* s = new G3Surface();
    for (int side = 0; side < 2; ++side)
        for (const auto& p : profile) s->AddVertex(p[0], side, p[1], 0);
    int front[6] = {0, 1, 2, 3, 4, 5};
    int back[6] = {11, 10, 9, 8, 7, 6};
    s->AddFacet(6, front, 1);
    s->AddFacet(6, back, 1);
    for (int i = 0; i < 6; ++i) {
        const int j = (i + 1) % 6;
        int quad[4] = {i, i + 6, j + 6, j};
        s->AddFacet(4, quad, 1);
    }
    s->FormPlaneEquation();
    return s;
}

TEST(G3BooleanCoincidence, StepSolidIsAClosedSolid) {
    std::unique_ptr<G3Surface> step(MakeStep());
    EXPECT_TRUE(IsClosedManifold(step.get(), 0, 3.0));
}

// A box whose bottom (or top) lies in the step face's plane and covers the
// whole footprint: in that face of the box the cuts outline the block's
// foot [0,1]^2 and the step face [1,2] x [0,1], two squares sharing the
// edge x = 1.
struct StepCase {
    const char* name;
    double z0, z1;  // the box [-1,3] x [-1,2] x [z0,z1]
    enum { Sub, Add, Common } op;
    double volume;
};

void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

class StepAtBoxFaceTest : public ::testing::TestWithParam<StepCase> {};

TEST_P(StepAtBoxFaceTest, ResultIsClosedWithTheExactVolume) {
    const StepCase& c = GetParam();
    G3BooleanCalculator calc;
    G3Surface* box = MakeBox(-1, -1, c.z0, 3, 2, c.z1);
    std::unique_ptr<G3Surface> r(c.op == StepCase::Sub   ? calc.Sub(MakeStep(), box)
                                 : c.op == StepCase::Add ? calc.Add(MakeStep(), box)
                                                         : calc.Common(MakeStep(), box));
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(IsClosedManifold(r.get(), 0, c.volume, kVolumeTolerance));
    EXPECT_TRUE(trelvik_test::CheckPlanes(r.get(), 1e-9).empty()) << trelvik_test::CheckPlanes(r.get(), 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, StepAtBoxFaceTest,
    ::testing::Values(StepCase{"SubAboveLeavesTheSlab", 1, 5, StepCase::Sub, 2.0},
                      StepCase{"SubBelowLeavesTheBlock", -3, 1, StepCase::Sub, 1.0},
                      StepCase{"CommonAboveIsTheBlock", 1, 5, StepCase::Common, 1.0},
                      StepCase{"CommonBelowIsTheSlab", -3, 1, StepCase::Common, 2.0},
                      StepCase{"AddAbove", 1, 5, StepCase::Add, 48.0 + 2.0},
                      StepCase{"AddBelow", -3, 1, StepCase::Add, 48.0 + 1.0}),
    [](const ::testing::TestParamInfo<StepCase>& info) { return std::string(info.param.name); });

}  // namespace
