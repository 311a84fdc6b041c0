// Union, difference and intersection of solids: volumes of the results,
// their closedness and structure, touching and disjoint operands, which
// operand survives, and the collected cut segments.
#include <trelvik/operations/G3BooleanCalculator.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/foundation/GMatrix.h>
#include <trelvik/mesh/CExData.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Interval.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/operations/G3BooleanRecords.h>

#include "support/SampleSolids.h"
#include "support/SphereSolid.h"
#include "support/SurfaceChecker.h"

namespace {

using trelvik_test::IsClosedManifold;
using trelvik_test::IsConsistent;
using trelvik_test::MakeBox;
using trelvik_test::MakeSphere;
using trelvik_test::Measure;
using trelvik_test::SphereVolume;

// The results go through the working scale and back: their coordinates
// carry a few ulps of the factor's rounding.
constexpr double kVolumeTolerance = 1e-9;

enum class Op { Add, Sub, Common };

const char* Name(Op op) {
    switch (op) {
        case Op::Add: return "Add";
        case Op::Sub: return "Sub";
        case Op::Common: return "Common";
    }
    return "?";
}

G3Surface* Apply(G3BooleanCalculator& calc, Op op, G3Surface* a, G3Surface* b) {
    switch (op) {
        case Op::Add: return calc.Add(a, b);
        case Op::Sub: return calc.Sub(a, b);
        case Op::Common: return calc.Common(a, b);
    }
    return nullptr;
}

// A box whose destruction is written to a shared log, so that a test sees
// which operand the operation deleted.
class TrackedSurface : public G3Surface {
public:
    TrackedSurface(std::string name, std::vector<std::string>* log) : name(std::move(name)), log(log) {}
    ~TrackedSurface() override { log->push_back(name); }

private:
    std::string name;
    std::vector<std::string>* log;
};

TrackedSurface* TrackedBox(const std::string& name, std::vector<std::string>* log, double x0, double y0,
                           double z0, double x1, double y1, double z1) {
    std::unique_ptr<G3Surface> box(MakeBox(x0, y0, z0, x1, y1, z1));
    TrackedSurface* s = new TrackedSurface(name, log);
    s->Copy(box.get());
    s->FormPlaneEquation();
    return s;
}

TrackedSurface* TrackedCopy(const std::string& name, std::vector<std::string>* log, G3Surface* from) {
    TrackedSurface* s = new TrackedSurface(name, log);
    s->Copy(from);
    s->FormPlaneEquation();
    return s;
}

// --- overlapping cubes --------------------------------------------------

struct CubeCase {
    Op op;
    double volume;
};

TEST(G3BooleanOperations, OverlappingCubesOffsetByOne) {
    // [0,2]^3 and [1,3]^3 overlap in the unit cube [1,2]^3.
    const CubeCase cases[] = {{Op::Sub, 7.0}, {Op::Add, 15.0}, {Op::Common, 1.0}};
    for (const CubeCase& c : cases) {
        SCOPED_TRACE(Name(c.op));
        G3BooleanCalculator calc;
        std::unique_ptr<G3Surface> r(Apply(calc, c.op, MakeBox(0, 0, 0, 2, 2, 2), MakeBox(1, 1, 1, 3, 3, 3)));
        ASSERT_NE(r, nullptr);
        EXPECT_TRUE(IsClosedManifold(r.get(), 0, c.volume, kVolumeTolerance));
        EXPECT_TRUE(trelvik_test::CheckPlanes(r.get(), 1e-9).empty()) << trelvik_test::CheckPlanes(r.get(), 1e-9);
    }
}

TEST(G3BooleanOperations, OverlappingCubesMergeCoplanarPieces) {
    // The union of two boxes overlapping along x is a box again: the cut
    // pieces of its faces are merged back into six facets, no edge keeps
    // the new bit of the cut.
    G3BooleanCalculator calc;
    std::unique_ptr<G3Surface> r(calc.Add(MakeBox(0, 0, 0, 2, 1, 1), MakeBox(1, 0, 0, 3, 1, 1)));
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(IsClosedManifold(r.get(), 0, 3.0, kVolumeTolerance));
    const trelvik_test::SurfaceMeasures m = Measure(r.get());
    EXPECT_EQ(m.facets, 6);
    GArrayCollection* edges = r->GetEdgeList();
    for (int i = 0; i < edges->size(); ++i)
        EXPECT_EQ(static_cast<G3Obj*>(edges->get(i))->GetFlags() & 0xC, 0) << i;
}

// --- cube and sphere ----------------------------------------------------

// The sphere polyhedron turned into a general position, so that none of
// its vertices or edges lies in a face plane of the cube.
G3Surface* TurnedSphere(int around, int bands) {
    G3Surface* s = MakeSphere(around, bands, 1.0);
    double m[4][4];
    M4Identity(m);
    M4RotateX(m, 0.31);
    M4RotateY(m, 0.47);
    M4RotateZ(m, 0.23);
    s->RealTransformation(m);
    return s;
}

// The distance from the origin to the nearest facet plane.
double InRadius(G3Surface* s) {
    double r = 1e300;
    GArrayCollection* facets = s->GetFacetList();
    for (int i = 0; i < facets->size(); ++i)
        r = std::min(r, std::fabs(static_cast<G3Facet*>(facets->get(i))->GetPlane()[3]));
    return r;
}

TEST(G3BooleanOperations, CubeWithSphereAtItsCorner) {
    // The cube [0,2]^3 and a unit sphere about its corner: the intersection
    // is one octant of the sphere. The polyhedron lies between its inner
    // ball and the unit ball, so the octant's volume lies between theirs;
    // the three results add up as volumes must.
    const double pi = std::acos(-1.0);
    for (int n : {16, 48}) {
        SCOPED_TRACE(n);
        std::unique_ptr<G3Surface> probe(TurnedSphere(n, n / 2));
        const double sphere = SphereVolume(n, n / 2);
        const double inner = InRadius(probe.get());
        double volume[3];
        for (Op op : {Op::Sub, Op::Add, Op::Common}) {
            SCOPED_TRACE(Name(op));
            G3BooleanCalculator calc;
            std::unique_ptr<G3Surface> r(Apply(calc, op, MakeBox(0, 0, 0, 2, 2, 2), TurnedSphere(n, n / 2)));
            ASSERT_NE(r, nullptr);
            volume[static_cast<int>(op)] = Measure(r.get()).volume;
            EXPECT_TRUE(IsClosedManifold(r.get(), 0, volume[static_cast<int>(op)], 0.0));
        }
        const double sub = volume[static_cast<int>(Op::Sub)];
        const double add = volume[static_cast<int>(Op::Add)];
        const double common = volume[static_cast<int>(Op::Common)];
        EXPECT_GT(common, pi / 6 * inner * inner * inner);
        EXPECT_LT(common, pi / 6);
        EXPECT_NEAR(sub + common, 8.0, 1e-8);
        EXPECT_NEAR(add, 8.0 + sphere - common, 1e-8);
    }
}

TEST(G3BooleanOperations, CubeAndSphereConvergeToTheBall) {
    // As the sphere gets finer, its octant tends to the ball's octant with
    // the square of the step, as the polyhedron's volume tends to the
    // ball's.
    const double pi = std::acos(-1.0);
    double previous = 0.0;
    for (int n : {24, 48, 96}) {
        SCOPED_TRACE(n);
        G3BooleanCalculator calc;
        std::unique_ptr<G3Surface> r(calc.Common(MakeBox(0, 0, 0, 2, 2, 2), TurnedSphere(n, n / 2)));
        ASSERT_NE(r, nullptr);
        const double common = Measure(r.get()).volume;
        EXPECT_TRUE(IsClosedManifold(r.get(), 0, common, 0.0));
        const double error = pi / 6 - common;
        const double deficit = pi / 6 - SphereVolume(n, n / 2) / 8;
        EXPECT_GT(error, 0.0);
        // The octant holds an eighth of the polyhedron, up to the facets
        // that the cube's planes cross.
        EXPECT_NEAR(common, SphereVolume(n, n / 2) / 8, 0.1 * deficit);
        if (previous > 0.0) {
            EXPECT_LT(error, previous / 3);
        }
        previous = error;
    }
}

TEST(G3BooleanOperations, SphereInsideCube) {
    // No facet cut: the sphere becomes a cavity of the difference, the union
    // is the cube, the intersection the sphere.
    const double sphere = SphereVolume(12, 6, 0.5);
    struct Case {
        Op op;
        double volume;
        int components;
    } const cases[] = {{Op::Sub, 1.0 - sphere, 2}, {Op::Add, 1.0, 1}, {Op::Common, sphere, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(Name(c.op));
        std::unique_ptr<G3Surface> ball(MakeSphere(12, 6, 0.5));
        double m[4][4];
        M4Identity(m);
        M4Translate(m, 0.5, 0.5, 0.5);
        ball->RealTransformation(m);
        G3BooleanCalculator calc;
        std::unique_ptr<G3Surface> r(Apply(calc, c.op, MakeBox(), ball.release()));
        ASSERT_NE(r, nullptr);
        ASSERT_TRUE(IsConsistent(r.get()));
        const trelvik_test::SurfaceMeasures ms = Measure(r.get());
        EXPECT_TRUE(ms.Closed());
        EXPECT_EQ(ms.misorientedPairs, 0);
        EXPECT_EQ(ms.components, c.components);
        EXPECT_NEAR(ms.volume, c.volume, kVolumeTolerance);
    }
}

// --- touching, identical and disjoint cubes -------------------------------

struct ContactCase {
    const char* name;
    double b[6];
    Op op;
    // Negative: the result is null.
    double volume;
    int components;
};

TEST(G3BooleanOperations, TouchingIdenticalAndDisjointCubes) {
    // The first operand is always the unit cube.
    const ContactCase cases[] = {
        {"identical", {0, 0, 0, 1, 1, 1}, Op::Sub, -1, 0},
        {"identical", {0, 0, 0, 1, 1, 1}, Op::Add, 1, 1},
        {"identical", {0, 0, 0, 1, 1, 1}, Op::Common, 1, 1},
        {"shared face", {1, 0, 0, 2, 1, 1}, Op::Sub, 1, 1},
        {"shared face", {1, 0, 0, 2, 1, 1}, Op::Add, 2, 1},
        {"shared face", {1, 0, 0, 2, 1, 1}, Op::Common, -1, 0},
        {"part of a face", {1, 0.25, 0.25, 2, 0.75, 0.75}, Op::Sub, 1, 1},
        {"part of a face", {1, 0.25, 0.25, 2, 0.75, 0.75}, Op::Add, 1.25, 1},
        {"part of a face", {1, 0.25, 0.25, 2, 0.75, 0.75}, Op::Common, -1, 0},
        {"shared face inside", {0, 0, 0, 0.5, 1, 1}, Op::Sub, 0.5, 1},
        {"shared face inside", {0, 0, 0, 0.5, 1, 1}, Op::Add, 1, 1},
        {"shared face inside", {0, 0, 0, 0.5, 1, 1}, Op::Common, 0.5, 1},
        {"shared edge", {1, 1, 0, 2, 2, 1}, Op::Sub, 1, 1},
        {"shared edge", {1, 1, 0, 2, 2, 1}, Op::Common, -1, 0},
        {"disjoint", {2, 0, 0, 3, 1, 1}, Op::Sub, 1, 1},
        {"disjoint", {2, 0, 0, 3, 1, 1}, Op::Add, 2, 2},
        {"disjoint", {2, 0, 0, 3, 1, 1}, Op::Common, -1, 0},
    };
    for (const ContactCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + Name(c.op));
        std::vector<std::string> log;
        TrackedSurface* a = TrackedBox("a", &log, 0, 0, 0, 1, 1, 1);
        TrackedSurface* b = TrackedBox("b", &log, c.b[0], c.b[1], c.b[2], c.b[3], c.b[4], c.b[5]);
        G3BooleanCalculator calc;
        std::unique_ptr<G3Surface> r(Apply(calc, c.op, a, b));
        if (c.volume < 0) {
            EXPECT_EQ(r, nullptr);
            std::sort(log.begin(), log.end());
            EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
            continue;
        }
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(log, std::vector<std::string>{"b"});
        ASSERT_TRUE(IsConsistent(r.get()));
        const trelvik_test::SurfaceMeasures m = Measure(r.get());
        EXPECT_TRUE(m.Closed());
        EXPECT_TRUE(r->GetClosed());
        EXPECT_EQ(m.misorientedPairs, 0);
        EXPECT_EQ(m.nonManifoldPairs, 0);
        EXPECT_EQ(m.components, c.components);
        EXPECT_EQ(m.pairEuler, 2 * c.components);
        EXPECT_NEAR(m.volume, c.volume, kVolumeTolerance);
    }
}

TEST(G3BooleanOperations, UnionOfCubesSharingAnEdge) {
    // Both cubes survive whole and meet only along the edge x = y = 1: a
    // closed result with the volume of both.
    G3BooleanCalculator calc;
    std::unique_ptr<G3Surface> r(calc.Add(MakeBox(), MakeBox(1, 1, 0, 2, 2, 1)));
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(IsConsistent(r.get()));
    const trelvik_test::SurfaceMeasures m = Measure(r.get());
    EXPECT_TRUE(m.Closed());
    EXPECT_EQ(m.misorientedPairs, 0);
    EXPECT_NEAR(m.volume, 2.0, kVolumeTolerance);
    EXPECT_NEAR(m.area, 12.0, kVolumeTolerance);
}

// --- which operand survives ------------------------------------------------

TEST(G3BooleanOperations, SurvivorKeepsItsIdentityAndTheOtherIsDeleted) {
    CExData tagA, tagB;
    int valueA = 1, valueB = 2;
    tagA.Add("ZELD_G3FACE_MATERIAL_INDEX", &valueA);
    tagB.Add("ZELD_G3FACE_MATERIAL_INDEX", &valueB);
    struct Case {
        Op op;
        bool sphereFirst;
    } const cases[] = {{Op::Sub, false}, {Op::Sub, true},    {Op::Add, false},
                       {Op::Add, true},  {Op::Common, false}, {Op::Common, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(Name(c.op)) + (c.sphereFirst ? " sphere first" : " box first"));
        std::vector<std::string> log;
        std::unique_ptr<G3Surface> turned(TurnedSphere(16, 8));
        TrackedSurface* box = TrackedBox("box", &log, 0, 0, 0, 2, 2, 2);
        TrackedSurface* sphere = TrackedCopy("sphere", &log, turned.get());
        TrackedSurface* a = c.sphereFirst ? sphere : box;
        TrackedSurface* b = c.sphereFirst ? box : sphere;
        a->SetId(41);
        b->SetId(42);
        a->SetFlags(G3Shell::SHELL_SOLID | G3Shell::SHELL_SMOOTH);
        b->SetFlags(G3Shell::SHELL_SOLID);
        a->GetExtendedData() = tagA;
        b->GetExtendedData() = tagB;
        a->GetExtendedDataFacetDefault() = tagA;
        b->GetExtendedDataFacetDefault() = tagB;

        G3BooleanCalculator calc;
        G3Surface* r = Apply(calc, c.op, a, b);
        ASSERT_NE(r, nullptr);
        // The difference keeps its first operand; union and intersection
        // the operand with more facets, the sphere.
        TrackedSurface* survivor = c.op == Op::Sub ? a : sphere;
        TrackedSurface* deleted = survivor == a ? b : a;
        const std::string gone = deleted == box ? "box" : "sphere";
        EXPECT_EQ(r, survivor);
        EXPECT_EQ(log, std::vector<std::string>{gone});
        const bool survivorIsA = survivor == a;
        EXPECT_EQ(r->GetId(), survivorIsA ? 41 : 42);
        EXPECT_EQ(r->GetFlags() & G3Shell::SHELL_SMOOTH, survivorIsA ? G3Shell::SHELL_SMOOTH : 0);
        EXPECT_TRUE(r->GetFlags() & G3Shell::SHELL_SOLID);
        EXPECT_EQ(r->GetExtendedData().GetStore(), (survivorIsA ? tagA : tagB).GetStore());
        EXPECT_EQ(r->GetExtendedDataFacetDefault().GetStore(), (survivorIsA ? tagA : tagB).GetStore());
        EXPECT_TRUE(IsClosedManifold(r, 0, Measure(r).volume, 0.0));
        delete r;
        EXPECT_EQ(log.size(), 2u);
    }
}

TEST(G3BooleanOperations, FacetsKeepTheirOwnData) {
    // Each facet of the difference carries the data of the operand it came
    // from, whichever surface it ends in.
    CExData tagA, tagB;
    int valueA = 1, valueB = 2;
    tagA.Add("ZELD_G3FACE_MATERIAL_INDEX", &valueA);
    tagB.Add("ZELD_G3FACE_MATERIAL_INDEX", &valueB);
    G3Surface* a = MakeBox(0, 0, 0, 2, 2, 2);
    G3Surface* b = MakeBox(1, 1, 1, 3, 3, 3);
    for (G3Surface* s : {a, b}) {
        const CExData& tag = s == a ? tagA : tagB;
        for (int i = 0; i < s->GetFacetCount(); ++i)
            static_cast<G3Facet*>(s->GetFacetList()->get(i))->GetExtendedData() = tag;
    }
    G3BooleanCalculator calc;
    std::unique_ptr<G3Surface> r(calc.Sub(a, b));
    ASSERT_NE(r, nullptr);
    int fromA = 0, fromB = 0;
    for (int i = 0; i < r->GetFacetCount(); ++i) {
        G3Facet* f = static_cast<G3Facet*>(r->GetFacetList()->get(i));
        const CExDataProvider* store = f->GetExtendedData().GetStore();
        // The pocket's faces lie in the planes x = 1, y = 1 and z = 1 of b;
        // a's faces in the planes 0 and 2.
        const double* plane = f->GetPlane();
        int axis = 0;
        for (int k = 1; k < 3; ++k)
            if (std::fabs(plane[k]) > std::fabs(plane[axis])) axis = k;
        const bool pocket = std::fabs(std::fabs(plane[3]) - 1.0) < 1e-9;
        EXPECT_NEAR(std::fabs(plane[axis]), 1.0, 1e-12) << i;
        EXPECT_EQ(store, pocket ? tagB.GetStore() : tagA.GetStore()) << i;
        (pocket ? fromB : fromA) += 1;
    }
    EXPECT_GT(fromA, 0);
    EXPECT_GT(fromB, 0);
}

TEST(G3BooleanOperations, RefusedOperandsAreLeftAlone) {
    std::vector<std::string> log;
    std::unique_ptr<TrackedSurface> a(TrackedBox("a", &log, 0, 0, 0, 1, 1, 1));
    G3BooleanCalculator calc;
    const std::function<G3Surface*()> calls[] = {
        [&] { return calc.Sub(a.get(), a.get()); },
        [&] { return calc.Add(a.get(), a.get()); },
        [&] { return calc.Common(a.get(), a.get()); },
        [&] { return calc.Sub(a.get(), a.get(), GEVENT_NONE); },
        [&] { return calc.Sub(a.get(), nullptr); },
        [&] { return calc.Sub(nullptr, a.get()); },
        [&] { return calc.Add(nullptr, a.get()); },
        [&] { return calc.Common(a.get(), nullptr); },
        [&] { return calc.Sub(nullptr, a.get(), GEVENT_NONE); },
    };
    for (std::size_t i = 0; i < std::size(calls); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(calls[i](), nullptr);
        EXPECT_TRUE(log.empty());
        EXPECT_TRUE(IsClosedManifold(a.get(), 0, 1.0));
    }
    EXPECT_FALSE(calc.SurfaceSurfaceIntersect(a.get(), a.get(), nullptr));
    EXPECT_FALSE(calc.SurfaceSurfaceIntersect(nullptr, a.get(), nullptr));
    EXPECT_TRUE(IsClosedManifold(a.get(), 0, 1.0));
}

// --- the event form ------------------------------------------------------

TEST(G3BooleanOperations, EventFormReturnsTheFirstOperandAlways) {
    {
        G3BooleanCalculator calc;
        std::unique_ptr<G3Surface> r(calc.Sub(MakeBox(0, 0, 0, 2, 2, 2), MakeBox(1, 1, 1, 3, 3, 3), GEVENT_NONE));
        ASSERT_NE(r, nullptr);
        EXPECT_TRUE(IsClosedManifold(r.get(), 0, 7.0, kVolumeTolerance));
    }
    {
        // Nothing is left of a: a comes back empty, b is deleted.
        std::vector<std::string> log;
        TrackedSurface* a = TrackedBox("a", &log, 0, 0, 0, 1, 1, 1);
        G3BooleanCalculator calc;
        std::unique_ptr<G3Surface> r(calc.Sub(a, TrackedBox("b", &log, 0, 0, 0, 1, 1, 1), GEVENT_NONE));
        EXPECT_EQ(r.get(), a);
        EXPECT_EQ(log, std::vector<std::string>{"b"});
        EXPECT_EQ(r->GetFacetCount(), 0);
        EXPECT_EQ(r->GetVertexCount(), 0);
    }
}

// --- cut segments ----------------------------------------------------------

double TotalLength(G3IntervalList* list) {
    double length = 0.0;
    GArrayCollection* pieces = list->GetIntervalList();
    for (int i = 0; i < pieces->size(); ++i) {
        G3Interval* piece = static_cast<G3Interval*>(pieces->get(i));
        double d2 = 0.0;
        for (int k = 0; k < 3; ++k) d2 += (piece->GetXYZ2(k) - piece->GetXYZ1(k)) * (piece->GetXYZ2(k) - piece->GetXYZ1(k));
        length += std::sqrt(d2);
    }
    return length;
}

// Every end of every segment, divided by 1000, lies on the boundary of both
// boxes [0,2]^3 and [1,3]^3 (on a face of each: one coordinate at a bound).
void ExpectOnBothBoundaries(G3IntervalList* list) {
    GArrayCollection* pieces = list->GetIntervalList();
    for (int i = 0; i < pieces->size(); ++i) {
        G3Interval* piece = static_cast<G3Interval*>(pieces->get(i));
        for (const double* p : {piece->GetXYZ1(), piece->GetXYZ2()}) {
            bool onA = false, onB = false;
            for (int k = 0; k < 3; ++k) {
                const double x = p[k] / 1000.0;
                EXPECT_GE(x, 1.0 - 1e-9);
                EXPECT_LE(x, 2.0 + 1e-9);
                onA = onA || std::fabs(x - 2.0) < 1e-9;
                onB = onB || std::fabs(x - 1.0) < 1e-9;
            }
            EXPECT_TRUE(onA && onB) << p[0] << " " << p[1] << " " << p[2];
        }
    }
}

TEST(G3BooleanOperations, IntersectionListGetsTheCutCurveInTheWorkingScale) {
    // The cut curve of [0,2]^3 and [1,3]^3 is a closed chain of six unit
    // segments; in the working scale it is 6000 long.
    G3IntervalList list;
    G3BooleanCalculator calc;
    calc.SetIntersectionList(&list);
    std::unique_ptr<G3Surface> r(calc.Sub(MakeBox(0, 0, 0, 2, 2, 2), MakeBox(1, 1, 1, 3, 3, 3)));
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(IsClosedManifold(r.get(), 0, 7.0, kVolumeTolerance));
    EXPECT_NEAR(TotalLength(&list), 6000.0, 1e-6);
    ExpectOnBothBoundaries(&list);

    // The setting stays for the next operation; null ends it.
    G3IntervalList second;
    calc.SetIntersectionList(&second);
    std::unique_ptr<G3Surface> r2(calc.Common(MakeBox(0, 0, 0, 2, 2, 2), MakeBox(1, 1, 1, 3, 3, 3)));
    EXPECT_NEAR(TotalLength(&second), 6000.0, 1e-6);
    calc.SetIntersectionList(nullptr);
    std::unique_ptr<G3Surface> r3(calc.Add(MakeBox(0, 0, 0, 2, 2, 2), MakeBox(1, 1, 1, 3, 3, 3)));
    EXPECT_NEAR(TotalLength(&second), 6000.0, 1e-6);
    EXPECT_TRUE(IsClosedManifold(r3.get(), 0, 15.0, kVolumeTolerance));
}

TEST(G3BooleanOperations, SurfaceSurfaceIntersectLeavesBothEmptyAndScaled) {
    std::unique_ptr<G3Surface> a(MakeBox(0, 0, 0, 2, 2, 2));
    std::unique_ptr<G3Surface> b(MakeBox(1, 1, 1, 3, 3, 3));
    G3IntervalList list;
    G3BooleanCalculator calc;
    EXPECT_TRUE(calc.SurfaceSurfaceIntersect(a.get(), b.get(), &list));
    EXPECT_EQ(a->GetFacetCount(), 0);
    EXPECT_EQ(b->GetFacetCount(), 0);
    EXPECT_NEAR(TotalLength(&list), 6000.0, 1e-6);
    ExpectOnBothBoundaries(&list);
    // The vertices stay in the working scale.
    GEnvelope box;
    a->FormEnvelope(&box);
    EXPECT_NEAR(box.GetMax()[0], 2000.0, 1e-9);
    EXPECT_NEAR(calc.GetRadius(), 1.5 * (3000.0 + 2e-5), 1e-9);

    // Without a list the surfaces are emptied all the same.
    std::unique_ptr<G3Surface> c(MakeBox(0, 0, 0, 2, 2, 2));
    std::unique_ptr<G3Surface> d(MakeBox(1, 1, 1, 3, 3, 3));
    EXPECT_TRUE(calc.SurfaceSurfaceIntersect(c.get(), d.get(), nullptr));
    EXPECT_EQ(c->GetFacetCount() + d->GetFacetCount(), 0);
}

}  // namespace

