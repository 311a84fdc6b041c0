#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Point.h>
#include <trelvik/mesh/G3PolyEdge.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/terrain/G3Derivative.h>
#include <trelvik/terrain/G3LandscapeHandler.h>

#include "G3LandscapeTestSupport.h"
#include "support/StructureFingerprint.h"
#include "support/SurfaceChecker.h"

using namespace trelvik_test;

namespace {

struct SurfaceDeleter {
    void operator()(G3Surface* s) const { delete s; }
};
using SurfacePtr = std::unique_ptr<G3Surface, SurfaceDeleter>;

G3Vertex* VertexAt(G3Surface* s, int i) { return static_cast<G3Vertex*>(s->GetVertexList()->get(i)); }
G3Facet* FacetAt(G3Surface* s, int i) { return static_cast<G3Facet*>(s->GetFacetList()->get(i)); }

double Tilted(double x, double y) { return 10.0 + 0.5 * x + 0.25 * y; }

// Largest distance in z of a facet vertex from the plane z = f(x, y).
double MaxDeviation(G3Surface* s, double (*f)(double, double))
{
    double worst = 0.0;
    for (int i = 0; i < s->GetVertexList()->size(); ++i) {
        G3Vertex* v = VertexAt(s, i);
        if (v->HasEdges())
            worst = std::max(worst, std::fabs(v->GetZ() - f(v->GetX(), v->GetY())));
    }
    return worst;
}

// Projected (x-y) area of the facets, signed by their loop's turn.
double PlanArea(G3Surface* s)
{
    double area = 0.0;
    GArrayCollection corners;
    for (int i = 0; i < s->GetFacetList()->size(); ++i) {
        corners.clear();
        FacetAt(s, i)->GetVertices(&corners);
        for (int k = 0; k < corners.size(); ++k) {
            auto* p = static_cast<G3Point*>(corners.get(k));
            auto* q = static_cast<G3Point*>(corners.get((k + 1) % corners.size()));
            area += 0.5 * (p->GetX() * q->GetY() - q->GetX() * p->GetY());
        }
    }
    return area;
}

bool NoVertexLinks(G3Surface* s)
{
    for (int i = 0; i < s->GetVertexList()->size(); ++i)
        if (VertexAt(s, i)->GetExData() != nullptr)
            return false;
    return true;
}

struct MethodCase {
    int method;
    int passes;
};

class EveryMethod : public ::testing::TestWithParam<MethodCase> {};

// A plane is its own smooth surface: every predicted point lies on it, the
// refined sheet covers the same plan, and the input is untouched.
TEST_P(EveryMethod, KeepsATiltedPlaneAndCoversTheSamePlan)
{
    const MethodCase c = GetParam();
    SurfacePtr terrain(MakeHeightField(4, 5.0, Tilted));
    const int facets = terrain->GetFacetCount();
    const int vertices = terrain->GetVertexCount();
    G3LandscapeHandler handler;
    SurfacePtr result(handler.LandscapeSmoothing(terrain.get(), c.method, c.passes));
    ASSERT_NE(result, nullptr);
    // Method 1 draws each vertex normal as a poly-edge of its own.
    CheckOptions options;
    options.allowUnreferenced = c.method == 1;
    EXPECT_TRUE(IsConsistent(result.get(), options));
    EXPECT_GT(result->GetFacetCount(), facets);
    EXPECT_LT(MaxDeviation(result.get(), Tilted), 1e-9);
    EXPECT_NEAR(PlanArea(result.get()), 400.0, 1e-9);
    EXPECT_TRUE(NoVertexLinks(result.get()));
    EXPECT_EQ(terrain->GetFacetCount(), facets);
    EXPECT_EQ(terrain->GetVertexCount(), vertices);
    EXPECT_TRUE(NoVertexLinks(terrain.get()));
    for (int i = 0; i < result->GetFacetCount(); ++i)
        EXPECT_GT(FacetAt(result.get(), i)->GetPlaneC(), 0.0) << "facet " << i << " faces down";
}

INSTANTIATE_TEST_SUITE_P(Landscape, EveryMethod,
                         ::testing::Values(MethodCase{1, 1}, MethodCase{2, 1}, MethodCase{3, 1}, MethodCase{4, 1},
                                           MethodCase{1, 2}, MethodCase{2, 2}, MethodCase{3, 2},
                                           MethodCase{4, 2}),
                         [](const ::testing::TestParamInfo<MethodCase>& info) {
                             return "Method" + std::to_string(info.param.method) + "Passes" +
                                    std::to_string(info.param.passes);
                         });

TEST(LandscapeSmoothing, MethodOneSplitsEveryTriangleIntoFourAndDrawsTheVertexNormals)
{
    SurfacePtr terrain(MakeHeightField(3, 2.0, [](double x, double y) { return 5.0 + 0.1 * x * x - 0.2 * y; }));
    const int n = terrain->GetFacetCount();
    const int vertices = terrain->GetVertexCount();
    G3LandscapeHandler handler;
    SurfacePtr result(handler.SmoothSurface(terrain.get()));
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->GetFacetCount(), 4 * n);
    EXPECT_EQ(result->GetPolyEdgeCount(), vertices);
    CheckOptions options;
    options.allowUnreferenced = true;
    EXPECT_TRUE(IsConsistent(result.get(), options));
    // Shared edges give one midpoint: the grid of (2k+1)^2 points.
    int onFacets = 0;
    for (int i = 0; i < result->GetVertexCount(); ++i)
        onFacets += VertexAt(result.get(), i)->HasEdges() ? 1 : 0;
    EXPECT_EQ(onFacets, 7 * 7);
    EXPECT_TRUE(NoVertexLinks(terrain.get()));
}

