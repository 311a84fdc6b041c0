// Roofs swept from outlines: facet count, tags, ridge points, areas and the
// slope plane of every facet, checked on the exact geometry of simple
// buildings.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include <trelvik/foundation/GMatrix.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/terrain/G3Roof2D.h>
#include <trelvik/terrain/G3RoofFacetProvider.h>
#include <trelvik/terrain/G3RoofGenerator.h>
#include <trelvik/terrain/G3RoofVertex.h>

#include "G3RoofTestSupport.h"
#include "support/SurfaceChecker.h"

using namespace roof_test;

namespace {

const double kHip = M_PI / 4.0;
const double kWall = M_PI / 2.0;

// The slope plane that outline edge k of a prepared clockwise outline
// defines (edge from point k-1 to point k when clockwise).
void EdgePlane(const Outline& o, int k, bool clockwise, double plane[4]) {
    const int n = static_cast<int>(o.points.size());
    G3Point* a = clockwise ? o.points[(k + n - 1) % n].get() : o.points[(k + 1) % n].get();
    G3Point* b = o.points[k].get();
    ASSERT_TRUE(CalcPitchPlane(a, b, *o.angles[k], plane));
}

// Every facet lies in the slope plane of the outline edge its tag names.
void ExpectFacetsInTheirEdgesPlanes(G3Surface* s, const Outline& o, bool clockwise) {
    for (int i = 0; i < s->GetFacetCount(); ++i) {
        G3Facet* f = FacetAt(s, i);
        const long index = G3RoofGenerator::GetFacetIndex(f);
        ASSERT_GE(index, 1);
        ASSERT_LE(index, static_cast<long>(o.points.size()));
        double plane[4];
        EdgePlane(o, static_cast<int>(index - 1), clockwise, plane);
        std::vector<G3Vertex*> v(f->GetVertexCount());
        const int n = f->GetVertices(v.data());
        for (int k = 0; k < n; ++k) {
            const double* p = v[k]->GetXYZ();
            EXPECT_NEAR(plane[0] * p[0] + plane[1] * p[1] + plane[2] * p[2] + plane[3], 0.0, 1e-9)
                << "facet " << i << " tagged " << index << " corner " << k;
        }
    }
}

double TotalPlanArea(G3Surface* s) {
    double a = 0.0;
    for (int i = 0; i < s->GetFacetCount(); ++i) a += PlanArea(FacetAt(s, i));
    return a;
}

void ExpectSoundSheet(G3Surface* s) {
    EXPECT_EQ(trelvik_test::CheckTopology(s), "");
    EXPECT_EQ(trelvik_test::CheckPlanes(s, 1e-9), "");
}

const std::vector<std::array<double, 2>> kRectangle = {{0, 0}, {0, 10}, {20, 10}, {20, 0}};

}  // namespace

