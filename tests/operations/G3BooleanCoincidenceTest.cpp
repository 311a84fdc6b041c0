// Booleans whose cut lines coincide with other features of the operands:
// cut squares of one facet that share an edge, and a cutter edge running
// along an edge shared by two facets of the other operand.
#include <trelvik/operations/G3BooleanCalculator.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/foundation/GMatrix.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/operations/G3SolidsBuilder.h>

#include "support/SampleSolids.h"
#include "support/SurfaceChecker.h"

namespace {

using trelvik_test::IsClosedManifold;
using trelvik_test::IsConsistent;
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

// --- a cutter edge through a shared edge ----------------------------------

// An open surface of two triangles sharing the edge (2,0,0)-(0,2,0): the
// first lies in z = 0, the second rises to (2,2,1).
G3Surface* MakeFold() {
    G3Surface* s = new G3Surface();
    s->AddVertex(0, 0, 0, 0);
    s->AddVertex(2, 0, 0, 0);
    s->AddVertex(0, 2, 0, 0);
    s->AddVertex(2, 2, 1, 0);
    int first[3] = {0, 1, 2};
    int second[3] = {1, 3, 2};
    s->AddFacet(3, first, 1);
    s->AddFacet(3, second, 1);
    s->FormPlaneEquation();
    return s;
}

// Edges of `s` joining the points p and q (either way).
int EdgesBetween(G3Surface* s, const double* p, const double* q) {
    int n = 0;
    GArrayCollection* edges = s->GetEdgeList();
    for (int i = 0; i < edges->size(); ++i) {
        G3Edge* e = static_cast<G3Edge*>(edges->get(i));
        const bool pq = e->GetVertex1()->Equals(p, 1e-9) && e->GetVertex2()->Equals(q, 1e-9);
        const bool qp = e->GetVertex1()->Equals(q, 1e-9) && e->GetVertex2()->Equals(p, 1e-9);
        n += pq || qp;
    }
    return n;
}

// The box's vertical edge x = y = 1 pierces the shared edge at (1,1,0). The
// first triangle is cut there; the second only touches the box at that
// point, but must take it too, so that each half of the shared edge is one
// edge with a facet on each side.
struct FoldCase {
    const char* name;
    G3Surface* (*cutter)();
    int vertices, edges, facets;
    double area;
};

void PrintTo(const FoldCase& c, std::ostream* os) { *os << c.name; }

class FoldMinusBoxTest : public ::testing::TestWithParam<FoldCase> {};

TEST_P(FoldMinusBoxTest, SharedEdgeIsSplitInBothFacets) {
    const FoldCase& c = GetParam();
    G3BooleanCalculator calc;
    std::unique_ptr<G3Surface> r(calc.Sub(MakeFold(), c.cutter()));
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(IsConsistent(r.get()));
    const trelvik_test::SurfaceMeasures m = trelvik_test::Measure(r.get());
    EXPECT_EQ(m.vertices, c.vertices);
    EXPECT_EQ(m.edges, c.edges);
    EXPECT_EQ(m.facets, c.facets);
    EXPECT_EQ(m.freeSides, 6);  // the outline only: no seam along the shared edge
    EXPECT_EQ(m.nonManifoldPairs, 0);
    EXPECT_EQ(m.misorientedPairs, 0);
    EXPECT_EQ(m.components, 1);
    EXPECT_EQ(m.euler, 1);
    EXPECT_NEAR(m.area, c.area, 1e-9);
    const double a[3] = {2, 0, 0}, mid[3] = {1, 1, 0}, b[3] = {0, 2, 0};
    EXPECT_EQ(EdgesBetween(r.get(), a, mid), 1);
    EXPECT_EQ(EdgesBetween(r.get(), mid, b), 1);
    EXPECT_EQ(EdgesBetween(r.get(), a, b), 0);
}

// [-1,1]^3 takes the square [0,1]^2 out of the first triangle, which falls
// into two triangles touching at (1,1,0).
G3Surface* BoxAroundTheCorner() { return MakeBox(-1, -1, -1, 1, 1, 1); }

// The builder's box [-1,1]^2 x [0,2], lowered by a half so that it pierces
// the first triangle as [-1,1]^3 does. (Standing on the triangle, its bottom
// would lie in the triangle's plane, a contact of the open surface that the
// random rays decide.)
G3Surface* BuilderBoxThroughTheFold() {
    double m[4][4];
    M4Identity(m);
    M4Translate(m, 0.0, 0.0, -0.5);
    return G3SolidsBuilder::BuildBox(m, 1.0, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Cutters, FoldMinusBoxTest,
    ::testing::Values(FoldCase{"BoxAroundTheCorner", BoxAroundTheCorner, 6, 8, 3, 1.0 + std::sqrt(6.0)},
                      FoldCase{"BuilderBoxThroughTheFold", BuilderBoxThroughTheFold, 6, 8, 3, 1.0 + std::sqrt(6.0)}),
    [](const ::testing::TestParamInfo<FoldCase>& info) { return std::string(info.param.name); });

// The fold closed into the tetrahedron (0,0,0), (2,0,0), (0,2,0), (2,2,1)
// of volume 2/3. The box takes the part below z = min(x, y) / 2 over the
// unit square, 1/6, and its vertical edge pierces the base's edge to the
// slanted face (2,0,0)-(2,2,1)-(0,2,0), which it touches at that point
// only.
TEST(G3BooleanCoincidence, ClosedSolidStaysClosedWhenACutterEdgePiercesItsEdge) {
    G3Surface* tetra = new G3Surface();
    tetra->AddVertex(0, 0, 0, 0);
    tetra->AddVertex(2, 0, 0, 0);
    tetra->AddVertex(0, 2, 0, 0);
    tetra->AddVertex(2, 2, 1, 0);
    int faces[4][3] = {{0, 2, 1}, {1, 2, 3}, {0, 1, 3}, {0, 3, 2}};
    for (auto& f : faces) tetra->AddFacet(3, f, 1);
    tetra->FormPlaneEquation();
    ASSERT_TRUE(IsClosedManifold(tetra, 0, 2.0 / 3.0));
    G3BooleanCalculator calc;
    std::unique_ptr<G3Surface> r(calc.Sub(tetra, MakeBox(-1, -1, -1, 1, 1, 1)));
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(IsClosedManifold(r.get(), 0, 0.5, kVolumeTolerance));
    const double a[3] = {2, 0, 0}, b[3] = {0, 2, 0};
    EXPECT_EQ(EdgesBetween(r.get(), a, b), 0);
}

}  // namespace