TEST(LandscapeSmoothing, CurvedTerrainBendsTheMidpointsOffTheChords)
{
    // z = x^2 is convex: the Hermite midpoints sit below the chord.
    SurfacePtr terrain(MakeHeightField(2, 1.0, [](double x, double) { return 1.0 + x * x; }));
    G3LandscapeHandler handler;
    SurfacePtr result(handler.LandscapeSmoothing(terrain.get(), 1, 1));
    ASSERT_NE(result, nullptr);
    bool found = false;
    for (int i = 0; i < result->GetVertexCount(); ++i) {
        G3Vertex* v = VertexAt(result.get(), i);
        if (v->HasEdges() && std::fabs(v->GetX() - 0.5) < 1e-12 && std::fabs(v->GetY()) < 1e-12) {
            found = true;
            EXPECT_LT(v->GetZ(), 1.5);
            EXPECT_GT(v->GetZ(), 1.0);
        }
    }
    EXPECT_TRUE(found);
}

TEST(LandscapeSmoothing, NoPassReturnsAnEqualDuplicate)
{
    SurfacePtr terrain(MakeHeightField(2, 1.0, Tilted));
    G3LandscapeHandler handler;
    for (int method : {0, 1, 5, -1}) {
        for (int count : {0, -3, 1}) {
            if (count == 1 && method >= 1 && method <= 4)
                continue;
            SurfacePtr copy(handler.LandscapeSmoothing(terrain.get(), method, count));
            ASSERT_NE(copy, nullptr);
            EXPECT_NE(copy.get(), terrain.get());
            EXPECT_EQ(copy->GetFacetCount(), terrain->GetFacetCount());
            EXPECT_EQ(copy->GetVertexCount(), terrain->GetVertexCount());
            EXPECT_NEAR(SurfaceArea(copy.get()), SurfaceArea(terrain.get()), 1e-12);
        }
    }
    EXPECT_EQ(handler.LandscapeSmoothing(nullptr, 1, 1), nullptr);
}