// The hipped roof of a 20 x 10 rectangle: two triangles and two trapezoids,
// one per outline edge, meeting in the ridge (5,5,5)-(15,5,5); given either
// way round it is the same roof, with the tags following the input order.
TEST(G3RoofGenerator, RectangleGivesHippedRoofEitherWayRound) {
    for (bool clockwise : {true, false}) {
        SCOPED_TRACE(clockwise ? "clockwise" : "counter-clockwise");
        Outline cw(kRectangle, kHip);
        Outline ccw;
        cw.ReverseInto(&ccw);
        Outline& o = clockwise ? cw : ccw;
        G3Surface out;
        G3RoofGenerator gen(&out, 0.0, 0.0, 0.0);
        ASSERT_TRUE(gen.Regen(&o.pointList, &o.angleList));
        ASSERT_EQ(out.GetFacetCount(), 4);
        std::set<long> tags;
        int triangles = 0;
        for (int i = 0; i < 4; ++i) {
            G3Facet* f = FacetAt(&out, i);
            tags.insert(G3RoofGenerator::GetFacetIndex(f));
            EXPECT_EQ(G3RoofGenerator::GetFacetType(f), ROOF_FACET_TOP);
            EXPECT_GT(f->GetPlaneC(), 0.0) << "roof faces look up";
            const int n = f->GetVertexCount();
            EXPECT_TRUE(n == 3 || n == 4);
            if (n == 3) {
                ++triangles;
                EXPECT_TRUE(HasVertexAt(f, 5, 5, 5) || HasVertexAt(f, 15, 5, 5));
            } else {
                EXPECT_TRUE(HasVertexAt(f, 5, 5, 5));
                EXPECT_TRUE(HasVertexAt(f, 15, 5, 5));
            }
        }
        EXPECT_EQ(triangles, 2);
        EXPECT_EQ(tags, (std::set<long>{1, 2, 3, 4}));
        EXPECT_NEAR(trelvik_test::SurfaceArea(&out), 200.0 * std::sqrt(2.0), 1e-9);
        EXPECT_NEAR(TotalPlanArea(&out), 200.0, 1e-9);
        ExpectFacetsInTheirEdgesPlanes(&out, o, clockwise);
        ExpectSoundSheet(&out);
        // The outline, its one section and the ridge level above it, where
        // the sweep ends.
        ASSERT_EQ(gen.GetRings()->size(), 3);
        EXPECT_DOUBLE_EQ(static_cast<G3RoofVertex*>(gen.GetRings()->get(2))->GetZ(), 5.0);
    }
}

