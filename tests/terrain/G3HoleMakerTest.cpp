// Through-holes: holes cut between the two facets a contour's rays meet,
// checked as solids (closed, manifold, genus, exact volume), the contours
// that are skipped, the grouping of holes by facet pair, and the roof tags
// of the rebuilt facets.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Point.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/terrain/G3HoleMaker.h>
#include <trelvik/terrain/G3RoofFacetProvider.h>
#include <trelvik/terrain/G3RoofGenerator.h>

#include "support/SampleSolids.h"
#include "support/SurfaceChecker.h"

namespace {

using trelvik_test::IsClosedManifold;
using trelvik_test::Measure;

// A hole contour in the collection AddHoleContour takes; the points are
// the test's.
struct Contour {
    std::vector<std::unique_ptr<G3Point>> points;
    GArrayCollection list;
    Contour(const std::vector<std::array<double, 3>>& xyz) {
        for (const auto& p : xyz) {
            points.emplace_back(new G3Point(p[0], p[1], p[2]));
            list.add(points.back().get());
        }
    }
};

// The square [x0, x0 + 2] x [y0, y0 + 2] at height z, corners in order;
// closed repeats the first corner at the end.
Contour Square(double x0, double y0, double z, bool closed) {
    std::vector<std::array<double, 3>> p = {
        {x0, y0, z}, {x0 + 2, y0, z}, {x0 + 2, y0 + 2, z}, {x0, y0 + 2, z}};
    if (closed) p.push_back(p.front());
    return Contour(p);
}

void AddHole(G3HoleMaker* maker, Contour& c, double dx, double dy, double dz) {
    G3Point d(dx, dy, dz);
    EXPECT_FALSE(maker->AddHoleContour(&c.list, &d));
}

G3Facet* FacetAt(G3Surface* s, int i) { return static_cast<G3Facet*>(s->GetFacetList()->get(i)); }

// Sum of the x-y areas of the facets lying in the plane z = h.
double AreaInPlane(G3Surface* s, double h) {
    double total = 0;
    for (int i = 0; i < s->GetFacetCount(); ++i) {
        G3Facet* f = FacetAt(s, i);
        std::vector<G3Vertex*> v(f->GetVertexCount());
        const int n = f->GetVertices(v.data());
        bool in = true;
        for (int k = 0; k < n; ++k) in = in && std::fabs(v[k]->GetZ() - h) < 1e-9;
        if (!in) continue;
        double a = 0;
        for (int k = 0; k < n; ++k)
            a += v[k]->GetX() * v[(k + 1) % n]->GetY() - v[(k + 1) % n]->GetX() * v[k]->GetY();
        total += std::fabs(a / 2);
    }
    return total;
}

// A prism of height 1 over the outline (x-y, counter-clockwise), each face
// optionally tagged: the bottom with bottomTag, the top with topTag (both
// of type underside and top), the sides untagged.
G3Surface* MakePrism(const std::vector<std::array<double, 2>>& outline, long bottomTag = 0, long topTag = 0) {
    G3Surface* s = new G3Surface();
    const int n = static_cast<int>(outline.size());
    std::vector<G3Vertex*> low(n), high(n);
    for (int i = 0; i < n; ++i) {
        low[i] = s->AddVertex(outline[i][0], outline[i][1], 0.0);
        high[i] = s->AddVertex(outline[i][0], outline[i][1], 1.0);
    }
    G3RoofFacetProvider* tags = G3RoofFacetProvider::GetInstance();
    if (bottomTag != 0 || topTag != 0) G3RoofFacetProvider::Register();
    tags->SetCurrent(bottomTag, bottomTag != 0 ? ROOF_FACET_UNDERSIDE : ROOF_FACET_NONE);
    std::vector<G3Vertex*> bottom(low.rbegin(), low.rend());
    s->AddFacet(n, bottom.data(), 1);
    tags->SetCurrent(topTag, topTag != 0 ? ROOF_FACET_TOP : ROOF_FACET_NONE);
    s->AddFacet(n, high.data(), 1);
    tags->SetCurrent(0, ROOF_FACET_NONE);
    for (int i = 0; i < n; ++i) {
        const int k = (i + 1) % n;
        G3Vertex* side[4] = {low[i], low[k], high[k], high[i]};
        s->AddFacet(4, side, 1);
    }
    return s;
}

const std::vector<std::array<double, 2>> kLOutline = {{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}};

// Exposes the grouping step.
class GroupingHoleMaker : public G3HoleMaker {
public:
    using G3HoleMaker::G3HoleMaker;
    using G3HoleMaker::FillHoleDataList;
};

}  // namespace