// Everything a pass makes is either in the result or freed: records,
// midpoints, normals, the subdivision's vertices, the triangulation.
TEST(LandscapeSmoothing, PoolCountsComeBackOnceTheResultIsDeleted)
{
    SurfacePtr terrain(MakeHeightField(4, 3.0, [](double x, double y) { return 20.0 + std::sin(x) * y; }));
    G3LandscapeHandler handler;
    GHeap* heaps[] = {G3Derivative::GetClassHeap(), G3Point::GetClassHeap(), G3Vertex::GetClassHeap(),
                      G3Edge::GetClassHeap(), G3Facet::GetClassHeap(), G3Surface::GetClassHeap(),
                      GArrayCollection::GetClassHeap()};
    std::vector<long> before;
    for (GHeap* h : heaps)
        before.push_back(UsedSlots(h));
    for (int method = 1; method <= 4; ++method) {
        delete handler.LandscapeSmoothing(terrain.get(), method, 3);
        for (std::size_t k = 0; k < before.size(); ++k)
            EXPECT_EQ(UsedSlots(heaps[k]), before[k]) << heaps[k]->GetName() << " after method " << method;
    }
    delete handler.SecondOrderSmoothSurfaceEx(terrain.get(), 2);
    // The input of the host's own tool keeps its records; freeing them
    // brings the pools back.
    for (int i = 0; i < terrain->GetVertexCount(); ++i) {
        delete VertexAt(terrain.get(), i)->GetExData();
        VertexAt(terrain.get(), i)->SetExData(nullptr);
    }
    for (std::size_t k = 0; k < before.size(); ++k)
        EXPECT_EQ(UsedSlots(heaps[k]), before[k]) << heaps[k]->GetName() << " after the subdivision";
}

// Random survey points with a square platform cut in: a terrain whose
// pools, loops and rings have been reworked by the cut, not only laid out
// in the order of one triangulation.
G3Surface* MakeReworkedTerrain(unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 100.0);
    G3LandscapeHandler handler;
    for (int i = 0; i < 300; ++i) {
        const double x = u(rng), y = u(rng);
        double p[3] = {x, y, 20.0 + 5.0 * std::sin(x / 15.0) * std::cos(y / 20.0)};
        handler.AddVertex(p);
    }
    handler.MakeTriangulation();
    SurfacePtr raw(handler.GetSurface());
    handler.StartContour();
    for (const auto& c : {std::pair<double, double>{40, 40}, {60, 40}, {60, 60}, {40, 60}, {40, 40}})
        handler.AddContourVertex(c.first, c.second, 22.0);
    EXPECT_TRUE(handler.EndContour());
    handler.m_FlatRegionOffset = 5.0;
    return handler.ApplyFlatRegion(raw.get());
}

// The same structure element by element (vertices, edges, facets, their
// ids, links, flags and planes) and the same poly-edges.
void ExpectSameSurface(G3Surface* a, G3Surface* b, const std::string& what)
{
    EXPECT_EQ(a->GetPolyEdgeCount(), b->GetPolyEdgeCount()) << what;
    ASSERT_EQ(trelvik_test::StructureFingerprint(a), trelvik_test::StructureFingerprint(b)) << what;
}

// The records of the input's points live in the result too: frees every
// record of both once and clears the links.
void FreeSharedRecords(G3Surface* input, G3Surface* result)
{
    for (int i = 0; i < result->GetVertexCount(); ++i) {
        GObj* record = VertexAt(result, i)->GetExData();
        bool inInput = false;
        for (int k = 0; k < input->GetVertexCount(); ++k)
            inInput = inInput || VertexAt(input, k)->GetExData() == record;
        if (!inInput)
            delete record;
        VertexAt(result, i)->SetExData(nullptr);
    }
    for (int k = 0; k < input->GetVertexCount(); ++k) {
        delete VertexAt(input, k)->GetExData();
        VertexAt(input, k)->SetExData(nullptr);
    }
}

