// Edge and corner blending: the arc points, the wedge piece, the facets
// around an edge's end, the ray parity, the corner pyramid, and the blends
// themselves on boxes and an L-shaped prism.
#include <trelvik/operations/G3BooleanCalculator.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <set>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/foundation/GEnvelope.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Point.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/operations/G3SolidsBuilder.h>

#include "support/SampleSolids.h"
#include "support/SphereSolid.h"
#include "support/StructureFingerprint.h"
#include "support/SurfaceChecker.h"

namespace {

using namespace trelvik_test;

constexpr double kPi = 3.14159265358979323846;

// Opens the protected steps of the blends.
class BlendProbe : public G3BooleanCalculator {
public:
    using G3BooleanCalculator::BlendArcPoints;
    using G3BooleanCalculator::BlendFacetCode;
    using G3BooleanCalculator::BuildCornerPyramid;
    using G3BooleanCalculator::CopyCornerTip;
    using G3BooleanCalculator::CollectCornerEdges;
    using G3BooleanCalculator::CornerSphereRatio;
    using G3BooleanCalculator::CollectBlendNeighbours;
    using G3BooleanCalculator::CollectBlendNeighboursByScan;
    using G3BooleanCalculator::CountBlendCrossings;
    using G3BooleanCalculator::CountBlendCrossingsByScan;
    using G3BooleanCalculator::CreateBlendFacets;
    // The ray index of the classification passes, or whole-list scans.
    void Indexed(bool on) { classifyIndexed = on; }
};

// Owns the G3Point objects of a collection.
struct Points {
    GArrayCollection list;
    ~Points() { list.clear(true); }
    void Add(double x, double y, double z) { list.add(new G3Point(x, y, z)); }
    const double* At(int i) { return static_cast<G3Point*>(list.get(i))->GetXYZ(); }
    int Size() { return list.size(); }
};

double Dist(const double* a, const double* b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

bool Near(const double* a, const double* b, double tol = 1e-9) { return Dist(a, b) < tol; }

// The cube [-1,1]^2 x [0,2] of the builder.
G3Surface* UnitBox() {
    double m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    return G3SolidsBuilder::BuildBox(m, 1.0, nullptr);
}

// The L-shaped prism [0,2]^2 x [0,1] less [1,2]^2 x [0,1]; its inside edge
// runs from (1,1,0) to (1,1,1). Volume 3.
G3Surface* MakeLPrism() {
    G3Surface* s = new G3Surface();
    const double xy[6][2] = {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
    for (int z = 0; z < 2; ++z)
        for (const auto& p : xy) s->AddVertex(p[0], p[1], static_cast<double>(z));
    int bottom[6] = {5, 4, 3, 2, 1, 0};
    int top[6] = {6, 7, 8, 9, 10, 11};
    s->AddFacet(6, bottom, 1);
    s->AddFacet(6, top, 1);
    for (int i = 0; i < 6; ++i) {
        int j = (i + 1) % 6;
        int side[4] = {i, j, j + 6, i + 6};
        s->AddFacet(4, side, 1);
    }
    s->FormPlaneEquation();
    return s;
}

// The cube [-1,1]^2 x [0,2] with its top tilted to z = 2 + (1-x)/2 + (1-y)/2:
// lowest (2) at the corner above (1,1,0), so the top slants up away from the
// edge (1,1,0)-(1,1,2). Volume 4 * (2 + 1) = 12.
G3Surface* MakeSlantedTopBox() {
    G3Surface* s = MakeBox(-1, -1, 0, 1, 1, 2);
    for (int i = 0; i < s->GetVertexCount(); ++i) {
        G3Vertex* v = static_cast<G3Vertex*>(s->GetVertexList()->get(i));
        if (v->GetZ() > 1.0) v->SetZ(2.0 + 0.5 * (1.0 - v->GetX()) + 0.5 * (1.0 - v->GetY()));
    }
    s->FormPlaneEquation();
    return s;
}

// The facet of s whose plane is (a, b, c, d) within 1e-9.
G3Facet* FacetWithPlane(G3Surface* s, double a, double b, double c, double d) {
    for (int i = 0; i < s->GetFacetCount(); ++i) {
        G3Facet* f = static_cast<G3Facet*>(s->GetFacetList()->get(i));
        const double* p = f->GetPlane();
        if (std::fabs(p[0] - a) < 1e-9 && std::fabs(p[1] - b) < 1e-9 && std::fabs(p[2] - c) < 1e-9 &&
            std::fabs(p[3] - d) < 1e-9)
            return f;
    }
    return nullptr;
}

bool AnyMark4(G3Surface* s) {
    for (int i = 0; i < s->GetFacetCount(); ++i)
        if (static_cast<G3Facet*>(s->GetFacetList()->get(i))->GetMark4()) return true;
    for (int i = 0; i < s->GetEdgeCount(); ++i)
        if (static_cast<G3Edge*>(s->GetEdgeList()->get(i))->GetMark4()) return true;
    return false;
}

// The polygon area of the arc's wedge: the square of the tangent lengths
// less n triangles of the fan from the centre (right angle, radius r).
double RightAngleWedgeArea(double r, int n) {
    return r * r - n * 0.5 * r * r * std::sin(kPi / 2 / n);
}

// ---------------------------------------------------------------------------
// Arc points
// ---------------------------------------------------------------------------

TEST(G3BlendArcPoints, MinorArcFromTangentPointToTangentPointOnTheEdgeSide) {
    // A right-angled corner at the edge point, radius 0.5, in planes of
    // several orientations: the arc has n + 1 points on the circle, runs
    // from one tangent point to the other through equal steps and bulges
    // towards the edge point.
    struct Case {
        const char* name;
        double centre[3], t1[3], t2[3], edge[3];
    } cases[] = {
        {"xy plane", {0.5, 0.5, 0}, {0.5, 0, 0}, {0, 0.5, 0}, {0, 0, 0}},
        {"xz plane", {0.5, 3, 0.5}, {0.5, 3, 0}, {0, 3, 0.5}, {0, 3, 0}},
        {"yz plane", {-2, 0.5, 0.5}, {-2, 0.5, 0}, {-2, 0, 0.5}, {-2, 0, 0}},
        {"tilted", {1, 1, 1.0 + std::sqrt(0.5)}, {1.5, 1.5, 1}, {0.5, 0.5, 1}, {1, 1, 1}},
    };
    // The tilted case: tangent points 1 apart, centre sqrt(1/2) above the
    // chord's midpoint; the edge point is the chord's midpoint itself.
    for (const Case& c : cases) {
        for (int n : {1, 2, 8}) {
            SCOPED_TRACE(std::string(c.name) + " n " + std::to_string(n));
            Points in, out;
            for (const double* p : {c.centre, c.t1, c.t2, c.edge}) in.Add(p[0], p[1], p[2]);
            ASSERT_EQ(BlendProbe::BlendArcPoints(&in.list, n, &out.list), n + 1);
            ASSERT_EQ(out.Size(), n + 1);
            const double rho = Dist(c.t1, c.centre);
            const bool forward = Near(out.At(0), c.t1);
            EXPECT_TRUE(forward || Near(out.At(0), c.t2));
            EXPECT_TRUE(Near(out.At(n), forward ? c.t2 : c.t1, 1e-9));
            const double chord = Dist(out.At(0), out.At(1));
            double plane[3];
            const double u[3] = {c.t1[0] - c.centre[0], c.t1[1] - c.centre[1], c.t1[2] - c.centre[2]};
            const double v[3] = {c.t2[0] - c.centre[0], c.t2[1] - c.centre[1], c.t2[2] - c.centre[2]};
            plane[0] = u[1] * v[2] - u[2] * v[1];
            plane[1] = u[2] * v[0] - u[0] * v[2];
            plane[2] = u[0] * v[1] - u[1] * v[0];
            for (int k = 0; k <= n; ++k) {
                const double* q = out.At(k);
                EXPECT_NEAR(Dist(q, c.centre), rho, 1e-9);
                const double w[3] = {q[0] - c.centre[0], q[1] - c.centre[1], q[2] - c.centre[2]};
                EXPECT_NEAR(w[0] * plane[0] + w[1] * plane[1] + w[2] * plane[2], 0.0, 1e-9);
                if (k > 0) {
                    EXPECT_NEAR(Dist(out.At(k - 1), q), chord, 1e-9);
                }
                // On the minor arc every point is at least as near to the
                // edge point as the tangent points are.
                EXPECT_LE(Dist(q, c.edge), Dist(c.t1, c.edge) + 1e-9);
            }
        }
    }
}

TEST(G3BlendArcPoints, MajorArcWhenTheEdgePointLiesBeyondTheCentre) {
    // The line from the centre through the edge point misses the chord
    // between the tangent points: the arc takes the long way round (three
    // quarters of the circle), through the side away from the chord.
    Points in, out;
    in.Add(0, 0, 0);
    in.Add(1, 0, 0);
    in.Add(0, 1, 0);
    in.Add(-1, 0.5, 0);
    ASSERT_EQ(BlendProbe::BlendArcPoints(&in.list, 6, &out.list), 7);
    for (int k = 0; k <= 6; ++k) EXPECT_NEAR(Dist(out.At(k), in.At(0)), 1.0, 1e-9);
    // Step of 3pi/2 / 6 = pi/4: chord 2 sin(pi/8).
    EXPECT_NEAR(Dist(out.At(0), out.At(1)), 2.0 * std::sin(kPi / 8), 1e-9);
    // The middle point lies opposite the chord.
    const double expected[3] = {-std::sqrt(0.5), -std::sqrt(0.5), 0};
    EXPECT_TRUE(Near(out.At(3), expected, 1e-9));
}

TEST(G3BlendArcPoints, CoincidentTangentPointsGiveAFullTurn) {
    Points in, out;
    in.Add(0, 0, 0);
    in.Add(2, 0, 0);
    in.Add(2, 0, 0);
    in.Add(0, 3, 0);
    ASSERT_EQ(BlendProbe::BlendArcPoints(&in.list, 4, &out.list), 5);
    // The second tangent point takes the edge point's coordinates.
    EXPECT_TRUE(Near(in.At(2), in.At(3)));
    const double quarter[3] = {0, 2, 0};
    EXPECT_TRUE(Near(out.At(0), in.At(1)));
    EXPECT_TRUE(Near(out.At(4), in.At(1), 1e-9));
    EXPECT_TRUE(Near(out.At(1), quarter, 1e-9) ||
                Near(out.At(3), quarter, 1e-9));
}

TEST(G3BlendArcPoints, NoSegmentsGiveNoPoints) {
    Points in, out;
    in.Add(0, 0, 0);
    in.Add(1, 0, 0);
    in.Add(0, 1, 0);
    in.Add(0, 0, 0);
    EXPECT_EQ(BlendProbe::BlendArcPoints(&in.list, 0, &out.list), 0);
    EXPECT_EQ(out.Size(), 0);
}

// ---------------------------------------------------------------------------
// Ray parity
// ---------------------------------------------------------------------------

TEST(G3BlendCrossings, ConvexEdgeCountsOddAndConcaveEdgeEven) {
    // From the middle of the blended edge along the bisector into the
    // material: a convex edge's ray leaves the solid once (through the
    // opposite edge of the cube, where two facets' boundary hits count
    // once); a concave edge's ray runs outside and meets nothing.
    {
        std::unique_ptr<G3Surface> box(UnitBox());
        double p1[3] = {1, 1, 0}, p2[3] = {1, 1, 2};
        double m[3] = {1, 1, 1};
        double q[3] = {1 - std::sqrt(0.5), 1 - std::sqrt(0.5), 1};
        EXPECT_EQ(BlendProbe::CountBlendCrossings(box.get(), m, q, p1, p2, false), 1);
        EXPECT_EQ(BlendProbe::CountBlendCrossingsByScan(box.get(), m, q, p1, p2, false), 1);
    }
    {
        std::unique_ptr<G3Surface> prism(MakeLPrism());
        double p1[3] = {1, 1, 0}, p2[3] = {1, 1, 1};
        double m[3] = {1, 1, 0.5};
        double q[3] = {1 + std::sqrt(0.5), 1 + std::sqrt(0.5), 0.5};
        EXPECT_EQ(BlendProbe::CountBlendCrossings(prism.get(), m, q, p1, p2, false), 0);
    }
}

TEST(G3BlendCrossings, IndexedCountMatchesTheFullScanOnRandomRays) {
    std::mt19937 rng(20);
    std::uniform_real_distribution<double> coord(-1.5, 1.5);
    std::unique_ptr<G3Surface> sphere(MakeSphere(24, 12, 1.0));
    std::unique_ptr<G3Surface> box(MakeBox(-1, -1, -1, 1, 1, 1));
    for (G3Surface* s : {sphere.get(), box.get()}) {
        for (int trial = 0; trial < 300; ++trial) {
            double from[3], through[3];
            // Some rays start at a vertex or run along axis lines, where
            // boundary hits and their de-duplication matter.
            for (int k = 0; k < 3; ++k) from[k] = coord(rng);
            if (trial % 3 == 0) {
                const double* v =
                    static_cast<G3Vertex*>(s->GetVertexList()->get(trial % s->GetVertexCount()))->GetXYZ();
                for (int k = 0; k < 3; ++k) from[k] = v[k];
            }
            if (trial % 5 == 0) {
                for (int k = 0; k < 3; ++k) through[k] = from[k];
                through[trial % 3] += 0.7;
            } else {
                for (int k = 0; k < 3; ++k) through[k] = from[k] + coord(rng);
            }
            ASSERT_EQ(BlendProbe::CountBlendCrossings(s, from, through, nullptr, nullptr, false),
                      BlendProbe::CountBlendCrossingsByScan(s, from, through, nullptr, nullptr, false))
                << "trial " << trial;
        }
    }
}

TEST(G3BlendCrossings, IndexedCountMatchesTheFullScanOnGrazingRays) {
    // Rays that run in a face's plane, touch the solid's box only at its
    // boundary, start on or just outside it, or point away from it: where
    // the search cuts the ray down to the solid's box, and where a facet's
    // boundary is met within the tolerances.
    std::mt19937 rng(2026);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> pick(0, 5);
    std::unique_ptr<G3Surface> box(MakeBox(-1, -1, -1, 1, 1, 1));
    std::unique_ptr<G3Surface> slanted(MakeSlantedTopBox());
    std::unique_ptr<G3Surface> prism(MakeLPrism());
    const double nudges[6] = {0.0, 1e-7, -1e-7, 1e-5, -1e-5, 1e-3};
    for (G3Surface* s : {box.get(), slanted.get(), prism.get()}) {
        GEnvelope all;
        s->FormEnvelope(&all);
        const double lo[3] = {all.GetMinX(), all.GetMinY(), all.GetMinZ()};
        const double hi[3] = {all.GetMaxX(), all.GetMaxY(), all.GetMaxZ()};
        for (int trial = 0; trial < 400; ++trial) {
            // A start on one of the box's faces, nudged off it, and a
            // direction lying in that face (most trials) or leaving it.
            const int face = pick(rng);
            const int axis = face % 3;
            double from[3], dir[3];
            for (int k = 0; k < 3; ++k) {
                from[k] = 0.5 * (lo[k] + hi[k]) + 0.5 * (hi[k] - lo[k]) * unit(rng);
                dir[k] = unit(rng);
            }
            from[axis] = (face < 3 ? lo[axis] : hi[axis]) + nudges[trial % 6];
            if (trial % 4 != 3) dir[axis] = 0.0;
            if (trial % 7 == 0) dir[(axis + 1) % 3] = 0.0;
            const double scale = trial % 2 == 0 ? 0.3 : 2.0;
            double through[3];
            for (int k = 0; k < 3; ++k) through[k] = from[k] + scale * dir[k];
            if (through[0] == from[0] && through[1] == from[1] && through[2] == from[2]) continue;
            ASSERT_EQ(BlendProbe::CountBlendCrossings(s, from, through, nullptr, nullptr, false),
                      BlendProbe::CountBlendCrossingsByScan(s, from, through, nullptr, nullptr, false))
                << "trial " << trial;
        }
    }
}

// Facets in z = 0 on which the facet test of the parity count is compared
// with GetPlaneIntersect: a bridged square with a square hole, the same with
// a bridge through a vertex of its own, a concave outline, two vertices closer than
// the point tolerance, a second hole touching the first at a vertex, and a
// triangle. Returns the facets in the order built.
std::vector<G3Facet*> AddParityFacets(G3Surface* s) {
    std::vector<G3Facet*> out;
    auto facet = [&](std::initializer_list<std::array<double, 2>> xy, std::initializer_list<int> loop) {
        std::vector<G3Vertex*> v;
        for (const auto& p : xy) v.push_back(s->AddVertex(p[0], p[1], 0.0));
        std::vector<G3Vertex*> ring;
        for (int k : loop) ring.push_back(v[static_cast<std::size_t>(k)]);
        G3Facet* f = s->AddFacet(static_cast<int>(ring.size()), ring.data(), 1);
        if (f != nullptr) out.push_back(f);
    };
    facet({{0, 0}, {4, 0}, {4, 4}, {0, 4}, {1, 1}, {1, 3}, {3, 3}, {3, 1}}, {0, 1, 2, 3, 0, 4, 5, 6, 7, 4});
    facet({{0, 0}, {4, 0}, {4, 4}, {0, 4}, {1, 1}, {1, 3}, {3, 3}, {3, 1}, {0.5, 0.5}},
          {0, 1, 2, 3, 0, 8, 4, 5, 6, 7, 4, 8});
    facet({{0, 0}, {4, 0}, {4, 4}, {2, 1}, {0, 4}}, {0, 1, 2, 3, 4});
    facet({{0, 0}, {4, 0}, {4, 4}, {4 - 5e-7, 4}, {0, 4}}, {0, 1, 2, 3, 4});
    facet({{0, 0}, {6, 0}, {6, 6}, {0, 6}, {1, 1}, {1, 3}, {3, 3}, {3, 1}, {5, 3}, {5, 5}, {3, 5}},
          {0, 1, 2, 3, 0, 4, 5, 6, 7, 4, 6, 8, 9, 10, 6, 4});
    facet({{0, 0}, {4, 0}, {0, 4}}, {0, 1, 2});
    return out;
}

TEST(G3BlendCrossings, FacetTestMatchesThePlaneIntersectOnPointsNearTheBoundary) {
    // Lines across z = 0 through vertices, points along edges and random
    // points, each nudged by nothing, by less than the query tolerance or by
    // a little more; with and without a passed-over edge, which is one of
    // the facet's edges in most trials. A point in a hole answers 3 here.
    std::unique_ptr<G3Surface> s(new G3Surface());
    const std::vector<G3Facet*> facets = AddParityFacets(s.get());
    ASSERT_EQ(facets.size(), 6u);
    std::mt19937 rng(112);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double nudges[5] = {0.0, 4e-7, -4e-7, 3e-6, -3e-6};
    for (G3Facet* f : facets) {
        std::vector<G3Edge*> edges;
        for (G3Edge* e = f->GetFirstEdge(); e != nullptr; e = e->GetFacetLink(f)) edges.push_back(e);
        for (int trial = 0; trial < 600; ++trial) {
            G3Edge* e = edges[static_cast<std::size_t>(trial) % edges.size()];
            const double* a = e->GetVertex1()->GetXYZ();
            const double* b = e->GetVertex2()->GetXYZ();
            double at[2];
            const double t = trial % 3 == 0 ? 0.0 : trial % 3 == 1 ? unit(rng) : -1.0;
            if (t >= 0.0) {
                for (int k = 0; k < 2; ++k) at[k] = a[k] + t * (b[k] - a[k]);
            } else {
                for (int k = 0; k < 2; ++k) at[k] = -0.5 + 7.0 * unit(rng);
            }
            at[0] += nudges[trial % 5];
            at[1] += nudges[(trial / 5) % 5];
            const double slope[2] = {trial % 2 == 0 ? 0.0 : 0.25 * (unit(rng) - 0.5), 0.25 * (unit(rng) - 0.5)};
            double from[3] = {at[0] + slope[0], at[1] + slope[1], 1.0};
            double through[3] = {at[0] - slope[0], at[1] - slope[1], -1.0};
            if (trial % 11 == 0) through[2] = 1.0;  // parallel to the plane
            double r[3], q[3];
            double* e1 = nullptr;
            double* e2 = nullptr;
            if (trial % 4 != 0) {
                G3Edge* x = trial % 4 == 1 ? e : edges[static_cast<std::size_t>(trial * 7) % edges.size()];
                for (int k = 0; k < 3; ++k) {
                    r[k] = x->GetVertex1()->GetXYZ()[k];
                    q[k] = x->GetVertex2()->GetXYZ()[k];
                }
                e1 = trial % 8 < 4 ? r : q;
                e2 = e1 == r ? q : r;
            }
            double hit[3] = {0, 0, 0}, expectedHit[3] = {0, 0, 0};
            int expected = f->GetPlaneIntersect(from, through, expectedHit, e1, e2);
            if (expected == -1) expected = 3;
            ASSERT_EQ(BlendProbe::BlendFacetCode(f, from, through, hit, e1, e2), expected)
                << "facet " << f->GetId() << " trial " << trial;
            if (expected != 0) {
                for (int k = 0; k < 3; ++k) ASSERT_EQ(hit[k], expectedHit[k]);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Facets around an end of the edge
// ---------------------------------------------------------------------------

std::vector<G3Facet*> Listed(GArrayCollection* out) {
    std::vector<G3Facet*> v;
    for (int i = 0; i < out->size(); ++i) v.push_back(static_cast<G3Facet*>(out->get(i)));
    return v;
}

TEST(G3BlendNeighbours, FacetsWithinTheRadiusLeavingOutTheBlendedPlanes) {
    std::unique_ptr<G3Surface> box(UnitBox());
    G3Facet* f1 = FacetWithPlane(box.get(), 1, 0, 0, -1);
    G3Facet* f2 = FacetWithPlane(box.get(), 0, 1, 0, -1);
    G3Facet* bottom = FacetWithPlane(box.get(), 0, 0, -1, 0);
    G3Facet* top = FacetWithPlane(box.get(), 0, 0, 1, -2);
    G3Facet* xLow = FacetWithPlane(box.get(), -1, 0, 0, -1);
    G3Facet* yLow = FacetWithPlane(box.get(), 0, -1, 0, -1);
    ASSERT_TRUE(f1 && f2 && bottom && top && xLow && yLow);
    double p[3] = {1, 1, 0};
    {
        // Only the corner (1,1,0) lies within 0.5: the bottom alone.
        GArrayCollection out;
        BlendProbe::CollectBlendNeighbours(p, box.get(), f1, f2, 0.5, &out);
        EXPECT_EQ(Listed(&out), std::vector<G3Facet*>({bottom}));
        EXPECT_FALSE(AnyMark4(box.get()));
    }
    {
        // A radius reaching the whole box: every facet but the two blended
        // ones, each once.
        GArrayCollection out;
        BlendProbe::CollectBlendNeighbours(p, box.get(), f1, f2, 10.0, &out);
        std::vector<G3Facet*> got = Listed(&out);
        EXPECT_EQ(std::set<G3Facet*>(got.begin(), got.end()), std::set<G3Facet*>({bottom, top, xLow, yLow}));
        EXPECT_EQ(got.size(), 4u);
        EXPECT_FALSE(AnyMark4(box.get()));
    }
    {
        // A facet coplanar with a blended one (either orientation) is left
        // out even when it touches the corner: the L-prism's facets at the
        // inside edge, with the side y = 1 and the side x = 1 as blended
        // facets, reach through the bottom to the outline.
        std::unique_ptr<G3Surface> prism(MakeLPrism());
        G3Facet* a = FacetWithPlane(prism.get(), 0, 1, 0, -1);
        G3Facet* b = FacetWithPlane(prism.get(), 1, 0, 0, -1);
        ASSERT_TRUE(a && b);
        double q[3] = {1, 1, 0};
        GArrayCollection out, scan;
        BlendProbe::CollectBlendNeighbours(q, prism.get(), a, b, 0.5, &out);
        BlendProbe::CollectBlendNeighboursByScan(q, prism.get(), a, b, 0.5, &scan);
        ASSERT_EQ(out.size(), 1);
        EXPECT_NEAR(static_cast<G3Facet*>(out.get(0))->GetPlaneC(), -1.0, 1e-12);
        EXPECT_EQ(Listed(&out), Listed(&scan));
    }
}

TEST(G3BlendNeighbours, IndexedSearchMatchesTheFullScanOnRandomBalls) {
    std::mt19937 rng(7);
    for (int trial = 0; trial < 60; ++trial) {
        const int around = 4 + static_cast<int>(rng() % 12);
        const int bands = 2 + static_cast<int>(rng() % 8);
        std::unique_ptr<G3Surface> s(MakeSphere(around, bands, 1.0));
        G3Facet* start = static_cast<G3Facet*>(s->GetFacetList()->get(rng() % s->GetFacetCount()));
        // The other blended facet: a neighbour of start across its first
        // edge.
        G3Edge* e = start->GetFirstEdge();
        G3Facet* other = e->GetOtherFacet(start);
        ASSERT_NE(other, nullptr);
        double* p = e->GetVertex1()->GetXYZ();
        const double radius = std::uniform_real_distribution<double>(0.05, 2.5)(rng);
        GArrayCollection indexed, scan;
        BlendProbe::CollectBlendNeighbours(p, s.get(), start, other, radius, &indexed);
        BlendProbe::CollectBlendNeighboursByScan(p, s.get(), start, other, radius, &scan);
        ASSERT_EQ(Listed(&indexed), Listed(&scan)) << "trial " << trial;
        EXPECT_FALSE(AnyMark4(s.get()));
    }
}

// ---------------------------------------------------------------------------
// The blend piece
// ---------------------------------------------------------------------------

// The arcs of the right-angled edge (1,1,z1)-(1,1,z2) of the unit box with
// faces x = 1 and y = 1, radius r: tangent points 0.5 along -x and -y.
void RightAngleArcs(double r1, double r2, int n, double z1, double z2, Points* arc1, Points* arc2) {
    for (int end = 0; end < 2; ++end) {
        const double r = end == 0 ? r1 : r2;
        const double z = end == 0 ? z1 : z2;
        Points in;
        in.Add(1 - r, 1 - r, z);
        in.Add(1 - r, 1, z);
        in.Add(1, 1 - r, z);
        in.Add(1, 1, z);
        ASSERT_EQ(BlendProbe::BlendArcPoints(&in.list, n, &(end == 0 ? arc1 : arc2)->list), n + 1);
    }
}

TEST(G3BlendPiece, ClosedWedgeOfTheArcArea) {
    struct Case {
        const char* name;
        double r1, r2;
        int n;
        double volume;
    } cases[] = {
        {"round", 0.5, 0.5, 8, 2 * RightAngleWedgeArea(0.5, 8)},
        {"chamfer", 0.5, 0.5, 1, 2 * 0.125},
        // Ruled between two arcs: the piece is a prismatoid whose middle
        // section is the arc of radius 0.375 (exactly, since every point of
        // the arcs scales with the radius about the edge point).
        {"radius 0.5 to 0.25", 0.5, 0.25, 8,
         2.0 / 6.0 * (RightAngleWedgeArea(0.5, 8) + 4 * RightAngleWedgeArea(0.375, 8) + RightAngleWedgeArea(0.25, 8))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<G3Surface> box(UnitBox());
        G3Facet* f1 = FacetWithPlane(box.get(), 1, 0, 0, -1);
        G3Facet* f2 = FacetWithPlane(box.get(), 0, 1, 0, -1);
        Points arc1, arc2;
        RightAngleArcs(c.r1, c.r2, c.n, 0, 2, &arc1, &arc2);
        double p1[3] = {1, 1, 0}, p2[3] = {1, 1, 2};
        BlendProbe probe;
        std::unique_ptr<G3Surface> piece(
            probe.CreateBlendFacets(p1, p2, &arc1.list, &arc2.list, box.get(), f1, f2, c.r1, c.r2, true));
        ASSERT_NE(piece, nullptr);
        EXPECT_TRUE(IsClosedManifold(piece.get(), 0, c.volume, 1e-9));
        // n side quads, two flat sides and two caps (the chamfer's caps are
        // triangles, its flat sides and side quad are three quads).
        EXPECT_EQ(piece->GetFacetCount(), c.n + 4);
        // The end faces are perpendicular to the edge: nothing stretched.
        const double q1[3] = {1, 1, 0}, q2[3] = {1, 1, 2};
        EXPECT_TRUE(Near(p1, q1));
        EXPECT_TRUE(Near(p2, q2));
        // The box is only read.
        EXPECT_TRUE(IsClosedSolid(box.get(), 8.0, 2));
        EXPECT_FALSE(AnyMark4(box.get()));
        for (int i = 0; i < piece->GetFacetCount(); ++i)
            EXPECT_EQ(static_cast<G3Facet*>(piece->GetFacetList()->get(i))->GetSurface(), 0);
    }
}

TEST(G3BlendPiece, ConvexPieceStretchesPastASlantedEndFace) {
    // The top rises away from the edge: at the tangent points (0.5, 1) and
    // (1, 0.5) it stands at 2.25, so the piece must reach that high to cut
    // the whole fillet; the bottom is square to the edge and stays.
    std::unique_ptr<G3Surface> s(MakeSlantedTopBox());
    G3Facet* f1 = FacetWithPlane(s.get(), 1, 0, 0, -1);
    G3Facet* f2 = FacetWithPlane(s.get(), 0, 1, 0, -1);
    ASSERT_TRUE(f1 && f2);
    for (bool convex : {true, false}) {
        SCOPED_TRACE(convex ? "convex" : "concave");
        Points arc1, arc2;
        RightAngleArcs(0.5, 0.5, 8, 0, 2, &arc1, &arc2);
        double p1[3] = {1, 1, 0}, p2[3] = {1, 1, 2};
        BlendProbe probe;
        std::unique_ptr<G3Surface> piece(
            probe.CreateBlendFacets(p1, p2, &arc1.list, &arc2.list, s.get(), f1, f2, 0.5, 0.5, convex));
        ASSERT_NE(piece, nullptr);
        const double top = convex ? 2.25 : 2.0;
        const double q1[3] = {1, 1, 0}, q2[3] = {1, 1, top};
        EXPECT_TRUE(Near(p1, q1));
        EXPECT_TRUE(Near(p2, q2, 1e-9));
        for (int e = 0; e < arc2.Size(); ++e) EXPECT_NEAR(arc2.At(e)[2], top, 1e-9);
        EXPECT_TRUE(IsClosedManifold(piece.get(), 0, top * RightAngleWedgeArea(0.5, 8), 1e-9));
        EXPECT_FALSE(AnyMark4(s.get()));
    }
}

TEST(G3BlendPiece, RefusesArcsOfDifferentCounts) {
    std::unique_ptr<G3Surface> box(UnitBox());
    G3Facet* f1 = FacetWithPlane(box.get(), 1, 0, 0, -1);
    G3Facet* f2 = FacetWithPlane(box.get(), 0, 1, 0, -1);
    Points arc1, arc2;
    RightAngleArcs(0.5, 0.5, 8, 0, 2, &arc1, &arc2);
    delete static_cast<G3Point*>(arc2.list.get(arc2.Size() - 1));
    arc2.list.remove(arc2.Size() - 1);
    double p1[3] = {1, 1, 0}, p2[3] = {1, 1, 2};
    BlendProbe probe;
    EXPECT_EQ(probe.CreateBlendFacets(p1, p2, &arc1.list, &arc2.list, box.get(), f1, f2, 0.5, 0.5, true), nullptr);
}

// ---------------------------------------------------------------------------
// Corner pyramid
// ---------------------------------------------------------------------------

TEST(G3BlendCornerPyramid, ClosedPyramidOverTheKeptRing) {
    // The corner (0,0,0) cut at 1 along each axis: volume 1/6. Repeated
    // ring points (a point equal to its predecessor, a last point equal to
    // the first) are skipped and still give the closed tetrahedron.
    struct Case {
        const char* name;
        std::vector<std::vector<double>> ring;
        double volume;
    } cases[] = {
        {"triangle", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 1.0 / 6.0},
        {"repeats", {{1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}}, 1.0 / 6.0},
        // A square base 2 x 2 at height 1 below the apex: volume 4/3.
        {"square", {{1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}}, 4.0 / 3.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Points ring;
        for (const auto& p : c.ring) ring.Add(p[0], p[1], p[2]);
        double apex[3] = {0, 0, 0};
        std::unique_ptr<G3Surface> pyramid(BlendProbe::BuildCornerPyramid(apex, &ring.list));
        ASSERT_NE(pyramid, nullptr);
        EXPECT_TRUE(IsClosedManifold(pyramid.get(), 0, c.volume, 1e-12));
        const double zero[3] = {0, 0, 0};
        EXPECT_TRUE(Near(static_cast<G3Vertex*>(pyramid->GetVertexList()->get(0))->GetXYZ(), zero));
    }
}

TEST(G3BlendCornerPyramid, FewerThanThreeKeptPointsGiveNull) {
    double apex[3] = {0, 0, 0};
    {
        Points ring;
        ring.Add(1, 0, 0);
        ring.Add(0, 1, 0);
        EXPECT_EQ(BlendProbe::BuildCornerPyramid(apex, &ring.list), nullptr);
    }
    {
        // Three points, two of them kept.
        Points ring;
        ring.Add(1, 0, 0);
        ring.Add(1, 0, 0);
        ring.Add(0, 1, 0);
        EXPECT_EQ(BlendProbe::BuildCornerPyramid(apex, &ring.list), nullptr);
    }
    EXPECT_EQ(BlendProbe::BuildCornerPyramid(apex, nullptr), nullptr);
}

// ---------------------------------------------------------------------------
// Edge blending
// ---------------------------------------------------------------------------

// The volume that a convex right-angled fillet of radius 0.5 and 8
// segments takes from an edge of length 2.
double RoundLoss() { return 2 * RightAngleWedgeArea(0.5, 8); }

// The point of s nearest to q is q itself (within tol).
bool HasVertexAt(G3Surface* s, double x, double y, double z, double tol = 1e-6) {
    const double q[3] = {x, y, z};
    for (int i = 0; i < s->GetVertexCount(); ++i)
        if (Dist(static_cast<G3Vertex*>(s->GetVertexList()->get(i))->GetXYZ(), q) < tol) return true;
    return false;
}

TEST(G3Blend, ConvexEdgeOfACubeIsRoundedOrChamfered) {
    struct Case {
        const char* name;
        double p1[3], p2[3];
        double r1, r2;
        int n;
        double volume;
    } cases[] = {
        {"round", {1, 1, 0}, {1, 1, 2}, 0.5, 0.5, 8, 8 - RoundLoss()},
        {"round, ends reversed", {1, 1, 2}, {1, 1, 0}, 0.5, 0.5, 8, 8 - RoundLoss()},
        {"chamfer", {1, 1, 0}, {1, 1, 2}, 0.5, 0.5, 1, 7.75},
        {"chamfer, ends reversed", {1, 1, 2}, {1, 1, 0}, 0.5, 0.5, 1, 7.75},
        {"radius 0.5 to 0.25", {1, 1, 0}, {1, 1, 2}, 0.5, 0.25, 8,
         8 - 2.0 / 6.0 *
                 (RightAngleWedgeArea(0.5, 8) + 4 * RightAngleWedgeArea(0.375, 8) + RightAngleWedgeArea(0.25, 8))},
        {"radius 0.25 to 0.5, ends reversed", {1, 1, 2}, {1, 1, 0}, 0.25, 0.5, 8,
         8 - 2.0 / 6.0 *
                 (RightAngleWedgeArea(0.5, 8) + 4 * RightAngleWedgeArea(0.375, 8) + RightAngleWedgeArea(0.25, 8))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        G3BooleanCalculator calc;
        double p1[3] = {c.p1[0], c.p1[1], c.p1[2]};
        double p2[3] = {c.p2[0], c.p2[1], c.p2[2]};
        std::unique_ptr<G3Surface> result(calc.Blend(UnitBox(), p1, p2, c.r1, c.r2, c.n));
        ASSERT_NE(result, nullptr);
        EXPECT_TRUE(calc.IsSolidConsumed());
        EXPECT_TRUE(IsClosedManifold(result.get(), 0, c.volume, 1e-6));
        // The edge is gone; the arcs start on the two faces.
        EXPECT_FALSE(HasVertexAt(result.get(), 1, 1, 0));
        EXPECT_FALSE(HasVertexAt(result.get(), 1, 1, 2));
        const double r0 = c.p1[2] == 0 ? c.r1 : c.r2;
        EXPECT_TRUE(HasVertexAt(result.get(), 1 - r0, 1, 0));
        EXPECT_TRUE(HasVertexAt(result.get(), 1, 1 - r0, 0));
        EXPECT_FALSE(AnyMark4(result.get()));
        // Square end faces: the ends stay where they were.
        EXPECT_TRUE(Near(p1, c.p1));
        EXPECT_TRUE(Near(p2, c.p2));
    }
}

TEST(G3Blend, ConcaveEdgeOfAnLPrismIsFilled) {
    struct Case {
        const char* name;
        int n;
        double volume;
    } cases[] = {
        {"round", 8, 3 + RightAngleWedgeArea(0.5, 8)},
        {"chamfer", 1, 3.125},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        G3BooleanCalculator calc;
        double p1[3] = {1, 1, 0}, p2[3] = {1, 1, 1};
        std::unique_ptr<G3Surface> result(calc.Blend(MakeLPrism(), p1, p2, 0.5, 0.5, c.n));
        ASSERT_NE(result, nullptr);
        EXPECT_TRUE(calc.IsSolidConsumed());
        EXPECT_TRUE(IsClosedManifold(result.get(), 0, c.volume, 1e-6));
        EXPECT_FALSE(HasVertexAt(result.get(), 1, 1, 0));
        EXPECT_TRUE(HasVertexAt(result.get(), 1.5, 1, 0));
        EXPECT_TRUE(HasVertexAt(result.get(), 1, 1.5, 1));
    }
}

// Area and centroid x of the fillet's cross-section at the edge (1, 1) of
// faces x = 1 and y = 1: the corner, then the arc about (1-r, 1-r) from
// (1-r, 1) to (1, 1-r), n segments.
void WedgeAreaCentroid(double r, int n, double* area, double* cx) {
    std::vector<std::pair<double, double>> poly = {{1, 1}};
    for (int k = 0; k <= n; ++k) {
        const double t = kPi / 2 * (1.0 - static_cast<double>(k) / n);
        poly.push_back({1 - r + r * std::cos(t), 1 - r + r * std::sin(t)});
    }
    double a = 0, x = 0;
    for (std::size_t i = 0; i < poly.size(); ++i) {
        const auto& p = poly[i];
        const auto& q = poly[(i + 1) % poly.size()];
        const double cross = p.first * q.second - q.first * p.second;
        a += cross;
        x += (p.first + q.first) * cross;
    }
    *area = std::fabs(a) / 2;
    *cx = x / (3 * a);
}

TEST(G3Blend, SlantedEndFaceMovesTheEndOutward) {
    // The top z = 2 + (1-x)/2 + (1-y)/2 rises away from the edge's upper end
    // (1,1,2): the piece is stretched to 2.25 and the caller's array of that
    // end follows, whichever of p1 and p2 it is. The fillet takes the
    // cross-section's area times the mean height of the top over it:
    // A (2 + (1 - cx)) with cx = cy by symmetry.
    double area = 0, cx = 0;
    WedgeAreaCentroid(0.5, 8, &area, &cx);
    for (bool upperFirst : {false, true}) {
        SCOPED_TRACE(upperFirst ? "upper end as p1" : "upper end as p2");
        G3BooleanCalculator calc;
        double lower[3] = {1, 1, 0}, upper[3] = {1, 1, 2};
        double* p1 = upperFirst ? upper : lower;
        double* p2 = upperFirst ? lower : upper;
        std::unique_ptr<G3Surface> result(calc.Blend(MakeSlantedTopBox(), p1, p2, 0.5, 0.5, 8));
        ASSERT_NE(result, nullptr);
        EXPECT_TRUE(IsClosedManifold(result.get(), 0, 12 - area * (3 - cx), 1e-6));
        const double moved[3] = {1, 1, 2.25};
        EXPECT_TRUE(Near(upper, moved, 1e-9));
        const double still[3] = {1, 1, 0};
        EXPECT_TRUE(Near(lower, still));
    }
}

TEST(G3Blend, EndLeaningOverTheEdgeDoesNotStretchThePiece) {
    // The top z = 2 - (1-x)/4 - (1-y)/4 is highest at the edge's upper end:
    // every hit of the lines along the piece lies within the piece, so it
    // is not stretched and p2 stays. The chamfer takes the triangle (1,1),
    // (0.5,1), (1,0.5) of area 1/8 times the mean height of the top over
    // it, 2 - (1 - 5/6) / 2.
    G3Surface* s = MakeBox(-1, -1, 0, 1, 1, 2);
    for (int i = 0; i < s->GetVertexCount(); ++i) {
        G3Vertex* v = static_cast<G3Vertex*>(s->GetVertexList()->get(i));
        if (v->GetZ() > 1.0) v->SetZ(2.0 - 0.25 * (1.0 - v->GetX()) - 0.25 * (1.0 - v->GetY()));
    }
    s->FormPlaneEquation();
    G3BooleanCalculator calc;
    double p1[3] = {1, 1, 0}, p2[3] = {1, 1, 2};
    std::unique_ptr<G3Surface> result(calc.Blend(s, p1, p2, 0.5, 0.5, 1));
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(IsClosedManifold(result.get(), 0, 6 - 0.125 * (2 - (1 - 5.0 / 6.0) / 2), 1e-6));
    EXPECT_FALSE(AnyMark4(result.get()));
    const double top[3] = {1, 1, 2};
    EXPECT_TRUE(Near(p2, top));
}

TEST(G3Blend, EndsGivenAsTheSolidsOwnVertexCoordinates) {
    // The ends are read from the solid's own vertices, which the Boolean
    // scales and removes: the blend works on copies and never writes the
    // stretched end into them.
    G3Surface* s = MakeSlantedTopBox();
    double* p1 = nullptr;
    double* p2 = nullptr;
    for (int i = 0; i < s->GetVertexCount(); ++i) {
        double* v = static_cast<G3Vertex*>(s->GetVertexList()->get(i))->GetXYZ();
        if (v[0] == 1 && v[1] == 1) (v[2] == 0 ? p1 : p2) = v;
    }
    ASSERT_TRUE(p1 && p2);
    double area = 0, cx = 0;
    WedgeAreaCentroid(0.5, 1, &area, &cx);
    G3BooleanCalculator calc;
    std::unique_ptr<G3Surface> result(calc.Blend(s, p1, p2, 0.5, 0.5, 1));
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(IsClosedManifold(result.get(), 0, 12 - area * (3 - cx), 1e-6));
    EXPECT_FALSE(HasVertexAt(result.get(), 1, 1, 0));
}

TEST(G3Blend, FilletFacetsCarryTheFirstFacetsData) {
    // Every facet of the cube carries its own material; the round's facets
    // take the data of the edge's first facet.
    static const char* kKey = "ZELD_G3FACE_MATERIAL_INDEX";
    G3Surface* box = UnitBox();
    static int tags[6];
    for (int i = 0; i < box->GetFacetCount(); ++i)
        static_cast<G3Facet*>(box->GetFacetList()->get(i))->GetExtendedData().Add(kKey, &tags[i]);
    G3Facet* f1 = nullptr;
    for (int i = 0; i < box->GetEdgeCount() && f1 == nullptr; ++i) {
        G3Edge* e = static_cast<G3Edge*>(box->GetEdgeList()->get(i));
        const double a[3] = {1, 1, 0}, b[3] = {1, 1, 2};
        if ((e->GetVertex1()->Equals(a) && e->GetVertex2()->Equals(b)) ||
            (e->GetVertex1()->Equals(b) && e->GetVertex2()->Equals(a)))
            f1 = e->GetFacet1() != nullptr ? e->GetFacet1() : e->GetFacet2();
    }
    ASSERT_NE(f1, nullptr);
    void* expected = f1->GetExtendedData().GetData(kKey);
    G3BooleanCalculator calc;
    double p1[3] = {1, 1, 0}, p2[3] = {1, 1, 2};
    std::unique_ptr<G3Surface> result(calc.Blend(box, p1, p2, 0.5, 0.5, 8));
    ASSERT_NE(result, nullptr);
    int rounded = 0;
    for (int i = 0; i < result->GetFacetCount(); ++i) {
        G3Facet* f = static_cast<G3Facet*>(result->GetFacetList()->get(i));
        const double* pl = f->GetPlane();
        const bool axisAligned = std::fabs(std::fabs(pl[0]) + std::fabs(pl[1]) + std::fabs(pl[2]) - 1.0) < 1e-9;
        if (axisAligned) continue;
        ++rounded;
        EXPECT_EQ(f->GetExtendedData().GetData(kKey), expected);
    }
    // The eight quads of the round; every other facet is one of the cube's.
    EXPECT_EQ(rounded, 8);
}

// The first edge of s both of whose facets lie in one plane.
G3Edge* CoplanarEdge(G3Surface* s) {
    for (int i = 0; i < s->GetEdgeCount(); ++i) {
        G3Edge* e = static_cast<G3Edge*>(s->GetEdgeList()->get(i));
        if (e->GetFacet1() && e->GetFacet2() && e->GetFacet1()->PlaneEquals(e->GetFacet2()->GetPlane())) return e;
    }
    return nullptr;
}

// The box [-1,1]^2 x [0,2] united with a sphere of radius 0.8 about the
// origin, which bulges from the box's bottom: some eight hundred facets, most of
// them far from the box's top.
G3Surface* BoxWithSphereBelow() {
    G3Surface* sphere = MakeSphere(48, 32, 0.8);
    G3BooleanCalculator calc;
    return calc.Add(MakeBox(-1, -1, 0, 1, 1, 2), sphere);
}

TEST(G3Blend, FineSolidGivesTheSameSolidWithTheRayIndexAsWithScans) {
    // The piece's flat sides and end caps lie in the solid's faces, so the
    // classification sends a few dozen rays at the solid's long facet list,
    // which the index serves; the whole-list scans are the reference. The
    // same holds for a box subtracted flush with three of those faces.
    std::unique_ptr<G3Surface> solid(BoxWithSphereBelow());
    ASSERT_NE(solid, nullptr);
    ASSERT_GT(solid->GetFacetCount(), 700);
    const double before = SignedVolume(solid.get());
    struct Case {
        const char* name;
        bool blend;
        double loss;
    } cases[] = {
        {"round the top edge", true, 2 * RightAngleWedgeArea(0.3, 8)},
        {"subtract a box flush with three faces", false, 0.5 * 2 * 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string print[2];
        for (int indexed = 0; indexed < 2; ++indexed) {
            BlendProbe calc;
            calc.Indexed(indexed == 1);
            G3Surface* copy = static_cast<G3Surface*>(solid->Duplicate());
            std::unique_ptr<G3Surface> result;
            if (c.blend) {
                double p1[3] = {1, -1, 2}, p2[3] = {1, 1, 2};
                result.reset(calc.Blend(copy, p1, p2, 0.3, 0.3, 8));
            } else {
                result.reset(calc.Sub(copy, MakeBox(0.5, -1, 1.5, 1, 1, 2)));
            }
            ASSERT_NE(result, nullptr);
            EXPECT_TRUE(IsClosedManifold(result.get(), 0, before - c.loss, 1e-6));
            print[indexed] = StructureFingerprint(result.get());
        }
        EXPECT_TRUE(print[0] == print[1]);
    }
}

TEST(G3Blend, RejectionsLeaveTheSolidAndTheEndsAlone) {
    enum Fixture { kCube, kOpenBox, kTriangulatedCube };
    struct Case {
        const char* name;
        Fixture fixture;
        double p1[3], p2[3];
        double r1, r2;
        int n;
    } cases[] = {
        {"edge with one facet", kOpenBox, {0, 0, 1}, {1, 0, 1}, 0.25, 0.25, 8},
        {"no such edge (a face diagonal)", kCube, {-1, -1, 0}, {1, 1, 0}, 0.5, 0.5, 8},
        {"coplanar facets", kTriangulatedCube, {0, 0, 0}, {0, 0, 0}, 0.25, 0.25, 8},
        {"no segments", kCube, {1, 1, 0}, {1, 1, 2}, 0.5, 0.5, 0},
        {"negative segments", kCube, {1, 1, 0}, {1, 1, 2}, 0.5, 0.5, -3},
        {"zero radius", kCube, {1, 1, 0}, {1, 1, 2}, 0.0, 0.5, 8},
        {"negative radius", kCube, {1, 1, 0}, {1, 1, 2}, 0.5, -0.5, 8},
        {"radius not a number", kCube, {1, 1, 0}, {1, 1, 2}, std::nan(""), 0.5, 8},
        {"infinite radius", kCube, {1, 1, 0}, {1, 1, 2}, 0.5, HUGE_VAL, 8},
    };
    for (Case c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<G3Surface> s(c.fixture == kCube ? UnitBox() : c.fixture == kOpenBox ? MakeOpenBox()
                                                                                            : MakeBox());
        if (c.fixture == kTriangulatedCube) {
            s->Triangulate(4, 1);
            G3Edge* e = CoplanarEdge(s.get());
            ASSERT_NE(e, nullptr);
            for (int k = 0; k < 3; ++k) {
                c.p1[k] = e->GetVertex1()->GetXYZ()[k];
                c.p2[k] = e->GetVertex2()->GetXYZ()[k];
            }
        }
        const SurfaceMeasures before = Measure(s.get());
        double p1[3] = {c.p1[0], c.p1[1], c.p1[2]};
        double p2[3] = {c.p2[0], c.p2[1], c.p2[2]};
        G3BooleanCalculator calc;
        EXPECT_EQ(calc.Blend(s.get(), p1, p2, c.r1, c.r2, c.n), nullptr);
        EXPECT_FALSE(calc.IsSolidConsumed());
        const SurfaceMeasures after = Measure(s.get());
        EXPECT_EQ(after.vertices, before.vertices);
        EXPECT_EQ(after.edges, before.edges);
        EXPECT_EQ(after.facets, before.facets);
        EXPECT_NEAR(after.volume, before.volume, 1e-12);
        EXPECT_TRUE(IsConsistent(s.get()));
        EXPECT_FALSE(AnyMark4(s.get()));
        EXPECT_TRUE(Near(p1, c.p1, 0.0) || (p1[0] == c.p1[0] && p1[1] == c.p1[1] && p1[2] == c.p1[2]));
        EXPECT_TRUE(p2[0] == c.p2[0] && p2[1] == c.p2[1] && p2[2] == c.p2[2]);
    }
    G3BooleanCalculator calc;
    double p[3] = {1, 1, 0};
    EXPECT_EQ(calc.Blend(nullptr, p, p, 0.5, 0.5, 8), nullptr);
    std::unique_ptr<G3Surface> box(UnitBox());
    EXPECT_EQ(calc.Blend(box.get(), nullptr, p, 0.5, 0.5, 8), nullptr);
    EXPECT_EQ(calc.Blend(box.get(), p, nullptr, 0.5, 0.5, 8), nullptr);
    EXPECT_FALSE(calc.IsSolidConsumed());
    EXPECT_TRUE(IsClosedSolid(box.get(), 8.0, 2));
}

// ---------------------------------------------------------------------------
// Corner blending
// ---------------------------------------------------------------------------

TEST(G3BlendCorner, CubeCornerCutFlatByAPlaneAcrossTheDiagonal) {
    // The plane meets each edge at 0.5 / sqrt(2) from the corner: a
    // tetrahedron of legs a, volume a^3 / 6.
    const double a = 0.5 / std::sqrt(2.0);
    for (int n : {2, 1, 0, -4}) {
        SCOPED_TRACE(n);
        G3BooleanCalculator calc;
        double p[3] = {1, 1, 2};
        std::unique_ptr<G3Surface> result(calc.BlendCorner(UnitBox(), p, 0.5, n));
        ASSERT_NE(result, nullptr);
        EXPECT_TRUE(calc.IsSolidConsumed());
        EXPECT_TRUE(IsClosedManifold(result.get(), 0, 8 - a * a * a / 6, 1e-6));
        EXPECT_FALSE(HasVertexAt(result.get(), 1, 1, 2));
        EXPECT_TRUE(HasVertexAt(result.get(), 1 - a, 1, 2));
        EXPECT_TRUE(HasVertexAt(result.get(), 1, 1, 2 - a));
        EXPECT_FALSE(AnyMark4(result.get()));
    }
}

TEST(G3BlendCorner, CubeCornerRoundedByASphere) {
    // The ball touching the three edges takes less than the flat cut's
    // tetrahedron and leaves no vertex at the corner; a finer sphere takes
    // the corner's tip away in the same place.
    const double a = 0.5 / std::sqrt(2.0);
    const double flat = 8 - a * a * a / 6;
    for (int n : {3, 8}) {
        SCOPED_TRACE(n);
        G3BooleanCalculator calc;
        double p[3] = {1, 1, 2};
        std::unique_ptr<G3Surface> result(calc.BlendCorner(UnitBox(), p, 0.5, n));
        ASSERT_NE(result, nullptr);
        EXPECT_TRUE(calc.IsSolidConsumed());
        ASSERT_TRUE(IsConsistent(result.get()));
        const SurfaceMeasures m = Measure(result.get());
        EXPECT_TRUE(m.Closed());
        EXPECT_EQ(m.components, 1);
        EXPECT_EQ(m.pairEuler, 2);
        EXPECT_GT(m.volume, flat);
        if (n == 8) {
            // The true ball of radius 0.5 touching the three edges leaves a
            // tip of about 0.00154 (by sampling); the polygonal ball, moved
            // towards the corner so that its flat facets touch, takes a
            // little less.
            EXPECT_GT(8 - m.volume, 0.0008);
            EXPECT_LT(8 - m.volume, 0.00154);
        }
        EXPECT_LT(m.volume, 8 - 1e-6);
        EXPECT_FALSE(HasVertexAt(result.get(), 1, 1, 2));
        // The rest of the cube is untouched: the opposite corner and the
        // far ends of the three edges remain.
        EXPECT_TRUE(HasVertexAt(result.get(), -1, -1, 0));
        EXPECT_TRUE(HasVertexAt(result.get(), -1, 1, 2));
        EXPECT_TRUE(HasVertexAt(result.get(), 1, 1, 0));
        EXPECT_FALSE(AnyMark4(result.get()));
    }
}

// A solid block [0,4]^3 with the cavity [1,3]^3 (its facets facing into
// the cavity). Volume 64 - 8.
G3Surface* MakeBlockWithCavity() {
    G3Surface* s = MakeBox(0, 0, 0, 4, 4, 4);
    G3Surface* cavity = MakeBox(1, 1, 1, 3, 3, 3);
    cavity->NegNormals();
    s->Copy(cavity);
    delete cavity;
    s->FormPlaneEquation();
    return s;
}

TEST(G3BlendCorner, RejectionsLeaveTheSolidAlone) {
    enum Fixture { kCube, kCubeOneEdgeHidden, kCavity };
    struct Case {
        const char* name;
        Fixture fixture;
        double p[3];
        double r;
        int n;
    } cases[] = {
        {"radius beyond the edges", kCube, {1, 1, 2}, 10.0, 2},
        {"radius beyond the edges, sphere", kCube, {1, 1, 2}, 10.0, 3},
        {"no corner there", kCube, {0, 0, 2}, 0.5, 2},
        {"two visible edges", kCubeOneEdgeHidden, {1, 1, 2}, 0.5, 2},
        {"corner of a cavity", kCavity, {1, 1, 1}, 0.25, 2},
        {"zero radius", kCube, {1, 1, 2}, 0.0, 2},
        {"radius not a number", kCube, {1, 1, 2}, std::nan(""), 2},
        {"more sphere divisions than an int holds", kCube, {1, 1, 2}, 0.5, std::numeric_limits<int>::max()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<G3Surface> s(c.fixture == kCavity ? MakeBlockWithCavity() : UnitBox());
        if (c.fixture == kCubeOneEdgeHidden) {
            for (int i = 0; i < s->GetEdgeCount(); ++i) {
                G3Edge* e = static_cast<G3Edge*>(s->GetEdgeList()->get(i));
                if (e->GetVertex1()->Equals(c.p) || e->GetVertex2()->Equals(c.p)) {
                    e->ClearVisible();
                    break;
                }
            }
        }
        const SurfaceMeasures before = Measure(s.get());
        double p[3] = {c.p[0], c.p[1], c.p[2]};
        G3BooleanCalculator calc;
        EXPECT_EQ(calc.BlendCorner(s.get(), p, c.r, c.n), nullptr);
        EXPECT_FALSE(calc.IsSolidConsumed());
        const SurfaceMeasures after = Measure(s.get());
        EXPECT_EQ(after.vertices, before.vertices);
        EXPECT_EQ(after.edges, before.edges);
        EXPECT_EQ(after.facets, before.facets);
        EXPECT_NEAR(after.volume, before.volume, 1e-12);
        EXPECT_TRUE(IsConsistent(s.get()));
        EXPECT_FALSE(AnyMark4(s.get()));
        EXPECT_TRUE(p[0] == c.p[0] && p[1] == c.p[1] && p[2] == c.p[2]);
    }
    G3BooleanCalculator calc;
    double p[3] = {1, 1, 2};
    EXPECT_EQ(calc.BlendCorner(nullptr, p, 0.5, 2), nullptr);
    std::unique_ptr<G3Surface> box(UnitBox());
    EXPECT_EQ(calc.BlendCorner(box.get(), nullptr, 0.5, 2), nullptr);
    EXPECT_TRUE(IsClosedSolid(box.get(), 8.0, 2));
}

TEST(G3BlendCorner, TheCallersMarksOnTheSolidStay) {
    // The corner checks and the pyramid walk read the solid itself: marks
    // they find are the caller's and stay, marks they set go. A corner edge
    // the caller marked is not walked, so the ring misses it and the corner
    // is rejected.
    std::unique_ptr<G3Surface> s(UnitBox());
    const double p[3] = {1, 1, 2};
    G3Edge* marked = nullptr;
    for (int i = 0; i < s->GetEdgeCount() && marked == nullptr; ++i) {
        G3Edge* e = static_cast<G3Edge*>(s->GetEdgeList()->get(i));
        if (e->GetVertex1()->Equals(p) || e->GetVertex2()->Equals(p)) marked = e;
    }
    G3Facet* bottom = FacetWithPlane(s.get(), 0, 0, -1, 0);
    ASSERT_TRUE(marked && bottom);
    marked->SetMark4();
    bottom->SetMark4();
    double q[3] = {p[0], p[1], p[2]};
    G3BooleanCalculator calc;
    EXPECT_EQ(calc.BlendCorner(s.get(), q, 0.5, 2), nullptr);
    EXPECT_FALSE(calc.IsSolidConsumed());
    EXPECT_TRUE(IsConsistent(s.get()));
    for (int i = 0; i < s->GetFacetCount(); ++i) {
        G3Facet* f = static_cast<G3Facet*>(s->GetFacetList()->get(i));
        EXPECT_EQ(f->GetMark4(), f == bottom) << "facet " << i;
    }
    for (int i = 0; i < s->GetEdgeCount(); ++i) {
        G3Edge* e = static_cast<G3Edge*>(s->GetEdgeList()->get(i));
        EXPECT_EQ(e->GetMark4(), e == marked) << "edge " << i;
    }
    // Without the caller's marks the same corner is cut flat.
    marked->ClearMark4();
    bottom->ClearMark4();
    G3Surface* cut = calc.BlendCorner(s.release(), q, 0.5, 2);
    ASSERT_NE(cut, nullptr);
    std::unique_ptr<G3Surface> owned(cut);
    const double a = 0.5 / std::sqrt(2.0);
    EXPECT_TRUE(IsClosedManifold(cut, 0, 8 - a * a * a / 6, 1e-6));
    EXPECT_FALSE(AnyMark4(cut));
}


// ---------------------------------------------------------------------------
// The corner's tip of a cut
// ---------------------------------------------------------------------------

// Element by element: the same coordinates (to the bit), ids, flags,
// adjacency and planes in the same pool order, and the same data links.
void ExpectSameSurface(G3Surface* a, G3Surface* b) {
    ASSERT_EQ(trelvik_test::StructureFingerprint(a), trelvik_test::StructureFingerprint(b));
    for (int i = 0; i < a->GetFacetCount(); ++i)
        EXPECT_EQ(static_cast<G3Facet*>(a->GetFacetList()->get(i))->GetExData(),
                  static_cast<G3Facet*>(b->GetFacetList()->get(i))->GetExData())
            << "facet " << i;
}

// A ball about a point on the diagonal below the corner (1,1,2) of the
// unit box, or of the box with a sphere bulging from its bottom, cut away;
// the tip left at the corner (when the ball cuts one off) taken by copying
// and by removing the rest, from two equal copies of the cut.
TEST(G3BlendCornerTip, CopyOfTheTipMatchesTheRemovalOnRandomBalls) {
    std::mt19937 rng(2026121520);
    std::uniform_real_distribution<double> radius(0.15, 0.7), depth(0.75, 1.1);
    std::uniform_int_distribution<int> divisions(3, 9);
    int pieces = 0, none = 0;
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        const double r = radius(rng);
        const double w = depth(rng) * r * std::sqrt(1.5);
        const double corner[3] = {1, 1, 2};
        double centre[3];
        for (int k = 0; k < 3; ++k) centre[k] = corner[k] - w / std::sqrt(3.0);
        const int n = divisions(rng);
        // The same cut twice (a copy would renumber the facets' surfaces):
        // the same operands and the same random rays.
        auto cutAway = [&]() {
            G3Surface* solid = UnitBox();
            if (round % 2 == 1) {
                G3BooleanCalculator add;
                solid = add.Add(solid, MakeSphere(24, 12, 0.8));
            }
            G3Surface* ball = nullptr;
            G3SolidsBuilder::BuildSphere(centre, r, 2 * n + 2, 2 * n + 2, 0, false, &ball, false, false);
            if (solid == nullptr || ball == nullptr) return static_cast<G3Surface*>(nullptr);
            ball->ChangeEdgeFlags(static_cast<int>(G3Edge::FLAG_VISIBLE), true);
            G3BooleanCalculator sub;
            return sub.Sub(solid, ball);
        };
        std::srand(static_cast<unsigned>(round) + 1u);
        G3Surface* cut = cutAway();
        std::srand(static_cast<unsigned>(round) + 1u);
        G3Surface* twin = cutAway();
        ASSERT_NE(cut, nullptr);
        ASSERT_NE(twin, nullptr);
        std::unique_ptr<G3Surface> copied(BlendProbe::CopyCornerTip(corner, cut, false));
        std::unique_ptr<G3Surface> removed(BlendProbe::CopyCornerTip(corner, twin, true));
        ASSERT_EQ(copied == nullptr, removed == nullptr);
        if (removed == nullptr) {
            ++none;
            continue;
        }
        ++pieces;
        ExpectSameSurface(copied.get(), removed.get());
        EXPECT_TRUE(IsConsistent(copied.get()));
        EXPECT_TRUE(Measure(copied.get()).Closed());
        EXPECT_FALSE(AnyMark4(copied.get()));
    }
    // Both outcomes occur, or the comparison proves little.
    EXPECT_GT(pieces, 10);
    EXPECT_GT(none, 0);
}

// The depth of the corner's ball, worked out from the rings, against the
// built unit sphere: every count of divisions up to 64 (the corner blend's
// 2n + 2 and the odd ones between), a seeded draw of larger ones, and the
// finest count before the rings stand too close to be worked out.
TEST(G3BlendCornerSphere, RatioFromTheRingsMatchesTheBuiltSphere) {
    auto same = [](int divisions) {
        SCOPED_TRACE(divisions);
        const double rings = BlendProbe::CornerSphereRatio(divisions, false);
        const double built = BlendProbe::CornerSphereRatio(divisions, true);
        // Bit for bit: the centre of the ball is placed by it.
        EXPECT_EQ(std::memcmp(&rings, &built, sizeof rings), 0) << rings << " " << built;
        if (divisions >= 3) {
            // No facet mean lies deeper than that of a band across the
            // equator.
            EXPECT_LT(rings, 1.0);
            EXPECT_GE(rings, std::cos(kPi / (2 * (divisions - 1))) * std::cos(kPi / divisions) - 1e-12);
        } else {
            EXPECT_EQ(rings, 1.0);
        }
    };
    for (int divisions = 0; divisions <= 64; ++divisions) same(divisions);
    std::mt19937 rng(2026121612);
    std::uniform_int_distribution<int> larger(65, 300);
    for (int draw = 0; draw < 8; ++draw) same(larger(rng));
    // The finest rings still worked out.
    same(444);
}

// The corner edges found through the rings of the corner's vertices, against
// a walk of every edge: the same edges in the same order and the same mean
// to the last bit, at every vertex of solids with coincident vertices that
// are not welded (two boxes at one vertex, a box laid over its own copy),
// with a seeded share of the edges made invisible and the corner moved by
// less than the point tolerance.
TEST(G3BlendCornerEdges, RingsGiveTheEdgesOfTheWalk) {
    auto boxOverItsCopy = []() {
        G3Surface* s = MakeBox(0, 0, 0, 1, 1, 1);
        G3Surface* twin = MakeBox(0, 0, 0, 1, 1, 1);
        s->Copy(twin);
        delete twin;
        return s;
    };
    auto boxAndSphere = []() {
        G3BooleanCalculator add;
        return add.Add(UnitBox(), MakeSphere(24, 12, 0.8));
    };
    const std::vector<std::function<G3Surface*()>> solids = {
        boxAndSphere, [] { return MakeTwoBoxesSharingVertex(); }, boxOverItsCopy, [] { return MakeFrame(); },
        [] { return MakeTunnelBox(); }};
    std::mt19937 rng(2026121613);
    std::uniform_real_distribution<double> nudge(-0.4e-6, 0.4e-6);
    std::bernoulli_distribution hide(0.2);
    int corners = 0;
    for (std::size_t which = 0; which < solids.size(); ++which) {
        SCOPED_TRACE(which);
        std::unique_ptr<G3Surface> s(solids[which]());
        ASSERT_NE(s, nullptr);
        for (int i = 0; i < s->GetEdgeCount(); ++i)
            if (hide(rng)) static_cast<G3Edge*>(s->GetEdgeList()->get(i))->SetFlags(0);
        for (int i = 0; i < s->GetVertexCount(); ++i) {
            const double* x = static_cast<G3Vertex*>(s->GetVertexList()->get(i))->GetXYZ();
            const double p[3] = {x[0] + nudge(rng), x[1] + nudge(rng), x[2] + nudge(rng)};
            std::vector<G3Edge*> byRings, byWalk;
            std::vector<G3Vertex*> atRings, atWalk;
            double meanRings[3], meanWalk[3];
            BlendProbe::CollectCornerEdges(s.get(), p, &byRings, meanRings, &atRings, false);
            BlendProbe::CollectCornerEdges(s.get(), p, &byWalk, meanWalk, &atWalk, true);
            ASSERT_EQ(byRings, byWalk) << "vertex " << i;
            ASSERT_EQ(atRings, atWalk) << "vertex " << i;
            ASSERT_EQ(std::memcmp(meanRings, meanWalk, sizeof meanRings), 0) << "vertex " << i;
            ASSERT_FALSE(atRings.empty());
            if (byRings.size() >= 3) ++corners;
        }
    }
    EXPECT_GT(corners, 20);
}

// Tips that the copy may not take alone: one touching the rest at a vertex,
// one whose facet the caller marked. Both come out as the removal leaves them.
TEST(G3BlendCornerTip, TipsMeetingTheRestAreTakenByRemoval) {
    const double corner[3] = {0, 0, 0};
    for (int variant = 0; variant < 2; ++variant) {
        SCOPED_TRACE(variant);
        auto make = [variant]() {
            G3Surface* s = variant == 0 ? MakeTwoBoxesSharingVertex() : MakeBox(0, 0, 0, 1, 1, 1);
            if (variant == 1) {
                G3Surface* other = MakeBox(3, 3, 3, 4, 4, 4);
                s->Copy(other);
                delete other;
                // A marked facet of the far box stays with the tip.
                static_cast<G3Facet*>(s->GetFacetList()->get(8))->SetMark4();
            }
            return s;
        };
        G3Surface* cut = make();
        G3Surface* twin = make();
        std::unique_ptr<G3Surface> copied(BlendProbe::CopyCornerTip(corner, cut, false));
        std::unique_ptr<G3Surface> removed(BlendProbe::CopyCornerTip(corner, twin, true));
        ASSERT_NE(removed, nullptr);
        ASSERT_NE(copied, nullptr);
        ExpectSameSurface(copied.get(), removed.get());
        EXPECT_EQ(copied->GetFacetCount(), variant == 0 ? 6 : 7);
    }
}

}  // namespace
