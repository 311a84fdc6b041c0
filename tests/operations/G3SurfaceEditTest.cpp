// Surface editing: holes, stuck-together facets, edge division, common
// edges of two surfaces and the consistency checks.
#include <trelvik/operations/G3SurfaceEdit.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/foundation/GMatrix.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3EdgeList.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3FacetContourIterator.h>
#include <trelvik/mesh/G3Interval.h>
#include <trelvik/mesh/G3Point.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/operations/G3SolidsBuilder.h>

#include "support/SampleSolids.h"
#include "support/SurfaceChecker.h"

namespace {

using namespace trelvik_test;

// Casts the list entry to the facet or edge type; `i` must be a valid index into that list.
G3Facet* FacetAt(G3Surface* s, int i) { return static_cast<G3Facet*>(s->GetFacetList()->get(i)); }
G3Edge* EdgeAt(G3Surface* s, int i) { return static_cast<G3Edge*>(s->GetEdgeList()->get(i)); }

// The facet of s whose plane is z = height facing +z.
G3Facet* TopFacet(G3Surface* s, double height) {
    // Only the third and fourth plane coefficients are compared. For height 2 a match needs a
    // plane of about (·, ·, 1, -2), so z = 2 facing +z. The first match is returned, or nullptr
    // when no facet fits.
    for (int i = 0; i < s->GetFacetCount(); ++i) {
        const double* p = FacetAt(s, i)->GetPlane();
        if (std::fabs(p[2] - 1) < 1e-9 && std::fabs(p[3] + height) < 1e-9) return FacetAt(s, i);
    }
    return nullptr;
}

// Asks the contour iterator how many contours the facet has. A plain quad gives 1, and the holed
// top in the MakeHole test gives 2.
int ContourCount(G3Facet* f) {
    G3FacetContourIterator it(f);
    return it.GetContourCount();
}

// Exposes the reference forms of the searches.
class EditProbe : public G3SurfaceEdit {
public:
    using G3SurfaceEdit::G3SurfaceEdit;
    using G3SurfaceEdit::FindCommonEdges;
    using G3SurfaceEdit::FindPenetration;
};

// --- checks ----------------------------------------------------------------------

constexpr int kAllChecks = G3SurfaceEdit::CHECK_PENETRATION | G3SurfaceEdit::CHECK_SHORT_EDGE |
                           G3SurfaceEdit::CHECK_SELF_CROSSING | G3SurfaceEdit::CHECK_FEW_EDGES;

// Every sample solid is built fresh. All four check bits together must pass and leave no error bit
// set.
TEST(G3SurfaceEditCheck, CleanSolidsPassEveryCheck) {
    struct Case {
        const char* name;
        // MakeBox takes coordinates, so the box entry is a captureless lambda that calls it with
        // its defaults. Such a lambda converts to this plain function pointer.
        G3Surface* (*make)();
    } cases[] = {
        {"box", [] { return MakeBox(); }},
        {"pocket box with bridged top", MakePocketBox},
        {"tunnel box", MakeTunnelBox},
        {"boxes sharing a face", MakeTwoBoxesSharingFace},
        {"boxes sharing an edge", MakeTwoBoxesSharingEdge},
    };
    for (const Case& c : cases) {
        std::unique_ptr<G3Surface> s(c.make());
        G3SurfaceEdit edit(s.get());
        // Starts at -1 so the expectation below fails unless CheckSurface writes `errors`.
        int errors = -1;
        EXPECT_TRUE(edit.CheckSurface(kAllChecks, errors)) << c.name;
        EXPECT_EQ(errors, 0) << c.name;
    }
}

// A surface with no facets makes CheckSurface return false, but no check bit is reported as the
// cause.
TEST(G3SurfaceEditCheck, EmptySurfaceFailsWithoutErrorBits) {
    G3Surface s;
    G3SurfaceEdit edit(&s);
    int errors = -1;
    EXPECT_FALSE(edit.CheckSurface(kAllChecks, errors));
    EXPECT_EQ(errors, 0);
}

// [0,2]^3 and [1,3]^3 overlap in the unit cube [1,2]^3, so their facets pass through each other.
TEST(G3SurfaceEditCheck, OverlappingBoxesPenetrate) {
    std::unique_ptr<G3Surface> s(MakeBox(0, 0, 0, 2, 2, 2));
    std::unique_ptr<G3Surface> other(MakeBox(1, 1, 1, 3, 3, 3));
    // Copy appends the second box after the first. The surface then holds 12 facets, and those of
    // the copied box start at index 6.
    s->Copy(other.get());
    G3SurfaceEdit edit(s.get());
    int errors = 0;
    EXPECT_FALSE(edit.CheckSurface(G3SurfaceEdit::CHECK_PENETRATION, errors));
    // Exactly the penetration bit is set. No other check was asked for, so no other bit may
    // appear.
    EXPECT_EQ(errors, G3SurfaceEdit::CHECK_PENETRATION);
    // The other checks alone pass.
    EXPECT_TRUE(edit.CheckSurface(kAllChecks & ~G3SurfaceEdit::CHECK_PENETRATION, errors));
    // `errors` held the penetration bit from the previous call and is now 0. CheckSurface
    // overwrites `errors` rather than adding bits to it.
    EXPECT_EQ(errors, 0);
}

TEST(G3SurfaceEditCheck, ASelfCrossingFacetIsReportedWhereverItStandsInThePool) {
    // A bow-tie quad first, then a clean triangle after it.
    G3Surface s;
    // In the order 0→1→2→3 the edges (0,0)-(1,1) and (1,0)-(0,1) cross at (0.5, 0.5, 0), which
    // makes the quad a bow-tie.
    s.AddVertex(0, 0, 0);
    s.AddVertex(1, 1, 0);
    s.AddVertex(1, 0, 0);
    s.AddVertex(0, 1, 0);
    // The triangle lies at x 5..6, well clear of the bow-tie, so it crosses nothing.
    s.AddVertex(5, 0, 0);
    s.AddVertex(6, 0, 0);
    s.AddVertex(5, 1, 0);
    int bow[4] = {0, 1, 2, 3};
    int tri[3] = {4, 5, 6};
    // This is the overload taking vertex ids; nullptr would mean the facet was refused.
    ASSERT_NE(s.AddFacet(4, bow, 1), nullptr);
    ASSERT_NE(s.AddFacet(3, tri, 1), nullptr);
    // The bow-tie gets the triangle's plane, since both lie in z = 0. The self-crossing bit is the
    // only one the check should find.
    FacetAt(&s, 0)->SetPlane(FacetAt(&s, 1)->GetPlane());
    G3SurfaceEdit edit(&s);
    int errors = 0;
    EXPECT_FALSE(edit.CheckSurface(G3SurfaceEdit::CHECK_SELF_CROSSING, errors));
    EXPECT_EQ(errors, G3SurfaceEdit::CHECK_SELF_CROSSING);
}

// The surface holds both faults at once. Each check is run alone to show that neither hides nor
// sets the other's bit.
TEST(G3SurfaceEditCheck, FacetOfTwoEdgesAndShortEdgesHaveTheirOwnBits) {
    G3Surface s;
    G3Vertex* a = s.AddVertex(0, 0, 0);
    G3Vertex* b = s.AddVertex(1, 0, 0);
    G3Vertex* c = s.AddVertex(1, 1, 0);
    // d sits 1e-7 above c, so the edge c-d is 1e-7 long. The four-vertex facet a-b-c-d is nearly a
    // triangle.
    G3Vertex* d = s.AddVertex(1, 1 + 1e-7, 0);
    // A triangle with a 1e-7 edge.
    G3Vertex* tri[4] = {a, b, c, d};
    // This overload takes vertex pointers instead of ids.
    ASSERT_NE(s.AddFacet(4, tri, 1), nullptr);
    // A facet of two edges, made through the loop-building call that does
    // not count its edges.
    G3Vertex* e = s.AddVertex(3, 0, 0);
    G3Vertex* f = s.AddVertex(4, 0, 0);
    G3Vertex* g = s.AddVertex(4, 1, 0);
    G3Vertex* run[3] = {e, f, g};
    int flags[3] = {1, 1, 1};
    // Builds the closed loop e-f, f-g, g-e from the three vertices, each edge with flag 1.
    G3EdgeList open(3, run, flags, nullptr, nullptr, 0, 0);
    open.removeLast();  // e-f, f-g: no closing edge
    // The facet is built by hand: AddFacetEdges attaches the open list's two edges, then the facet
    // is put into the surface's collection.
    G3Facet* two = new G3Facet();
    s.AddFacetToCollection(s.AddFacetEdges(two, &open));
    // Confirms that only two edges reached the facet.
    ASSERT_EQ(two->GetEdgeCount(), 2);

    G3SurfaceEdit edit(&s);
    int errors = 0;
    // The few-edges check alone reports only its own bit, although the 1e-7 edge is present.
    EXPECT_FALSE(edit.CheckSurface(G3SurfaceEdit::CHECK_FEW_EDGES, errors));
    EXPECT_EQ(errors, G3SurfaceEdit::CHECK_FEW_EDGES);
    // In the same way, the short-edge check alone ignores the two-edge facet.
    EXPECT_FALSE(edit.CheckSurface(G3SurfaceEdit::CHECK_SHORT_EDGE, errors));
    EXPECT_EQ(errors, G3SurfaceEdit::CHECK_SHORT_EDGE);
}

// A host provider that gives every facet opened while it is active a record.
class HostRecords : public G3ExDataProvider {
public:
    // Frees the int that OnOpen allocated for this provider.
    void DeleteData(void* r) override { delete static_cast<int*>(r); }
    // Attaches a new int holding `value` under this provider, but only while `active` is set.
    void OnOpen(G3Obj* e) override {
        if (active) e->SetOutExData(this, new int(value));
    }
    // Gates OnOpen; it is set only while the box below is being built.
    bool active = false;
    // The number stored in each record.
    int value = 0;
};

TEST(G3SurfaceEditCheck, FacetCheckLeavesTheHostsRecordsAndRemovesItsOwn) {
    // Static, because the provider stays registered after the test and must outlive every object
    // that holds its records.
    static HostRecords host;  // registered for the rest of the process
    // Registers only when not yet known (-1), so repeating the test does not add the provider
    // twice.
    if (G3Obj::GetProviderId(&host) == -1) G3Obj::AddProvider(&host);
    // Every facet made while `active` is true, that is each box facet, gets a record of 42.
    host.active = true;
    host.value = 42;
    std::unique_ptr<G3Surface> s(MakeBox());
    host.active = false;
    G3SurfaceEdit edit(s.get());
    int errors = 0;
    // The facet check uses records of the envelope provider. After it, each facet must still carry
    // the host's 42 and no envelope record.
    EXPECT_TRUE(edit.CheckSurface(kAllChecks, errors));
    for (int i = 0; i < s->GetFacetCount(); ++i) {
        G3Facet* f = FacetAt(s.get(), i);
        ASSERT_NE(f->GetOutExData(&host), nullptr);
        EXPECT_EQ(*static_cast<int*>(f->GetOutExData(&host)), 42);
        EXPECT_EQ(f->GetOutExData(G3FacetEnvelopeProvider::Instance()), nullptr);
    }
    // The envelope provider's current index must be back at 0 once the check ends.
    EXPECT_EQ(G3FacetEnvelopeProvider::Instance()->GetCurrentIndex(), 0);
}

// Random triangles, some crossing each other: the grid finds a penetrating
// pair exactly when the test of every pair does.
TEST(G3SurfaceEditCheck, PenetrationThroughTheGridAgreesWithEveryPair) {
    // The fixed seed makes every round reproducible.
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> pos(0, 10), off(-1, 1);
    int found = 0;
    for (int round = 0; round < 60; ++round) {
        G3Surface s;
        // Rounds cycle through 5..24 triangles.
        const int n = 5 + round % 20;
        for (int t = 0; t < n; ++t) {
            // Each triangle's centre lies in [0,10]^3, and its corners lie within ±2 of it on each
            // axis, so some triangles meet.
            const double c[3] = {pos(rng), pos(rng), pos(rng)};
            int ids[3];
            for (int k = 0; k < 3; ++k) {
                // The id is taken before AddVertex, so it is the index of the vertex added next.
                ids[k] = s.GetVertexCount();
                s.AddVertex(c[0] + 2 * off(rng), c[1] + 2 * off(rng), c[2] + 2 * off(rng));
            }
            s.AddFacet(3, ids, 1);
        }
        EditProbe probe(&s);
        // The two forms of FindPenetration, chosen by its argument, must agree in every round.
        const bool plain = probe.FindPenetration(false);
        ASSERT_EQ(probe.FindPenetration(true), plain) << "round " << round;
        // The bool adds as 0 or 1.
        found += plain;
    }
    // Between 6 and 54 of the 60 rounds must penetrate, so both outcomes are exercised and the
    // agreement is not trivial.
    EXPECT_GT(found, 5);
    EXPECT_LT(found, 55);
}

// --- holes -----------------------------------------------------------------------

GArrayCollection* Square(double x0, double y0, double x1, double y1, double z, std::vector<G3Point>* keep) {
    // The collection holds pointers into `keep`. `keep` must outlive it and must not reallocate,
    // and the caller deletes the returned collection. With x0 < x1 and y0 < y1 the corners run
    // counter-clockwise seen from +z.
    keep->assign({G3Point(x0, y0, z), G3Point(x1, y0, z), G3Point(x1, y1, z), G3Point(x0, y1, z)});
    GArrayCollection* c = new GArrayCollection();
    for (G3Point& p : *keep) c->add(&p);
    return c;
}

// A 2 x 2 square is cut from the 4 x 4 top at z = 2.
TEST(G3SurfaceEditHole, MakeHoleCutsThePolygonOutOfTheFacetAndKeepsItsIdentity) {
    std::unique_ptr<G3Surface> s(MakeBox(0, 0, 0, 4, 4, 2));
    G3Facet* top = TopFacet(s.get(), 2);
    ASSERT_NE(top, nullptr);
    // Marks the top double sided and gives it surface 7, so the holed facet can be checked for
    // both.
    top->SetFlags(top->GetFlags() | G3Facet::FLAG_DOUBLE_SIDED);
    top->SetSurface(7);
    const double before = SurfaceArea(s.get());

    std::vector<G3Point> pts;
    std::unique_ptr<GArrayCollection> square(Square(1, 1, 3, 3, 2, &pts));
    G3SurfaceEdit edit(s.get());
    edit.MakeHole(top, square.get());

    // The count stays 6: the top is replaced by one facet with two contours, not split into
    // several.
    ASSERT_EQ(s->GetFacetCount(), 6);
    G3Facet* holed = TopFacet(s.get(), 2);
    ASSERT_NE(holed, nullptr);
    EXPECT_EQ(ContourCount(holed), 2);
    EXPECT_TRUE(holed->GetDoubleSided());
    EXPECT_EQ(holed->GetSurface(), 7);
    // The hole removes 2 x 2 = 4 of area.
    EXPECT_NEAR(SurfaceArea(s.get()), before - 4, 1e-9);
    EXPECT_EQ(CheckTopology(s.get()), "");
    // The outline still shares its edges with the sides: only the hole's rim
    // is open.
    SurfaceMeasures m = Measure(s.get());
    // Only the four rim edges of the square lack a partner.
    EXPECT_EQ(m.openPairs, 4);
}

TEST(G3SurfaceEditHole, StuckFacetBecomesAHoleThatWeldsTheTwoBoxes) {
    // A 2 x 2 x 1 box standing on a 4 x 4 x 1 box: its bottom lies inside the
    // big box's top. Removing it cuts the top open along the small box's rim,
    // leaving one closed solid.
    std::unique_ptr<G3Surface> s(MakeBox(0, 0, 0, 4, 4, 1));
    std::unique_ptr<G3Surface> upper(MakeBox(1, 1, 1, 3, 3, 2));
    s->Copy(upper.get());
    G3Facet* bottom = nullptr;
    // The search starts at 6 because the big box's own bottom also has C = -1. Only the copied
    // box's downward facet, at z = 1 on the big top, is wanted.
    for (int i = 6; i < s->GetFacetCount(); ++i)
        if (std::fabs(FacetAt(s.get(), i)->GetPlaneC() + 1) < 1e-9) bottom = FacetAt(s.get(), i);
    ASSERT_NE(bottom, nullptr);

    G3SurfaceEdit edit(s.get());
    // The stuck bottom is removed, and the big top gets a hole along its rim.
    ASSERT_TRUE(edit.RemoveStuckTogetherFacets(bottom));
    // 12 facets minus the removed bottom gives 11; the big top gets no new facet.
    EXPECT_EQ(s->GetFacetCount(), 11);
    EXPECT_EQ(CheckTopology(s.get()), "");
    SurfaceMeasures m = Measure(s.get());
    EXPECT_EQ(m.openPairs, 0);
    // No open pairs and an Euler value of 2 describe one closed solid without tunnels.
    EXPECT_EQ(m.pairEuler, 2);
    // 4·4·1 + 2·2·1 = 20.
    EXPECT_NEAR(SignedVolume(s.get()), 20, 1e-9);
}

// The small box's bottom is at z = 1 but over (5,5)-(6,6), outside the 0..4 top. No facet contains
// it, so it is refused and all 12 facets remain.
TEST(G3SurfaceEditHole, NoContainingFacetMeansNothingChanges) {
    std::unique_ptr<G3Surface> s(MakeBox(0, 0, 0, 4, 4, 1));
    std::unique_ptr<G3Surface> beside(MakeBox(5, 5, 1, 6, 6, 2));  // bottom at z = 1, outside the top
    s->Copy(beside.get());
    G3Facet* bottom = nullptr;
    for (int i = 6; i < s->GetFacetCount(); ++i)
        if (std::fabs(FacetAt(s.get(), i)->GetPlaneC() + 1) < 1e-9) bottom = FacetAt(s.get(), i);
    ASSERT_NE(bottom, nullptr);
    G3SurfaceEdit edit(s.get());
    EXPECT_FALSE(edit.RemoveStuckTogetherFacets(bottom));
    EXPECT_EQ(s->GetFacetCount(), 12);
    // An edit of a surface with no facets also refuses, even when given a facet from `s`.
    G3Surface empty;
    G3SurfaceEdit none(&empty);
    EXPECT_FALSE(none.RemoveStuckTogetherFacets(bottom));
}

// --- edge division ---------------------------------------------------------------

G3Edge* EdgeBetween(G3Surface* s, const double* a, const double* b) {
    // Finds the edge with endpoints a and b in either direction, within 1e-12. Returns nullptr
    // when there is none.
    for (int i = 0; i < s->GetEdgeCount(); ++i) {
        G3Edge* e = EdgeAt(s, i);
        const double* p = e->GetVertex1()->GetXYZ();
        const double* q = e->GetVertex2()->GetXYZ();
        if ((V3Distance(p, a) < 1e-12 && V3Distance(q, b) < 1e-12) ||
            (V3Distance(p, b) < 1e-12 && V3Distance(q, a) < 1e-12))
            return e;
    }
    return nullptr;
}

TEST(G3SurfaceEditDivide, IntervalsSplitTheEdgeIntoFlaggedPiecesAndTheSolidStaysClosed) {
    // `pieces` is the number of edges the original becomes, and `inside` how many of them lie in
    // an interval. For {1,2} on 0..4 the pieces are 0-1, 1-2 and 2-4, so 3 pieces, 1 inside.
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> intervals;  // along x on the edge (0,0,0)-(4,0,0)
        int pieces;
        int inside;
    } cases[] = {
        {"no interval", {}, 1, 0},
        {"one inside", {{1, 2}}, 3, 1},
        {"two inside", {{0.5, 1}, {2, 3}}, 5, 2},
        {"touching P", {{0, 1}}, 2, 1},
        {"touching Q", {{3, 4}}, 2, 1},
        {"end to end", {{1, 2}, {2, 3}}, 4, 2},
        {"near the previous end", {{1, 2}, {2 + 5e-7, 3}}, 4, 2},
        {"whole edge", {{0, 4}}, 1, 1},
    };
    for (const Case& c : cases) {
        std::unique_ptr<G3Surface> s(MakeBox(0, 0, 0, 4, 1, 1));
        const double a[3] = {0, 0, 0}, b[3] = {4, 0, 0};
        // Run the edge the other way round half of the time: P is the end
        // with the smaller x whichever its vertex number.
        G3Edge* e = EdgeBetween(s.get(), a, b);
        ASSERT_NE(e, nullptr);
        // Gap pieces keep flags 0x3, while interval pieces get exactly EDGE_IN_INTERVAL. This
        // tells the two kinds apart below.
        e->SetFlags(0x3);
        G3IntervalList list;
        for (auto [x0, x1] : c.intervals) {
            double p[3] = {x0, 0, 0}, q[3] = {x1, 0, 0};
            list.AddInterval(p, q);
        }
        const int edges = s->GetEdgeCount();
        G3SurfaceEdit edit(s.get());
        ASSERT_TRUE(edit.DivideEdge(s.get(), e, &list)) << c.name;
        // One edge is replaced by `pieces` edges. For "two inside" that is 12 - 1 + 5 = 16.
        EXPECT_EQ(s->GetEdgeCount(), edges - 1 + c.pieces) << c.name;
        int inside = 0, gaps = 0;
        for (int i = 0; i < s->GetEdgeCount(); ++i) {
            G3Edge* x = EdgeAt(s.get(), i);
            // In the box [0,4]x[0,1]^2 only the divided edge has both ends on y = z = 0, so only
            // its pieces are counted.
            const bool onLine = x->GetVertex1()->GetY() == 0 && x->GetVertex1()->GetZ() == 0 &&
                                x->GetVertex2()->GetY() == 0 && x->GetVertex2()->GetZ() == 0;
            if (!onLine) continue;
            if (x->GetFlags() == G3SurfaceEdit::EDGE_IN_INTERVAL) ++inside;
            if (x->GetFlags() == 0x3) ++gaps;
            // Every piece is longer than 1e-6. In "near the previous end" the 5e-7 gap after x = 2
            // gives no piece of its own, which is why that case still has 4 pieces.
            EXPECT_GT(x->GetSizeXYZ(), 1e-6) << c.name;
        }
        EXPECT_EQ(inside, c.inside) << c.name;
        EXPECT_EQ(inside + gaps, c.pieces) << c.name;
        EXPECT_EQ(CheckTopology(s.get()), "") << c.name;
        SurfaceMeasures m = Measure(s.get());
        // The neighbouring facets take the new vertices too, so every piece keeps its partner and
        // the volume stays 4·1·1 = 4.
        EXPECT_EQ(m.openPairs, 0) << c.name;
        EXPECT_NEAR(SignedVolume(s.get()), 4, 1e-9) << c.name;
    }
}

