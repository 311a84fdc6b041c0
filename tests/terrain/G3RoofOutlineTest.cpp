// Preparing a roof outline: orientation, clean-up of repeated and collinear
// points, the overhang ring, slope planes and their grouping into pitches;
// and the outlines that Regen refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include <trelvik/mesh/G3Surface.h>
#include <trelvik/terrain/G3Roof2D.h>
#include <trelvik/terrain/G3RoofGenerator.h>
#include <trelvik/terrain/G3RoofVertex.h>

#include "G3RoofTestSupport.h"
#include "support/SurfaceChecker.h"

using namespace roof_test;

namespace {

const double kHip = M_PI / 4.0;

std::vector<G3RoofVertex*> RingVertices(G3RoofVertex* head) {
    std::vector<G3RoofVertex*> out;
    if (head == nullptr) return out;
    G3RoofVertex* v = head;
    do {
        out.push_back(v);
        v = v->GetNext();
    } while (v != head);
    return out;
}

// Points i-1 -> i of a ring, for checking that a vertex's edge is the
// expected one.
bool EdgeIs(G3RoofVertex* v, double ax, double ay, double bx, double by) {
    return v->GetPrev()->GetX() == ax && v->GetPrev()->GetY() == ay && v->GetX() == bx && v->GetY() == by;
}

int CountRingOf(G3RoofVertex* head) {
    return static_cast<int>(RingVertices(head).size());
}

// A copy of the ring in the same order (heads flagged as in the original).
G3RoofVertex* CopyOf(G3RoofVertex* head) {
    G3RoofVertex* out = nullptr;
    for (G3RoofVertex* v : RingVertices(head)) {
        G3RoofVertex* c = new G3RoofVertex(v);
        if (out == nullptr) {
            out = c;
        } else {
            c->SetHead(false);
            G3RoofVertex* last = out->GetPrev();
            last->SetNext(c);
            c->SetPrev(last);
            c->SetNext(out);
            out->SetPrev(c);
        }
    }
    return out;
}

}  // namespace

