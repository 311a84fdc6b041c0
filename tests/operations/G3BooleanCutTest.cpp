// Cutting of two solids along their intersection: the prepared operands,
// the cut curve as a chain of edges in both, its vertices classed on, and
// the removal of a surface's self-intersections.
#include <trelvik/operations/G3BooleanCalculator.h>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/foundation/GMatrix.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/operations/G3BooleanRecords.h>

#include "support/SampleSolids.h"
#include "support/SurfaceChecker.h"

namespace {

using trelvik_test::IsClosedManifold;
using trelvik_test::IsConsistent;
using trelvik_test::MakeBox;
using trelvik_test::MakeTetrahedron;

constexpr long kNewEdge = 0x4;

// Reaches the protected stages of the engine.
class CutProbe : public G3BooleanCalculator {
public:
    void Prepare(G3Surface* a, G3Surface* b) {
        first = a;
        second = b;
        OpenBoolean();
    }
    void Cut() {
        Divide();
        MergeSurfaceAndIntersectionTree(first, &firstBox);
        MergeSurfaceAndIntersectionTree(second, &secondBox);
    }
    void Classify() {
        ClassifyVertices(first, second->GetFacetList());
        ClassifyVertices(second, first->GetFacetList());
        ClassifyFacets(first, second->GetFacetList());
        ClassifyFacets(second, first->GetFacetList());
    }
    void Remove(G3Surface* s, int mask) { RemoveFacetsByClassify(s, mask); }
    // Closes the records and returns both operands to the caller's scale.
    void Finish() {
        CloseBoolean(first);
        CloseBoolean(second);
        for (G3Surface* s : {first, second}) {
            s->ScaleCoo(0.001);
            s->FormPlaneEquation();
        }
    }
    std::uint32_t ClipCode() const { return clipCode; }
    const GEnvelope& Common() const { return commonBox; }
    int StackSize() const { return edgeStack->size(); }
};

G3Edge* EdgeAt(G3Surface* s, int i) { return static_cast<G3Edge*>(s->GetEdgeList()->get(i)); }
G3Facet* FacetAt(G3Surface* s, int i) { return static_cast<G3Facet*>(s->GetFacetList()->get(i)); }

double Length(G3Edge* e) {
    double d[3];
    V3Diff(e->GetVertex2()->GetXYZ(), e->GetVertex1()->GetXYZ(), d);
    return V3Length(d);
}

// The edges that the cut made (they keep the new bit).
std::vector<G3Edge*> CutEdges(G3Surface* s) {
    std::vector<G3Edge*> out;
    for (int i = 0; i < s->GetEdgeCount(); ++i)
        if (EdgeAt(s, i)->GetFlags() & kNewEdge) out.push_back(EdgeAt(s, i));
    return out;
}

// Lies on the boundary of the box [lo, hi].
bool OnBoxBoundary(const double* p, const double* lo, const double* hi, double tol) {
    bool inside = true, onFace = false;
    for (int k = 0; k < 3; ++k) {
        inside = inside && p[k] > lo[k] - tol && p[k] < hi[k] + tol;
        onFace = onFace || std::fabs(p[k] - lo[k]) < tol || std::fabs(p[k] - hi[k]) < tol;
    }
    return inside && onFace;
}

// The edges form one closed chain: every vertex on them has two of them and
// a walk from one edge comes back after visiting all.
::testing::AssertionResult IsOneClosedChain(const std::vector<G3Edge*>& edges) {
    if (edges.empty()) return ::testing::AssertionFailure() << "no cut edges";
    std::map<G3Vertex*, std::vector<G3Edge*>> at;
    for (G3Edge* e : edges) {
        at[e->GetVertex1()].push_back(e);
        at[e->GetVertex2()].push_back(e);
    }
    for (auto& [v, list] : at)
        if (list.size() != 2)
            return ::testing::AssertionFailure() << "a chain vertex with " << list.size() << " cut edges";
    std::set<G3Edge*> seen;
    G3Edge* e = edges.front();
    G3Vertex* v = e->GetVertex2();
    while (seen.insert(e).second) {
        const std::vector<G3Edge*>& list = at[v];
        e = list[0] == e ? list[1] : list[0];
        v = e->GetOtherVertex(v);
    }
    if (seen.size() != edges.size())
        return ::testing::AssertionFailure() << "the walk meets " << seen.size() << " of " << edges.size();
    return ::testing::AssertionSuccess();
}

// A = [0,2]^3 and B = [1,3] x [0.5,2.5] x [1.5,3.5] overlap in a corner
// box of 1 x 1.5 x 0.5. Their boundaries meet in a hexagon of six segments,
// of total length 6, three in each of A's faces x = 2, y = 2, z = 2.
struct CornerOverlap : ::testing::Test {
    std::unique_ptr<G3Surface> a{MakeBox(0, 0, 0, 2, 2, 2)};
    std::unique_ptr<G3Surface> b{MakeBox(1, 0.5, 1.5, 3, 2.5, 3.5)};
    const double bLo[3] = {1, 0.5, 1.5}, bHi[3] = {3, 2.5, 3.5};
    const double aLo[3] = {0, 0, 0}, aHi[3] = {2, 2, 2};
    CutProbe probe;
};

TEST_F(CornerOverlap, PreparationScalesAndBoxesTheOperands) {
    probe.Prepare(a.get(), b.get());
    EXPECT_NE(probe.ClipCode(), GCLIP_OUTSIDE);
    // The common box is the overlap of the grown boxes, in the working scale.
    const double lo[3] = {1000, 500, 1500}, hi[3] = {2000, 2000, 2000};
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(probe.Common().GetMin()[k], lo[k] - 1e-5, 1e-9);
        EXPECT_NEAR(probe.Common().GetMax()[k], hi[k] + 1e-5, 1e-9);
    }
    // Union box 3000 x 3000 x 3500 grown by 1e-5 on each side.
    EXPECT_NEAR(probe.GetRadius(), 1.5 * (3500 + 2e-5), 1e-6);
    EXPECT_TRUE(IsClosedManifold(a.get(), 0, 8e9, 1e-3));
    G3Facet* f = FacetAt(a.get(), 0);
    EXPECT_NE(f->GetExData(), nullptr);
    EXPECT_EQ(G3BooleanFacetData::Of(f)->GetClass(), SURF_UNKNOWN);
    probe.Finish();
}