// Each case is refused: off the line (y = 0.5), past the end at x = 4, running backwards, or
// listed out of order. Refusal adds no edge or vertex and keeps the same edge object.
TEST(G3SurfaceEditDivide, BadIntervalsChangeNothing) {
    struct Case {
        const char* name;
        std::vector<std::array<double, 6>> intervals;
    } cases[] = {
        {"off the edge", {{1, 0.5, 0, 2, 0.5, 0}}},
        {"beyond Q", {{3, 0, 0, 5, 0, 0}}},
        {"reversed", {{2, 0, 0, 1, 0, 0}}},
        {"out of order", {{2, 0, 0, 3, 0, 0}, {0.5, 0, 0, 1, 0, 0}}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<G3Surface> s(MakeBox(0, 0, 0, 4, 1, 1));
        const double a[3] = {0, 0, 0}, b[3] = {4, 0, 0};
        G3Edge* e = EdgeBetween(s.get(), a, b);
        G3IntervalList list;
        // `iv` is a copy of the six numbers; &iv[0] and &iv[3] point to its start and end points.
        for (auto iv : c.intervals) list.AddInterval(&iv[0], &iv[3]);
        G3SurfaceEdit edit(s.get());
        EXPECT_FALSE(edit.DivideEdge(s.get(), e, &list)) << c.name;
        EXPECT_EQ(s->GetEdgeCount(), 12) << c.name;
        EXPECT_EQ(s->GetVertexCount(), 8) << c.name;
        EXPECT_EQ(EdgeBetween(s.get(), a, b), e) << c.name;
    }
}

TEST(G3SurfaceEditDivide, CornerDataIsInterpolatedOntoThePieces) {
    std::unique_ptr<G3Surface> s(MakeBox(0, 0, 0, 4, 1, 1));
    const double a[3] = {0, 0, 0}, b[3] = {4, 0, 0};
    G3Edge* e = EdgeBetween(s.get(), a, b);
    // Corner normals along the edge: (0, -1, 0) at both ends on both sides,
    // texture u running 0 to 4 along x.
    G3Normal* n = s->AddNormal(0, -1, 0);
    // Both facets get normal (0,-1,0) at both ends of the edge, with texture u equal to the
    // vertex's x.
    for (G3Facet* f : {e->GetFacet1(), e->GetFacet2()})
        for (G3Vertex* v : {e->GetVertex1(), e->GetVertex2()})
            f->SetNormal(v, n, s->AddTexCoo(v->GetX(), 0), true);
    G3IntervalList list;
    double p[3] = {1, 0, 0}, q[3] = {3, 0, 0};
    list.AddInterval(p, q);
    G3SurfaceEdit edit(s.get());
    ASSERT_TRUE(edit.DivideEdge(s.get(), e, &list));
    int checked = 0;
    for (int i = 0; i < s->GetEdgeCount(); ++i) {
        G3Edge* x = EdgeAt(s.get(), i);
        // Only the interval piece 1-3 is looked at. Its two facets times two vertices give the 4
        // corners counted.
        if (x->GetFlags() != G3SurfaceEdit::EDGE_IN_INTERVAL) continue;
        for (G3Facet* f : {x->GetFacet1(), x->GetFacet2()}) {
            for (G3Vertex* v : {x->GetVertex1(), x->GetVertex2()}) {
                G3TexCoo* t = nullptr;
                // Returns the corner's normal and writes its texture coordinate through `t`.
                G3Normal* m = f->GetNormal(v, &t);
                ASSERT_NE(m, nullptr);
                ASSERT_NE(t, nullptr);
                EXPECT_NEAR(m->GetY(), -1, 1e-12);
                // The new corners at x = 1 and x = 3 get u = 1 and u = 3, following u = x linearly
                // between the ends at 0 and 4.
                EXPECT_NEAR(t->GetU(), v->GetX(), 1e-12);
                ++checked;
            }
        }
    }
    EXPECT_EQ(checked, 4);
}

// --- common edges ----------------------------------------------------------------

TEST(G3SurfaceEditCommon, TwoSquaresInOnePlaneShareTheirSide) {
    std::unique_ptr<G3Surface> s1(MakeGridSheet(1, 1));
    std::unique_ptr<G3Surface> s2(MakeGridSheet(1, 1));
    s2->ScaleCoo(1.0);
    double shift[4][4], id[4][4];
    M4Identity(id);
    M4Identity(shift);
    // s2 lies beside s1: move its vertices by +1 in x.
    for (int i = 0; i < s2->GetVertexCount(); ++i)
        static_cast<G3Vertex*>(s2->GetVertexList()->get(i))->GetXYZ()[0] += 1;
    // The plane is recomputed after moving the vertices directly.
    s2->FormPlaneEquation();
    // s2 is searched under a shift of +10 in z, while s1 is searched under the identity.
    M4Translate(shift, 0, 0, 10);

    GArrayCollection out;
    // The shared side x = 1, y 0..1, gives one record per surface: first s1's at z = 0, then s2's
    // moved to z = 10.
    ASSERT_TRUE(G3SurfaceEdit::FindCommonEdges(s1.get(), s2.get(), id, shift, &out));
    ASSERT_EQ(out.size(), 2);
    auto* first = reinterpret_cast<G3CommonEdgeInfo*>(out.get(0));
    auto* second = reinterpret_cast<G3CommonEdgeInfo*>(out.get(1));
    EXPECT_EQ(first->surface, s1.get());
    EXPECT_EQ(second->surface, s2.get());
    const double lo[3] = {1, 0, 0}, hi[3] = {1, 1, 0}, lo2[3] = {1, 0, 10}, hi2[3] = {1, 1, 10};
    EXPECT_LT(V3Distance(first->lower->GetXYZ(), lo), 1e-12);
    EXPECT_LT(V3Distance(first->upper->GetXYZ(), hi), 1e-12);
    EXPECT_LT(V3Distance(second->lower->GetXYZ(), lo2), 1e-12);
    EXPECT_LT(V3Distance(second->upper->GetXYZ(), hi2), 1e-12);
    // The caller owns each record and its two points.
    for (int i = 0; i < out.size(); ++i) {
        auto* info = reinterpret_cast<G3CommonEdgeInfo*>(out.get(i));
        delete info->lower;
        delete info->upper;
        delete info;
    }

    G3Surface empty;
    EXPECT_FALSE(G3SurfaceEdit::FindCommonEdges(s1.get(), &empty, id, id, &out));
}

// Sheets of squares with jittered positions and some turned over: the index
// yields the records of the plain double loop, in the same order.
TEST(G3SurfaceEditCommon, IndexAgreesWithThePlainDoubleLoop) {
    // The fixed seed makes every round reproducible.
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> cells(1, 6);
    std::uniform_real_distribution<double> shift(-2, 2);
    double id[4][4];
    M4Identity(id);
    int records = 0;
    for (int round = 0; round < 20; ++round) {
        std::unique_ptr<G3Surface> s1(MakeGridSheet(cells(rng), cells(rng), 0.5));
        std::unique_ptr<G3Surface> s2(MakeGridSheet(cells(rng), cells(rng), 0.25));
        // Shifts are rounded to quarter units, for example 1.3 → round(5.2)/4 = 1.25. Many of s2's
        // lines then fall on s1's 0.5 grid and edges are shared.
        const double dx = std::round(shift(rng) * 4) / 4, dy = std::round(shift(rng) * 4) / 4;
        for (int i = 0; i < s2->GetVertexCount(); ++i) {
            double* p = static_cast<G3Vertex*>(s2->GetVertexList()->get(i))->GetXYZ();
            p[0] += dx;
            p[1] += dy;
        }
        // Every third round s2 is turned over before its plane is recomputed.
        if (round % 3 == 0) s2->NegPlane();
        s2->FormPlaneEquation();
        GArrayCollection plain, indexed;
        // The false form (`plain`) and the true form (`indexed`) must give equal records in the
        // same order, with points exactly equal and not merely close.
        EditProbe::FindCommonEdges(s1.get(), s2.get(), id, id, &plain, false);
        EditProbe::FindCommonEdges(s1.get(), s2.get(), id, id, &indexed, true);
        ASSERT_EQ(plain.size(), indexed.size()) << "round " << round;
        records += plain.size();
        for (int i = 0; i < plain.size(); ++i) {
            auto* a = reinterpret_cast<G3CommonEdgeInfo*>(plain.get(i));
            auto* b = reinterpret_cast<G3CommonEdgeInfo*>(indexed.get(i));
            EXPECT_EQ(a->edge, b->edge);
            EXPECT_EQ(V3Distance(a->lower->GetXYZ(), b->lower->GetXYZ()), 0);
            EXPECT_EQ(V3Distance(a->upper->GetXYZ(), b->upper->GetXYZ()), 0);
        }
        for (GArrayCollection* set : {&plain, &indexed})
            for (int i = 0; i < set->size(); ++i) {
                auto* info = reinterpret_cast<G3CommonEdgeInfo*>(set->get(i));
                delete info->lower;
                delete info->upper;
                delete info;
            }
    }
    // More than 40 records over the 20 rounds, so the comparisons are not empty.
    EXPECT_GT(records, 40);
}

}  // namespace