// --- seeded random pairs -----------------------------------------------------

namespace random_pairs {

// A small deterministic generator (the same sequence on every platform).
class Draw {
public:
    explicit Draw(std::uint64_t seed) : state(seed) {}
    // Uniform in [lo, hi).
    double Uniform(double lo, double hi) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return lo + (hi - lo) * static_cast<double>(state >> 11) / 9007199254740992.0;
    }
    int Below(int n) { return static_cast<int>(Uniform(0, n)); }

private:
    std::uint64_t state;
};

struct Solid {
    G3Surface* surface;
    double volume;
};

Solid RandomSolid(Draw& draw) {
    if (draw.Below(2) == 0) {
        double lo[3], hi[3];
        for (int k = 0; k < 3; ++k) {
            lo[k] = draw.Uniform(0.0, 1.0);
            hi[k] = lo[k] + draw.Uniform(0.2, 1.2);
        }
        return {MakeBox(lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]),
                (hi[0] - lo[0]) * (hi[1] - lo[1]) * (hi[2] - lo[2])};
    }
    const int around = 6 + 2 * draw.Below(6);
    const int bands = 3 + draw.Below(5);
    const double r = draw.Uniform(0.25, 0.9);
    G3Surface* s = MakeSphere(around, bands, r);
    double m[4][4];
    M4Identity(m);
    M4RotateX(m, draw.Uniform(0, 6.3));
    M4RotateY(m, draw.Uniform(0, 6.3));
    M4RotateZ(m, draw.Uniform(0, 6.3));
    M4Translate(m, draw.Uniform(0.2, 1.6), draw.Uniform(0.2, 1.6), draw.Uniform(0.2, 1.6));
    s->RealTransformation(m);
    return {s, SphereVolume(around, bands, r)};
}

