// Orientation of facets: by vertical-line parity with the flood across
// shared edges (OrientNormals2), by corner normals (OrientNormals), and the
// corner normals taken from facet planes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Point.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Vertex.h>

#include "support/SampleSolids.h"
#include "support/SphereSolid.h"
#include "support/SurfaceChecker.h"

namespace {

using namespace trelvik_test;

G3Facet* FacetAt(G3Surface* s, int i) { return static_cast<G3Facet*>(s->GetFacetList()->get(i)); }

void Reverse(G3Surface* s, const std::vector<int>& facets) {
    for (int i : facets) FacetAt(s, i)->NegPlane();
}

bool NoFacetMarked(G3Surface* s) {
    for (int i = 0; i < s->GetFacetCount(); ++i)
        if (FacetAt(s, i)->GetMark() || FacetAt(s, i)->GetMark2()) return false;
    return true;
}

struct SolidCase {
    const char* name;
    G3Surface* (*make)();
    int genus;
    double volume;
    std::vector<int> reversed;  // facet indexes turned inside out first
};

G3Surface* UnitBox() { return MakeBox(); }
G3Surface* TallBox() { return MakeBox(-1.0, -2.0, 3.0, 2.0, 1.0, 3.5); }

TEST(G3SurfaceOrientNormals2, TurnsSolidsOutwardWhateverWasReversed) {
    const SolidCase cases[] = {
        {"cube, bottom and one side reversed", UnitBox, 0, 1.0, {0, 2}},
        {"cube, every face reversed", UnitBox, 0, 1.0, {0, 1, 2, 3, 4, 5}},
        {"cube, top and two sides reversed", UnitBox, 0, 1.0, {1, 3, 5}},
        {"flat box off the origin, top reversed", TallBox, 0, 4.5, {1}},
        {"pocket box with a holed top, top and pocket floor reversed", MakePocketBox, 0, 28.0, {10, 0}},
        {"tunnel box of genus 1, all reversed", MakeTunnelBox, 1, 24.0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"quad frame of genus 1, half reversed", MakeFrame, 1, 8.0, {0, 2, 4, 6, 8, 10, 12, 14}},
    };
    for (const SolidCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<G3Surface> s(c.make());
        Reverse(s.get(), c.reversed);
        const int facets = s->GetFacetCount();
        EXPECT_TRUE(s->OrientNormals2(true));
        EXPECT_TRUE(IsClosedManifold(s.get(), c.genus, c.volume));
        EXPECT_TRUE(CheckPlanes(s.get()).empty()) << CheckPlanes(s.get());
        EXPECT_EQ(s->GetFacetCount(), facets) << "no edge carries the new flag: nothing merges";
        EXPECT_TRUE(NoFacetMarked(s.get()));
        for (int i = 0; i < s->GetFacetCount(); ++i) EXPECT_EQ(FacetAt(s.get(), i)->GetExData(), nullptr);
    }
}

TEST(G3SurfaceOrientNormals2, CubeFacesPointOutAfterwards) {
    std::unique_ptr<G3Surface> box(MakeBox());
    Reverse(box.get(), {0, 1});
    box->OrientNormals2(true);
    EXPECT_LT(FacetAt(box.get(), 0)->GetPlaneC(), 0.0) << "bottom faces down";
    EXPECT_GT(FacetAt(box.get(), 1)->GetPlaneC(), 0.0) << "top faces up";
    EXPECT_LT(FacetAt(box.get(), 4)->GetPlaneA(), 0.0) << "vertical x0 side reached by the flood";
    EXPECT_GT(FacetAt(box.get(), 5)->GetPlaneA(), 0.0);
}

TEST(G3SurfaceOrientNormals2, OpenSheetsFaceDownAndSeparateSolidsAreEachOriented) {
    // A single horizontal facet facing up is the lowest (index 0) hit of its
    // own line: it must face down.
    std::unique_ptr<G3Surface> sheet(MakeGridSheet(1, 1));
    ASSERT_GT(FacetAt(sheet.get(), 0)->GetPlaneC(), 0.0);
    sheet->OrientNormals2(true);
    EXPECT_LT(FacetAt(sheet.get(), 0)->GetPlaneC(), 0.0);

    // Two boxes stacked above each other in one surface: the line through
    // both sees four hits and each box gets its own parity pair.
    std::unique_ptr<G3Surface> two(MakeBox());
    std::unique_ptr<G3Surface> upper(MakeBox(0.0, 0.0, 2.0, 1.0, 1.0, 3.0));
    two->Copy(upper.get());
    two->FormPlaneEquation();
    Reverse(two.get(), {1, 6, 11});
    two->OrientNormals2(true);
    SurfaceMeasures m = Measure(two.get());
    EXPECT_EQ(m.components, 2);
    EXPECT_EQ(m.misorientedPairs, 0);
    EXPECT_NEAR(m.volume, 2.0, 1e-12);
}

TEST(G3SurfaceOrientNormals2, DoubleSidedFacetsAreOnlyReachedFromDoubleSidedOnes) {
    // A sheet of two quads, both double-sided, one reversed: no line hits
    // them and the flood starts only from a hit, so both stay as they are.
    std::unique_ptr<G3Surface> sheet(MakeGridSheet(2, 1));
    FacetAt(sheet.get(), 0)->SetDoubleSided();
    FacetAt(sheet.get(), 1)->SetDoubleSided();
    FacetAt(sheet.get(), 1)->NegPlane();
    sheet->OrientNormals2(true);
    EXPECT_GT(FacetAt(sheet.get(), 0)->GetPlaneC(), 0.0);
    EXPECT_LT(FacetAt(sheet.get(), 1)->GetPlaneC(), 0.0);

    // With one single-sided quad: it is hit and faces down, and the flood
    // does not cross to the double-sided neighbour.
    FacetAt(sheet.get(), 0)->ClearDoubleSided();
    sheet->OrientNormals2(true);
    EXPECT_LT(FacetAt(sheet.get(), 0)->GetPlaneC(), 0.0);
    EXPECT_LT(FacetAt(sheet.get(), 1)->GetPlaneC(), 0.0);
    EXPECT_TRUE(IsConsistent(sheet.get()));
}

TEST(G3SurfaceOrientNormals2, RandomlyReversedSpheresComeOutOutward) {
    // Reference: the sphere as built is outward; whichever facets are turned,
    // the orientation must bring back exactly that volume with every pair
    // consistently passed.
    std::srand(7);
    const int sizes[][2] = {{12, 8}, {31, 17}, {64, 40}};
    for (const auto& size : sizes) {
        std::unique_ptr<G3Surface> s(MakeSphere(size[0], size[1]));
        const double volume = SphereVolume(size[0], size[1]);
        for (int i = 0; i < s->GetFacetCount(); ++i)
            if (std::rand() % 2 == 0) FacetAt(s.get(), i)->NegPlane();
        s->OrientNormals2(true);
        EXPECT_TRUE(IsClosedManifold(s.get(), 0, volume, 1e-9)) << size[0] << " x " << size[1];
    }
}

TEST(G3SurfaceOrientNormals, CornerNormalsDecideWithoutRays) {
    std::unique_ptr<G3Surface> box(MakeBox());
    box->AssignNormalsByPlane();
    ASSERT_TRUE(box->HasGeometry());
    EXPECT_EQ(box->GetNormalCount(), 6);
    // Turn two faces: their loops and planes flip, their corner normals
    // still point out.
    Reverse(box.get(), {1, 4});
    EXPECT_TRUE(box->OrientNormals2(false));
    EXPECT_TRUE(IsClosedManifold(box.get(), 0, 1.0));

    // Normals that point along the plane (dot product 0) leave a facet
    // alone, though it faces inwards.
    G3Facet* top = FacetAt(box.get(), 1);
    G3Normal* sideways = box->AddNormal(1.0, 0.0, 0.0);
    for (G3Edge* e = top->GetFirstEdge(); e; e = e->GetFacetLink(top))
        e->SetNormals(top, e->GetVertex1(), sideways, nullptr, e->GetVertex2(), sideways, nullptr);
    top->NegPlane();
    EXPECT_TRUE(box->OrientNormals());
    EXPECT_LT(FacetAt(box.get(), 1)->GetPlaneC(), 0.0);

    // Without corner data OrientNormals answers false and changes nothing.
    std::unique_ptr<G3Surface> bare(MakeBox());
    Reverse(bare.get(), {0});
    EXPECT_FALSE(bare->OrientNormals());
    EXPECT_GT(FacetAt(bare.get(), 0)->GetPlaneC(), 0.0);
}

TEST(G3SurfaceNormalsByPlane, AssignSkipsFacetsWithCornerDataAndNegNormalsTurnsEverything) {
    std::unique_ptr<G3Surface> box(MakeBox());
    FacetAt(box.get(), 2)->AssignNormalsByPlane(box.get());
    EXPECT_EQ(box->GetNormalCount(), 1);
    box->AssignNormalsByPlane();
    EXPECT_EQ(box->GetNormalCount(), 6) << "the facet that had corner data got no second normal";
    for (int i = 0; i < box->GetFacetCount(); ++i) {
        G3Facet* f = FacetAt(box.get(), i);
        G3FacetVertexIterator it(f);
        while (it.hasNext()) {
            G3Normal* n = f->GetNormal(static_cast<G3Vertex*>(it.next()), nullptr);
            ASSERT_NE(n, nullptr);
            EXPECT_DOUBLE_EQ(n->GetX(), f->GetPlaneA());
            EXPECT_DOUBLE_EQ(n->GetY(), f->GetPlaneB());
            EXPECT_DOUBLE_EQ(n->GetZ(), f->GetPlaneC());
        }
    }
    EXPECT_TRUE(IsConsistent(box.get()));

    box->NegNormals();
    EXPECT_NEAR(SignedVolume(box.get()), -1.0, 1e-12);
    EXPECT_DOUBLE_EQ(FacetAt(box.get(), 1)->GetPlaneC(), -1.0);
    // Normals and planes were turned together: the corner normals agree.
    EXPECT_TRUE(box->OrientNormals());
    EXPECT_NEAR(SignedVolume(box.get()), -1.0, 1e-12);
}

}  // namespace