// The passes run on the caller's surface itself rather than on a copy of
// it: the result is what a copy gives, and the surface comes back with its
// own planes (stale ones too) and its own scratch links, whose objects are
// neither used as records nor deleted.
TEST(LandscapeSmoothing, SmoothsTheCallersSurfaceAsACopyAndLeavesItAsItWas)
{
    for (unsigned seed : {11u, 12u}) {
        SurfacePtr terrain(MakeReworkedTerrain(seed));
        ASSERT_NE(terrain, nullptr);
        std::vector<std::unique_ptr<G3Normal>> hostObjects;
        for (int i = 0; i < terrain->GetVertexCount(); i += 3) {
            hostObjects.emplace_back(new G3Normal(1.0, 0.0, 1.0));
            VertexAt(terrain.get(), i)->SetExData(hostObjects.back().get());
        }
        double* stale = FacetAt(terrain.get(), 0)->GetPlane();
        const double stalePlane[4] = {0.0, 0.0, 0.0, 7.0};
        std::copy(stalePlane, stalePlane + 4, stale);
        std::vector<double> planes;
        for (int i = 0; i < terrain->GetFacetCount(); ++i) {
            const double* p = FacetAt(terrain.get(), i)->GetPlane();
            planes.insert(planes.end(), p, p + 4);
        }
        G3LandscapeHandler handler;
        for (int method = 1; method <= 4; ++method) {
            for (int count : {1, 2}) {
                const std::string what = "seed " + std::to_string(seed) + " method " + std::to_string(method) +
                                         " passes " + std::to_string(count);
                SurfacePtr copy(static_cast<G3Surface*>(terrain->Duplicate()));
                SurfacePtr expected(handler.LandscapeSmoothing(copy.get(), method, count));
                SurfacePtr result(handler.LandscapeSmoothing(terrain.get(), method, count));
                ASSERT_NE(expected, nullptr) << what;
                ASSERT_NE(result, nullptr) << what;
                ExpectSameSurface(result.get(), expected.get(), what);
                EXPECT_TRUE(NoVertexLinks(result.get())) << what;
                for (int i = 0; i < terrain->GetVertexCount(); ++i)
                    ASSERT_EQ(VertexAt(terrain.get(), i)->GetExData(),
                              i % 3 == 0 ? hostObjects[static_cast<std::size_t>(i / 3)].get() : nullptr)
                        << what;
                for (int i = 0; i < terrain->GetFacetCount(); ++i)
                    for (int k = 0; k < 4; ++k)
                        ASSERT_EQ(FacetAt(terrain.get(), i)->GetPlane()[k], planes[4 * static_cast<std::size_t>(i) + k])
                            << what;
            }
        }
        for (int i = 0; i < terrain->GetVertexCount(); ++i)
            VertexAt(terrain.get(), i)->SetExData(nullptr);
        EXPECT_EQ(CheckTopology(terrain.get()), "");
    }
}

// A jittered grid where some survey points come again: exactly, within the
// triangulation's tolerance, and within the vertex merge's but not the
// triangulation's (the slivers between those fold away in the merge).
G3Surface* MakeCrowdedTerrain(unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> jitter(-0.3, 0.3), unit(0.0, 1.0);
    G3LandscapeHandler handler;
    for (int j = 0; j < 14; ++j)
        for (int i = 0; i < 14; ++i) {
            const double x = i + jitter(rng), y = j + jitter(rng);
            double p[3] = {x, y, 4.0 + std::sin(x / 3.0) * std::cos(y / 4.0)};
            handler.AddVertex(p);
            const double roll = unit(rng);
            const double again = roll < 0.1 ? 0.0 : roll < 0.2 ? 3e-9 : roll < 0.3 ? 3e-7 : -1.0;
            if (again >= 0.0) {
                double q[3] = {x + again, y - again, p[2]};
                handler.AddVertex(q);
            }
        }
    handler.MakeTriangulation();
    return handler.GetSurface();
}

// Frees what old's vertices name that no vertex of kept names (each
// object once) and clears old's links.
void FreeRecordsNotIn(G3Surface* old, G3Surface* kept)
{
    std::set<GObj*> used, doomed;
    for (int i = 0; i < kept->GetVertexCount(); ++i)
        used.insert(VertexAt(kept, i)->GetExData());
    for (int i = 0; i < old->GetVertexCount(); ++i) {
        GObj* r = VertexAt(old, i)->GetExData();
        if (r != nullptr && used.count(r) == 0)
            doomed.insert(r);
        VertexAt(old, i)->SetExData(nullptr);
    }
    for (GObj* r : doomed)
        delete r;
}