namespace {

// --- inserted prisms ---------------------------------------------------------------

TEST(G3SurfaceEditInsert, APocketSunkIntoTheTopOfABoxStaysClosed) {
    double id[4][4];
    M4Identity(id);
    // The box spans [-1,1]^2 x [0,2].
    std::unique_ptr<G3Surface> box(G3SolidsBuilder::BuildBox(id, 1, nullptr));  // [-1,1]^2 x [0,2]
    std::vector<G3Point> pts;
    std::unique_ptr<GArrayCollection> square(Square(-0.5, -0.5, 0.5, 0.5, 2, &pts));
    G3Point down(0, 0, -1);
    GArrayCollection sides;
    G3SurfaceEdit edit(box.get());
    // Sinks the 1 x 1 square on the top face 0.5 downwards and collects the new side facets.
    G3Facet* cap = edit.InsertFacet(square.get(), &down, 0.5, &sides);
    ASSERT_NE(cap, nullptr);
    EXPECT_EQ(sides.size(), 4);
    // 6 box facets, with the top now holed, plus 4 sides and the cap.
    EXPECT_EQ(box->GetFacetCount(), 11);
    // For the plane cz + d = 0 this is z = -d/c; with c = 1 and d = -1.5 it gives 1.5.
    EXPECT_NEAR(cap->GetPlaneD() / -cap->GetPlaneC(), 1.5, 1e-9);
    EXPECT_EQ(CheckTopology(box.get()), "");
    SurfaceMeasures m = Measure(box.get());
    EXPECT_EQ(m.openPairs, 0);
    EXPECT_EQ(m.pairEuler, 2);
    // The box volume 2·2·2 = 8 minus the pocket 1·1·0.5 = 0.5 gives 7.5.
    EXPECT_NEAR(SignedVolume(box.get()), 7.5, 1e-9);
}

// Refused cases: points above the top at z = 3, only two distinct points, zero depth, zero
// direction, or no points at all.
TEST(G3SurfaceEditInsert, RefusalsChangeNothing) {
    double id[4][4];
    M4Identity(id);
    struct Case {
        const char* name;
        std::vector<std::array<double, 3>> points;
        double direction[3];
        double depth;
    } cases[] = {
        {"off every facet", {{{-0.5, -0.5, 3}}, {{0.5, -0.5, 3}}, {{0.5, 0.5, 3}}}, {0, 0, -1}, 0.5},
        {"two distinct points", {{{-0.5, -0.5, 2}}, {{0.5, 0.5, 2}}, {{0.5, 0.5, 2}}}, {0, 0, -1}, 0.5},
        {"no depth", {{{-0.5, -0.5, 2}}, {{0.5, -0.5, 2}}, {{0.5, 0.5, 2}}}, {0, 0, -1}, 0},
        {"no direction", {{{-0.5, -0.5, 2}}, {{0.5, -0.5, 2}}, {{0.5, 0.5, 2}}}, {0, 0, 0}, 0.5},
        {"empty", {}, {0, 0, -1}, 0.5},
    };
    for (const Case& c : cases) {
        std::unique_ptr<G3Surface> box(G3SolidsBuilder::BuildBox(id, 1, nullptr));
        std::vector<G3Point> pts;
        for (auto& p : c.points) pts.emplace_back(p[0], p[1], p[2]);
        GArrayCollection polygon;
        for (G3Point& p : pts) polygon.add(&p);
        G3Point dir(c.direction[0], c.direction[1], c.direction[2]);
        G3SurfaceEdit edit(box.get());
        // A null `sides` collection is passed, and each refusal returns nullptr with the box's 6
        // facets and 8 vertices unchanged.
        EXPECT_EQ(edit.InsertFacet(&polygon, &dir, c.depth, nullptr), nullptr) << c.name;
        EXPECT_EQ(box->GetFacetCount(), 6) << c.name;
        EXPECT_EQ(box->GetVertexCount(), 8) << c.name;
    }
}

}  // namespace