// A square collapses to one apex: four triangles meeting at (5,5,5).
TEST(G3RoofGenerator, SquareGivesPyramidRoof) {
    Outline o({{0, 0}, {0, 10}, {10, 10}, {10, 0}}, kHip);
    G3Surface out;
    G3RoofGenerator gen(&out, 0.0, 0.0, 0.0);
    ASSERT_TRUE(gen.Regen(&o.pointList, &o.angleList));
    ASSERT_EQ(out.GetFacetCount(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(FacetAt(&out, i)->GetVertexCount(), 3);
        EXPECT_TRUE(HasVertexAt(FacetAt(&out, i), 5, 5, 5));
    }
    EXPECT_NEAR(trelvik_test::SurfaceArea(&out), 100.0 * std::sqrt(2.0), 1e-9);
    ExpectFacetsInTheirEdgesPlanes(&out, o, true);
    ExpectSoundSheet(&out);
}

// Vertical short sides make a gable roof: only the two long pitches give
// facets, and they meet in the ridge (0,5,5)-(20,5,5).
TEST(G3RoofGenerator, VerticalShortSidesGiveGableRoof) {
    Outline o(kRectangle, kHip);
    o.SetAngle(1, kWall);  // (0,0) -> (0,10)
    o.SetAngle(3, kWall);  // (20,10) -> (20,0)
    G3Surface out;
    G3RoofGenerator gen(&out, 0.0, 0.0, 0.0);
    ASSERT_TRUE(gen.Regen(&o.pointList, &o.angleList));
    ASSERT_EQ(out.GetFacetCount(), 2);
    std::set<long> tags;
    for (int i = 0; i < 2; ++i) {
        G3Facet* f = FacetAt(&out, i);
        tags.insert(G3RoofGenerator::GetFacetIndex(f));
        EXPECT_EQ(f->GetVertexCount(), 4);
        EXPECT_TRUE(HasVertexAt(f, 0, 5, 5));
        EXPECT_TRUE(HasVertexAt(f, 20, 5, 5));
    }
    EXPECT_EQ(tags, (std::set<long>{1, 3}));
    EXPECT_NEAR(TotalPlanArea(&out), 200.0, 1e-6);
    ExpectSoundSheet(&out);
}

// An L-shaped building: its reflex corner makes a valley; every outline
// edge gets its own roof face in its own slope plane, and the faces cover
// the plan exactly once.
TEST(G3RoofGenerator, LShapeGivesOneFacePerEdgeCoveringThePlan) {
  for (bool exhaustive : {false, true}) {
    SCOPED_TRACE(exhaustive ? "every triple of planes" : "edge and split events");
    Outline o({{0, 0}, {0, 20}, {10, 20}, {10, 10}, {30, 10}, {30, 0}}, kHip);
    G3Surface out;
    G3RoofGenerator gen(&out, 0.0, 0.0, 0.0);
    gen.SetMode(exhaustive);
    ASSERT_TRUE(gen.Regen(&o.pointList, &o.angleList));
    std::set<long> tags;
    for (int i = 0; i < out.GetFacetCount(); ++i) {
        tags.insert(G3RoofGenerator::GetFacetIndex(FacetAt(&out, i)));
        EXPECT_GT(PlanArea(FacetAt(&out, i)), 0.0);
    }
    EXPECT_EQ(tags, (std::set<long>{1, 2, 3, 4, 5, 6}));
    EXPECT_NEAR(TotalPlanArea(&out), -o.SignedArea(), 1e-6);
    EXPECT_NEAR(trelvik_test::SurfaceArea(&out), -o.SignedArea() * std::sqrt(2.0), 1e-6);
    ExpectFacetsInTheirEdgesPlanes(&out, o, true);
    ExpectSoundSheet(&out);
  }
}

namespace {

// Counter-clockwise comb: teeth of width 2 and gaps of width 1 on a spine of
// height 4, teeth 6 long.
void Comb(int teeth, Outline* o) {
    const double w = 2, gap = 1, spine = 4, tooth = 6, pitch = w + gap;
    o->Add(0, 0, kHip);
    o->Add((teeth - 1) * pitch + w, 0, kHip);
    for (int k = teeth - 1; k >= 0; --k) {
        o->Add(k * pitch + w, spine + tooth, kHip);
        o->Add(k * pitch, spine + tooth, kHip);
        if (k > 0) {
            o->Add(k * pitch, spine, kHip);
            o->Add((k - 1) * pitch + w, spine, kHip);
        }
    }
}

}  // namespace

// A comb: all teeth collapse to ridges at once, and the level above them
// touches itself at every tooth's foot; the walk must cut every ridge off
// and carry the spine on to its own ridge. The faces cover the plan once
// and lie in their edges' planes.
TEST(G3RoofGenerator, CombRoofCoversThePlan) {
    for (int teeth : {2, 5, 12}) {
        SCOPED_TRACE(teeth);
        Outline o;
        Comb(teeth, &o);
        G3Surface out;
        G3RoofGenerator gen(&out, 0.0, 0.0, 0.0);
        ASSERT_TRUE(gen.Regen(&o.pointList, &o.angleList));
        EXPECT_NEAR(TotalPlanArea(&out), o.SignedArea(), 1e-6);
        EXPECT_NEAR(trelvik_test::SurfaceArea(&out), o.SignedArea() * std::sqrt(2.0), 1e-6);
        ExpectFacetsInTheirEdgesPlanes(&out, o, false);
        ExpectSoundSheet(&out);
        // The spine's ridge at height 2 runs from x = 2 to the far end - 2.
        bool ridge = false;
        for (int i = 0; i < out.GetFacetCount(); ++i)
            ridge = ridge || HasVertexAt(FacetAt(&out, i), (teeth - 1) * 3.0, 2, 2);
        EXPECT_TRUE(ridge);
    }
}

// A thick roof: every sloped face twice, as underside (type 2) in its slope
// plane and as top (type 1) raised by the thickness, fascia quads (type 3,
// facet flags 2) under the eaves and gable quads (type 4, flags 0) under
// the verges of vertical ends, each as high as the roof is thick.
TEST(G3RoofGenerator, ThickRoofsHaveUndersidesTopsFasciaAndGables) {
    struct Case {
        const char* what;
        bool gable;
        int roofFaces, fascia, gables;
        double quadArea;  // fascia boards 20 or 10 long; gable strips 2.5 each
    } cases[] = {
        {"hipped", false, 4, 4, 0, 0.5 * 60},
        {"gable", true, 2, 2, 4, 0.5 * 40 + 4 * 2.5},
    };
    const double t = 0.5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Outline o(kRectangle, kHip);
        if (c.gable) {
            o.SetAngle(1, kWall);
            o.SetAngle(3, kWall);
        }
        G3Surface out;
        G3RoofGenerator gen(&out, 0.0, t, 0.0);
        ASSERT_TRUE(gen.Regen(&o.pointList, &o.angleList));
        EXPECT_EQ(G3RoofFacetProvider::GetInstance()->GetCurrentIndex(), 0);
        int tops = 0, undersides = 0, fascia = 0, gables = 0;
        double roofArea = 0, quadArea = 0;
        for (int i = 0; i < out.GetFacetCount(); ++i) {
            G3Facet* f = FacetAt(&out, i);
            const double a = FacetArea(f);
            switch (G3RoofGenerator::GetFacetType(f)) {
            case ROOF_FACET_TOP:
                ++tops;
                roofArea += a;
                EXPECT_GT(f->GetPlaneC(), 0.0);
                break;
            case ROOF_FACET_UNDERSIDE: {
                ++undersides;
                roofArea += a;
                // In the slope plane of its outline edge.
                double plane[4];
                EdgePlane(o, static_cast<int>(G3RoofGenerator::GetFacetIndex(f) - 1), true, plane);
                std::vector<G3Vertex*> v(f->GetVertexCount());
                const int n = f->GetVertices(v.data());
                for (int k = 0; k < n; ++k) {
                    const double* p = v[k]->GetXYZ();
                    EXPECT_NEAR(plane[0] * p[0] + plane[1] * p[1] + plane[2] * p[2] + plane[3], 0.0, 1e-9);
                }
                break;
            }
            case ROOF_FACET_FASCIA:
                ++fascia;
                quadArea += a;
                EXPECT_EQ(f->GetFlags(), G3RoofGenerator::FACET_FASCIA);
                break;
            case ROOF_FACET_GABLE:
                ++gables;
                quadArea += a;
                EXPECT_EQ(f->GetFlags(), 0);
                break;
            default:
                ADD_FAILURE() << "untagged facet " << i;
            }
        }
        EXPECT_EQ(undersides, c.roofFaces);
        EXPECT_EQ(tops, c.roofFaces);
        EXPECT_EQ(fascia, c.fascia);
        EXPECT_EQ(gables, c.gables);
        EXPECT_NEAR(roofArea, 2 * 200.0 * std::sqrt(2.0), 1e-9);
        EXPECT_NEAR(quadArea, c.quadArea, 1e-9);
        // The top lies the thickness above the underside: the ridge both ways.
        bool low = false, high = false;
        for (int i = 0; i < out.GetFacetCount(); ++i) {
            low = low || HasVertexAt(FacetAt(&out, i), c.gable ? 20 : 15, 5, 5);
            high = high || HasVertexAt(FacetAt(&out, i), c.gable ? 20 : 15, 5, 5 + t);
        }
        EXPECT_TRUE(low);
        EXPECT_TRUE(high);
        EXPECT_EQ(trelvik_test::CheckTopology(&out), "");
    }
}