// The 10 x 10 x 1 slab with one 2 x 2 square hole along z: the closed
// five-point contour cuts the whole square (genus 1, volume 96) whichever
// way and at whatever length the direction is given; the open four-point
// contour loses its first corner to the facet selection and cuts the
// triangle of the other three (volume 98).
TEST(G3HoleMaker, SquareHoleThroughASlab) {
    struct Case {
        bool closed;
        double dz;
        double volume;
        int walls;
    } cases[] = {{true, 1, 96, 4}, {true, -1, 96, 4}, {true, 2.5, 96, 4}, {false, 1, 98, 3}, {false, -1, 98, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "closed " << c.closed << " dz " << c.dz);
        std::unique_ptr<G3Surface> slab(trelvik_test::MakeBox(0, 0, 0, 10, 10, 1));
        Contour hole = Square(4, 4, 0.5, c.closed);
        G3HoleMaker maker(slab.get());
        AddHole(&maker, hole, 0, 0, c.dz);
        maker.MakeHoles();
        EXPECT_TRUE(IsClosedManifold(slab.get(), 1, c.volume));
        // Faces of the slab without the hole, its four sides and the walls.
        const double holeArea = 100 - c.volume;
        EXPECT_NEAR(AreaInPlane(slab.get(), 0), 100 - holeArea, 1e-9);
        EXPECT_NEAR(AreaInPlane(slab.get(), 1), 100 - holeArea, 1e-9);
        const double wallLength = c.closed ? 8 : 4 + 2 * std::sqrt(2.0);
        EXPECT_NEAR(Measure(slab.get()).area, 2 * (100 - holeArea) + 40 + wallLength, 1e-9);
        EXPECT_EQ(G3RoofFacetProvider::GetInstance()->GetCurrentIndex(), 0);
    }
}

// Holes given from opposite sides make two records whose facets are
// swapped; each face of the slab is still rebuilt once, with both holes.
// Two holes from one side share one record.
TEST(G3HoleMaker, SeveralHolesThroughOnePairOfFacets) {
    struct Case {
        double dz2;
        int records;
    } cases[] = {{-1, 2}, {1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "second direction " << c.dz2);
        std::unique_ptr<G3Surface> slab(trelvik_test::MakeBox(0, 0, 0, 10, 10, 1));
        Contour first = Square(2, 2, 0, true);
        Contour second = Square(6, 6, 0, true);
        GroupingHoleMaker maker(slab.get());
        AddHole(&maker, first, 0, 0, 1);
        AddHole(&maker, second, 0, 0, c.dz2);

        maker.FillHoleDataList();
        ASSERT_EQ(maker.GetRecords()->size(), c.records);
        int holes = 0;
        for (int r = 0; r < c.records; ++r) {
            G3HoleData* d = static_cast<G3HoleData*>(maker.GetRecords()->get(r));
            ASSERT_EQ(d->GetContoursOnA()->size(), d->GetContoursOnB()->size());
            holes += d->GetContoursOnA()->size();
            // A is the face the rays meet first.
            const double zA = c.records == 2 && r == 1 ? 1 : 0;
            EXPECT_NEAR(std::fabs(d->GetFacetA()->GetPlaneD()), zA, 1e-12);
            EXPECT_NEAR(std::fabs(d->GetFacetB()->GetPlaneD()), 1 - zA, 1e-12);
            GArrayCollection* onA = static_cast<GArrayCollection*>(d->GetContoursOnA()->get(0));
            ASSERT_EQ(onA->size(), 4);
            EXPECT_NEAR(static_cast<G3Point*>(onA->get(0))->GetZ(), zA, 1e-12);
        }
        EXPECT_EQ(holes, 2);

        maker.MakeHoles();
        EXPECT_TRUE(IsClosedManifold(slab.get(), 2, 92));
        EXPECT_NEAR(AreaInPlane(slab.get(), 0), 92, 1e-9);
        EXPECT_NEAR(AreaInPlane(slab.get(), 1), 92, 1e-9);
        EXPECT_EQ(maker.GetRecords()->size(), 0);
    }
}