// The volume of a result that must be a closed, consistently oriented
// manifold (0 for null); a fault is reported with the pair's index.
double CheckedVolume(G3Surface* r, int pair, const char* op) {
    if (r == nullptr) return 0.0;
    std::unique_ptr<G3Surface> owned(r);
    const std::string fault = trelvik_test::CheckTopology(r);
    EXPECT_TRUE(fault.empty()) << op << " pair " << pair << ": " << fault;
    if (!fault.empty()) return 0.0;
    const trelvik_test::SurfaceMeasures m = Measure(r);
    EXPECT_TRUE(m.Closed() && r->GetClosed()) << op << " pair " << pair;
    EXPECT_EQ(m.misorientedPairs, 0) << op << " pair " << pair;
    EXPECT_EQ(m.nonManifoldPairs, 0) << op << " pair " << pair;
    EXPECT_GT(m.volume, 0.0) << op << " pair " << pair;
    return m.volume;
}

}  // namespace random_pairs

TEST(G3BooleanOperations, RandomBoxAndSpherePairsAddUpAndStayClosed) {
    // vol(A u B) + vol(A n B) = vol(A) + vol(B), and vol(A - B) = vol(A) -
    // vol(A n B), for pairs of boxes and turned spheres in general position
    // (overlapping, nested or apart).
    using namespace random_pairs;
    Draw draw(20261215);
    for (int pair = 0; pair < 300; ++pair) {
        Solid a = RandomSolid(draw);
        Solid b = RandomSolid(draw);
        G3Surface* a2 = static_cast<G3Surface*>(a.surface->Duplicate());
        G3Surface* b2 = static_cast<G3Surface*>(b.surface->Duplicate());
        G3Surface* a3 = static_cast<G3Surface*>(a.surface->Duplicate());
        G3Surface* b3 = static_cast<G3Surface*>(b.surface->Duplicate());
        G3BooleanCalculator calc;
        const double add = CheckedVolume(calc.Add(a.surface, b.surface), pair, "Add");
        const double common = CheckedVolume(calc.Common(a2, b2), pair, "Common");
        const double sub = CheckedVolume(calc.Sub(a3, b3), pair, "Sub");
        const double scale = a.volume + b.volume;
        EXPECT_NEAR(add + common, a.volume + b.volume, 1e-9 * scale) << "pair " << pair;
        EXPECT_NEAR(sub + common, a.volume, 1e-9 * scale) << "pair " << pair;
    }
}