// The second-order methods step by step through the host's pass, each pass
// on the last one's result with the records it carries, and the records
// freed once the result is done: LandscapeSmoothing gives the same surface
// to the last bit, though it estimates the vertices in another order and
// makes no records for its last pass's result. Also when the vertices' ids
// are not their places in the pool (the last seed), which the other order
// relies on.
TEST(LandscapeSmoothing, SecondOrderMethodsGiveWhatTheirPassesGive)
{
    const long recordsBefore = UsedSlots(G3Derivative::GetClassHeap());
    for (unsigned seed : {21u, 22u, 23u, 24u}) {
        SurfacePtr terrain(seed == 21u ? MakeReworkedTerrain(seed) : MakeCrowdedTerrain(seed));
        ASSERT_NE(terrain, nullptr);
        if (seed == 24u)
            for (int i = 0; i < terrain->GetVertexCount(); ++i)
                VertexAt(terrain.get(), i)->SetId(terrain->GetVertexCount() - 1 - i);
        G3LandscapeHandler handler;
        for (int method : {3, 4})
            for (int count : {1, 2, 3}) {
                const std::string what = "seed " + std::to_string(seed) + " method " + std::to_string(method) +
                                         " passes " + std::to_string(count);
                // The first pass runs on the terrain itself (a copy is made
                // through the ids, which need not be pool places here); it
                // sets only the planes, as LandscapeSmoothing does, and the
                // links, freed here.
                SurfacePtr expected(handler.SecondOrderSmoothSurface(terrain.get(), method));
                ASSERT_NE(expected, nullptr) << what;
                FreeRecordsNotIn(terrain.get(), expected.get());
                for (int pass = 1; pass < count; ++pass) {
                    SurfacePtr next(handler.SecondOrderSmoothSurface(expected.get(), method));
                    ASSERT_NE(next, nullptr) << what;
                    FreeRecordsNotIn(expected.get(), next.get());
                    expected = std::move(next);
                }
                SurfacePtr none(new G3Surface());
                FreeRecordsNotIn(expected.get(), none.get());

                SurfacePtr result(handler.LandscapeSmoothing(terrain.get(), method, count));
                ASSERT_NE(result, nullptr) << what;
                ExpectSameSurface(result.get(), expected.get(), what);
                EXPECT_TRUE(NoVertexLinks(result.get())) << what;
                EXPECT_EQ(CheckTopology(result.get()), "") << what;
                EXPECT_EQ(UsedSlots(G3Derivative::GetClassHeap()), recordsBefore) << what;
            }
    }
}

TEST(LandscapeSmoothing, AHostNormalIsTakenForTheRecordAndDeleted)
{
    SurfacePtr terrain(MakeHeightField(2, 1.0, Tilted));
    // Claim normals that bend with x: the midpoints then leave the plane,
    // and no normal is drawn.
    const long points = UsedSlots(G3Point::GetClassHeap());
    for (int i = 0; i < terrain->GetVertexCount(); ++i)
        VertexAt(terrain.get(), i)->SetExData(new G3Normal(-VertexAt(terrain.get(), i)->GetX(), 0.0, 1.0));
    G3LandscapeHandler handler;
    SurfacePtr result(handler.SmoothSurface(terrain.get()));
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->GetPolyEdgeCount(), 0);
    EXPECT_TRUE(NoVertexLinks(terrain.get()));
    EXPECT_GT(MaxDeviation(result.get(), Tilted), 1e-3);
    result.reset();
    EXPECT_EQ(UsedSlots(G3Point::GetClassHeap()), points);
}

TEST(LandscapeSmoothing, PredictedPointsNeverFallBelowZero)
{
    for (int method : {2, 3, 4}) {
        SurfacePtr terrain(MakeHeightField(3, 1.0, [](double x, double) { return x - 1.5; }));
        G3LandscapeHandler handler;
        SurfacePtr result(handler.LandscapeSmoothing(terrain.get(), method, 1));
        ASSERT_NE(result, nullptr);
        int lifted = 0;
        for (int i = 0; i < result->GetVertexCount(); ++i) {
            G3Vertex* v = VertexAt(result.get(), i);
            const bool original = std::fabs(v->GetX() - std::round(v->GetX())) < 1e-12 &&
                                  std::fabs(v->GetY() - std::round(v->GetY())) < 1e-12;
            if (original)
                continue;
            EXPECT_GE(v->GetZ(), 0.0) << "method " << method;
            if (v->GetX() < 1.5 - 1e-9) {
                EXPECT_EQ(v->GetZ(), 0.0) << "method " << method;
                ++lifted;
            }
        }
        EXPECT_GT(lifted, 0) << "method " << method;
    }
}

