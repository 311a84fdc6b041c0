// The two-dimensional helpers shared by the roof generator and the terrain
// code: segment touching, line intersection, turns, slope planes and the
// self-crossing test of a ring.
#include <gtest/gtest.h>

#include <cmath>

#include <trelvik/mesh/G3Point.h>
#include <trelvik/terrain/G3Roof2D.h>
#include <trelvik/terrain/G3RoofVertex.h>
#include <trelvik/terrain/G3RoofGenerator.h>

#include "G3RoofTestSupport.h"

using namespace roof_test;

TEST(G3Roof2D, SegmentsCrossTouchingCrossingAndMissing) {
    struct Case {
        const char* what;
        double p[4][2];
        bool cross;
    } cases[] = {
        {"proper crossing", {{0, 0}, {10, 10}, {0, 10}, {10, 0}}, true},
        {"meet at an end point", {{0, 0}, {10, 0}, {10, 0}, {10, 10}}, true},
        {"end point inside the other", {{0, 0}, {10, 0}, {5, 0}, {5, 5}}, true},
        // Crossed 5e-6 from the end of a segment of length 10: no end lies on
        // the other segment and the parameter is outside the open interval.
        {"crossing next to an end", {{0, 0}, {10, 0}, {5e-6, -1}, {5e-6, 1}}, false},
        {"parallel and disjoint", {{0, 0}, {10, 0}, {0, 1}, {10, 1}}, false},
        {"collinear and apart", {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, false},
        {"lines cross beyond the segments", {{0, 0}, {1, 1}, {3, 0}, {2, 1}}, false},
    };
    for (const Case& c : cases) {
        G3Point a(c.p[0][0], c.p[0][1], 0), b(c.p[1][0], c.p[1][1], 0), d(c.p[2][0], c.p[2][1], 0),
            e(c.p[3][0], c.p[3][1], 0);
        EXPECT_EQ(SegmentsCross(&a, &b, &d, &e), c.cross) << c.what;
        EXPECT_EQ(SegmentsCross(&d, &e, &a, &b), c.cross) << c.what << " (swapped)";
    }
}

TEST(G3Roof2D, LinesIntersect2DGivesParametersOrLeavesThemForParallelLines) {
    G3Point p(0, 0, 0), q(10, 0, 0), r(2, 5, 0), s(2, -5, 0);
    double t = -7, u = -7;
    ASSERT_TRUE(LinesIntersect2D(&p, &q, &r, &s, &t, &u));
    // q + t (p - q) = (2, 0) = s + u (r - s).
    EXPECT_NEAR(t, 0.8, 1e-12);
    EXPECT_NEAR(u, 0.5, 1e-12);
    G3Point far1(20, 1, 0), far2(30, 1, 0);
    ASSERT_TRUE(LinesIntersect2D(&p, &q, &r, &s, &t, &u));
    t = u = 42;
    EXPECT_FALSE(LinesIntersect2D(&p, &q, &far1, &far2, &t, &u));
    EXPECT_EQ(t, 42);
    EXPECT_EQ(u, 42);
}

TEST(G3Roof2D, TurnsAndPlaneEquality) {
    G3Point a(0, 0, 0), b(0, 10, 0), c(10, 10, 0), d(-10, 10, 0), e(0, 20, 0), f(0, -5, 0);
    EXPECT_EQ(TurnDirection(&a, &b, &c), 1);    // up, then right: clockwise
    EXPECT_EQ(TurnDirection(&a, &b, &d), -1);   // up, then left
    EXPECT_EQ(TurnDirection(&a, &b, &e), 0);    // straight on
    EXPECT_EQ(TurnDirection(&a, &b, &f), 0);    // straight back
    EXPECT_TRUE(TurnsClockwise(&a, &b, &b, &c));
    EXPECT_FALSE(TurnsClockwise(&a, &b, &b, &d));
    EXPECT_TRUE(TurnsClockwise(&a, &b, &b, &f));   // reverses: counts as clockwise
    EXPECT_FALSE(TurnsClockwise(&a, &b, &b, &e));  // same direction
    const double e1[4] = {0.6, 0, 0.8, 1};
    const double e2[4] = {0.6, 0, 0.8, 1 + 0.9e-6};
    const double e3[4] = {0.6, 0, 0.8, 1 + 1.1e-6};
    EXPECT_TRUE(PlanesEqual(e1, e2));
    EXPECT_FALSE(PlanesEqual(e1, e3));
}

// The slope plane contains its edge, rises into the building (to the right
// of the direction of travel) at the slope angle, and a degenerate edge has
// none.
TEST(G3Roof2D, CalcPitchPlaneRisesToTheRightOfTheEdge) {
    for (double angle : {M_PI / 6, M_PI / 4, M_PI / 3}) {
        G3Point p(0, 0, 2), q(0, 10, 2);
        double e[4];
        ASSERT_TRUE(CalcPitchPlane(&p, &q, angle, e));
        auto side = [&](double x, double y, double z) { return e[0] * x + e[1] * y + e[2] * z + e[3]; };
        EXPECT_NEAR(side(0, 0, 2), 0, 1e-12);
        EXPECT_NEAR(side(0, 10, 2), 0, 1e-12);
        // One unit inside (x = 1) the plane is tan(angle) higher.
        EXPECT_NEAR(side(1, 5, 2 + std::tan(angle)), 0, 1e-12);
        EXPECT_NEAR(std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]), 1.0, 1e-12);
    }
    G3Point p(3, 3, 0), q(3, 3, 0);
    double e[4] = {9, 9, 9, 9};
    EXPECT_FALSE(CalcPitchPlane(&p, &q, M_PI / 4, e));
    EXPECT_EQ(e[0], 0);
    EXPECT_EQ(e[3], 0);
}