// Counter-clockwise input is reversed in place: the ring runs clockwise and
// slope i sits on the edge from point i to point i+1.
TEST(G3RoofOutline, CounterClockwiseOutlineIsReversed) {
    Outline o({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, kHip);
    for (int i = 0; i < 4; ++i) o.SetAngle(i, 0.1 * (i + 1));
    G3RoofGenerator gen(nullptr, 0, 0, 0);
    G3RoofVertex* ring = nullptr;
    ASSERT_TRUE(gen.PrepareContour(&o.pointList, &o.angleList, &ring));
    EXPECT_EQ(gen.GetClockWiseDirection(ring), 1);
    const std::vector<G3RoofVertex*> v = RingVertices(ring);
    ASSERT_EQ(v.size(), 4u);
    for (G3RoofVertex* w : v) {
        const int i = w->GetEdgeIndex();
        const G3Point& from = *o.points[i];
        const G3Point& to = *o.points[(i + 1) % 4];
        EXPECT_TRUE(EdgeIs(w, to.GetX(), to.GetY(), from.GetX(), from.GetY()) ||
                    EdgeIs(w, from.GetX(), from.GetY(), to.GetX(), to.GetY()));
        EXPECT_EQ(w->GetX(), from.GetX());
        EXPECT_EQ(w->GetY(), from.GetY());
        EXPECT_DOUBLE_EQ(w->GetAngle(), 0.1 * (i + 1));
    }
    EXPECT_TRUE(ring->IsHead());
    G3RoofVertex* one = ring;
    gen.DeleteUselessVertices(nullptr, &one);  // already clean: nothing goes
    EXPECT_EQ(RingVertices(one).size(), 4u);
    gen.GetRings()->add(one);
}

// A point in the middle of a side is dropped and the merged side keeps the
// slope and edge index of its second half; repeated points become one.
TEST(G3RoofOutline, MidSidePointAndRepeatedPointsAreRemoved) {
    Outline o;
    o.Add(0, 0, 0.3);
    o.Add(0, 5, 0.4);   // middle of the left side: edge (0,0)->(0,5)
    o.Add(0, 10, 0.5);  // second half (0,5)->(0,10)
    o.Add(0, 10, 0.6);  // repeated
    o.Add(10, 10, 0.7);
    o.Add(10, 0, 0.8);
    G3RoofGenerator gen(nullptr, 0, 0, 0);
    G3RoofVertex* ring = nullptr;
    ASSERT_TRUE(gen.PrepareContour(&o.pointList, &o.angleList, &ring));
    gen.GetRings()->add(ring);
    const std::vector<G3RoofVertex*> v = RingVertices(ring);
    ASSERT_EQ(v.size(), 4u);
    int heads = 0;
    for (G3RoofVertex* w : v) {
        heads += w->IsHead() ? 1 : 0;
        if (w->GetX() == 0 && w->GetY() == 10) {
            EXPECT_TRUE(EdgeIs(w, 0, 0, 0, 10));
            EXPECT_EQ(w->GetEdgeIndex(), 2);
            EXPECT_DOUBLE_EQ(w->GetAngle(), 0.5);
        }
    }
    EXPECT_EQ(heads, 1);
    EXPECT_EQ(gen.GetClockWiseDirection(ring), 1);
}

// Two distinct points collapse to one vertex, which has no orientation and
// no slope plane; a single point is nothing at all.
TEST(G3RoofOutline, DegenerateOutlines) {
    {
        Outline o({{0, 0}, {10, 0}}, kHip);
        G3RoofGenerator gen(nullptr, 0, 0, 0);
        G3RoofVertex* ring = nullptr;
        ASSERT_TRUE(gen.PrepareContour(&o.pointList, &o.angleList, &ring));
        ASSERT_NE(ring, nullptr);
        EXPECT_EQ(ring->GetNext(), ring);
        EXPECT_EQ(gen.GetClockWiseDirection(ring), 0);
        EXPECT_FALSE(gen.FirstLevelInitialization(ring));
        gen.GetRings()->add(ring);
    }
    {
        Outline o({{3, 4}}, kHip);
        G3RoofGenerator gen(nullptr, 0, 0, 0);
        G3RoofVertex* ring = nullptr;
        EXPECT_FALSE(gen.PrepareContour(&o.pointList, &o.angleList, &ring));
        EXPECT_EQ(ring, nullptr);
    }
    {
        Outline o({{0, 0}, {5, 0}, {10, 0}}, kHip);  // all collinear
        G3RoofGenerator gen(nullptr, 0, 0, 0);
        G3RoofVertex* ring = nullptr;
        ASSERT_TRUE(gen.PrepareContour(&o.pointList, &o.angleList, &ring));
        EXPECT_EQ(gen.GetClockWiseDirection(ring), 0);
        gen.GetRings()->add(ring);
    }
    G3RoofGenerator gen(nullptr, 0, 0, 0);
    EXPECT_EQ(gen.GetClockWiseDirection(static_cast<G3RoofVertex*>(nullptr)), 0);
}

// Outlines that Regen refuses leave the output untouched.
TEST(G3RoofOutline, RegenRefusesBadOutlines) {
    struct Case {
        const char* what;
        std::vector<std::array<double, 2>> xy;
        int flatEdge;  // index given slope 0, or -1
        int dropAngles;
    } cases[] = {
        {"empty", {}, -1, 0},
        {"one angle short", {{0, 0}, {0, 10}, {10, 10}, {10, 0}}, -1, 1},
        {"a flat edge", {{0, 0}, {0, 10}, {10, 10}, {10, 0}}, 2, 0},
        {"self-touching", {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {6, 0}, {5, 10}, {4, 0}}, -1, 0},
        {"self-crossing", {{0, 0}, {10, 10}, {10, 0}, {0, 10}}, -1, 0},
        {"two points", {{0, 0}, {10, 0}}, -1, 0},
    };
    for (const Case& c : cases) {
        Outline o(c.xy, kHip);
        if (c.flatEdge >= 0) o.SetAngle(c.flatEdge, 0.0);
        for (int k = 0; k < c.dropAngles; ++k) o.angleList.removeLast();
        G3Surface out;
        G3RoofGenerator gen(&out, 0, 0, 0);
        EXPECT_FALSE(gen.Regen(&o.pointList, &o.angleList)) << c.what;
        EXPECT_EQ(out.GetFacetCount(), 0) << c.what;
        EXPECT_EQ(out.GetVertexCount(), 0) << c.what;
    }
}

// The list form decides at the lowest point between its nearest distinct
// neighbours, so a closed list (first point repeated at the end) gets its
// true orientation either way round.
TEST(G3RoofOutline, OrientationOfPointLists) {
    Outline ccw({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, kHip);
    Outline cw;
    ccw.ReverseInto(&cw);
    EXPECT_EQ(G3RoofGenerator::GetClockWiseDirection(&ccw.pointList), -1);
    EXPECT_EQ(G3RoofGenerator::GetClockWiseDirection(&cw.pointList), 1);
    Outline line({{0, 0}, {5, 0}, {10, 0}}, kHip);
    EXPECT_EQ(G3RoofGenerator::GetClockWiseDirection(&line.pointList), 0);
    GArrayCollection empty;
    EXPECT_EQ(G3RoofGenerator::GetClockWiseDirection(&empty), 0);
}

// The overhang ring moves every edge outwards by the overhang and down by
// overhang tan(angle); each outline vertex links to its corner. Parallel
// neighbouring edges cannot be offset.
TEST(G3RoofOutline, OffsetMovesEdgesOutwardsAndDown) {
    Outline o({{0, 0}, {0, 10}, {20, 10}, {20, 0}}, kHip);
    G3RoofGenerator gen(nullptr, 0, 0, 0);
    G3RoofVertex* ring = nullptr;
    ASSERT_TRUE(gen.PrepareContour(&o.pointList, &o.angleList, &ring));
    gen.GetRings()->add(ring);
    G3RoofVertex* out = nullptr;
    ASSERT_TRUE(G3RoofGenerator::Offset(ring, M_PI / 6, 1.0, &out));
    gen.GetRings()->add(out);
    for (G3RoofVertex* v : RingVertices(ring)) {
        G3RoofVertex* c = v->GetUpper();
        ASSERT_NE(c, nullptr);
        EXPECT_NEAR(c->GetX(), v->GetX() == 0 ? -1 : 21, 1e-12);
        EXPECT_NEAR(c->GetY(), v->GetY() == 0 ? -1 : 11, 1e-12);
        EXPECT_NEAR(c->GetZ(), -std::tan(M_PI / 6), 1e-12);
        EXPECT_EQ(c->GetEdgeIndex(), v->GetEdgeIndex());
    }
    EXPECT_EQ(RingVertices(out).size(), 4u);

    // A ring with a vertex between two collinear edges (built by hand:
    // preparation would remove it).
    G3RoofVertex* straight = nullptr;
    for (auto p : std::vector<std::array<double, 2>>{{0, 0}, {0, 5}, {0, 10}, {10, 10}, {10, 0}}) {
        G3RoofVertex* v = new G3RoofVertex(G3Point(p[0], p[1], 0));
        if (straight == nullptr) {
            v->SetHead(true);
            straight = v;
        } else {
            G3RoofVertex* last = straight->GetPrev();
            last->SetNext(v);
            v->SetPrev(last);
            v->SetNext(straight);
            straight->SetPrev(v);
        }
    }
    gen.GetRings()->add(straight);
    G3RoofVertex* none = nullptr;
    EXPECT_FALSE(G3RoofGenerator::Offset(straight, kHip, 1.0, &none));
    EXPECT_EQ(none, nullptr);
}

// With an overhang the roof covers the enlarged outline, whose eaves lie at
// -overhang tan(slope): a 20 x 10 rectangle with overhang 1 at pi/4 gives the
// hipped roof of 22 x 12 at z = -1, ridge (5,5,5)-(15,5,5).
TEST(G3RoofOutline, OverhangRoofCoversEnlargedOutline) {
    Outline o({{0, 0}, {0, 10}, {20, 10}, {20, 0}}, kHip);
    G3Surface out;
    G3RoofGenerator gen(&out, 0, 0, 1.0);
    ASSERT_TRUE(gen.Regen(&o.pointList, &o.angleList));
    ASSERT_EQ(out.GetFacetCount(), 4);
    double plan = 0;
    for (int i = 0; i < 4; ++i) plan += PlanArea(FacetAt(&out, i));
    EXPECT_NEAR(plan, 22.0 * 12.0, 1e-9);
    EXPECT_NEAR(trelvik_test::SurfaceArea(&out), 22.0 * 12.0 * std::sqrt(2.0), 1e-9);
    bool ridge = false;
    for (int i = 0; i < 4; ++i) ridge = ridge || HasVertexAt(FacetAt(&out, i), 15, 5, 5);
    EXPECT_TRUE(ridge);
    EXPECT_TRUE(HasVertexAt(FacetAt(&out, 0), -1, -1, -1) || HasVertexAt(FacetAt(&out, 1), -1, -1, -1) ||
                HasVertexAt(FacetAt(&out, 2), -1, -1, -1) || HasVertexAt(FacetAt(&out, 3), -1, -1, -1));
    EXPECT_EQ(trelvik_test::CheckTopology(&out), "");
}

// The host's own overhang ring follows the slope planes down to -overhang:
// each edge lies (overhang + z) / tan(angle) outside its outline edge.
TEST(G3RoofOutline, OverhangContourFollowsTheSlopePlanes) {
    Outline o({{0, 0}, {0, 10}, {20, 10}, {20, 0}}, M_PI / 3);
    G3RoofGenerator gen(nullptr, 0, 0, 2.0);
    G3RoofVertex* ring = nullptr;
    ASSERT_TRUE(gen.PrepareContour(&o.pointList, &o.angleList, &ring));
    gen.GetRings()->add(ring);
    G3RoofVertex* slice = gen.MakeOverhangContour(ring);
    ASSERT_NE(slice, nullptr);
    gen.GetRings()->add(slice);
    const double d = 2.0 / std::tan(M_PI / 3);
    for (G3RoofVertex* v : RingVertices(slice)) {
        EXPECT_NEAR(std::fabs(v->GetX() - 10) , 10 + d, 1e-9);
        EXPECT_NEAR(std::fabs(v->GetY() - 5), 5 + d, 1e-9);
        EXPECT_NEAR(v->GetZ(), -2.0, 1e-9);
        EXPECT_DOUBLE_EQ(v->GetAngle(), M_PI / 3);
    }
}

// Collinear edges with equal slopes share one pitch; its base polygons are
// sorted along the line. Edges of the same line with different slopes do
// not share.
TEST(G3RoofOutline, CollinearEdgesWithEqualSlopesShareAPitch) {
    // A U: the two tips' top edges lie on y = 10.
    Outline o({{0, 0}, {0, 10}, {4, 10}, {4, 4}, {6, 4}, {6, 10}, {10, 10}, {10, 0}}, kHip);
    G3RoofGenerator gen(nullptr, 0, 0, 0);
    G3RoofVertex* ring = nullptr;
    ASSERT_TRUE(gen.PrepareContour(&o.pointList, &o.angleList, &ring));
    gen.GetRings()->add(ring);
    ASSERT_TRUE(gen.FirstLevelInitialization(ring));
    EXPECT_EQ(gen.GetPitchCount(), 7);
    int shared = -1;
    for (int i = 0; i < gen.GetPitchCount(); ++i)
        if (gen.GetPitch(i)->GetPolygonCount() == 2) shared = i;
    ASSERT_GE(shared, 0);
    G3RoofPitch* pitch = gen.GetPitch(shared);
    // Sorted from a point far ahead along the first edge's head direction:
    // both heads lie on y = 10 and come in order of distance from it.
    G3RoofVertex* a = pitch->GetPolygon(0);
    G3RoofVertex* b = pitch->GetPolygon(1);
    EXPECT_EQ(a->GetY(), 10);
    EXPECT_EQ(b->GetY(), 10);
    EXPECT_NE(a->GetX() < 5, b->GetX() < 5);
    for (G3RoofVertex* v : RingVertices(ring)) {
        if (v->GetY() == 10 && v->GetPrev()->GetY() == 10) {
            EXPECT_EQ(v->GetPitchIndex(), shared);
        }
    }

    Outline steeper({{0, 0}, {0, 10}, {4, 10}, {4, 4}, {6, 4}, {6, 10}, {10, 10}, {10, 0}}, kHip);
    steeper.SetAngle(6, M_PI / 3);
    G3RoofGenerator gen2(nullptr, 0, 0, 0);
    G3RoofVertex* ring2 = nullptr;
    ASSERT_TRUE(gen2.PrepareContour(&steeper.pointList, &steeper.angleList, &ring2));
    gen2.GetRings()->add(ring2);
    ASSERT_TRUE(gen2.FirstLevelInitialization(ring2));
    EXPECT_EQ(gen2.GetPitchCount(), 8);
}

// The pitch lookup answers the first pitch in list order whose plane is
// equal to the given one, as a scan of all pitches does, also when planes
// lie within twice the tolerance of each other.
TEST(G3RoofOutline, PitchLookupFindsTheFirstEqualPitch) {
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> pick(0, 11);
    std::uniform_real_distribution<double> near(-0.9e-6, 0.9e-6);
    G3RoofGenerator gen(nullptr, 0, 0, 0);
    std::vector<std::array<double, 4>> base;
    for (int k = 0; k < 12; ++k) base.push_back({0.6, 0.0, 0.8, 0.25 * k});
    auto plainIndex = [&gen](const double* e) {
        for (int i = 0; i < gen.GetPitchCount(); ++i)
            if (PlanesEqual(gen.GetPitch(i)->GetPlane(), e)) return i;
        return -1;
    };
    for (int round = 0; round < 300; ++round) {
        std::array<double, 4> e = base[pick(rng)];
        e[3] += near(rng);
        e[0] += near(rng) * 0.5;
        const int expected = plainIndex(e.data());
        ASSERT_EQ(gen.GetPitchIndex(e.data()), expected) << "round " << round;
        if (expected == -1) {
            G3RoofVertex* v = new G3RoofVertex(G3Point(round, 0, 0));
            G3RoofVertex* w = new G3RoofVertex(G3Point(round, 1, 0));
            v->SetNext(w);
            v->SetPrev(w);
            w->SetNext(v);
            w->SetPrev(v);
            v->SetHead(true);
            w->SetPlane(e.data());
            gen.MakeDefaultPitch(w);
            gen.GetRings()->add(v);
        }
    }
    EXPECT_GT(gen.GetPitchCount(), 12);
}

namespace {

std::vector<std::array<double, 2>> CyclicPoints(G3RoofVertex* head) {
    std::vector<std::array<double, 2>> pts;
    for (G3RoofVertex* v : RingVertices(head)) pts.push_back({v->GetX(), v->GetY()});
    // Rotate to the smallest point so that rings with different heads compare.
    auto low = std::min_element(pts.begin(), pts.end());
    std::rotate(pts.begin(), low, pts.end());
    return pts;
}

}  // namespace

// Cleaning only around a few inserted vertices of an otherwise clean ring
// leaves the same ring as the full clean-up.
TEST(G3RoofOutline, LocalCleanUpMatchesTheFullOne) {
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> coordinate(0, 6);
    G3RoofGenerator gen(nullptr, 0, 0, 0);
    int compared = 0;
    for (int round = 0; round < 300; ++round) {
        Outline o;
        for (int k = 0; k < 12; ++k) o.Add(coordinate(rng), coordinate(rng), 0.5);
        G3RoofVertex* ring = nullptr;
        if (!gen.PrepareContour(&o.pointList, &o.angleList, &ring)) continue;
        if (CountRingOf(ring) < 3) {
            gen.GetRings()->add(ring);
            continue;
        }
        std::vector<G3RoofVertex*> v = RingVertices(ring);
        G3RoofVertex* at = v[rng() % v.size()];
        G3RoofVertex* before = at->GetPrev();
        // Four new corners, each a neighbour's point, a point between
        // neighbours, or a lattice point.
        for (int k = 0; k < 4; ++k) {
            G3Point p(coordinate(rng), coordinate(rng), 0);
            if (rng() % 3 == 0) p = G3Point(before->GetX(), before->GetY(), 0);
            if (rng() % 4 == 0) p = G3Point((before->GetX() + at->GetX()) / 2, (before->GetY() + at->GetY()) / 2, 0);
            G3RoofVertex* c = new G3RoofVertex(p);
            G3RoofVertex* prev = at->GetPrev();
            prev->SetNext(c);
            c->SetPrev(prev);
            c->SetNext(at);
            at->SetPrev(c);
        }
        G3RoofVertex* copy = CopyOf(ring);
        G3RoofVertex* copyBefore = copy;
        for (G3RoofVertex* w = ring; w != before; w = w->GetNext()) copyBefore = copyBefore->GetNext();
        gen.DeleteUselessVertices(nullptr, &ring);
        gen.DeleteUselessVerticesNear(&copy, copyBefore, 6);
        ASSERT_EQ(ring == nullptr, copy == nullptr) << "round " << round;
        if (ring != nullptr) {
            EXPECT_EQ(CyclicPoints(ring), CyclicPoints(copy)) << "round " << round;
            ++compared;
            gen.GetRings()->add(ring);
            gen.GetRings()->add(copy);
        }
    }
    EXPECT_GT(compared, 100);
}