TEST(SecondOrderSmoothing, ResultSharesTheRecordsOfTheKeptPoints)
{
    SurfacePtr terrain(MakeHeightField(2, 1.0, Tilted));
    G3LandscapeHandler handler;
    SurfacePtr result(handler.SecondOrderSmoothSurface(terrain.get(), 3));
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->GetVertexCount(), 9 + 8 + 8);  // grid, centroids, boundary midpoints
    int shared = 0;
    for (int i = 0; i < result->GetVertexCount(); ++i) {
        auto* r = dynamic_cast<G3Derivative*>(VertexAt(result.get(), i)->GetExData());
        ASSERT_NE(r, nullptr);
        EXPECT_NEAR(r->d1, 0.5, 1e-12);
        EXPECT_NEAR(r->d2, 0.25, 1e-12);
        for (int k = 0; k < terrain->GetVertexCount(); ++k)
            shared += VertexAt(terrain.get(), k)->GetExData() == r ? 1 : 0;
    }
    EXPECT_EQ(shared, 9);
    FreeSharedRecords(terrain.get(), result.get());
}

// Every point a pass adds carries the mean of the records of the corners it
// was predicted from: a centroid those of its facet's three corners, a
// midpoint those of its edge's two ends.
TEST(SecondOrderSmoothing, NewPointsCarryTheMeanOfTheirCornersRecords)
{
    for (int method : {3, 4}) {
        SurfacePtr terrain(MakeReworkedTerrain(31));
        ASSERT_NE(terrain, nullptr);
        G3LandscapeHandler handler;
        SurfacePtr result(handler.SecondOrderSmoothSurface(terrain.get(), method));
        ASSERT_NE(result, nullptr);
        std::map<std::pair<double, double>, G3Derivative*> byPlace;
        for (int i = 0; i < result->GetVertexCount(); ++i) {
            G3Vertex* v = VertexAt(result.get(), i);
            byPlace[{v->GetX(), v->GetY()}] = dynamic_cast<G3Derivative*>(v->GetExData());
        }
        auto expectMean = [&](const std::vector<G3Vertex*>& from) {
            double x = 0.0, y = 0.0;
            for (G3Vertex* v : from) {
                x += v->GetX();
                y += v->GetY();
            }
            const double n = static_cast<double>(from.size());
            auto it = byPlace.find({x / n, y / n});
            ASSERT_NE(it, byPlace.end()) << "method " << method;
            ASSERT_NE(it->second, nullptr);
            double mean[6] = {0, 0, 0, 0, 0, 0};
            for (G3Vertex* v : from) {
                auto* r = dynamic_cast<G3Derivative*>(v->GetExData());
                const double d[6] = {r->d1, r->d2, r->d3, r->d4, r->d5, r->d6};
                for (int k = 0; k < 6; ++k)
                    mean[k] += d[k];
            }
            const double got[6] = {it->second->d1, it->second->d2, it->second->d3,
                                   it->second->d4, it->second->d5, it->second->d6};
            for (int k = 0; k < 6; ++k)
                EXPECT_EQ(got[k], mean[k] / n) << "method " << method << " field " << k + 1;
        };
        int checked = 0;
        GArrayCollection corners;
        for (int i = 0; i < terrain->GetFacetCount(); ++i) {
            FacetAt(terrain.get(), i)->GetVertices(&corners);
            std::vector<G3Vertex*> abc;
            for (int k = 0; k < 3; ++k)
                abc.push_back(static_cast<G3Vertex*>(corners.get(k)));
            if (method == 3) {
                expectMean(abc);
            } else {
                expectMean({abc[0], abc[1]});
                expectMean({abc[0], abc[2]});
                expectMean({abc[1], abc[2]});
            }
            ++checked;
        }
        EXPECT_GT(checked, 100);
        FreeSharedRecords(terrain.get(), result.get());
    }
}

// The gradient at the centre of an uneven closed fan is that of the sum of
// its facets' unit normals, each facet counted once however many facets
// meet there (a few, or more than a vertex usually has).
class FanGradient : public ::testing::TestWithParam<int> {};

