// The shared sample solids, measured by the surface checker against their
// exact values, and the checker itself, shown to report broken structures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3EdgeList.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3FacetContourIterator.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Vertex.h>

#include "support/SampleSolids.h"
#include "support/SurfaceChecker.h"

#include "support/ContourRings.h"

namespace {

using SurfacePtr = std::unique_ptr<G3Surface>;
using trelvik_test::CheckOptions;
using trelvik_test::kMeasureTolerance;
using trelvik_test::SurfaceMeasures;

// Volume for surfaces that are not closed; it is compared only when the surface measures as
// closed, and an open surface is expected to fail IsClosedManifold anyway.
constexpr double kNoVolume = std::numeric_limits<double>::quiet_NaN();
// Genus value for surfaces that are not closed manifolds; it sends the test to the branch that
// expects IsClosedManifold to fail.
constexpr int kNotManifold = -1;

// Index into the surface's vertex list, cast from the generic collection element; the index is not
// range-checked here.
G3Vertex* V(G3Surface* s, int i) { return static_cast<G3Vertex*>(s->GetVertexList()->get(i)); }
G3Facet* F(G3Surface* s, int i) { return static_cast<G3Facet*>(s->GetFacetList()->get(i)); }

// --- every fixture against its exact measures -----------------------------------

struct Fixture {
    const char* name;
    G3Surface* (*make)();
    // Here pairs counts distinct unordered vertex pairs joined by edges, so two edges on one pair
    // count once. For the boxes sharing a face, 24 edges less the 4 doubled pairs gives 20.
    int vertices, edges, facets, pairs;
    // euler is V - E + F and pairEuler is V - P + F. For the boxes sharing a face these are 12 -
    // 24 + 12 = 0 and 12 - 20 + 12 = 4.
    int euler, pairEuler;
    // The open box's 4 free sides are the rim of its missing face. For the 3 by 2 grid sheet, 2 *
    // (3 + 2) = 10 boundary edges each have one free side.
    int freeSides, openPairs, nonManifoldPairs, nonManifoldVertices;
    double area;
    double volume;  // closed surfaces only
    int genus;      // closed manifolds only
};

// Values worked by hand. The offset box is 3 by 2 by 4, giving area 2 * (6 + 12 + 8) = 52 and
// volume 24. The thin box is 0.25 by 0.5 by 0.0625, giving area 0.34375 and volume 0.0078125. The
// tetrahedron has three faces of 1/2 and one of sqrt(3)/2. The 3 by 2 sheet at spacing 0.5 has 12
// vertices, 9 + 8 = 17 edges and area 1.5.
const Fixture kFixtures[] = {
    {"unit box", [] { return trelvik_test::MakeBox(); }, 8, 12, 6, 12, 2, 2, 0, 0, 0, 0, 6.0, 1.0, 0},
    {"offset box", [] { return trelvik_test::MakeBox(-1, 2, 3, 2, 4, 7); }, 8, 12, 6, 12, 2, 2, 0, 0, 0, 0,
     52.0, 24.0, 0},
    // Far from the origin and thin; the coordinates are binary fractions, so
    // the sums are exact however far the box sits.
    {"thin far box", [] { return trelvik_test::MakeBox(1000, -2000, 0.5, 1000.25, -1999.5, 0.5625); }, 8, 12,
     6, 12, 2, 2, 0, 0, 0, 0, 0.34375, 0.0078125, 0},
    {"tetrahedron", trelvik_test::MakeTetrahedron, 4, 6, 4, 6, 2, 2, 0, 0, 0, 0, 1.5 + std::sqrt(3.0) / 2.0,
     1.0 / 6.0, 0},
    // The shared square's four pairs carry four sides each; its corners
    // have one fan per box.
    {"boxes sharing a face", trelvik_test::MakeTwoBoxesSharingFace, 12, 24, 12, 20, 0, 4, 0, 0, 4, 4, 12.0,
     2.0, kNotManifold},
    {"boxes sharing an edge", trelvik_test::MakeTwoBoxesSharingEdge, 14, 24, 12, 23, 2, 3, 0, 0, 1, 2, 12.0,
     2.0, kNotManifold},
    {"boxes sharing a vertex", trelvik_test::MakeTwoBoxesSharingVertex, 15, 24, 12, 24, 3, 3, 0, 0, 0, 1, 12.0,
     2.0, kNotManifold},
    {"open box", trelvik_test::MakeOpenBox, 8, 12, 5, 12, 1, 1, 4, 4, 0, 0, 5.0, kNoVolume, kNotManifold},
    {"grid sheet", [] { return trelvik_test::MakeGridSheet(3, 2, 0.5); }, 12, 17, 6, 17, 1, 1, 10, 10, 0, 0,
     1.5, kNoVolume, kNotManifold},
    // Each bridge is two edges with one free side each on one vertex pair.
    {"pocket box", trelvik_test::MakePocketBox, 16, 26, 11, 25, 1, 2, 2, 0, 0, 0, 72.0, 28.0, 0},
    {"pocket box from contours", trelvik_test::MakePocketBoxFromContours, 16, 26, 11, 25, 1, 2, 2, 0, 0, 0,
     72.0, 28.0, 0},
    {"tunnel box", trelvik_test::MakeTunnelBox, 16, 28, 10, 26, -2, 0, 4, 0, 0, 0, 64.0, 24.0, 1},
    {"frame", trelvik_test::MakeFrame, 16, 32, 16, 32, 0, 0, 0, 0, 0, 0, 32.0, 8.0, 1},
};

// Every fixture is measured by the checker, and its counts are cross-checked against the kernel's
// own counters and closed flag.
TEST(SampleSolidsTest, EveryFixtureHasItsExactMeasures) {
    for (const Fixture& c : kFixtures) {
        SCOPED_TRACE(c.name);
        SurfacePtr s(c.make());
        // Stops this fixture early if its links are broken, since every measure below walks those
        // links.
        ASSERT_TRUE(trelvik_test::IsConsistent(s.get()));
        EXPECT_EQ("", trelvik_test::CheckPlanes(s.get()));
        const SurfaceMeasures m = trelvik_test::Measure(s.get());
        EXPECT_EQ(c.vertices, m.vertices);
        EXPECT_EQ(c.edges, m.edges);
        EXPECT_EQ(c.facets, m.facets);
        EXPECT_EQ(c.vertices, s->GetVertexCount());
        EXPECT_EQ(c.edges, s->GetEdgeCount());
        EXPECT_EQ(c.facets, s->GetFacetCount());
        EXPECT_EQ(c.pairs, m.vertexPairs);
        EXPECT_EQ(c.euler, m.euler);
        EXPECT_EQ(c.euler, trelvik_test::EulerCharacteristic(s.get()));
        EXPECT_EQ(c.pairEuler, m.pairEuler);
        EXPECT_EQ(c.freeSides, m.freeSides);
        EXPECT_EQ(c.openPairs, m.openPairs);
        EXPECT_EQ(c.nonManifoldPairs, m.nonManifoldPairs);
        EXPECT_EQ(c.nonManifoldVertices, m.nonManifoldVertices);
        EXPECT_EQ(0, m.misorientedPairs);
        EXPECT_EQ(1, m.components);
        EXPECT_NEAR(c.area, m.area, kMeasureTolerance);
        // Closedness is defined by the count alone: closed exactly when no vertex pair has an odd
        // number of sides.
        EXPECT_EQ(c.openPairs == 0, m.Closed());
        EXPECT_EQ(m.Closed(), s->GetClosed()) << "the kernel's closedness agrees with the count";
        if (m.Closed()) {
            EXPECT_NEAR(c.volume, m.volume, kMeasureTolerance);
            EXPECT_TRUE(trelvik_test::IsClosedSolid(s.get(), c.volume, c.euler));
        }
        // For closed manifolds, V - P + F must equal 2 - 2g. The tunnel box and the frame both
        // give 0 for genus 1.
        if (c.genus != kNotManifold) {
            EXPECT_EQ(2 - 2 * c.genus, m.pairEuler);
            EXPECT_TRUE(trelvik_test::IsClosedManifold(s.get(), c.genus, c.volume));
        } else {
            EXPECT_FALSE(trelvik_test::IsClosedManifold(s.get(), 0, c.volume));
        }
    }
}

// Box corner k takes the high x, y or z when bit 0, 1 or 2 is set. For example, k = 5 lies at (2,
// 2, 7) in the offset box.
TEST(SampleSolidsTest, BoxCornersAndGridVerticesSitWhereDocumented) {
    SurfacePtr box(trelvik_test::MakeBox(-1, 2, 3, 2, 4, 7));
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ((k & 1) ? 2.0 : -1.0, V(box.get(), k)->GetX());
        EXPECT_EQ((k & 2) ? 4.0 : 2.0, V(box.get(), k)->GetY());
        EXPECT_EQ((k & 4) ? 7.0 : 3.0, V(box.get(), k)->GetZ());
    }
    // Facets bottom, top, y0, y1, x0, x1, each facing out.
    const double normals[6][3] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}};
    // The plane's first three entries must be the outward unit normal listed for each facet in
    // order.
    for (int f = 0; f < 6; ++f)
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(normals[f][i], F(box.get(), f)->GetPlane()[i], kMeasureTolerance) << f;

    // Grid vertices run row by row with 3 + 1 = 4 per row. For example, i = 3 and j = 2 is index
    // 11, at (1.5, 1.0, 0).
    SurfacePtr sheet(trelvik_test::MakeGridSheet(3, 2, 0.5));
    for (int j = 0; j <= 2; ++j)
        for (int i = 0; i <= 3; ++i) {
            G3Vertex* v = V(sheet.get(), i + 4 * j);
            EXPECT_EQ(0.5 * i, v->GetX());
            EXPECT_EQ(0.5 * j, v->GetY());
            EXPECT_EQ(0.0, v->GetZ());
        }
    // The normal's z component of 1 means each sheet facet faces +z.
    for (int f = 0; f < sheet->GetFacetCount(); ++f)
        EXPECT_NEAR(1.0, F(sheet.get(), f)->GetPlaneC(), kMeasureTolerance) << f;
}