// The host's direct quads: one per section edge up to the next level, with
// facet flags 2; vertical pitches give none.
TEST(G3RoofGenerator, DirectSectionQuads) {
    Outline o(kRectangle, kHip);
    o.SetAngle(1, kWall);
    G3RoofGenerator sweep(nullptr, 0.0, 0.0, 0.0);
    ASSERT_TRUE(sweep.Regen(&o.pointList, &o.angleList));
    G3RoofVertex* section = static_cast<G3RoofVertex*>(sweep.GetRings()->get(1));
    ASSERT_NE(section->GetUpper(), nullptr);
    G3Surface out;
    G3RoofGenerator quads(&out, 0.0, 0.0, 0.0);
    quads.MakeNextRoofSection(section);
    EXPECT_EQ(out.GetFacetCount(), 3);
    for (int i = 0; i < out.GetFacetCount(); ++i) {
        EXPECT_EQ(FacetAt(&out, i)->GetFlags(), 2);
        EXPECT_GT(std::fabs(FacetAt(&out, i)->GetPlaneC()), 1e-3);
    }
    G3RoofGenerator none(nullptr, 0.0, 0.0, 0.0);
    none.MakeNextRoofSection(section);  // no output: nothing, no crash
}

// Outlines of many kinds, convex and not, with equal and with mixed slopes:
// the roof faces cover the plan exactly once, each lies in the slope plane
// of the outline edge its tag names, and the sheet is sound.
TEST(G3RoofGenerator, VariedOutlinesAreCoveredOnce) {
    struct Case {
        const char* what;
        std::vector<std::array<double, 2>> xy;
        std::vector<double> slopes;  // empty: all pi/4
    };
    std::vector<Case> cases = {
        {"T", {{0, 0}, {0, 10}, {30, 10}, {30, 0}, {20, 0}, {20, -20}, {10, -20}, {10, 0}}, {}},
        {"U", {{0, 0}, {0, 20}, {10, 20}, {10, 8}, {20, 8}, {20, 20}, {30, 20}, {30, 0}}, {}},
        {"C", {{0, 0}, {0, 10}, {10, 10}, {10, 6}, {4, 6}, {4, 4}, {10, 4}, {10, 0}}, {}},
        {"narrow slot", {{0, 0}, {0, 10}, {10, 10}, {10, 5.5}, {4, 5.5}, {4, 4.5}, {10, 4.5}, {10, 0}}, {}},
        {"stairs", {{0, 0}, {0, 4}, {4, 4}, {4, 8}, {8, 8}, {8, 12}, {12, 12}, {12, 0}}, {}},
        {"triangle", {{0, 0}, {5, 10}, {10, 0}}, {}},
        {"rectangle, mixed slopes", {{0, 0}, {0, 10}, {20, 10}, {20, 0}}, {M_PI / 3, kHip, M_PI / 6, kHip}},
        {"square, four slopes", {{0, 0}, {0, 6}, {6, 6}, {6, 0}}, {0.4, 0.6, 0.8, 1.0}},
        {"two walls", {{0, 0}, {0, 10}, {10, 10}, {10, 0}}, {kHip, kWall, kWall, kHip}},
    };
    Case star{"star", {}, {}}, heptagon{"heptagon", {}, {}};
    for (int k = 0; k < 10; ++k) {
        const double r = k % 2 ? 4 : 10, t = -2 * M_PI * k / 10;
        star.xy.push_back({r * std::cos(t), r * std::sin(t)});
    }
    for (int k = 0; k < 7; ++k) {
        const double t = -2 * M_PI * k / 7;
        heptagon.xy.push_back({10 * std::cos(t), 10 * std::sin(t)});
        heptagon.slopes.push_back(0.3 + 0.1 * k);
    }
    cases.push_back(star);
    cases.push_back(heptagon);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Outline o(c.xy, kHip);
        for (std::size_t k = 0; k < c.slopes.size(); ++k) o.SetAngle(static_cast<int>(k), c.slopes[k]);
        G3Surface out;
        G3RoofGenerator gen(&out, 0.0, 0.0, 0.0);
        ASSERT_TRUE(gen.Regen(&o.pointList, &o.angleList));
        EXPECT_NEAR(TotalPlanArea(&out), std::fabs(o.SignedArea()), 1e-6);
        ExpectFacetsInTheirEdgesPlanes(&out, o, o.SignedArea() < 0);
        ExpectSoundSheet(&out);
    }
}