// --- the cutting grid --------------------------------------------------------

// Runs the preparation and the cutting pass with a given grid and reads the
// cut segments of every facet.
class CutGridProbe : public G3BooleanCalculator {
public:
    explicit CutGridProbe(int cells) { fixedGridCells = cells; }
    // Per operand, per facet, the ends of its cut segments in order.
    std::vector<std::vector<std::vector<double>>> Cuts(G3Surface* a, G3Surface* b) {
        first = a;
        second = b;
        OpenBoolean();
        Divide();
        std::vector<std::vector<std::vector<double>>> out;
        for (G3Surface* s : {a, b}) {
            out.emplace_back();
            for (int i = 0; i < s->GetFacetCount(); ++i) {
                out.back().emplace_back();
                G3IntervalList* cuts = G3BooleanFacetData::Of(static_cast<G3Facet*>(s->GetFacetList()->get(i)))->GetCuts();
                if (cuts == nullptr) continue;
                GArrayCollection* pieces = cuts->GetIntervalList();
                for (int k = 0; k < pieces->size(); ++k) {
                    G3Interval* piece = static_cast<G3Interval*>(pieces->get(k));
                    for (int c = 0; c < 3; ++c) out.back().back().push_back(piece->GetXYZ1(c));
                    for (int c = 0; c < 3; ++c) out.back().back().push_back(piece->GetXYZ2(c));
                }
            }
        }
        CloseBoolean();
        return out;
    }
};