namespace {

G3RoofVertex* Ring(const std::vector<std::array<double, 2>>& xy) {
    G3RoofVertex* head = nullptr;
    for (const auto& p : xy) {
        G3RoofVertex* v = new G3RoofVertex(G3Point(p[0], p[1], 0));
        if (head == nullptr) {
            v->SetHead(true);
            head = v;
        } else {
            G3RoofVertex* last = head->GetPrev();
            last->SetNext(v);
            v->SetPrev(last);
            v->SetNext(head);
            head->SetPrev(v);
        }
    }
    return head;
}

void FreeRing(G3RoofVertex* head) {
    G3RoofVertex* v = head->GetNext();
    while (v != head) {
        G3RoofVertex* n = v->GetNext();
        delete v;
        v = n;
    }
    delete head;
}

}  // namespace

TEST(G3Roof2D, IsSelfCrossingFindsCrossingsAndTouchingVertices) {
    struct Case {
        const char* what;
        std::vector<std::array<double, 2>> xy;
        bool crossing;
    } cases[] = {
        {"rectangle", {{0, 0}, {0, 10}, {20, 10}, {20, 0}}, false},
        {"L shape", {{0, 0}, {0, 20}, {10, 20}, {10, 10}, {30, 10}, {30, 0}}, false},
        {"bow tie", {{0, 0}, {10, 10}, {10, 0}, {0, 10}}, true},
        {"notch tip on the opposite side", {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {6, 0}, {5, 10}, {4, 0}}, true},
        {"notch through the opposite side", {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {6, 0}, {5, 12}, {4, 0}}, true},
        {"notch short of the opposite side", {{0, 0}, {0, 10}, {10, 10}, {10, 0}, {6, 0}, {5, 9}, {4, 0}}, false},
    };
    for (const Case& c : cases) {
        G3RoofVertex* ring = Ring(c.xy);
        EXPECT_EQ(IsSelfCrossing(ring), c.crossing) << c.what;
        FreeRing(ring);
    }
    EXPECT_FALSE(IsSelfCrossing(nullptr));
}