// The preparation forms the operands' planes while it attaches the work
// records: each must be the plane its facet forms from its scaled corners,
// bit for bit, on both operands (a turned solid too, whose planes are not
// along the axes).
TEST(G3BooleanPreparation, EveryPlaneIsFormedFromTheScaledCorners) {
    std::unique_ptr<G3Surface> a(MakeBox(0, 0, 0, 2, 2, 2));
    std::unique_ptr<G3Surface> b(MakeTetrahedron());
    double m[4][4];
    M4RotationMatrix(0.3, 0.5, 0.8, 0.7, m);
    M4Translate(m, 1.0, 0.5, 0.5);
    b->RealTransformation(m);
    CutProbe probe;
    probe.Prepare(a.get(), b.get());
    for (G3Surface* s : {a.get(), b.get()}) {
        ASSERT_GT(s->GetFacetCount(), 0);
        for (int i = 0; i < s->GetFacetCount(); ++i) {
            G3Facet* f = FacetAt(s, i);
            double kept[4];
            for (int k = 0; k < 4; ++k) kept[k] = f->GetPlane()[k];
            f->FormPlaneEquation();
            for (int k = 0; k < 4; ++k) EXPECT_EQ(kept[k], f->GetPlane()[k]) << "facet " << i << " component " << k;
            EXPECT_NE(f->GetExData(), nullptr);
        }
    }
    // The box's face x = 2 lies at x = 2000 in the working scale.
    bool found = false;
    for (int i = 0; i < a->GetFacetCount(); ++i) {
        const double* p = FacetAt(a.get(), i)->GetPlane();
        if (std::fabs(p[0] - 1.0) < 1e-12) found = found || std::fabs(p[3] + 2000.0) < 1e-9;
    }
    EXPECT_TRUE(found);
    probe.Finish();
}