namespace {

// The roof faces of the generator's pitches as one welded surface (equal
// points share one vertex), as the fascia step expects its scratch surface.
void WeldedRoofFaces(G3RoofGenerator& gen, G3Surface* s) {
    std::vector<G3Vertex*> made;
    auto vertexAt = [&](const G3Point& p) {
        for (G3Vertex* v : made)
            if (G3Point::Equals(v->GetXYZ(), p.GetXYZ(), 1e-9)) return v;
        made.push_back(s->AddVertex(p.GetX(), p.GetY(), p.GetZ()));
        return made.back();
    };
    for (int i = 0; i < gen.GetPitchCount(); ++i) {
        G3RoofPitch* pitch = gen.GetPitch(i);
        if (pitch->GetAngle() > M_PI / 2 - 1e-6) continue;
        for (int k = 0; k < pitch->GetPolygonCount(); ++k) {
            std::vector<G3Vertex*> loop;
            G3RoofVertex* v = pitch->GetPolygon(k);
            do {
                loop.push_back(vertexAt(v->GetPoint()));
                v = v->GetNext();
            } while (v != pitch->GetPolygon(k));
            s->AddFacet(static_cast<int>(loop.size()), loop.data(), 1);
        }
    }
}

}  // namespace

// Along the free edges of the welded roof faces a thick gable roof gets
// fascia quads under its eaves (type 3, facet flags 2) and gable quads under
// the sloping edges of its vertical ends (type 4, facet flags 0), each as
// high as the roof is thick and tagged with its polygon's outline edge.
TEST(G3RoofGenerator, FasciaAndGableQuadsFollowTheFreeEdges) {
    Outline o(kRectangle, kHip);
    o.SetAngle(1, kWall);
    o.SetAngle(3, kWall);
    G3Surface out;
    G3RoofGenerator gen(&out, 0.0, 0.5, 0.0);
    G3RoofVertex* ring = nullptr;
    ASSERT_TRUE(gen.PrepareContour(&o.pointList, &o.angleList, &ring));
    ASSERT_TRUE(gen.FirstLevelInitialization(ring));
    ASSERT_TRUE(gen.MakeRoofEx(nullptr, ring));
    G3Surface scratch;
    WeldedRoofFaces(gen, &scratch);
    ASSERT_EQ(scratch.GetFacetCount(), 2);
    EXPECT_FALSE(gen.MakeFasciaFacets(&scratch));
    EXPECT_EQ(G3RoofFacetProvider::GetInstance()->GetCurrentIndex(), 0);
    int fascia = 0, gable = 0;
    for (int i = 0; i < out.GetFacetCount(); ++i) {
        G3Facet* f = FacetAt(&out, i);
        ASSERT_EQ(f->GetVertexCount(), 4);
        EXPECT_NEAR(std::fabs(f->GetPlaneC()), 0.0, 1e-12) << "quads hang vertically";
        const long index = G3RoofGenerator::GetFacetIndex(f);
        if (G3RoofGenerator::GetFacetType(f) == ROOF_FACET_FASCIA) {
            ++fascia;
            EXPECT_EQ(f->GetFlags(), G3RoofGenerator::FACET_FASCIA);
            EXPECT_TRUE(index == 1 || index == 3);  // the long eaves
        } else {
            EXPECT_EQ(G3RoofGenerator::GetFacetType(f), ROOF_FACET_GABLE);
            ++gable;
            EXPECT_EQ(f->GetFlags(), 0);
            EXPECT_TRUE(index == 2 || index == 4);  // the vertical ends
        }
    }
    EXPECT_EQ(fascia, 2);
    EXPECT_EQ(gable, 4);
    // Two 20 x 0.5 fascia boards; each gable strip hangs 0.5 under a sloping
    // edge that runs 5 across, so it is a parallelogram of area 2.5.
    EXPECT_NEAR(trelvik_test::SurfaceArea(&out), 2 * 10.0 + 4 * 2.5, 1e-9);
}