TEST(G3BooleanOperations, GridSizedToTheInputCutsLikeTheFixedGrid) {
    // Large random sphere pairs: the grid sized to the facet count gives
    // exactly the cut segments, in the same order, of the fixed 12-cell grid.
    random_pairs::Draw draw(7);
    for (int pair = 0; pair < 4; ++pair) {
        SCOPED_TRACE(pair);
        G3Surface* solids[2];
        for (G3Surface*& s : solids) {
            s = MakeSphere(96 + 8 * draw.Below(8), 48 + 4 * draw.Below(6), draw.Uniform(0.6, 1.0));
            double m[4][4];
            M4Identity(m);
            M4RotateX(m, draw.Uniform(0, 6.3));
            M4RotateY(m, draw.Uniform(0, 6.3));
            M4Translate(m, draw.Uniform(0, 0.6), draw.Uniform(0, 0.6), draw.Uniform(0, 0.6));
            s->RealTransformation(m);
        }
        std::unique_ptr<G3Surface> a(solids[0]), b(solids[1]);
        std::unique_ptr<G3Surface> a2(static_cast<G3Surface*>(a->Duplicate()));
        std::unique_ptr<G3Surface> b2(static_cast<G3Surface*>(b->Duplicate()));
        const auto fixed = CutGridProbe(12).Cuts(a.get(), b.get());
        const auto sized = CutGridProbe(0).Cuts(a2.get(), b2.get());
        ASSERT_GT(b->GetFacetCount(), 13 * 13 * 13);
        std::size_t cut = 0;
        for (const auto& facet : fixed[1]) cut += facet.empty() ? 0 : 1;
        EXPECT_GT(cut, 50u);
        EXPECT_TRUE(fixed == sized);
    }
}