TEST_P(FanGradient, SumsEachFacetAroundTheCentreOnce)
{
    const int n = GetParam();
    std::mt19937 rng(4242 + n);
    std::uniform_real_distribution<double> radius(5.0, 15.0), height(0.0, 6.0);
    SurfacePtr fan(new G3Surface());
    G3Vertex* centre = fan->AddVertex(0.5, -0.25, 12.0);
    std::vector<G3Vertex*> rim;
    const double pi = std::acos(-1.0);
    for (int i = 0; i < n; ++i) {
        const double a = 2.0 * pi * i / n, r = radius(rng);
        rim.push_back(fan->AddVertex(r * std::cos(a), r * std::sin(a), height(rng)));
    }
    double sum[3] = {0.0, 0.0, 0.0};
    for (int i = 0; i < n; ++i) {
        G3Vertex* corners[3] = {centre, rim[i], rim[(i + 1) % n]};
        G3Facet* f = fan->AddFacet(3, corners, 1);
        ASSERT_NE(f, nullptr);
        f->FormPlaneEquation();
        const double* p = f->GetPlane();
        const double len = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        for (int k = 0; k < 3; ++k)
            sum[k] += p[k] / len;
    }
    ASSERT_GT(sum[2], 0.0);

    G3LandscapeHandler handler;
    SurfacePtr result(handler.SecondOrderSmoothSurface(fan.get(), 3));
    ASSERT_NE(result, nullptr);
    auto* r = dynamic_cast<G3Derivative*>(centre->GetExData());
    ASSERT_NE(r, nullptr);
    EXPECT_NEAR(r->d1, -sum[0] / sum[2], 1e-12);
    EXPECT_NEAR(r->d2, -sum[1] / sum[2], 1e-12);
    EXPECT_GT(std::fabs(r->d1) + std::fabs(r->d2), 1e-3) << "an uneven fan leans";

    FreeSharedRecords(fan.get(), result.get());
}

INSTANTIATE_TEST_SUITE_P(SecondOrderSmoothing, FanGradient, ::testing::Values(6, 40));

struct DepthCase {
    int depth;
    int triangles;
};

class SubdivisionDepth : public ::testing::TestWithParam<DepthCase> {};

TEST_P(SubdivisionDepth, GivesFourToTheDepthTrianglesAllFacingUp)
{
    const DepthCase c = GetParam();
    G3TriInterface tri;
    double p[3][3] = {{0, 0, 10}, {8, 0, 14}, {0, 8, 12}};
    for (auto& q : p)
        tri.AddVertex(q);
    tri.MakeTriangulation();
    SurfacePtr triangle(tri.GetSurface());
    G3LandscapeHandler handler;
    SurfacePtr result(handler.SecondOrderSmoothSurfaceEx(triangle.get(), c.depth));
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->GetFacetCount(), c.triangles);
    EXPECT_TRUE(IsConsistent(result.get()));
    EXPECT_NEAR(PlanArea(result.get()), 32.0, 1e-9);
    for (int i = 0; i < result->GetFacetCount(); ++i)
        EXPECT_GT(FacetAt(result.get(), i)->GetPlaneC(), 0.0) << "facet " << i;
    // One plane: every subdivided point stays on it.
    EXPECT_LT(MaxDeviation(result.get(), [](double x, double y) { return 10.0 + 0.5 * x + 0.25 * y; }), 1e-9);
    EXPECT_TRUE(NoVertexLinks(result.get()));
    for (int k = 0; k < triangle->GetVertexCount(); ++k) {
        EXPECT_NE(dynamic_cast<G3Derivative*>(VertexAt(triangle.get(), k)->GetExData()), nullptr);
        delete VertexAt(triangle.get(), k)->GetExData();
        VertexAt(triangle.get(), k)->SetExData(nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Landscape, SubdivisionDepth,
                         ::testing::Values(DepthCase{0, 4}, DepthCase{1, 4}, DepthCase{2, 16}, DepthCase{3, 64}),
                         [](const ::testing::TestParamInfo<DepthCase>& info) {
                             return "Depth" + std::to_string(info.param.depth);
                         });

}  // namespace
