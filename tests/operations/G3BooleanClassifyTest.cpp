// Classification of points, vertices and facets of one solid against
// another: random rays, the flood through the edges, facets on a shared
// boundary and the masked removal of facets.
#include <trelvik/operations/G3BooleanCalculator.h>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/foundation/GMatrix.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/operations/G3BooleanRecords.h>

#include "support/SampleSolids.h"
#include "support/SphereSolid.h"
#include "support/SurfaceChecker.h"

namespace {

using trelvik_test::MakeBox;

class ClassifyProbe : public G3BooleanCalculator {
public:
    ~ClassifyProbe() {
        if (first != nullptr) CloseBoolean(first);
        if (second != nullptr) CloseBoolean(second);
    }
    // Prepares the operands (working scale 1000) and cuts them.
    void Cut(G3Surface* a, G3Surface* b) {
        first = a;
        second = b;
        OpenBoolean();
        Divide();
        MergeSurfaceAndIntersectionTree(first, &firstBox);
        MergeSurfaceAndIntersectionTree(second, &secondBox);
    }
    void ClassifyBoth() {
        ClassifyVertices(first, second->GetFacetList());
        ClassifyVertices(second, first->GetFacetList());
        ClassifyFacets(first, second->GetFacetList());
        ClassifyFacets(second, first->GetFacetList());
    }
    // As the Boolean operations class them: both facet passes read their
    // corners before the first ray, which tells each list's index the rays
    // of both passes at once.
    void ClassifyBothInTwoSteps() { ClassifyOperands(); }
    SURF_CLASSIFY Point(double* p, G3Surface* against) { return ClassifyVertex(p, against->GetFacetList()); }
    void Flood(G3Vertex* v, SURF_CLASSIFY c) {
        floodDepth = 0;
        SetClassify(v, c);
    }
    void SetSlicePlane(const double* plane) { slicePlane = plane; }
    SURF_CLASSIFY Facet(G3Surface* s, G3Facet* f, G3Surface* against) {
        return FindFacetClassify(s, f, against->GetFacetList());
    }
    void Remove(G3Surface* s, int mask) { RemoveFacetsByClassify(s, mask); }
    double Cast(const double* p) const { return CastLength(p); }
    const GEnvelope& Union() const { return unionBox; }
    int StackSize() const { return edgeStack->size(); }
    // The ray index of the classification passes, switched on or off (the
    // whole-list scan), and the parity tests that go through it.
    void Indexed(bool on) { classifyIndexed = on; }
    // The flood of the vertex passes through index arrays, or through the
    // edges themselves (the reference).
    void FloodIndexed(bool on) { floodIndexed = on; }
    void Vertices(G3Surface* s, G3Surface* against) { ClassifyVertices(s, against->GetFacetList()); }
    void BeginIndexes() { BeginRayIndexes(); }
    void EndIndexes() { EndRayIndexes(); }
    SURF_CLASSIFY PointRay(double* p, double* q, GArrayCollection* facets, unsigned int* count) {
        return PointParity(p, q, facets, count);
    }
    SURF_CLASSIFY SurfaceRay(double* p, double* q, GArrayCollection* facets) { return RayParity(p, q, facets); }
    void Foresee(GArrayCollection* facets, int rays) { ForeseeRays(facets, rays); }
};

G3Facet* FacetAt(G3Surface* s, int i) { return static_cast<G3Facet*>(s->GetFacetList()->get(i)); }
G3Vertex* VertexAt(G3Surface* s, int i) { return static_cast<G3Vertex*>(s->GetVertexList()->get(i)); }
SURF_CLASSIFY ClassOf(G3Facet* f) { return G3BooleanFacetData::Of(f)->GetClass(); }
SURF_CLASSIFY ClassOf(G3Vertex* v) { return G3BooleanVertexData::Of(v)->GetClass(); }

double Area(G3Facet* f) {
    std::unique_ptr<G3Surface> one(G3Surface::FormFacetSurface(f));
    return trelvik_test::SurfaceArea(one.get());
}

// Area of s's facets per class, in the caller's units (s is in the working
// scale).
double AreaOfClass(G3Surface* s, SURF_CLASSIFY c) {
    double sum = 0;
    for (int i = 0; i < s->GetFacetCount(); ++i)
        if (ClassOf(FacetAt(s, i)) == c) sum += Area(FacetAt(s, i));
    return sum * 1e-6;
}

TEST(G3BooleanClassifyVertex, PointsAgainstACube) {
    std::unique_ptr<G3Surface> cube(MakeBox(0, 0, 0, 2, 2, 2)), probeBox(MakeBox(5, 5, 5, 6, 6, 6));
    ClassifyProbe probe;
    probe.Cut(probeBox.get(), cube.get());
    struct Case {
        const char* name;
        double p[3];  // working scale
        SURF_CLASSIFY expected;
    } cases[] = {
        {"inside", {1000, 700, 1300}, SURF_IN},
        {"just inside a face", {1000, 1000, 1999.999}, SURF_IN},
        {"just outside a face", {1000, 1000, 2000.001}, SURF_OUT},
        {"far outside", {5500, 5500, 5500}, SURF_OUT},
        {"on a face", {1000, 1200, 2000}, SURF_ON},
        {"on an edge", {2000, 2000, 900}, SURF_ON},
        {"on a corner", {0, 2000, 2000}, SURF_ON},
    };
    for (const Case& c : cases) {
        double p[3] = {c.p[0], c.p[1], c.p[2]};
        EXPECT_EQ(probe.Point(p, cube.get()), c.expected) << c.name;
    }
}

TEST(G3BooleanClassifyVertex, RaysReachPastTheUnionBox) {
    // A small operand in the corner of a large cube: from points near the
    // corner, a ray of 1.5 times the largest extent can end inside the cube
    // and count no crossing at all. Every cast ray leaves the union box.
    std::unique_ptr<G3Surface> cube(MakeBox(0, 0, 0, 10, 10, 10)), small(MakeBox(0, 0, 0, 1, 1, 1));
    ClassifyProbe probe;
    probe.Cut(small.get(), cube.get());
    EXPECT_NEAR(probe.GetRadius(), 1.5 * (10000 + 2e-5), 1e-6);
    const GEnvelope& box = probe.Union();
    for (int i = 1; i <= 400; ++i) {
        const double t = 10.0 + 200.0 * ((i * 37) % 400) / 400.0;
        double p[3] = {t, 10.0 + (i % 7) * 25.0, 10.0 + (i % 11) * 15.0};
        ASSERT_EQ(probe.Point(p, cube.get()), SURF_IN) << "point " << i;
        double q[3];
        G3BooleanCalculator::GenerateRandomRay(p, q, probe.Cast(p));
        ASSERT_FALSE(box.IsIntersectXYZ(q)) << "point " << i;
    }
}

TEST(G3BooleanClassifyFlood, StopsAtTheCurveAndLeavesTheStackAsFound) {
    // A 6 x 4 sheet whose column x = 3 is classed on: a flood from the left
    // corner reaches the left part only.
    std::unique_ptr<G3Surface> sheet(trelvik_test::MakeGridSheet(6, 4));
    G3BooleanCalculator::OpenBoolean(sheet.get());
    for (int i = 0; i < sheet->GetVertexCount(); ++i)
        if (VertexAt(sheet.get(), i)->GetXYZ()[0] == 3.0)
            G3BooleanVertexData::Of(VertexAt(sheet.get(), i))->SetClass(SURF_ON);
    ClassifyProbe probe;
    probe.Flood(VertexAt(sheet.get(), 0), SURF_IN);
    EXPECT_EQ(probe.StackSize(), 0);
    for (int i = 0; i < sheet->GetVertexCount(); ++i) {
        const double x = VertexAt(sheet.get(), i)->GetXYZ()[0];
        const SURF_CLASSIFY expected = x < 3 ? SURF_IN : x == 3 ? SURF_ON : SURF_UNKNOWN;
        EXPECT_EQ(ClassOf(VertexAt(sheet.get(), i)), expected) << "vertex " << i;
    }
    G3BooleanCalculator::CloseBoolean(sheet.get());
}

TEST(G3BooleanClassifyFacet, AFaceSharedWithTheMaterialOnTheSameSide) {
    // B = [0,1]^3 in the corner of A = [0,2]^3: B's faces x = 0, y = 0,
    // z = 0 lie in A's faces with both solids behind them.
    std::unique_ptr<G3Surface> a(MakeBox(0, 0, 0, 2, 2, 2)), b(MakeBox(0, 0, 0, 1, 1, 1));
    ClassifyProbe probe;
    probe.Cut(a.get(), b.get());
    probe.ClassifyBoth();
    EXPECT_NEAR(AreaOfClass(b.get(), SURF_ON_SAME), 3.0, 1e-9);
    EXPECT_NEAR(AreaOfClass(b.get(), SURF_IN), 3.0, 1e-9);
    EXPECT_NEAR(AreaOfClass(a.get(), SURF_ON_SAME), 3.0, 1e-9);
    EXPECT_NEAR(AreaOfClass(a.get(), SURF_OUT), 21.0, 1e-9);
    EXPECT_NEAR(AreaOfClass(a.get(), SURF_UNKNOWN) + AreaOfClass(b.get(), SURF_UNKNOWN), 0.0, 1e-12);
}

TEST(G3BooleanClassifyFacet, AFaceSharedByTouchingSolids) {
    std::unique_ptr<G3Surface> a(MakeBox(0, 0, 0, 1, 1, 1)), b(MakeBox(1, 0, 0, 2, 1, 1));
    ClassifyProbe probe;
    probe.Cut(a.get(), b.get());
    probe.ClassifyBoth();
    for (G3Surface* s : {a.get(), b.get()}) {
        EXPECT_NEAR(AreaOfClass(s, SURF_ON_OPPOSITE), 1.0, 1e-9);
        EXPECT_NEAR(AreaOfClass(s, SURF_OUT), 5.0, 1e-9);
    }
}

TEST(G3BooleanClassifyFacet, AFaceInTheSlicePlaneIsKeptEitherWayRound) {
    // The shared face x = 1 of two touching boxes, with the slice plane
    // given in the caller's scale as x = 1 or as its reflection through the
    // origin, in both orientations.
    const double planes[4][4] = {{1, 0, 0, -1}, {1, 0, 0, 1}, {-1, 0, 0, 1}, {-1, 0, 0, -1}};
    for (const double* plane : planes) {
        std::unique_ptr<G3Surface> a(MakeBox(0, 0, 0, 1, 1, 1)), b(MakeBox(1, 0, 0, 2, 1, 1));
        ClassifyProbe probe;
        probe.Cut(a.get(), b.get());
        probe.ClassifyBoth();
        probe.SetSlicePlane(plane);
        for (G3Surface* s : {a.get(), b.get()}) {
            G3Surface* other = s == a.get() ? b.get() : a.get();
            double kept = 0;
            for (int i = 0; i < s->GetFacetCount(); ++i) {
                G3Facet* f = FacetAt(s, i);
                const SURF_CLASSIFY c = probe.Facet(s, f, other);
                if (std::fabs(std::fabs(f->GetPlaneA()) - 1) < 1e-9 && std::fabs(std::fabs(f->GetPlaneD()) - 1000) < 1e-6) {
                    EXPECT_EQ(c, SURF_IN) << "plane " << plane[0] << " " << plane[3];
                    kept += Area(f);
                } else {
                    EXPECT_EQ(c, SURF_OUT);
                }
            }
            EXPECT_NEAR(kept, 1e6, 1e-3);
        }
        probe.SetSlicePlane(nullptr);
    }
}

TEST(G3BooleanClassifyRemove, RemovesEveryFacetOfTheMaskIncludingOnesMovedIntoPlace) {
    std::unique_ptr<G3Surface> box(MakeBox());
    G3BooleanCalculator::OpenBoolean(box.get());
    const SURF_CLASSIFY classes[6] = {SURF_IN, SURF_OUT, SURF_ON_SAME, SURF_OUT, SURF_IN, SURF_IN};
    for (int i = 0; i < 6; ++i) G3BooleanFacetData::Of(FacetAt(box.get(), i))->SetClass(classes[i]);
    ClassifyProbe probe;
    probe.Remove(box.get(), SURF_IN | SURF_ON_SAME);
    ASSERT_EQ(box->GetFacetCount(), 2);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(ClassOf(FacetAt(box.get(), i)), SURF_OUT);
    G3BooleanCalculator::CloseBoolean(box.get());
}

// A sphere of radius r about c, moved there for good, planes formed.
G3Surface* SphereAt(int around, int bands, double r, double cx, double cy, double cz) {
    G3Surface* s = trelvik_test::MakeSphere(around, bands, r);
    const double move[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {cx, cy, cz, 1}};
    s->RealTransformation(move);
    s->FormPlaneEquation();
    return s;
}

TEST(G3BooleanClassifyIndex, RandomRaysAnswerAsTheWholeListScan) {
    // A sphere cut by a box and by a second sphere (so that the lists hold
    // cut slivers, coplanar pieces and curve vertices), probed by random
    // segments: from anywhere, from vertices and points near them, from
    // points in facets and from points on the facets' planes; in random directions, along the axes
    // and within a face plane; short ones ending inside and long ones.
    std::unique_ptr<G3Surface> sphere(SphereAt(20, 14, 1.0, 0, 0, 0)), box(MakeBox(0.3, -0.5, -1.5, 2, 0.7, 0.4));
    std::unique_ptr<G3Surface> second(SphereAt(20, 14, 1.0, 0, 0, 0)), ball(SphereAt(16, 10, 0.8, 0.9, 0.3, -0.2));
    ClassifyProbe cutByBox, cutBySphere;
    cutByBox.Cut(sphere.get(), box.get());
    cutBySphere.Cut(second.get(), ball.get());

    std::mt19937 rng(17);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::map<SURF_CLASSIFY, int> pointAnswers, rayAnswers;
    struct Pair {
        ClassifyProbe* probe;
        G3Surface* a;
        G3Surface* b;
    } pairs[] = {{&cutByBox, sphere.get(), box.get()}, {&cutBySphere, second.get(), ball.get()}};
    for (const Pair& pair : pairs) {
        ClassifyProbe& probe = *pair.probe;
        const GEnvelope& area = probe.Union();
        const double extent = area.GetMaxSize();
        auto anywhere = [&](double* p) {
            for (int k = 0; k < 3; ++k)
                p[k] = area.GetMin()[k] - 0.1 * extent + unit(rng) * 1.2 * (area.GetMax()[k] - area.GetMin()[k] + 0.2 * extent);
        };
        probe.BeginIndexes();
        for (G3Surface* target : {pair.a, pair.b}) {
            G3Surface* source = target == pair.a ? pair.b : pair.a;
            GArrayCollection* facets = target->GetFacetList();
            for (int trial = 0; trial < 3000; ++trial) {
                double p[3], d[3];
                const double* plane = nullptr;
                switch (trial % 6) {
                    case 0: anywhere(p); break;
                    case 1:
                    case 5: {
                        // At a vertex, or within a few tolerances of one.
                        G3Surface* s = trial % 2 ? target : source;
                        V3Copy(p, VertexAt(s, static_cast<int>(unit(rng) * s->GetVertexCount()))->GetXYZ());
                        if (trial % 6 == 5)
                            for (int k = 0; k < 3; ++k) p[k] += 4e-6 * (unit(rng) - 0.5);
                        break;
                    }
                    case 2: {
                        G3Surface* s = trial % 2 ? target : source;
                        G3Facet* f = FacetAt(s, static_cast<int>(unit(rng) * s->GetFacetCount()));
                        int i = 0, j = 1;
                        f->GetMaxCoo(&i, &j);
                        if (!f->GeneratePointInFacetConcave(i, j, p)) anywhere(p);
                        break;
                    }
                    case 3:
                    case 4: {
                        // On the plane of one of the target's facets.
                        G3Facet* f = FacetAt(target, static_cast<int>(unit(rng) * target->GetFacetCount()));
                        plane = f->GetPlane();
                        anywhere(p);
                        const double v = plane[0] * p[0] + plane[1] * p[1] + plane[2] * p[2] + plane[3];
                        for (int k = 0; k < 3; ++k) p[k] -= v * plane[k];
                        break;
                    }
                }
                const int how = static_cast<int>(unit(rng) * 3);
                if (how == 0) {
                    const double z = 2 * unit(rng) - 1, phi = 2 * std::acos(-1.0) * unit(rng), r = std::sqrt(1 - z * z);
                    d[0] = r * std::cos(phi);
                    d[1] = r * std::sin(phi);
                    d[2] = z;
                } else if (how == 1 || plane == nullptr) {
                    V3Zero(d);
                    d[static_cast<int>(unit(rng) * 3)] = unit(rng) < 0.5 ? -1 : 1;
                } else {
                    // Within the plane: a random direction less its normal part.
                    for (int k = 0; k < 3; ++k) d[k] = 2 * unit(rng) - 1;
                    const double along = V3Dot(d, plane);
                    for (int k = 0; k < 3; ++k) d[k] -= along * plane[k];
                    if (V3Length(d) < 1e-3) d[0] = 1;
                    V3Normalize(d);
                }
                const double length = extent * (unit(rng) < 0.3 ? 0.3 * unit(rng) : 1.5 + unit(rng));
                double q[3];
                for (int k = 0; k < 3; ++k) q[k] = p[k] + length * d[k];

                unsigned int plainCount = 0, indexedCount = 0;
                probe.Indexed(false);
                const SURF_CLASSIFY plainPoint = probe.PointRay(p, q, facets, &plainCount);
                const SURF_CLASSIFY plainRay = probe.SurfaceRay(p, q, facets);
                probe.Indexed(true);
                const SURF_CLASSIFY indexedPoint = probe.PointRay(p, q, facets, &indexedCount);
                const SURF_CLASSIFY indexedRay = probe.SurfaceRay(p, q, facets);
                ASSERT_EQ(indexedPoint, plainPoint) << "trial " << trial;
                ASSERT_EQ(indexedCount, plainCount) << "trial " << trial;
                ASSERT_EQ(indexedRay, plainRay) << "trial " << trial;
                ++pointAnswers[plainPoint];
                ++rayAnswers[plainRay];
            }
        }
        probe.EndIndexes();
    }
    // The trials reach every answer of both tests.
    for (SURF_CLASSIFY c : {SURF_IN, SURF_OUT, SURF_ON, SURF_UNKNOWN}) EXPECT_GT(pointAnswers[c], 0) << c;
    for (SURF_CLASSIFY c : {SURF_IN, SURF_OUT, SURF_UNKNOWN}) EXPECT_GT(rayAnswers[c], 0) << c;
}

TEST(G3BooleanClassifyFlood, ArraysFloodAsTheEdgeWalk) {
    // A fine sphere (thousands of vertices, so that a flood runs deeper than
    // its depth limit) cut by a box or by a smaller sphere, twice alike; the
    // same random vertices of both copies are made curve vertices as well,
    // so that the floods stop at scattered barriers. The vertices are then
    // classed against a box enclosing the sphere: the floods from outside
    // the common box spread SURF_OUT, and every vertex they leave is sent a
    // ray, which finds it inside the box. So the classes show exactly which
    // vertices the floods reached. One copy floods through the index
    // arrays, the other by walking the edges: the classes must agree.
    struct Scene {
        const char* name;
        G3Surface* (*cutter)();
    } scenes[] = {
        {"box", [] { return MakeBox(0.2, -0.4, -1.5, 2, 0.6, 0.5); }},
        {"sphere", [] { return SphereAt(24, 16, 0.7, 0.8, 0.2, -0.3); }},
        // Two small boxes through the surface at opposite corners: their
        // common box holds much of the sphere, which the floods from outside
        // it must reach through long paths.
        {"corners",
         [] {
             G3Surface* s = MakeBox(-0.7, -0.7, -0.7, -0.4, -0.4, -0.4);
             std::unique_ptr<G3Surface> other(MakeBox(0.4, 0.4, 0.4, 0.7, 0.7, 0.7));
             s->Copy(other.get());
             return s;
         }},
    };
    for (const Scene& scene : scenes) {
        std::unique_ptr<G3Surface> a[2], b[2], around[2];
        ClassifyProbe probes[2];
        for (int k = 0; k < 2; ++k) {
            a[k].reset(SphereAt(96, 64, 1.0, 0, 0, 0));
            b[k].reset(scene.cutter());
            probes[k].FloodIndexed(k == 0);
            probes[k].Cut(a[k].get(), b[k].get());
            ASSERT_GT(a[k]->GetVertexCount(), 4096) << scene.name;
            std::mt19937 rng(29);
            for (int i = 0; i < a[k]->GetVertexCount(); ++i)
                if (rng() % 400 == 0) G3BooleanVertexData::Of(VertexAt(a[k].get(), i))->SetClass(SURF_ON);
            // The enclosing box in the working scale, with its records.
            around[k].reset(MakeBox(-1.1, -1.1, -1.1, 1.1, 1.1, 1.1));
            around[k]->ScaleCoo(1000);
            around[k]->FormPlaneEquation();
            G3BooleanCalculator::OpenBoolean(around[k].get());
            probes[k].Vertices(a[k].get(), around[k].get());
            G3BooleanCalculator::CloseBoolean(around[k].get());
        }
        std::map<SURF_CLASSIFY, int> seen;
        for (int i = 0; i < a[0]->GetVertexCount(); ++i) {
            ASSERT_EQ(ClassOf(VertexAt(a[0].get(), i)), ClassOf(VertexAt(a[1].get(), i))) << scene.name << " vertex " << i;
            ++seen[ClassOf(VertexAt(a[0].get(), i))];
        }
        // Floods reached some vertices and rays the others.
        for (SURF_CLASSIFY c : {SURF_IN, SURF_OUT, SURF_ON}) EXPECT_GT(seen[c], 0) << scene.name << " " << c;
    }
}

TEST(G3BooleanClassifyIndex, SphereAgainstSphereClassesAlikeWithAndWithoutTheIndex) {
    // Two copies of one pair of overlapping spheres, cut alike, classified
    // once through the index and once by whole-list scans.
    std::unique_ptr<G3Surface> a[2], b[2];
    ClassifyProbe probes[2];
    for (int k = 0; k < 2; ++k) {
        a[k].reset(SphereAt(24, 16, 1.0, 0, 0, 0));
        b[k].reset(SphereAt(20, 12, 0.9, 0.7, 0.4, 0.3));
        probes[k].Indexed(k == 0);
        probes[k].Cut(a[k].get(), b[k].get());
        probes[k].ClassifyBoth();
    }
    for (int pair = 0; pair < 2; ++pair) {
        G3Surface* s[2] = {pair == 0 ? a[0].get() : b[0].get(), pair == 0 ? a[1].get() : b[1].get()};
        ASSERT_EQ(s[0]->GetVertexCount(), s[1]->GetVertexCount());
        ASSERT_EQ(s[0]->GetFacetCount(), s[1]->GetFacetCount());
        for (int i = 0; i < s[0]->GetVertexCount(); ++i)
            EXPECT_EQ(ClassOf(VertexAt(s[0], i)), ClassOf(VertexAt(s[1], i))) << "vertex " << i;
        for (int i = 0; i < s[0]->GetFacetCount(); ++i) {
            EXPECT_EQ(ClassOf(FacetAt(s[0], i)), ClassOf(FacetAt(s[1], i))) << "facet " << i;
            EXPECT_NE(ClassOf(FacetAt(s[0], i)), SURF_UNKNOWN) << "facet " << i;
        }
        // Both parts of each sphere were found.
        EXPECT_GT(AreaOfClass(s[0], SURF_IN), 0.1);
        EXPECT_GT(AreaOfClass(s[0], SURF_OUT), 0.1);
    }
}

TEST(G3BooleanClassifyIndex, FacetsOnBothBoundariesClassAlikeInTwoStepsAndByScans) {
    // Boxes whose faces lie in each other's planes (on both boundaries,
    // either way round), so that the facet passes send the on-boundary
    // rays at both lists: once with the corners of both passes read first
    // (announced rays; an index made at once where they are many, scans
    // where they are few), once by whole-list scans in the plain passes.
    // Each scene is the cube [0,2]^3 and a box against or through it.
    struct Scene {
        const char* name;
        double b[6];
    } scenes[] = {
        {"flush on three faces", {1, 0, 1, 3, 2, 2}},
        {"flush inside on two faces", {0.5, 0, 0.5, 1.5, 2, 2}},
        {"stacked on the top", {0.5, 0.5, 2, 1.5, 1.5, 3}},
        {"flush on a slab", {-1, 0.5, 0, 3, 1.5, 2}},
    };
    for (const Scene& scene : scenes) {
        std::unique_ptr<G3Surface> a[2], b[2];
        ClassifyProbe probes[2];
        for (int k = 0; k < 2; ++k) {
            a[k].reset(MakeBox(0, 0, 0, 2, 2, 2));
            b[k].reset(MakeBox(scene.b[0], scene.b[1], scene.b[2], scene.b[3], scene.b[4], scene.b[5]));
            probes[k].Indexed(k == 0);
            probes[k].Cut(a[k].get(), b[k].get());
            if (k == 0)
                probes[k].ClassifyBothInTwoSteps();
            else
                probes[k].ClassifyBoth();
        }
        std::map<SURF_CLASSIFY, int> seen;
        for (int pair = 0; pair < 2; ++pair) {
            G3Surface* s[2] = {pair == 0 ? a[0].get() : b[0].get(), pair == 0 ? a[1].get() : b[1].get()};
            ASSERT_EQ(s[0]->GetFacetCount(), s[1]->GetFacetCount()) << scene.name;
            for (int i = 0; i < s[0]->GetFacetCount(); ++i) {
                EXPECT_EQ(ClassOf(FacetAt(s[0], i)), ClassOf(FacetAt(s[1], i))) << scene.name << " facet " << i;
                ++seen[ClassOf(FacetAt(s[0], i))];
            }
        }
        EXPECT_EQ(seen[SURF_UNKNOWN], 0) << scene.name;
        EXPECT_GT(seen[SURF_ON_SAME] + seen[SURF_ON_OPPOSITE], 0) << scene.name;
    }
}

TEST(G3BooleanClassifyIndex, AnnouncedRaysGiveTheAnswersOfScans) {
    // Rays at one list, announced in advance in numbers above and below
    // what makes the index worth making, and more rays than announced: the
    // answers and counts match whole-list scans ray for ray.
    std::unique_ptr<G3Surface> sphere(SphereAt(32, 20, 1.0, 0, 0, 0)), other(MakeBox(5, 5, 5, 6, 6, 6));
    ClassifyProbe probe;
    probe.Cut(other.get(), sphere.get());
    GArrayCollection* facets = sphere->GetFacetList();
    std::mt19937 rng(53);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int announced : {0, 3, 11, 12, 40}) {
        probe.BeginIndexes();
        probe.Foresee(facets, announced);
        for (int ray = 0; ray < announced + 8; ++ray) {
            double p[3], q[3];
            for (int k = 0; k < 3; ++k) {
                p[k] = 1400.0 * (2 * unit(rng) - 1);
                q[k] = 4000.0 * (2 * unit(rng) - 1);
            }
            unsigned int plainCount = 0, indexedCount = 0;
            probe.Indexed(false);
            const SURF_CLASSIFY plain = probe.PointRay(p, q, facets, &plainCount);
            const SURF_CLASSIFY plainRay = probe.SurfaceRay(p, q, facets);
            probe.Indexed(true);
            ASSERT_EQ(probe.PointRay(p, q, facets, &indexedCount), plain) << announced << " ray " << ray;
            ASSERT_EQ(indexedCount, plainCount) << announced << " ray " << ray;
            ASSERT_EQ(probe.SurfaceRay(p, q, facets), plainRay) << announced << " ray " << ray;
        }
        probe.EndIndexes();
    }
}

}  // namespace