TEST(G3BooleanOperations, PackedGridCutsDegenerateOverlapsLikeTheFixedGrid) {
    // Overlaps whose common box is flat (a shared face), a line (a shared
    // edge) or whose facets lie on cell bounds: the packed grid the cutting
    // pass builds for the sized count must cut them exactly as the fixed
    // G3Grid does, and the fixed grid must find cuts where the solids meet.
    struct Case {
        const char* name;
        double b[6];
        bool cuts;
    };
    const Case cases[] = {
        {"shared face", {2, 0, 0, 4, 2, 2}, true},
        {"shared face, offset", {2, 0.5, 0.5, 4, 1.5, 1.5}, true},
        {"shared edge", {2, 2, 0, 4, 4, 2}, true},
        {"identical", {0, 0, 0, 2, 2, 2}, true},
        {"corner overlap", {1, 1, 1, 3, 3, 3}, true},
        {"faces on cell bounds", {0.5, 0.5, -1, 1.5, 1.5, 3}, true},
        {"disjoint", {3, 3, 3, 4, 4, 4}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto pair = [&c] {
            return std::make_pair(std::unique_ptr<G3Surface>(MakeBox(0, 0, 0, 2, 2, 2)),
                                  std::unique_ptr<G3Surface>(MakeBox(c.b[0], c.b[1], c.b[2], c.b[3], c.b[4], c.b[5])));
        };
        auto fixedPair = pair();
        auto packedPair = pair();
        const auto fixed = CutGridProbe(12).Cuts(fixedPair.first.get(), fixedPair.second.get());
        const auto packed = CutGridProbe(0).Cuts(packedPair.first.get(), packedPair.second.get());
        std::size_t cut = 0;
        for (const auto& facet : fixed[0]) cut += facet.empty() ? 0 : 1;
        EXPECT_EQ(cut > 0, c.cuts);
        EXPECT_TRUE(fixed == packed);
    }
}

TEST(G3BooleanOperations, ACalculatorCutsAlikeAfterEarlierPasses) {
    // The cutting pass keeps its interval lists from pass to pass: a
    // calculator that has cut other pairs (boxes with coplanar faces, turned
    // spheres) cuts the next pair into exactly the segments that a new
    // calculator gives.
    random_pairs::Draw draw(99);
    CutGridProbe used(0);
    for (int pair = 0; pair < 6; ++pair) {
        SCOPED_TRACE(pair);
        random_pairs::Solid a = random_pairs::RandomSolid(draw);
        random_pairs::Solid b = random_pairs::RandomSolid(draw);
        std::unique_ptr<G3Surface> ownA(a.surface), ownB(b.surface);
        std::unique_ptr<G3Surface> a2(static_cast<G3Surface*>(a.surface->Duplicate()));
        std::unique_ptr<G3Surface> b2(static_cast<G3Surface*>(b.surface->Duplicate()));
        const auto again = used.Cuts(a.surface, b.surface);
        const auto fresh = CutGridProbe(0).Cuts(a2.get(), b2.get());
        EXPECT_TRUE(again == fresh);
    }
    std::unique_ptr<G3Surface> a(MakeBox(0, 0, 0, 2, 2, 2)), b(MakeBox(1, 1, 1, 3, 3, 3));
    std::unique_ptr<G3Surface> a2(MakeBox(0, 0, 0, 2, 2, 2)), b2(MakeBox(1, 1, 1, 3, 3, 3));
    const auto again = used.Cuts(a.get(), b.get());
    const auto fresh = CutGridProbe(0).Cuts(a2.get(), b2.get());
    std::size_t cut = 0;
    for (const auto& facet : fresh[1]) cut += facet.empty() ? 0 : 1;
    EXPECT_GT(cut, 0u);
    EXPECT_TRUE(again == fresh);
}

TEST(G3BooleanOperations, EmptySurfacesTakeNoPart) {
    // A surface without elements behaves as an empty solid: the other
    // operand comes back whole from the union and the difference, nothing
    // from the intersection, and a slice of it finds no part.
    {
        G3BooleanCalculator calc;
        std::unique_ptr<G3Surface> r(calc.Sub(MakeBox(), new G3Surface()));
        ASSERT_NE(r, nullptr);
        EXPECT_TRUE(IsClosedManifold(r.get(), 0, 1.0, kVolumeTolerance));
    }
    {
        G3BooleanCalculator calc;
        std::unique_ptr<G3Surface> r(calc.Add(new G3Surface(), MakeBox()));
        ASSERT_NE(r, nullptr);
        EXPECT_TRUE(IsClosedManifold(r.get(), 0, 1.0, kVolumeTolerance));
    }
    {
        G3BooleanCalculator calc;
        EXPECT_EQ(calc.Common(MakeBox(), new G3Surface()), nullptr);
        EXPECT_EQ(calc.Sub(new G3Surface(), MakeBox()), nullptr);
    }
    {
        G3BooleanCalculator calc;
        G3Surface* below = nullptr;
        G3Surface* above = nullptr;
        double p[4] = {0, 0, 1, 0.5};
        EXPECT_FALSE(calc.Slice(new G3Surface(), p, true, &below, &above, false));
        EXPECT_EQ(below, nullptr);
        EXPECT_EQ(above, nullptr);
    }
}