TEST_F(CornerOverlap, TheCutCurveIsAClosedChainOfEdgesInBothSolids) {
    probe.Prepare(a.get(), b.get());
    probe.Cut();
    // The ends that the split joined to another end stay in the pool until
    // the clean-up that follows classification.
    trelvik_test::CheckOptions midway;
    midway.allowUnreferenced = true;
    for (G3Surface* s : {a.get(), b.get()}) {
        ASSERT_TRUE(IsConsistent(s, midway));
        std::vector<G3Edge*> cut = CutEdges(s);
        double length = 0;
        for (G3Edge* e : cut) {
            EXPECT_FALSE(e->GetMark3());
            EXPECT_EQ(G3BooleanVertexData::Of(e->GetVertex1())->GetClass(), SURF_ON);
            EXPECT_EQ(G3BooleanVertexData::Of(e->GetVertex2())->GetClass(), SURF_ON);
            length += Length(e);
        }
        EXPECT_NEAR(length, 6000.0, 1e-6);
    }
    probe.Finish();
    for (G3Surface* s : {a.get(), b.get()}) {
        // Each facet got its own vertices on the cut; welding joins them and
        // the doubled edges of the old outlines.
        s->RemoveEqualsVertex();
        s->RemoveNonManifoldEdges();
        EXPECT_TRUE(IsClosedManifold(s, 0, 8.0, 1e-9));
        EXPECT_TRUE(trelvik_test::CheckPlanes(s, 1e-9).empty());
        std::vector<G3Edge*> cut = CutEdges(s);
        EXPECT_EQ(cut.size(), 6u);
        EXPECT_TRUE(IsOneClosedChain(cut));
        double length = 0;
        for (G3Edge* e : cut) {
            length += Length(e);
            for (G3Vertex* v : {e->GetVertex1(), e->GetVertex2()}) {
                EXPECT_TRUE(OnBoxBoundary(v->GetXYZ(), aLo, aHi, 1e-9));
                EXPECT_TRUE(OnBoxBoundary(v->GetXYZ(), bLo, bHi, 1e-9));
            }
        }
        EXPECT_NEAR(length, 6.0, 1e-9);
    }
}

TEST_F(CornerOverlap, FacetClassesSplitEachSurfaceAlongTheCurve) {
    probe.Prepare(a.get(), b.get());
    probe.Cut();
    probe.Classify();
    EXPECT_EQ(probe.StackSize(), 0);
    // A's boundary inside B: 1.5 x 0.5 + 1 x 0.5 + 1 x 1.5 = 2.75 (x 1e6 in
    // the working scale); B's inside A: the same three rectangles seen from
    // B's faces x = 1, y = 0.5, z = 1.5.
    for (G3Surface* s : {a.get(), b.get()}) {
        double inside = 0, outside = 0;
        for (int i = 0; i < s->GetFacetCount(); ++i) {
            G3Facet* f = FacetAt(s, i);
            const SURF_CLASSIFY c = G3BooleanFacetData::Of(f)->GetClass();
            std::unique_ptr<G3Surface> one(G3Surface::FormFacetSurface(f));
            const double area = trelvik_test::SurfaceArea(one.get());
            if (c == SURF_IN)
                inside += area;
            else if (c == SURF_OUT)
                outside += area;
            else
                ADD_FAILURE() << "facet " << i << " classed " << c;
        }
        EXPECT_NEAR(inside, 2.75e6, 1e-3);
        EXPECT_NEAR(inside + outside, 24e6, 1e-3);
    }
    // What is left of both, outside the other, bounds the union:
    // 8 + 8 - 0.75.
    probe.Remove(a.get(), SURF_IN | SURF_ON_SAME);
    probe.Remove(b.get(), SURF_IN | SURF_ON_SAME);
    probe.Finish();
    EXPECT_NEAR(trelvik_test::SignedVolume(a.get()) + trelvik_test::SignedVolume(b.get()), 15.25, 1e-9);
}

TEST(G3BooleanCut, DisjointOperandsAreNotCutAndEveryVertexIsOutside) {
    std::unique_ptr<G3Surface> a(MakeBox(0, 0, 0, 1, 1, 1)), b(MakeBox(3, 0, 0, 4, 1, 1));
    CutProbe probe;
    probe.Prepare(a.get(), b.get());
    EXPECT_EQ(probe.ClipCode(), GCLIP_OUTSIDE);
    probe.Cut();
    probe.Classify();
    for (G3Surface* s : {a.get(), b.get()}) {
        EXPECT_EQ(s->GetFacetCount(), 6);
        for (int i = 0; i < s->GetVertexCount(); ++i)
            EXPECT_EQ(G3BooleanVertexData::Of(static_cast<G3Vertex*>(s->GetVertexList()->get(i)))->GetClass(),
                      SURF_OUT);
        for (int i = 0; i < s->GetFacetCount(); ++i)
            EXPECT_EQ(G3BooleanFacetData::Of(FacetAt(s, i))->GetClass(), SURF_OUT);
    }
    probe.Finish();
    EXPECT_TRUE(IsClosedManifold(a.get(), 0, 1.0));
}

