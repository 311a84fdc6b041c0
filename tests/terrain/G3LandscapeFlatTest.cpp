#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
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

}  // namespace