// Contours that cannot be cut are skipped; the surface keeps its shape and
// the other holes of the same call are still cut.
TEST(G3HoleMaker, ContoursThatCannotBeCutAreSkipped) {
    struct Case {
        const char* what;
        std::vector<std::array<double, 3>> points;
        std::array<double, 3> direction;
    } cases[] = {
        {"leaves the facet outline", {{8, 4, 0}, {12, 4, 0}, {12, 6, 0}, {8, 6, 0}, {8, 4, 0}}, {0, 0, 1}},
        {"misses the surface", {{20, 20, 0}, {22, 20, 0}, {22, 22, 0}, {20, 22, 0}}, {0, 0, 1}},
        {"rays along the top face", {{4, 4, 1}, {6, 4, 1}, {6, 6, 1}, {4, 6, 1}}, {1, 0, 0}},
        {"two hole points", {{4, 4, 0}, {6, 4, 0}, {6, 6, 0}}, {0, 0, 1}},
        {"no direction", {{4, 4, 0}, {6, 4, 0}, {6, 6, 0}, {4, 6, 0}}, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<G3Surface> slab(trelvik_test::MakeBox(0, 0, 0, 10, 10, 1));
        Contour bad(c.points);
        Contour good = Square(1, 1, 0, true);
        G3HoleMaker maker(slab.get());
        AddHole(&maker, bad, c.direction[0], c.direction[1], c.direction[2]);
        AddHole(&maker, good, 0, 0, 1);
        maker.MakeHoles();
        EXPECT_TRUE(IsClosedManifold(slab.get(), 1, 96));
        EXPECT_NEAR(AreaInPlane(slab.get(), 1), 96, 1e-9);
    }
}

// Rays of one contour that meet different pairs of facets (two slabs side
// by side, the contour reaching from one into the other) skip the contour.
TEST(G3HoleMaker, ContourOverTwoPairsOfFacetsIsSkipped) {
    std::unique_ptr<G3Surface> s(trelvik_test::MakeBox(0, 0, 0, 5, 10, 1));
    std::unique_ptr<G3Surface> right(trelvik_test::MakeBox(6, 0, 0, 11, 10, 1));
    s->Copy(right.get());
    Contour across({{2, 4, 0}, {7, 4, 0}, {8, 4, 0}, {8, 6, 0}});
    G3HoleMaker maker(s.get());
    AddHole(&maker, across, 0, 0, 1);
    maker.MakeHoles();
    trelvik_test::SurfaceMeasures m = Measure(s.get());
    EXPECT_TRUE(trelvik_test::IsConsistent(s.get()));
    EXPECT_EQ(m.components, 2);
    EXPECT_EQ(m.openPairs, 0);
    EXPECT_NEAR(m.volume, 100, 1e-9);
    EXPECT_EQ(m.facets, 12);
}

// Every hole point of the contour lies on the L-shaped face, but the edge
// closing the hole from its last point back to its first cuts across the
// notch: the contour is skipped, the prism stays as it was, and a hole that
// fits is still cut.
TEST(G3HoleMaker, ClosingEdgeAcrossTheOutlineIsSkipped) {
    std::unique_ptr<G3Surface> prism(MakePrism(kLOutline));
    ASSERT_TRUE(IsClosedManifold(prism.get(), 0, 64));
    Contour across({{1, 1, 0}, {8, 2, 0}, {2, 2, 0}, {2, 8, 0}});
    Contour fits({{1, 6, 0}, {1, 6, 0}, {3, 6, 0}, {3, 8, 0}, {1, 8, 0}});
    G3HoleMaker maker(prism.get());
    AddHole(&maker, across, 0, 0, 1);
    AddHole(&maker, fits, 0, 0, 1);
    maker.MakeHoles();
    EXPECT_TRUE(IsClosedManifold(prism.get(), 1, 60));
    EXPECT_NEAR(AreaInPlane(prism.get(), 1), 60, 1e-9);
}

// The faces that replace a tagged facet carry its outline index and type;
// the walls of the tube and the untouched sides carry none, and no tag is
// left current afterwards.
TEST(G3HoleMaker, RebuiltFacetsKeepTheirRoofTags) {
    std::unique_ptr<G3Surface> prism(MakePrism(kLOutline, 5, 3));
    Contour hole = Square(1, 1, 0, true);
    Contour other = Square(6, 1, 0, true);
    G3HoleMaker maker(prism.get());
    AddHole(&maker, hole, 0, 0, -1);
    AddHole(&maker, other, 0, 0, 1);
    maker.MakeHoles();
    ASSERT_TRUE(IsClosedManifold(prism.get(), 2, 56));
    int tops = 0, bottoms = 0, untagged = 0;
    for (int i = 0; i < prism->GetFacetCount(); ++i) {
        G3Facet* f = FacetAt(prism.get(), i);
        const double z = std::fabs(f->GetPlaneC()) > 0.5 ? -f->GetPlaneD() / f->GetPlaneC() : -1;
        const long index = G3RoofGenerator::GetFacetIndex(f);
        const ROOF_FACET_TYPE type = G3RoofGenerator::GetFacetType(f);
        if (std::fabs(z - 1) < 1e-9) {
            ++tops;
            EXPECT_EQ(index, 3);
            EXPECT_EQ(type, ROOF_FACET_TOP);
        } else if (std::fabs(z) < 1e-9) {
            ++bottoms;
            EXPECT_EQ(index, 5);
            EXPECT_EQ(type, ROOF_FACET_UNDERSIDE);
        } else {
            ++untagged;
            EXPECT_EQ(index, 0);
            EXPECT_EQ(type, ROOF_FACET_NONE);
        }
    }
    EXPECT_GE(tops, 1);
    EXPECT_GE(bottoms, 1);
    EXPECT_EQ(untagged, 6 + 8);
    EXPECT_EQ(G3RoofFacetProvider::GetInstance()->GetCurrentIndex(), 0);
    EXPECT_EQ(G3RoofFacetProvider::GetInstance()->GetCurrentType(), ROOF_FACET_NONE);
}

namespace {

// Throws on the n-th facet opened while it is registered.
class ThrowingProvider : public G3ExDataProvider {
public:
    explicit ThrowingProvider(int n) : limit(n) {}
    void OnOpen(G3Obj* element) override {
        if (element->GetObjectType() == G3OBJ_TYPE_FACET && ++facets == limit) throw std::runtime_error("host");
    }
    int limit;
    int facets = 0;
};

}  // namespace

// A host provider that throws while a tagged facet is rebuilt: the
// exception reaches the caller, but the roof tag is no longer current and
// the surface is out of its facet-collecting bracket, so later facets are
// plain facets without a tag.
TEST(G3HoleMaker, TagsAreResetWhenAProviderThrows) {
    std::unique_ptr<G3Surface> prism(MakePrism(kLOutline, 5, 3));
    Contour hole = Square(1, 1, 0, true);
    G3HoleMaker maker(prism.get());
    AddHole(&maker, hole, 0, 0, 1);
    ThrowingProvider thrower(2);
    G3Obj::AddProvider(&thrower);
    EXPECT_THROW(maker.MakeHoles(), std::runtime_error);
    G3Obj::RemoveExDataProvider(&thrower);
    EXPECT_EQ(thrower.facets, 2);
    EXPECT_EQ(G3RoofFacetProvider::GetInstance()->GetCurrentIndex(), 0);
    EXPECT_EQ(G3RoofFacetProvider::GetInstance()->GetCurrentType(), ROOF_FACET_NONE);
    EXPECT_EQ(prism->GetExData(), nullptr);
    const int before = prism->GetFacetCount();
    G3Vertex* v[3] = {prism->AddVertex(20, 0, 0), prism->AddVertex(21, 0, 0), prism->AddVertex(20, 1, 0)};
    G3Facet* later = prism->AddFacet(3, v, 1);
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(prism->GetFacetCount(), before + 1);
    EXPECT_EQ(G3RoofGenerator::GetFacetIndex(later), 0);
}

// A tunnel through a hipped roof, 2 wide and 1 high, along y under the
// ridge: the rays meet the two long slopes (z = y and z = 10 - y), which
// are rebuilt with the hole and keep their tags; the four walls are
// untagged; the roof stays one open sheet, now with a handle.
TEST(G3HoleMaker, TunnelThroughAHippedRoof) {
    G3Surface roof;
    std::vector<std::unique_ptr<G3Point>> corners;
    std::vector<std::unique_ptr<double>> slopes;
    GArrayCollection points, angles;
    for (const auto& p : std::vector<std::array<double, 2>>{{0, 0}, {0, 10}, {20, 10}, {20, 0}}) {
        corners.emplace_back(new G3Point(p[0], p[1], 0));
        slopes.emplace_back(new double(M_PI / 4));
        points.add(corners.back().get());
        angles.add(reinterpret_cast<GObj*>(slopes.back().get()));
    }
    {
        G3RoofGenerator gen(&roof, 0, 0, 0);
        ASSERT_TRUE(gen.Regen(&points, &angles));
    }
    ASSERT_EQ(roof.GetFacetCount(), 4);
    long slopeTags[2] = {0, 0};  // of the facets in the planes z = y and z = 10 - y
    for (int i = 0; i < roof.GetFacetCount(); ++i) {
        G3Facet* f = FacetAt(&roof, i);
        if (std::fabs(f->GetPlaneB()) < 0.5) continue;
        slopeTags[f->GetPlaneB() * f->GetPlaneC() < 0 ? 0 : 1] = G3RoofGenerator::GetFacetIndex(f);
    }
    ASSERT_NE(slopeTags[0], 0);
    ASSERT_NE(slopeTags[1], 0);

    Contour tunnel({{10, 0, 2.5}, {9, 0, 2}, {11, 0, 2}, {11, 0, 3}, {9, 0, 3}, {9, 0, 2}});
    G3HoleMaker maker(&roof);
    AddHole(&maker, tunnel, 0, 1, 0);
    maker.MakeHoles();

    ASSERT_TRUE(trelvik_test::IsConsistent(&roof));
    trelvik_test::SurfaceMeasures m = Measure(&roof);
    EXPECT_EQ(m.nonManifoldPairs, 0);
    EXPECT_EQ(m.nonManifoldVertices, 0);
    EXPECT_EQ(m.components, 1);
    EXPECT_EQ(m.pairEuler, -1);
    // The roof's faces are welded along hips and ridge: the free sides are
    // the four eaves and the two bridges joining each hole to its slope's
    // outline (a bridge is passed once each way, by two edges). An open
    // surface leaves the repair with double-sided facets.
    EXPECT_EQ(m.freeSides, 4 + 2 * 2);
    EXPECT_EQ(m.vertices, 6 + 2 * 4);
    for (int i = 0; i < roof.GetFacetCount(); ++i)
        EXPECT_TRUE(FacetAt(&roof, i)->GetFlags() & G3Facet::FLAG_DOUBLE_SIDED);
    // Each slope loses 2 x 1 seen along y, sqrt 2 times that on the slope;
    // the floor and ceiling of the tunnel are 6 and 4 long, its sides
    // trapezoids of area 5.
    EXPECT_NEAR(m.area, 200 * std::sqrt(2.0) - 2 * 2 * std::sqrt(2.0) + 2 * 6 + 2 * 4 + 2 * 5, 1e-9);
    int walls = 0;
    for (int i = 0; i < roof.GetFacetCount(); ++i) {
        G3Facet* f = FacetAt(&roof, i);
        const long index = G3RoofGenerator::GetFacetIndex(f);
        if (std::fabs(f->GetPlaneB()) > 0.5 && std::fabs(f->GetPlaneC()) > 0.5) {
            EXPECT_EQ(index, slopeTags[f->GetPlaneB() * f->GetPlaneC() < 0 ? 0 : 1]);
            EXPECT_EQ(G3RoofGenerator::GetFacetType(f), ROOF_FACET_TOP);
        } else if (std::fabs(f->GetPlaneA()) > 0.5 && std::fabs(f->GetPlaneC()) > 0.5) {
            EXPECT_EQ(G3RoofGenerator::GetFacetType(f), ROOF_FACET_TOP);  // the hip ends
        } else {
            ++walls;
            EXPECT_EQ(index, 0);
            EXPECT_EQ(G3RoofGenerator::GetFacetType(f), ROOF_FACET_NONE);
        }
    }
    EXPECT_EQ(walls, 4);
}

// A face that has a hole already (its loop runs through bridge edges) is
// rebuilt with its old hole and the new one.
TEST(G3HoleMaker, SecondHoleThroughFacesThatHaveOne) {
    std::unique_ptr<G3Surface> slab(trelvik_test::MakeBox(0, 0, 0, 10, 10, 1));
    Contour first = Square(2, 2, 0, true);
    Contour second = Square(6, 5, 0, true);
    {
        G3HoleMaker maker(slab.get());
        AddHole(&maker, first, 0, 0, 1);
        maker.MakeHoles();
    }
    ASSERT_TRUE(IsClosedManifold(slab.get(), 1, 96));
    G3HoleMaker maker(slab.get());
    AddHole(&maker, second, 0, 0, -1);
    maker.MakeHoles();
    EXPECT_TRUE(IsClosedManifold(slab.get(), 2, 92));
    EXPECT_NEAR(AreaInPlane(slab.get(), 0), 92, 1e-9);
    EXPECT_NEAR(AreaInPlane(slab.get(), 1), 92, 1e-9);
}