TEST(G3BooleanCut, BoxesTouchingAcrossAFaceAreCutAlongTheSharedPart) {
    // B's face x = 1 covers part of A's face x = 1: both faces are rebuilt
    // along the parts of each one's outline lying in the other.
    std::unique_ptr<G3Surface> a(MakeBox(0, 0, 0, 1, 1, 1)), b(MakeBox(1, 0.25, 0.25, 2, 0.75, 0.75));
    CutProbe probe;
    probe.Prepare(a.get(), b.get());
    probe.Cut();
    probe.Finish();
    a->RemoveEqualsVertex();
    a->RemoveNonManifoldEdges();
    b->RemoveEqualsVertex();
    b->RemoveNonManifoldEdges();
    EXPECT_TRUE(IsClosedManifold(b.get(), 0, 0.25, 1e-9));
    ASSERT_TRUE(IsConsistent(a.get()));
    EXPECT_NEAR(trelvik_test::SignedVolume(a.get()), 1.0, 1e-9);
    EXPECT_NEAR(trelvik_test::SurfaceArea(a.get()), 6.0, 1e-9);
    // A's face x = 1 now holds the square [0.25,0.75]^2 as facets of its own.
    double inner = 0;
    for (int i = 0; i < a->GetFacetCount(); ++i) {
        G3Facet* f = FacetAt(a.get(), i);
        if (f->GetPlaneA() < 0.5) continue;
        bool inSquare = true;
        G3FacetVertexIterator it(f);
        while (it.hasNext()) {
            const double* p = static_cast<G3Vertex*>(it.next())->GetXYZ();
            inSquare = inSquare && p[1] > 0.25 - 1e-9 && p[1] < 0.75 + 1e-9 && p[2] > 0.25 - 1e-9 &&
                       p[2] < 0.75 + 1e-9;
        }
        if (inSquare) {
            std::unique_ptr<G3Surface> one(G3Surface::FormFacetSurface(f));
            inner += trelvik_test::SurfaceArea(one.get());
        }
    }
    EXPECT_NEAR(inner, 0.25, 1e-9);
}

TEST(G3BooleanCut, CutFacetsCarryTheirExtendedDataAndInterpolatedCornerNormals) {
    std::unique_ptr<G3Surface> a(MakeBox(0, 0, 0, 2, 2, 2)), b(MakeBox(1, 0.5, 1.5, 3, 2.5, 3.5));
    a->AssignNormalsByPlane();
    for (int i = 0; i < a->GetFacetCount(); ++i) FacetAt(a.get(), i)->SetSurface(100 + i);
    CutProbe probe;
    probe.Prepare(a.get(), b.get());
    EXPECT_TRUE(b->HasGeometry());  // given plane normals to match A
    probe.Cut();
    probe.Finish();
    // Every piece keeps the surface number of the face it came from and
    // has a normal at each corner equal to that face's normal.
    for (int i = 0; i < a->GetFacetCount(); ++i) {
        G3Facet* f = FacetAt(a.get(), i);
        const long number = f->GetSurface();
        ASSERT_GE(number, 100);
        ASSERT_LT(number, 106);
        G3FacetVertexIterator it(f);
        while (it.hasNext()) {
            G3Vertex* v = static_cast<G3Vertex*>(it.next());
            G3Normal* n = f->GetNormal(v, nullptr);
            ASSERT_NE(n, nullptr);
            EXPECT_NEAR(V3Dot(n->GetXYZ(), f->GetPlane()), 1.0, 1e-9);
        }
    }
}

TEST(G3BooleanSelfIntersection, TwoInterpenetratingCubesAreCutAlongTheirCurve) {
    std::unique_ptr<G3Surface> s(MakeBox(0, 0, 0, 2, 2, 2));
    std::unique_ptr<G3Surface> other(MakeBox(1, 0.5, 1.5, 3, 2.5, 3.5));
    s->Copy(other.get());
    s->FormPlaneEquation();
    G3BooleanCalculator calculator;
    calculator.RemoveSelfIntersection(s.get());
    ASSERT_TRUE(IsConsistent(s.get()));
    // The boundaries cross along the hexagon; each of its six edges now
    // carries the four facets of the two solids, and no other pair does.
    const trelvik_test::SurfaceMeasures m = trelvik_test::Measure(s.get());
    EXPECT_TRUE(m.Closed());
    EXPECT_EQ(m.nonManifoldPairs, 6);
    EXPECT_EQ(m.components, 1);
    EXPECT_NEAR(m.volume, 16.0, 1e-9);
    EXPECT_NEAR(m.area, 48.0, 1e-9);
    for (int i = 0; i < s->GetEdgeCount(); ++i) EXPECT_EQ(EdgeAt(s.get(), i)->GetFlags() & 12, 0);
}

}  // namespace