// --- facets with holes --------------------------------------------------------------

double LoopAreaZ(G3Facet* f) {
    // Signed area of the facet's loop projected on the xy plane, by the shoelace sum. It is
    // positive when the loop runs counterclockwise seen from +z. A bridge passed once each way
    // adds terms that cancel, so a holed loop yields the outline less the hole.
    std::vector<const double*> p;
    G3FacetVertexIterator it(f);
    while (it.hasNext()) p.push_back(static_cast<G3Vertex*>(it.next())->GetXYZ());
    double a = 0.0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const double* u = p[i];
        // The modulo closes the polygon by pairing the last vertex with the first.
        const double* w = p[(i + 1) % p.size()];
        a += u[0] * w[1] - w[0] * u[1];
    }
    return a / 2.0;
}

// SignedArea's sign depends on the contour's winding; the absolute value lets outline and hole be
// compared by size alone.
double ContourAreaXY(G3EdgeList* c) { return std::fabs(trelvik_test::SignedArea(c)); }

TEST(SampleSolidsTest, HoledFacetsCarryTheHoleThroughOnePairOfBridgeEdges) {
    // The fields are the facet's plane height, the z component of its normal, and the areas of its
    // outer outline and of its hole.
    struct HoledFacet {
        double z, normalZ, outline, hole;
    };
    struct Case {
        const char* name;
        G3Surface* (*make)();
        bool bridgesVisible;  // the hand-made loop's bridges have the facet's edge flags
        std::vector<HoledFacet> facets;
    } cases[] = {
        {"pocket box", trelvik_test::MakePocketBox, true, {{2.0, 1.0, 16.0, 4.0}}},
        {"pocket box from contours", trelvik_test::MakePocketBoxFromContours, false, {{2.0, 1.0, 16.0, 4.0}}},
        {"tunnel box", trelvik_test::MakeTunnelBox, false, {{0.0, -1.0, 9.0, 1.0}, {3.0, 1.0, 9.0, 1.0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SurfacePtr s(c.make());
        // Every facet that is not a quad is taken to be a holed facet.
        std::vector<G3Facet*> holed;
        for (int i = 0; i < s->GetFacetCount(); ++i)
            if (F(s.get(), i)->GetEdgeCount() != 4) holed.push_back(F(s.get(), i));
        ASSERT_EQ(c.facets.size(), holed.size());
        for (const HoledFacet& h : c.facets) {
            G3Facet* f = nullptr;
            // The facet is found by its plane ax + by + cz + d = 0, with c = normalZ and d =
            // -normalZ * z. For example, the tunnel's top at z = 3 has d = -3, and its bottom at z
            // = 0 has c = -1 and d = 0.
            for (G3Facet* g : holed)
                if (std::fabs(g->GetPlaneC() - h.normalZ) <= kMeasureTolerance &&
                    std::fabs(g->GetPlaneD() + h.normalZ * h.z) <= kMeasureTolerance)
                    f = g;
            ASSERT_NE(nullptr, f) << "no holed facet facing " << h.normalZ << " at z = " << h.z;
            // Ten edges: four on the outline, four on the hole, and the two bridge edges joining
            // them.
            EXPECT_EQ(10, f->GetEdgeCount());
            // For example, the pocket's top gives 1 * (16 - 4) = 12, and the tunnel's bottom gives
            // -1 * (9 - 1) = -8.
            EXPECT_NEAR(h.normalZ * (h.outline - h.hole), LoopAreaZ(f), kMeasureTolerance);

            // Exactly one vertex pair is passed twice, by two edges that hold
            // only this facet.
            std::map<std::pair<long, long>, std::vector<G3Edge*>> byPair;
            G3FacetEdgeIterator it(f);
            while (it.hasNext()) {
                G3Edge* e = static_cast<G3Edge*>(it.next());
                const long a = e->GetVertex1()->GetId(), b = e->GetVertex2()->GetId();
                byPair[std::minmax(a, b)].push_back(e);
            }
            // Ten edges over nine pairs means exactly one pair carries two edges, namely the
            // bridge.
            ASSERT_EQ(9u, byPair.size());
            for (const auto& entry : byPair) {
                if (entry.second.size() == 1) continue;
                ASSERT_EQ(2u, entry.second.size());
                for (G3Edge* e : entry.second) {
                    // A bridge has this facet on one side only; these edges supply the fixtures'
                    // free sides (two per holed facet).
                    EXPECT_EQ(nullptr, e->GetOtherFacet(f));
                    EXPECT_EQ(c.bridgesVisible, e->GetVisible());
                }
            }

            // The kernel reads the loop back as the outline and the hole.
            G3FacetContourIterator contours(f);
            // A multiset keeps both areas even if they were equal; the doubles are compared
            // exactly below.
            std::multiset<double> areas;
            while (contours.hasNext()) areas.insert(ContourAreaXY(static_cast<G3EdgeList*>(contours.next())));
            EXPECT_EQ((std::multiset<double>{h.hole, h.outline}), areas);
        }
    }
}

// --- the checker reports what is broken ------------------------------------------------

// The protected list-end setters, reached through a member pointer so that
// no element is cast to a type it does not have.
struct FacetAccess : G3Facet {
    // The member pointer is taken inside FacetAccess, where the protected member may be named. Its
    // type is a G3Facet member pointer, so it applies to any G3Facet.
    static void SetLast(G3Facet* f, G3Edge* e) {
        void (G3Facet::*set)(G3Edge*) = &FacetAccess::SetLastEdge;
        (f->*set)(e);
    }
};
struct VertexAccess : G3Vertex {
    // Works like FacetAccess, but for a vertex's list of edges.
    static void SetLast(G3Vertex* v, G3Edge* e) {
        void (G3Vertex::*set)(G3Edge*) = &VertexAccess::SetLastEdge;
        (v->*set)(e);
    }
};

// Each case corrupts one link, names the text the checker must report, and returns an undo action
// that is called before the surface is freed.
struct Corruption {
    const char* name;
    // Breaks the unit box and answers how to mend it (so that the surface
    // can be destroyed safely).
    std::function<std::function<void()>(G3Surface*)> apply;
    const char* fault;       // part of the report
    bool onlyUnreferenced;   // passes when unreferenced elements are allowed
};

TEST(SurfaceCheckerTest, ReportsEachBrokenLink) {
    const Corruption cases[] = {
        {"id", [](G3Surface* s) {
             // An id that no longer matches the vertex's index in the list.
             V(s, 0)->SetId(3);
             return std::function<void()>([s] { V(s, 0)->SetId(0); });
         }, "vertex at index 0 has id 3", false},
        {"facet on both sides", [](G3Surface* s) {
             G3Facet* f = F(s, 0);
             G3Edge* e = f->GetFirstEdge();
             G3Facet* other = e->GetOtherFacet(f);
             // Finds which slot of the edge names the neighbour, so that the same slot can be
             // restored later.
             const bool first = e->GetFacet1() == other;
             auto set = [e, first](G3Facet* g) {
                 if (first)
                     e->SetFacet1(g);
                 else
                     e->SetFacet2(g);
             };
             set(f);
             return std::function<void()>([set, other] { set(other); });
         }, "in the loop of facet 0 holds it on both sides", false},
        {"last edge of a loop", [](G3Surface* s) {
             G3Facet* f = F(s, 0);
             G3Edge* last = f->GetLastEdge();
             // The facet's last-edge field now points at its first edge, so a walk of the loop
             // ends somewhere other than the recorded end.
             FacetAccess::SetLast(f, f->GetFirstEdge());
             return std::function<void()>([f, last] { FacetAccess::SetLast(f, last); });
         }, "facet 0 loop does not end at its last edge", false},
        {"loop without end", [](G3Surface* s) {
             G3Facet* f = F(s, 0);
             // Linking the last edge back to the first turns the loop into a cycle with no null
             // terminator; the undo action clears that link again.
             f->GetLastEdge()->SetFacetLink(f, f->GetFirstEdge());
             return std::function<void()>([f] { f->GetLastEdge()->SetFacetLink(f, nullptr); });
         }, "facet 0 loop does not end", false},
        // Bottom loop 0-2, 2-3, 3-1, 1-0: moving an end of an edge to the top.
        {"loop that does not close", [](G3Surface* s) {
             G3Edge* e = F(s, 0)->GetFirstEdge();
             G3Vertex* old = e->GetVertex1();
             e->SetVertex1(V(s, 7));
             return std::function<void()>([e, old] { e->SetVertex1(old); });
         }, "facet 0 loop does not close", false},
        {"loop that breaks", [](G3Surface* s) {
             G3Facet* f = F(s, 0);
             // The second edge's far end moves to vertex 7, so the second and third edges no
             // longer meet.
             G3Edge* e = f->GetFirstEdge()->GetFacetLink(f);
             G3Vertex* old = e->GetVertex2();
             e->SetVertex2(V(s, 7));
             return std::function<void()>([e, old] { e->SetVertex2(old); });
         }, "facet 0 loop breaks between edges", false},
        {"last edge of a vertex list", [](G3Surface* s) {
             G3Vertex* v = V(s, 0);
             G3Edge* last = v->GetLastEdge();
             VertexAccess::SetLast(v, v->GetFirstEdge());
             return std::function<void()>([v, last] { VertexAccess::SetLast(v, last); });
         }, "vertex 0 list does not end at its last edge", false},
        {"edge left out of a vertex list", [](G3Surface* s) {
             G3Vertex* v = V(s, 0);
             G3Edge* first = v->GetFirstEdge();
             // The edge is removed only from vertex 0's list while still naming vertex 0, so the
             // two sides disagree.
             v->RemoveEdge(first);
             return std::function<void()>([v, first] { v->AddEdge(first); });
         }, "is not in both vertices' lists", false},
        {"vertex without edges", [](G3Surface* s) {
             // A ninth vertex (index 8) with no edges; only the unreferenced allowance tolerates
             // it.
             s->AddVertex(5, 5, 5);
             return std::function<void()>([] {});
         }, "vertex 8 has no edges", true},
        {"edge without facet", [](G3Surface* s) {
             // The box has edges 0 to 11, so this one is index 12, and it is given a null facet.
             s->AddEdge(V(s, 0), V(s, 7), nullptr);
             return std::function<void()>([] {});
         }, "edge 12 has no facet", true},
        {"normal named by no corner", [](G3Surface* s) {
             s->AddNormal(0, 0, 1);
             return std::function<void()>([] {});
         }, "a normal is named by no corner", true},
    };
    for (const Corruption& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh box for each case keeps one corruption from leaking into the next.
        SurfacePtr s(trelvik_test::MakeBox());
        // The box must check clean first, so any fault found afterwards comes from apply.
        ASSERT_EQ("", trelvik_test::CheckTopology(s.get()));
        std::function<void()> mend = c.apply(s.get());
        const std::string fault = trelvik_test::CheckTopology(s.get());
        EXPECT_NE(std::string::npos, fault.find(c.fault)) << fault;
        EXPECT_FALSE(trelvik_test::IsConsistent(s.get()));
        // With the unreferenced allowance (CheckOptions{true}), only the three cases that add a
        // spare element pass.
        EXPECT_EQ(c.onlyUnreferenced, trelvik_test::IsConsistent(s.get(), CheckOptions{true}));
        mend();
        // The undo actions for added elements do nothing, so only those cases still report a fault
        // after mending.
        EXPECT_EQ(c.onlyUnreferenced, !trelvik_test::CheckTopology(s.get()).empty());
    }
}

// Loops that run straight back along the edge they came by, built edge by
// edge as AddFacet would build them if it took such cycles: they walk from
// vertex to vertex, yet the facet lies on both sides of the pair and the
// vertex iterator may repeat a vertex.
TEST(SurfaceCheckerTest, ReportsALoopRunningBackAlongItsEdge) {
    // Each cycle lists vertex indices; edge i joins cycle[i] to the next entry, wrapping round at
    // the end.
    struct Case {
        const char* name;
        std::vector<int> cycle;
        const char* fault;
    } cases[] = {
        {"iterator repeats a vertex", {0, 1, 0, 2}, "vertex iterator yields vertex 0 then 0"},
        {"tail at the loop's seam", {0, 1, 2, 3, 1}, "lies on both sides of edges"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SurfacePtr s(new G3Surface());
        // Vertex i sits at (i % 2, i / 2, 0): 0 at (0, 0), 1 at (1, 0), 2 at (0, 1) and 3 at (1,
        // 1).
        for (int i = 0; i < 4; ++i) s->AddVertex(i % 2, i / 2, 0, 0);
        // The facet is built edge by edge and only then added to the collection, bypassing
        // AddFacet.
        G3Facet* f = new G3Facet();
        for (std::size_t i = 0; i < c.cycle.size(); ++i)
            ASSERT_NE(nullptr, s->AddEdge(V(s.get(), c.cycle[i]), V(s.get(), c.cycle[(i + 1) % c.cycle.size()]), f));
        s->AddFacetToCollection(f);
        // Allowing unreferenced elements keeps vertex 3, which the first cycle never uses, from
        // being the fault that is reported.
        const std::string fault = trelvik_test::CheckTopology(s.get(), CheckOptions{true});
        EXPECT_NE(std::string::npos, fault.find(c.fault)) << fault;
    }
}

// The top facet's correct plane is (0, 0, 1, -1). Reversed still passes through its vertices but
// points inward. Shifted lies 0.5 off its vertices. Scaled by 2, or all zero, it fails the
// unit-length test.
TEST(SurfaceCheckerTest, ReportsAPlaneThatDoesNotFitItsFacet) {
    struct Case {
        const char* name;
        double plane[4];
        const char* fault;
    } cases[] = {
        {"reversed", {0, 0, -1, 1}, "cosine"},
        {"shifted", {0, 0, 1, -0.5}, "misses a vertex"},
        {"not unit", {0, 0, 2, -2}, "length"},
        {"never formed", {0, 0, 0, 0}, "length"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SurfacePtr s(trelvik_test::MakeBox());
        F(s.get(), 1)->SetPlane(c.plane);  // the top
        const std::string fault = trelvik_test::CheckPlanes(s.get());
        EXPECT_NE(std::string::npos, fault.find("facet 1")) << fault;
        EXPECT_NE(std::string::npos, fault.find(c.fault)) << fault;
        // Replacing a plane changes no links, so the topology check must still pass.
        EXPECT_TRUE(trelvik_test::IsConsistent(s.get())) << "topology is not touched";
    }
}

TEST(SurfaceCheckerTest, AReversedFacetIsMisorientedAndChangesTheVolume) {
    // The unit box with its top (z = 1) running clockwise seen from above.
    SurfacePtr s(new G3Surface());
    // The corners use the same bit layout as MakeBox, with bit 0 for x, bit 1 for y and bit 2 for
    // z.
    for (int k = 0; k < 8; ++k) s->AddVertex(k & 1, (k >> 1) & 1, (k >> 2) & 1);
    // The top quad {4, 6, 7, 5} repeats the bottom's order {0, 2, 3, 1} lifted by 4. The bottom
    // faces down, so the top is clockwise seen from above and faces inward.
    const int quads[6][4] = {{0, 2, 3, 1}, {4, 6, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    // const_cast is needed only because AddFacet takes a non-const int pointer.
    for (const auto& q : quads) ASSERT_NE(nullptr, s->AddFacet(4, const_cast<int*>(q), 1));
    // Every pair still has two sides, so links and closedness are intact; only the orientation is
    // wrong.
    EXPECT_TRUE(trelvik_test::IsConsistent(s.get()));
    EXPECT_TRUE(s->GetClosed());
    const SurfaceMeasures m = trelvik_test::Measure(s.get());
    // Each of the top's four edges runs the same way as the side facet next to it.
    EXPECT_EQ(4, m.misorientedPairs);
    EXPECT_EQ(0, m.openPairs);
    EXPECT_NEAR(1.0 / 3.0, m.volume, kMeasureTolerance) << "1 less twice the top's cone from the origin (1/3)";
    // Area ignores orientation, so it stays 6.
    EXPECT_NEAR(6.0, m.area, kMeasureTolerance);
    const ::testing::AssertionResult r = trelvik_test::IsClosedManifold(s.get(), 0, 1.0);
    EXPECT_FALSE(r);
    EXPECT_NE(std::string::npos, std::string(r.message()).find("passed one way")) << r.message();
}

TEST(SurfaceCheckerTest, ClosedManifoldNamesWhatIsMissing) {
    struct Case {
        const char* name;
        std::function<G3Surface*()> make;
        int genus;
        double volume;
        const char* fault;
    } cases[] = {
        {"open", trelvik_test::MakeOpenBox, 0, 1.0, "odd number of sides"},
        {"edge shared by two solids", trelvik_test::MakeTwoBoxesSharingEdge, 0, 2.0, "more than two sides"},
        {"vertex shared by two solids", trelvik_test::MakeTwoBoxesSharingVertex, 0, 2.0, "more than one fan"},
        {"two apart",
         [] {
             // The second box spans x from 2 to 3 and so does not touch the first. The expected
             // report of two components relies on Copy adding it to s; the original is freed by
             // its unique pointer.
             G3Surface* s = trelvik_test::MakeBox();
             SurfacePtr other(trelvik_test::MakeBox(2, 0, 0, 3, 1, 1));
             s->Copy(other.get());
             return s;
         },
         0, 2.0, "2 components"},
        {"wrong genus", trelvik_test::MakeFrame, 0, 8.0, "V - P + F is 0, expected 2"},
        {"wrong volume", trelvik_test::MakeTunnelBox, 1, 27.0, "volume is 24"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SurfacePtr s(c.make());
        const ::testing::AssertionResult r = trelvik_test::IsClosedManifold(s.get(), c.genus, c.volume);
        EXPECT_FALSE(r);
        EXPECT_NE(std::string::npos, std::string(r.message()).find(c.fault)) << r.message();
    }
}

TEST(SurfaceCheckerTest, DoubleSidedSheetIsClosedAndManifold) {
    // Each double-sided facet counts twice on its edges, as the kernel's
    // closedness test counts it, but stays one facet for manifoldness.
    SurfacePtr s(trelvik_test::MakeGridSheet(2, 2));
    // A 2 by 2 sheet of area 4, whose single-sided facets are made double-sided.
    s->ExtendDoubleSidedFacets();
    const SurfaceMeasures m = trelvik_test::Measure(s.get());
    EXPECT_EQ(0, m.openPairs);
    EXPECT_TRUE(s->GetClosed());
    EXPECT_EQ(0, m.nonManifoldPairs);
    EXPECT_EQ(0, m.nonManifoldVertices);
    EXPECT_EQ(0, m.misorientedPairs);
    // The 2 * (2 + 2) = 8 boundary edges each keep one free side, yet with each facet counted
    // twice no pair is left open.
    EXPECT_EQ(8, m.freeSides);
    EXPECT_NEAR(4.0, m.area, kMeasureTolerance);
}

}  // namespace