namespace {

// Every corner normal of facet f equals n.
void ExpectCorners(G3Facet* f, const double* n) {
    G3FacetVertexIterator it(f);
    while (it.hasNext()) {
        G3Normal* c = f->GetNormal(static_cast<G3Vertex*>(it.next()), nullptr);
        ASSERT_NE(c, nullptr);
        EXPECT_NEAR(c->GetX(), n[0], 1e-12);
        EXPECT_NEAR(c->GetY(), n[1], 1e-12);
        EXPECT_NEAR(c->GetZ(), n[2], 1e-12);
    }
}

TEST(G3SurfaceAverageNormals, SmoothingGroupsFollowTheInvisibleEdges) {
    // Visible edges: every face is its own group and keeps its plane normal.
    std::unique_ptr<G3Surface> box(MakeBox());
    box->AverageNormalsByPlanes2();
    for (int i = 0; i < 6; ++i) ExpectCorners(FacetAt(box.get(), i), FacetAt(box.get(), i)->GetPlane());
    EXPECT_EQ(box->GetNormalCount(), 6) << "equal normals merged";
    EXPECT_TRUE(IsConsistent(box.get()));
    EXPECT_TRUE(NoFacetMarked(box.get()));

    // All edges invisible: one group, every corner the mean of the three
    // planes at its vertex, pointing out of the corner.
    std::unique_ptr<G3Surface> smooth(MakeBox());
    smooth->ChangeEdgeFlags(0x1, false);
    smooth->AverageNormalsByPlanes2();
    EXPECT_EQ(smooth->GetNormalCount(), 8);
    const double k = 1.0 / std::sqrt(3.0);
    for (int i = 0; i < 6; ++i) {
        G3Facet* f = FacetAt(smooth.get(), i);
        G3FacetVertexIterator it(f);
        while (it.hasNext()) {
            G3Vertex* v = static_cast<G3Vertex*>(it.next());
            G3Normal* n = f->GetNormal(v, nullptr);
            ASSERT_NE(n, nullptr);
            EXPECT_NEAR(n->GetX(), v->GetX() > 0.5 ? k : -k, 1e-12);
            EXPECT_NEAR(n->GetY(), v->GetY() > 0.5 ? k : -k, 1e-12);
            EXPECT_NEAR(n->GetZ(), v->GetZ() > 0.5 ? k : -k, 1e-12);
        }
    }
    EXPECT_TRUE(NoFacetMarked(smooth.get()));
}

TEST(G3SurfaceAverageNormals, ListedFacetsOrEveryVertex) {
    // With a list: only the listed facets count, and only they get normals.
    std::unique_ptr<G3Surface> box(MakeBox());
    GArrayCollection listed;
    listed.add(FacetAt(box.get(), 1));  // top
    listed.add(FacetAt(box.get(), 5));  // x1 side
    box->AverageNormalsByPlanes(&listed);
    const double k = 1.0 / std::sqrt(2.0);
    G3Facet* top = FacetAt(box.get(), 1);
    G3FacetVertexIterator it(top);
    while (it.hasNext()) {
        G3Vertex* v = static_cast<G3Vertex*>(it.next());
        G3Normal* n = top->GetNormal(v, nullptr);
        ASSERT_NE(n, nullptr);
        if (v->GetX() > 0.5) {
            EXPECT_NEAR(n->GetX(), k, 1e-12);
            EXPECT_NEAR(n->GetZ(), k, 1e-12);
        } else {
            EXPECT_NEAR(n->GetX(), 0.0, 1e-12);
            EXPECT_NEAR(n->GetZ(), 1.0, 1e-12);
        }
    }
    EXPECT_FALSE(G3Facet::HasGeometry(FacetAt(box.get(), 0)));
    EXPECT_FALSE(FacetAt(box.get(), 1)->GetMark());

    // With null: one normal per vertex for all its corners.
    std::unique_ptr<G3Surface> all(MakeBox());
    all->AverageNormalsByPlanes(nullptr);
    EXPECT_EQ(all->GetNormalCount(), 8);
    EXPECT_TRUE(IsConsistent(all.get()));
}

TEST(G3SurfaceHealNormals, FillsOnlyTheCornersWithoutANormal) {
    std::unique_ptr<G3Surface> bare(MakeBox());
    bare->HealNormals();
    EXPECT_EQ(bare->GetNormalCount(), 0) << "nothing without normals";
    EXPECT_FALSE(bare->HasGeometry());

    std::unique_ptr<G3Surface> box(MakeBox());
    G3Facet* top = FacetAt(box.get(), 1);
    G3Normal* tilted = box->AddNormal(0.0, 0.6, 0.8);
    for (G3Edge* e = top->GetFirstEdge(); e; e = e->GetFacetLink(top))
        e->SetNormals(top, e->GetVertex1(), tilted, nullptr, e->GetVertex2(), tilted, nullptr);
    box->HealNormals();
    const double expected[3] = {0.0, 0.6, 0.8};
    ExpectCorners(FacetAt(box.get(), 1), expected);
    for (int i = 0; i < 6; ++i)
        if (i != 1) ExpectCorners(FacetAt(box.get(), i), FacetAt(box.get(), i)->GetPlane());
    EXPECT_EQ(box->GetNormalCount(), 6) << "the top's own normal and one per healed face";
    EXPECT_TRUE(IsConsistent(box.get()));
}

}  // namespace
