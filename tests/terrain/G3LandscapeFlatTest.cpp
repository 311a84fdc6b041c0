#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Point.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/terrain/G3LandscapeHandler.h>

#include "G3LandscapeTestSupport.h"
#include "support/SampleSolids.h"
#include "support/SurfaceChecker.h"

using namespace trelvik_test;

namespace {

struct SurfaceDeleter {
    void operator()(G3Surface* s) const { delete s; }
};
using SurfacePtr = std::unique_ptr<G3Surface, SurfaceDeleter>;

G3Vertex* VertexAt(G3Surface* s, int i) { return static_cast<G3Vertex*>(s->GetVertexList()->get(i)); }
G3Facet* FacetAt(G3Surface* s, int i) { return static_cast<G3Facet*>(s->GetFacetList()->get(i)); }
G3Edge* EdgeAt(G3Surface* s, int i) { return static_cast<G3Edge*>(s->GetEdgeList()->get(i)); }

double Ramp(double x, double) { return 10.0 + 0.5 * x; }

// The unit grid over [0, 20]^2 at z = 10 + 0.5 x.
G3Surface* MakeRamp() { return MakeHeightField(20, 1.0, Ramp); }

std::vector<G3Vertex*> Corners(G3Facet* f)
{
    GArrayCollection c;
    f->GetVertices(&c);
    std::vector<G3Vertex*> out;
    for (int i = 0; i < c.size(); ++i)
        out.push_back(static_cast<G3Vertex*>(c.get(i)));
    return out;
}

bool AllAtZ(G3Facet* f, double z)
{
    for (G3Vertex* v : Corners(f))
        if (std::fabs(v->GetZ() - z) > 1e-12)
            return false;
    return true;
}

bool Vertical(G3Facet* f) { return std::fabs(f->GetPlaneC()) < 1e-12; }

int CountFacets(G3Surface* s, bool (*pred)(G3Facet*))
{
    int n = 0;
    for (int i = 0; i < s->GetFacetCount(); ++i)
        n += pred(FacetAt(s, i)) ? 1 : 0;
    return n;
}

int CountDoubleSided(G3Surface* s)
{
    return CountFacets(s, [](G3Facet* f) { return f->GetDoubleSided(); });
}

// The facets at z = 0.
std::vector<G3Facet*> Bottoms(G3Surface* s)
{
    std::vector<G3Facet*> out;
    for (int i = 0; i < s->GetFacetCount(); ++i)
        if (AllAtZ(FacetAt(s, i), 0.0))
            out.push_back(FacetAt(s, i));
    return out;
}

std::vector<int> g_Notices;
void RecordNotice(int phase) { g_Notices.push_back(phase); }

// --- SurfaceCover -----------------------------------------------------------

struct CoverCase {
    const char* name;
    // Update (1001) first: an open terrain repaired so has double-sided
    // facets, which must not stop the skirts and the cover from closing it.
    bool repairedFirst;
};

void PrintTo(const CoverCase& c, std::ostream* os) { *os << c.name; }

class CoverRamp : public ::testing::TestWithParam<CoverCase> {};

// 80 border edges give 80 skirts and a cover along their bottom loop; the
// solid holds the volume under the ramp, 20 * 20 * mean height 15.
TEST_P(CoverRamp, ClosesTheTerrainIntoAnOutwardSolidDownToZeroWithoutDoubleSidedFacets)
{
    SurfacePtr terrain(MakeRamp());
    if (GetParam().repairedFirst) {
        terrain->Update(G3Surface::CHECK_LEVEL_WELD);
        ASSERT_EQ(CountDoubleSided(terrain.get()), terrain->GetFacetCount());
    }
    const int top = terrain->GetFacetCount();
    ASSERT_EQ(top, 800);
    // Scratch links are work storage: the cover drops them without deleting.
    G3Point marker(1, 2, 3);
    VertexAt(terrain.get(), 7)->SetExData(&marker);

    G3LandscapeHandler handler;
    g_Notices.clear();
    handler.m_pfnBatchNotify = RecordNotice;
    handler.SurfaceCover(terrain.get());

    EXPECT_TRUE(IsClosedManifold(terrain.get(), 0, 6000.0, 1e-8));
    EXPECT_EQ(CountDoubleSided(terrain.get()), 0);
    EXPECT_EQ(terrain->GetFacetCount(), top + 80 + 1);
    EXPECT_EQ(CountFacets(terrain.get(), Vertical), 80);
    const std::vector<G3Facet*> bottom = Bottoms(terrain.get());
    ASSERT_EQ(bottom.size(), 1u);
    EXPECT_EQ(bottom[0]->GetEdgeCount(), 80);
    EXPECT_LT(bottom[0]->GetPlaneC(), 0.0);  // the cover faces down, out of the solid
    for (int i = 0; i < terrain->GetFacetCount(); ++i) {
        G3Facet* f = FacetAt(terrain.get(), i);
        if (!Vertical(f) && !AllAtZ(f, 0.0)) {
            ASSERT_GT(f->GetPlaneC(), 0.0) << "terrain facet " << i << " faces down";
        }
    }
    EXPECT_EQ(g_Notices, (std::vector<int>{1, 0, 1, 0}));
    EXPECT_EQ(VertexAt(terrain.get(), 7)->GetExData(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Landscape, CoverRamp,
                         ::testing::Values(CoverCase{"Fresh", false}, CoverCase{"RepairedFirst", true}),
                         [](const ::testing::TestParamInfo<CoverCase>& info) { return std::string(info.param.name); });

TEST(LandscapeCover, ClosedSurfaceGetsNothingAndNoNotice)
{
    SurfacePtr box(MakeBox(0, 0, 1, 2, 3, 4));
    G3LandscapeHandler handler;
    g_Notices.clear();
    handler.m_pfnBatchNotify = RecordNotice;
    handler.SurfaceCover(box.get());
    EXPECT_TRUE(g_Notices.empty());
    EXPECT_EQ(box->GetFacetCount(), 6);
    EXPECT_EQ(box->GetVertexCount(), 8);
    EXPECT_TRUE(IsClosedSolid(box.get(), 18.0, 2));
}

// The filter tells terrain facets (accepted) from the rest: edges between an
// accepted and a rejected facet are visible, edges between two of a kind only
// shape the form; the rejected facets get averaged corner normals.
TEST(LandscapeCover, FacetFilterDecidesEdgeVisibilityAndWhichFacetsGetCornerNormals)
{
    SurfacePtr terrain(MakeHeightField(4, 5.0, Ramp));
    G3LandscapeHandler handler;
    handler.m_pfnFacetFilter = [](G3Facet* f) { return !Vertical(f) && !AllAtZ(f, 0.0) ? 1 : 0; };
    handler.SurfaceCover(terrain.get());
    ASSERT_TRUE(IsClosedManifold(terrain.get(), 0, 20.0 * 20.0 * 15.0, 1e-8));

    int creases = 0;
    for (int i = 0; i < terrain->GetEdgeList()->size(); ++i) {
        G3Edge* e = EdgeAt(terrain.get(), i);
        const bool a = handler.m_pfnFacetFilter(e->GetFacet1()) != 0;
        const bool b = handler.m_pfnFacetFilter(e->GetFacet2()) != 0;
        EXPECT_TRUE(e->GetFormMaking()) << "edge " << i;
        // The cover's own edges were open when the flags were set.
        const bool onCover = AllAtZ(e->GetFacet1(), 0.0) || AllAtZ(e->GetFacet2(), 0.0);
        if (!onCover) {
            EXPECT_EQ(e->GetVisible(), a != b) << "edge " << i;
        }
        creases += a != b ? 1 : 0;
    }
    EXPECT_EQ(creases, 16);  // the terrain's border
    for (int i = 0; i < terrain->GetFacetCount(); ++i) {
        G3Facet* f = FacetAt(terrain.get(), i);
        const bool rejected = handler.m_pfnFacetFilter(f) == 0;
        for (G3Vertex* v : Corners(f))
            EXPECT_EQ(f->GetNormal(v, nullptr) != nullptr, rejected) << "facet " << i;
    }
}

// A terrain with a hole has two bottom loops: the cover takes one, the
// surface stays open and keeps the double-sided facets of an open surface.
TEST(LandscapeCover, SecondBoundaryLoopLeavesAnOpenDoubleSidedSurface)
{
    SurfacePtr terrain(MakeGridSheet(3, 3, 1.0));
    for (int i = 0; i < terrain->GetVertexCount(); ++i)
        VertexAt(terrain.get(), i)->SetZ(2.0);
    terrain->FormPlaneEquation();
    terrain->RemoveFacet(FacetAt(terrain.get(), 4));  // the centre cell
    G3LandscapeHandler handler;
    handler.SurfaceCover(terrain.get());
    EXPECT_TRUE(IsConsistent(terrain.get()));
    // One bottom loop of four edges stays open; double-sided facets count
    // twice, so GetClosed cannot tell.
    int freeSides = 0;
    for (int i = 0; i < terrain->GetEdgeList()->size(); ++i) {
        G3Edge* e = EdgeAt(terrain.get(), i);
        freeSides += e->GetFacet1() == nullptr || e->GetFacet2() == nullptr ? 1 : 0;
    }
    EXPECT_EQ(freeSides, 4);
    EXPECT_EQ(CountFacets(terrain.get(), Vertical), 16);
    EXPECT_EQ(Bottoms(terrain.get()).size(), 1u);
    EXPECT_EQ(CountDoubleSided(terrain.get()), terrain->GetFacetCount());
}

// --- ApplyFlatRegion --------------------------------------------------------

using Outline = std::vector<std::pair<double, double>>;

bool EnterContour(G3LandscapeHandler& h, const Outline& pts, double z)
{
    h.StartContour();
    for (const auto& p : pts)
        h.AddContourVertex(p.first, p.second, z);
    return h.EndContour();
}

// Signed plan area of a facet (positive when its loop turns
// counter-clockwise seen from above) and the plan centroid of that area.
double PlanArea(G3Facet* f, double* cx = nullptr, double* cy = nullptr)
{
    const std::vector<G3Vertex*> c = Corners(f);
    double a = 0.0, sx = 0.0, sy = 0.0;
    for (std::size_t k = 0; k < c.size(); ++k) {
        const G3Vertex* p = c[k];
        const G3Vertex* q = c[(k + 1) % c.size()];
        const double w = p->GetX() * q->GetY() - q->GetX() * p->GetY();
        a += w;
        sx += (p->GetX() + q->GetX()) * w;
        sy += (p->GetY() + q->GetY()) * w;
    }
    if (cx != nullptr && a != 0.0) {
        *cx = sx / (3.0 * a);
        *cy = sy / (3.0 * a);
    }
    return 0.5 * a;
}

double SignedPlanArea(G3Surface* s)
{
    double a = 0.0;
    for (int i = 0; i < s->GetFacetCount(); ++i)
        a += PlanArea(FacetAt(s, i));
    return a;
}

double AbsolutePlanArea(G3Surface* s)
{
    double a = 0.0;
    for (int i = 0; i < s->GetFacetCount(); ++i)
        a += std::fabs(PlanArea(FacetAt(s, i)));
    return a;
}

// The volume between a terrain sheet and z = 0: each facet's plan area
// times the height of its plane over the area's centroid.
double VolumeUnder(G3Surface* s)
{
    double v = 0.0;
    for (int i = 0; i < s->GetFacetCount(); ++i) {
        G3Facet* f = FacetAt(s, i);
        double cx = 0.0, cy = 0.0;
        const double a = PlanArea(f, &cx, &cy);
        if (a != 0.0)
            v += std::fabs(a) * f->CalcDepth(cx, cy);
    }
    return v;
}

struct FlatCase {
    const char* name;
    Outline contour;
};

void PrintTo(const FlatCase& c, std::ostream* os) { *os << c.name; }

class FlatRegionOnRamp : public ::testing::TestWithParam<FlatCase> {};

// A platform at z = 13 cut into the ramp with a band of 2: inside the
// contour the terrain is flat at the contour's height, beyond the band it is
// the ramp, the plan is still covered exactly once, the sheet stays one
// oriented disc with the input's border, and the cover closes it.
TEST_P(FlatRegionOnRamp, FlatAtTheContourHeightAndThePlanCoveredOnce)
{
    SurfacePtr terrain(MakeRamp());
    G3LandscapeHandler handler;
    ASSERT_TRUE(EnterContour(handler, GetParam().contour, 13.0));
    handler.m_FlatRegionOffset = 2.0;
    g_Notices.clear();
    handler.m_pfnBatchNotify = RecordNotice;
    SurfacePtr result(handler.ApplyFlatRegion(terrain.get()));
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(g_Notices, (std::vector<int>{1, 0}));
    EXPECT_EQ(terrain->GetFacetCount(), 800);

    ASSERT_TRUE(IsConsistent(result.get()));
    EXPECT_EQ(CheckPlanes(result.get(), 1e-9), "");
    const SurfaceMeasures m = Measure(result.get());
    EXPECT_EQ(m.components, 1);
    EXPECT_EQ(m.euler, 1);
    EXPECT_EQ(m.nonManifoldPairs, 0);
    EXPECT_EQ(m.misorientedPairs, 0);
    EXPECT_EQ(CountDoubleSided(result.get()), result->GetFacetCount());
    EXPECT_NEAR(std::fabs(SignedPlanArea(result.get())), 400.0, 1e-9);
    EXPECT_NEAR(AbsolutePlanArea(result.get()), 400.0, 1e-9);

    GArrayCollection* contours = handler.GetContours();
    for (int i = 0; i < result->GetVertexCount(); ++i) {
        G3Vertex* v = VertexAt(result.get(), i);
        const double x = v->GetX(), y = v->GetY();
        if (handler.PointInContour(contours, x, y)) {
            EXPECT_EQ(v->GetZ(), 13.0) << x << " " << y;
        }
        if (x < 4.0 - 1e-9 || x > 16.0 + 1e-9 || y < 4.0 - 1e-9 || y > 16.0 + 1e-9) {
            EXPECT_NEAR(v->GetZ(), Ramp(x, y), 1e-9) << x << " " << y;
        }
    }
    int flat = 0;
    for (int i = 0; i < result->GetFacetCount(); ++i) {
        G3Facet* f = FacetAt(result.get(), i);
        double cx = 0.0, cy = 0.0;
        PlanArea(f, &cx, &cy);
        if (!handler.PointInContour(contours, cx, cy))
            continue;
        ++flat;
        EXPECT_TRUE(AllAtZ(f, 13.0)) << "facet " << i << " inside the contour is not flat";
    }
    EXPECT_GT(flat, 0);

    const double under = VolumeUnder(result.get());
    handler.SurfaceCover(result.get());
    EXPECT_TRUE(IsClosedManifold(result.get(), 0, under, 1e-8));
}

INSTANTIATE_TEST_SUITE_P(Landscape, FlatRegionOnRamp,
                         ::testing::Values(FlatCase{"Square", {{6, 6}, {12, 6}, {12, 12}, {6, 12}, {6, 6}}},
                                           // Concave: the hull of its band reaches over the notch.
                                           FlatCase{"LShape", {{6, 6}, {14, 6}, {14, 10}, {10, 10}, {10, 14},
                                                               {6, 14}, {6, 6}}}),
                         [](const ::testing::TestParamInfo<FlatCase>& info) { return std::string(info.param.name); });

// On a level terrain a platform at the terrain's own height changes no
// height: the covered solid holds exactly the volume of the plain box.
// Two platforms are both applied.
TEST(LandscapeFlatRegion, PlatformsAtTheTerrainHeightKeepTheExactVolume)
{
    SurfacePtr terrain(MakeHeightField(20, 1.0, [](double, double) { return 10.0; }));
    G3LandscapeHandler handler;
    ASSERT_TRUE(EnterContour(handler, {{3, 3}, {8, 3}, {8, 8}, {3, 8}, {3, 3}}, 10.0));
    ASSERT_TRUE(EnterContour(handler, {{12, 11}, {17, 12}, {15, 17}, {12, 11}}, 10.0));
    handler.m_FlatRegionOffset = 1.5;
    g_Notices.clear();
    handler.m_pfnBatchNotify = RecordNotice;
    SurfacePtr result(handler.ApplyFlatRegion(terrain.get()));
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(g_Notices, (std::vector<int>{1, 0, 1, 0}));
    ASSERT_TRUE(IsConsistent(result.get()));
    EXPECT_NEAR(AbsolutePlanArea(result.get()), 400.0, 1e-9);
    for (int i = 0; i < result->GetVertexCount(); ++i)
        EXPECT_EQ(VertexAt(result.get(), i)->GetZ(), 10.0);
    handler.SurfaceCover(result.get());
    EXPECT_TRUE(IsClosedManifold(result.get(), 0, 4000.0, 1e-8));
}

// Contours are densified to the terrain's mean plan edge length before they
// are applied, and stay so: on quads of side 10, a side of 25 becomes three
// pieces of 25 / 3.
TEST(LandscapeFlatRegion, ContourSidesAreDividedToTheMeanEdgeLength)
{
    SurfacePtr terrain(MakeGridSheet(10, 10, 10.0));
    for (int i = 0; i < terrain->GetVertexCount(); ++i)
        VertexAt(terrain.get(), i)->SetZ(5.0);
    terrain->FormPlaneEquation();
    G3LandscapeHandler handler;
    ASSERT_TRUE(EnterContour(handler, {{30, 30}, {30, 55}, {55, 55}, {55, 30}, {30, 30}}, 5.0));
    handler.m_FlatRegionOffset = 3.0;
    SurfacePtr result(handler.ApplyFlatRegion(terrain.get()));
    ASSERT_NE(result, nullptr);
    auto* contour = static_cast<GArrayCollection*>(handler.GetContours()->get(0));
    ASSERT_EQ(contour->size(), 4 * 3 + 1);
    for (int i = 0; i + 1 < contour->size(); ++i) {
        auto* p = static_cast<G3Point*>(contour->get(i));
        auto* q = static_cast<G3Point*>(contour->get(i + 1));
        EXPECT_NEAR(std::hypot(q->GetX() - p->GetX(), q->GetY() - p->GetY()), 25.0 / 3.0, 1e-12) << i;
    }
    EXPECT_TRUE(IsConsistent(result.get()));
    EXPECT_NEAR(AbsolutePlanArea(result.get()), 10000.0, 1e-7);
}

// Nothing to apply, a band too narrow, a terrain without edges: null, and
// the terrain is not repaired (it stays single-sided). A region that takes
// the whole terrain away: null, the input terrain untouched.
TEST(LandscapeFlatRegion, RefusesWithoutContoursBandOrTerrainAndWhenNothingIsLeft)
{
    SurfacePtr terrain(MakeRamp());
    G3LandscapeHandler handler;
    handler.m_FlatRegionOffset = 2.0;
    EXPECT_EQ(handler.ApplyFlatRegion(terrain.get()), nullptr);  // no contour
    ASSERT_TRUE(EnterContour(handler, {{6, 6}, {12, 6}, {12, 12}, {6, 12}, {6, 6}}, 13.0));
    for (double band : {0.0, 5e-5, -5e-5}) {
        handler.m_FlatRegionOffset = band;
        EXPECT_EQ(handler.ApplyFlatRegion(terrain.get()), nullptr) << band;
    }
    EXPECT_EQ(CountDoubleSided(terrain.get()), 0);
    EXPECT_EQ(static_cast<GArrayCollection*>(handler.GetContours()->get(0))->size(), 5);

    handler.m_FlatRegionOffset = 2.0;
    SurfacePtr empty(new G3Surface());
    EXPECT_EQ(handler.ApplyFlatRegion(empty.get()), nullptr);

    G3LandscapeHandler wide;
    ASSERT_TRUE(EnterContour(wide, {{-5, -5}, {25, -5}, {25, 25}, {-5, 25}, {-5, -5}}, 13.0));
    wide.m_FlatRegionOffset = 2.0;
    EXPECT_EQ(wide.ApplyFlatRegion(terrain.get()), nullptr);
    EXPECT_TRUE(IsConsistent(terrain.get()));
    EXPECT_EQ(terrain->GetFacetCount(), 800);
}

}  // namespace
