/*
 * Unit tests for the G3Math routines and the free geometry functions beside them. They cover
 * orientation and area signs in a two-axis projection, convexity, angles, line and plane
 * intersections, plane fitting over point lists, and envelopes. The Points helper owns heap
 * G3Point objects and exposes them as a GObjArrayIterator, so routines that walk an iterator can
 * be fed literal coordinate lists. Most tests are table-driven: each row holds inputs and the
 * expected result, and the inputs are streamed into the failure message so a failing row can be
 * identified.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/foundation/GEnvelope.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Math.h>
#include <trelvik/mesh/G3Point.h>

namespace {

// A literal constant, since M_PI is not part of standard C++.
constexpr double kPi = 3.14159265358979323846;

// Points handed to the polygon routines through an iterator.
class Points {
public:
    // Only the first three values of each inner list are read, as x, y and z, so each inner list
    // must hold at least three. The list is copied into a vector because std::initializer_list has
    // no subscript operator.
    Points(std::initializer_list<std::initializer_list<double>> pts) {
        for (auto p : pts) {
            std::vector<double> c(p);
            m_Points.emplace_back(new G3Point(c[0], c[1], c[2]));
        }
        // The GObj pointers are gathered only after every point exists, so m_Objs lines up index
        // for index with m_Points. The push_back relies on G3Point* converting to GObj*.
        for (auto& p : m_Points) m_Objs.push_back(p.get());
    }
    // Each call builds a fresh iterator over m_Objs that points into this object's storage, so the
    // Points must outlive the iterator. Tests reassign their iterator before reusing it for
    // another list.
    GObjArrayIterator It() { return GObjArrayIterator(static_cast<int>(m_Objs.size()), m_Objs.data()); }

private:
    // unique_ptr keeps each G3Point at a fixed address while the vector grows, so the raw pointers
    // in m_Objs stay valid.
    std::vector<std::unique_ptr<G3Point>> m_Points;
    // Non-owning views of the same points, in the element type the iterator takes.
    std::vector<GObj*> m_Objs;
};

// Compares the coefficients a, b, c, d of a*x + b*y + c*z + d in order. Callers pass tol 0.0 to
// require exact zeros where a routine must clear its output on failure.
void ExpectPlane(const double* plane, double a, double b, double c, double d, double tol = 1e-12) {
    EXPECT_NEAR(plane[0], a, tol);
    EXPECT_NEAR(plane[1], b, tol);
    EXPECT_NEAR(plane[2], c, tol);
    EXPECT_NEAR(plane[3], d, tol);
}

}  // namespace

// --- Orientation in a projection ------------------------------------------------

TEST(G3MathOrientation, MaxCooDropsTheDominantAxisWithTiesToXThenY) {
    // Each row pairs a normal with the two axes expected to remain after its largest-magnitude
    // component is dropped. For {0, 0.5, 1}, |z| is largest, so (0, 1) remain. For {-3, 1, 2}, |x|
    // wins, leaving (1, 2). On ties x is dropped before y, and the zero vector acts like a
    // three-way tie.
    struct Case {
        double n[3];
        int i, j;
    } cases[] = {
        {{1, 1, 1}, 1, 2},  {{0, 1, 1}, 0, 2}, {{0, 0.5, 1}, 0, 1}, {{-3, 1, 2}, 1, 2},
        {{0, -2, 1}, 0, 2}, {{0, 0, -1}, 0, 1}, {{0, 0, 0}, 1, 2},
    };
    for (const Case& c : cases) {
        // Both outputs start at -1 so that an output the routine never writes fails the check.
        int i = -1, j = -1;
        G3Math::GetMaxCoo(c.n, &i, &j);
        EXPECT_EQ(i, c.i) << c.n[0] << " " << c.n[1] << " " << c.n[2];
        EXPECT_EQ(j, c.j) << c.n[0] << " " << c.n[1] << " " << c.n[2];
    }
}

TEST(G3MathOrientation, AreaSignsAndTheirTolerance) {
    const double a[3] = {0, 0, 0}, b[3] = {1, 0, 0}, c[3] = {0, 1, 0};
    // Doubled signed area in the (0, 1) projection: the unit right triangle has area 0.5, so the
    // result is 1.
    EXPECT_DOUBLE_EQ(G3Math::GetArea2(a, b, c, 0, 1), 1.0);
    EXPECT_EQ(G3Math::GetAreaSign(a, b, c, 0, 1), 1);
    EXPECT_EQ(G3Math::GetAreaSign(a, c, b, 0, 1), -1);
    // Swapping the axes mirrors the projection.
    EXPECT_EQ(G3Math::GetAreaSign(a, b, c, 1, 0), -1);
    // CalcSquare has the opposite sign of GetArea2.
    EXPECT_DOUBLE_EQ(G3Math::CalcSquare(a[0], a[1], b[0], b[1], c[0], c[1]), -1.0);
    // The value matches the 2D cross product of the two pairs: 2*5 - 3*4 = -2.
    EXPECT_DOUBLE_EQ(G3Math::CalcSquare(2, 3, 4, 5), -2.0);

    // Doubled area 5e-13 is inside the dead band; 2e-12 is not.
    const double tiny[3] = {1, 5e-13, 0};
    EXPECT_EQ(G3Math::GetAreaSign(a, b, tiny, 0, 1), 0);
    // IsCollinear agrees with a zero area sign for the same triple.
    EXPECT_TRUE(G3Math::IsCollinear(a, b, tiny, 0, 1));
    const double small[3] = {1, 2e-12, 0};
    // The sign threshold therefore lies between 5e-13 and 2e-12.
    EXPECT_EQ(G3Math::GetAreaSign(a, b, small, 0, 1), 1);
}

// Every row is checked in both vertex orders, so the result must not depend on winding. The vertex
// (0,0), the edge midpoint (2,0) and the hypotenuse point (2,2) all count as inside. (1, -1e-3),
// just below edge a-b, is outside, so the boundary tolerance is narrower than 1e-3.
TEST(G3MathOrientation, PointInTriangleCountsTheBoundaryInEitherOrientation) {
    const double a[3] = {0, 0, 0}, b[3] = {4, 0, 0}, c[3] = {0, 4, 0};
    struct Case {
        double p[3];
        bool inside;
    } cases[] = {
        {{1, 1, 0}, true}, {{2, 0, 0}, true}, {{0, 0, 0}, true}, {{2, 2, 0}, true},
        {{3, 3, 0}, false}, {{-1, 1, 0}, false}, {{1, -1e-3, 0}, false},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(G3Math::PointInTriangle(k.p, a, b, c, 0, 1), k.inside) << k.p[0] << "," << k.p[1];
        EXPECT_EQ(G3Math::PointInTriangle(k.p, a, c, b, 0, 1), k.inside) << k.p[0] << "," << k.p[1];
    }
}

// Expected results: 1 for convex in either winding, 2 when a reflex corner exists, and 0 when the
// points are collinear or fewer than three. The same L-shape appears with its reflex corner (1,1)
// in the middle, first and last. A test that skipped the corners at the wrap-around would
// therefore misreport one of them.
TEST(G3MathOrientation, ConvexTestExaminesEveryCornerIncludingTheFirst) {
    struct Case {
        const char* name;
        Points pts;
        int expected;
    };
    Case cases[] = {
        {"square", Points{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, 1},
        {"square clockwise", Points{{0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {0, 0, 0}}, 1},
        {"L, reflex corner in the middle", Points{{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}}, 2},
        {"trapezoid", Points{{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}}, 1},
        {"L, reflex corner first", Points{{1, 1, 0}, {1, 2, 0}, {0, 2, 0}, {0, 0, 0}, {2, 0, 0}, {2, 1, 0}}, 2},
        {"L, reflex corner at the end", Points{{1, 2, 0}, {0, 2, 0}, {0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}}, 2},
        {"collinear", Points{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, 0},
        {"two points", Points{{0, 0, 0}, {1, 0, 0}}, 0},
        {"one point", Points{{0, 0, 0}}, 0},
    };
    // Taken by non-const reference because Points::It is not a const member.
    for (Case& c : cases) {
        GObjArrayIterator it = c.pts.It();
        EXPECT_EQ(G3Math::ConvexTest(&it, 0, 1), c.expected) << c.name;
    }
}

// The rows fit this rule: the direction of b from a in the projection, minus start, brought into
// [0, 2π). For example, b = (1,0) has direction 0, and start π/2 gives -π/2, wrapped to 1.5π. For
// b = (0,-1) with start 3π, 1.5π - 3π = -1.5π wraps to 0.5π.
TEST(G3MathOrientation, CalcAngleIsBroughtIntoOneTurn) {
    const double a[3] = {0, 0, 0};
    struct Case {
        double b[3];
        double start;
        double expected;
    } cases[] = {
        {{0, -1, 0}, 0.0, 1.5 * kPi}, {{1, 0, 0}, 0.0, 0.0},        {{1, 0, 0}, 0.5 * kPi, 1.5 * kPi},
        {{0, 1, 0}, 0.5 * kPi, 0.0},  {{-1, 0, 0}, -kPi, 0.0},      {{0, -1, 0}, 3 * kPi, 0.5 * kPi},
    };
    for (const Case& c : cases) {
        const double r = G3Math::CalcAngle(a, c.b, c.start, 0, 1);
        EXPECT_NEAR(r, c.expected, 1e-12) << c.b[0] << "," << c.b[1] << " start " << c.start;
        // The range is asserted on every row, so a wrap that lands on 2π instead of 0 also fails.
        EXPECT_GE(r, 0.0);
        EXPECT_LT(r, 2 * kPi);
    }
    // The (1, 2) projection reads y as first and z as second coordinate.
    const double up[3] = {0, 0, 1};
    // up has y = 0 and z = 1, so its projected direction is straight up the second axis: π/2.
    EXPECT_NEAR(G3Math::CalcAngle(a, up, 0.0, 1, 2), 0.5 * kPi, 1e-12);
}

TEST(G3MathOrientation, FindLineIntersectionOfUnboundedLines) {
    const double a[3] = {0, 0, 7}, b[3] = {1, 0, 9};
    const double c[3] = {3, -1, 0}, d[3] = {3, 1, 0};
    double out[3], t = 0;
    // In the (0, 1) projection, line a-b runs along the x axis with x rising 1 per unit t, and c-d
    // is the line x = 3, so they meet at t = 3. The 3D point interpolates z along a-b: 7 + 3*(9 -
    // 7) = 13.
    ASSERT_EQ(G3Math::FindLineIntersection(a, b, c, d, 0, 1, out, &t), 1);
    EXPECT_DOUBLE_EQ(t, 3.0);  // beyond b: the lines are not bounded
    // The point lies on line a-b in 3D.
    EXPECT_DOUBLE_EQ(out[0], 3.0);
    EXPECT_DOUBLE_EQ(out[1], 0.0);
    EXPECT_DOUBLE_EQ(out[2], 13.0);

    const double e[3] = {0, 1, 0}, f[3] = {5, 1, 0};
    // e-f projects to y = 1, parallel to a-b's y = 0, so no intersection is reported.
    EXPECT_EQ(G3Math::FindLineIntersection(a, b, e, f, 0, 1, out, &t), 0);
}

// --- Planes -----------------------------------------------------------------------

TEST(G3MathPlanes, NewellPlaneFollowsTheRightHandRule) {
    double plane[4];
    Points square{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    GObjArrayIterator it = square.It();
    // The counterclockwise unit square seen from +z yields the normal +z. Reversing the order
    // flips it to -z, the right-hand rule.
    EXPECT_TRUE(G3Math::FormPlaneEquation(&it, plane));
    ExpectPlane(plane, 0, 0, 1, 0);

    Points reversed{{0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {0, 0, 0}};
    it = reversed.It();
    EXPECT_TRUE(G3Math::FormPlaneEquation(&it, plane));
    ExpectPlane(plane, 0, 0, -1, 0);

    // A tilted concave polygon: the plane passes through every point.
    Points tilted{{0, 0, 0}, {4, 0, 4}, {4, 4, 4}, {2, 1, 2}, {0, 4, 0}};
    it = tilted.It();
    EXPECT_TRUE(G3Math::FormPlaneEquation(&it, plane));
    // Every tilted point satisfies z = x, so the normal is proportional to (-1, 0, 1) and
    // normalizes to ±√0.5.
    const double s = std::sqrt(0.5);
    ExpectPlane(plane, -s, 0, s, 0);

    Points lifted{{0, 0, 5}, {2, 0, 5}, {2, 2, 5}, {0, 2, 5}};
    it = lifted.It();
    EXPECT_TRUE(G3Math::FormPlaneEquation(&it, plane));
    // z - 5 = 0 gives d = -5.
    ExpectPlane(plane, 0, 0, 1, -5);

    Points collinear{{0, 0, 0}, {1, 1, 1}, {2, 2, 2}};
    it = collinear.It();
    EXPECT_FALSE(G3Math::FormPlaneEquation(&it, plane));
    // Collinear input fails, and the plane is cleared to exact zeros rather than left with the
    // previous result.
    ExpectPlane(plane, 0, 0, 0, 0, 0.0);

    Points two{{0, 0, 0}, {1, 0, 0}};
    it = two.It();
    EXPECT_FALSE(G3Math::FormPlaneEquation(&it, plane));
    ExpectPlane(plane, 0, 0, 0, 0, 0.0);
}

TEST(G3MathPlanes, TriangleAreaAndPlaneThroughItsCentroid) {
    double plane[4];
    const double a[3] = {0, 0, 1}, b[3] = {2, 0, 1}, c[3] = {0, 2, 1};
    // The legs are 2 and 2, so the area is 2*2/2 = 2, and the plane through z = 1 is (0, 0, 1,
    // -1).
    EXPECT_DOUBLE_EQ(G3Facet::CalcRealSquareOfTriangle(a, b, c, plane), 2.0);
    ExpectPlane(plane, 0, 0, 1, -1);

    const double d[3] = {4, 0, 1};
    // Preset to a nonzero value so the exact-zero check proves the degenerate path overwrites the
    // output.
    plane[0] = 9;
    // d lies on the line through a and b, so the triangle has zero area.
    EXPECT_EQ(G3Facet::CalcRealSquareOfTriangle(a, b, d, plane), 0.0);
    ExpectPlane(plane, 0, 0, 0, 0, 0.0);

    double n[3];
    // a, c, b runs clockwise seen from +z, so the unit normal points to -z.
    EXPECT_TRUE(G3Math::CalculateNormal(a, c, b, n));
    EXPECT_DOUBLE_EQ(n[2], -1.0);
    // A degenerate triangle returns false and zeroes the normal.
    EXPECT_FALSE(G3Math::CalculateNormal(a, b, d, n));
    EXPECT_EQ(n[0], 0.0);
    EXPECT_EQ(n[1], 0.0);
    EXPECT_EQ(n[2], 0.0);
}

TEST(G3MathPlanes, FormMaxPlaneTakesTheLargestFanTriangle) {
    double plane[4];
    // The fan triangle (p0, p1, p2) is a sliver; (p0, p2, p3) is large and
    // lies in z = 2.
    Points pts{{0, 0, 2}, {1, 0, 2.001}, {2, 0.001, 2}, {0, 5, 2}};
    GObjArrayIterator it = pts.It();
    // The sliver (p0, p1, p2) would tilt the plane toward p1's z = 2.001. Choosing the largest fan
    // triangle gives z = 2 exactly, so p1 is simply off the plane.
    EXPECT_TRUE(G3Math::FormMaxPlane(&it, plane));
    ExpectPlane(plane, 0, 0, 1, -2);

    Points collinear{{0, 0, 0}, {1, 0, 0}, {3, 0, 0}};
    it = collinear.It();
    // Collinear input fails and clears the plane, as FormPlaneEquation does.
    EXPECT_FALSE(G3Math::FormMaxPlane(&it, plane));
    ExpectPlane(plane, 0, 0, 0, 0, 0.0);

    Points one{{1, 2, 3}};
    it = one.It();
    // Only the return value is checked for a single point.
    EXPECT_FALSE(G3Math::FormMaxPlane(&it, plane));
}

TEST(G3MathPlanes, FormMaxPlaneCooPassesThroughThePoints) {
    int i = -1, j = -1;
    double plane[4];
    // A square at z = 5 with an extra point on one edge: one of the five
    // corner triangles is collinear, yet the plane still lies at z = 5.
    Points square{{0, 0, 5}, {1, 0, 5}, {2, 0, 5}, {2, 2, 5}, {0, 2, 5}};
    GObjArrayIterator it = square.It();
    EXPECT_TRUE(G3Math::FormMaxPlaneCoo(&it, &i, &j, plane));
    ExpectPlane(plane, 0, 0, 1, -5);
    // The normal is along z, so z is dropped and axes 0 and 1 remain, as GetMaxCoo would choose.
    EXPECT_EQ(i, 0);
    EXPECT_EQ(j, 1);

    // A zig-zag that is not planar: the plane is still a unit plane near all
    // of its points, with axes from its dominant component.
    Points wavy{{0, 0, 0}, {4, 0, 0.1}, {4, 4, 0}, {0, 4, 0.1}};
    it = wavy.It();
    EXPECT_TRUE(G3Math::FormMaxPlaneCoo(&it, &i, &j, plane));
    // The points are not coplanar, so only the unit length of the normal is pinned, not its
    // direction.
    EXPECT_NEAR(std::sqrt(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2]), 1.0, 1e-12);
    EXPECT_EQ(i, 0);
    EXPECT_EQ(j, 1);

    // Collinear points: the plane through the origin and the farthest pair
    // contains every point, and the result is false.
    Points line{{0, 1, 0}, {1, 1, 0}, {2, 1, 0}};
    it = line.It();
    EXPECT_FALSE(G3Math::FormMaxPlaneCoo(&it, &i, &j, plane));
    ExpectPlane(plane, 0, 0, 1, 0);

    Points two{{0, 0, 3}, {0, 0, 3}};
    it = two.It();
    EXPECT_FALSE(G3Math::FormMaxPlaneCoo(&it, &i, &j, plane));
    // In each degenerate row here, the normal is (0, 0, 1) and d puts the plane through the given
    // points: z = 3 for two coincident points, z = 9 for one point, and z = 0 for none.
    ExpectPlane(plane, 0, 0, 1, -3);

    Points one{{7, 8, 9}};
    it = one.It();
    EXPECT_FALSE(G3Math::FormMaxPlaneCoo(&it, &i, &j, plane));
    ExpectPlane(plane, 0, 0, 1, -9);
    EXPECT_EQ(i, 0);
    // The axes for the fallback normal are 0 and 1, consistent with dropping z.
    EXPECT_EQ(j, 1);

    Points none{};
    it = none.It();
    EXPECT_FALSE(G3Math::FormMaxPlaneCoo(&it, &i, &j, plane));
    ExpectPlane(plane, 0, 0, 1, 0);
}

TEST(G3MathPlanes, NewellAreaVectorAndEnvelope) {
    double area[3];
    Points square{{0, 0, 3}, {2, 0, 3}, {2, 2, 3}, {0, 2, 3}};
    GObjArrayIterator it = square.It();
    G3Math::CalcSquare(&it, area);
    EXPECT_DOUBLE_EQ(area[0], 0.0);
    EXPECT_DOUBLE_EQ(area[1], 0.0);
    // 8 is twice the square's area of 2*2 = 4, so the vector holds a doubled area, like GetArea2.
    EXPECT_DOUBLE_EQ(area[2], 8.0);

    Points none{};
    it = none.It();
    // Preset so the check below proves that an empty list writes zeros.
    area[0] = 5;
    G3Math::CalcSquare(&it, area);
    EXPECT_EQ(area[0], 0.0);

    GEnvelope box;
    Points pts{{1, 5, -2}, {-3, 2, 4}, {0, 9, 0}};
    it = pts.It();
    // The envelope holds the per-axis minimum and maximum over all points.
    EXPECT_TRUE(G3Math::FormEnvelope(&it, &box));
    EXPECT_EQ(box.GetMin()[0], -3.0);
    EXPECT_EQ(box.GetMin()[1], 2.0);
    EXPECT_EQ(box.GetMin()[2], -2.0);
    EXPECT_EQ(box.GetMax()[0], 1.0);
    EXPECT_EQ(box.GetMax()[1], 9.0);
    EXPECT_EQ(box.GetMax()[2], 4.0);

    it = none.It();
    // Empty input returns false, and the earlier bounds of -3..1 on x are replaced by min 1 and
    // max -1, which is an inverted box.
    EXPECT_FALSE(G3Math::FormEnvelope(&it, &box));
    EXPECT_EQ(box.GetMin()[0], 1.0);
    EXPECT_EQ(box.GetMax()[0], -1.0);
}

// --- Free functions ----------------------------------------------------------------

TEST(G3MathFree, ThirdCooAndSignEps) {
    // The result is the index in {0, 1, 2} that is neither argument, in either argument order.
    EXPECT_EQ(GetThirdCoo(0, 1), 2);
    EXPECT_EQ(GetThirdCoo(2, 0), 1);
    EXPECT_EQ(GetThirdCoo(1, 2), 0);
    // The threshold lies between 9e-7 and 1e-6: values of magnitude 1e-6 and up take a sign, and
    // smaller ones give 0.
    struct Case {
        double x;
        int s;
    } cases[] = {{0.0, 0}, {9e-7, 0}, {-9e-7, 0}, {1e-6, 1}, {-2e-6, -1}, {5.0, 1}};
    for (const Case& c : cases) EXPECT_EQ(SignEps(c.x), c.s) << c.x;
}

TEST(G3MathFree, PtOnSegment) {
    G3Point a(0, 0, 0), b(1, 0, 0);
    // The tolerance is shown from both sides: 0.5e-6 past an end or 5e-7 off the line still
    // counts, while 2e-6 past an end or off the line does not.
    struct Case {
        double p[3];
        bool on;
    } cases[] = {
        {{0.5, 0, 0}, true},   {{0, 0, 0}, true},       {{1, 0, 0}, true},  {{1 + 0.5e-6, 0, 0}, true},
        {{1 + 2e-6, 0, 0}, false}, {{-2e-6, 0, 0}, false}, {{0.5, 2e-6, 0}, false}, {{0.5, 0, 5e-7}, true},
    };
    for (const Case& c : cases) {
        G3Point p(c.p[0], c.p[1], c.p[2]);
        EXPECT_EQ(PtOnSegment(&p, &a, &b), c.on) << c.p[0] << "," << c.p[1] << "," << c.p[2];
    }
    G3Point same(0, 0, 0), mid(0, 0, 0);
    // A zero-length segment (a equals same) rejects even a point lying exactly on it.
    EXPECT_FALSE(PtOnSegment(&mid, &a, &same));
}

TEST(G3MathFree, NormalizePlaneEquation) {
    double out[4];
    EXPECT_TRUE(NormalizePlaneEquation(std::vector<double>{0, 0, -2, 4}.data(), out));
    // {0, 0, -2, 4} divided by its normal length 2 is (0, 0, -1, 2). The sign is then flipped so
    // that the first significant component is positive.
    ExpectPlane(out, 0, 0, 1, -2);
    EXPECT_TRUE(NormalizePlaneEquation(std::vector<double>{-3, 4, 0, 5}.data(), out));
    // Divided by 5 this gives (-0.6, 0.8, 0, 1), which is flipped because its first component is
    // negative.
    ExpectPlane(out, 0.6, -0.8, 0, -1);
    // A first component inside the dead band does not decide the sign.
    EXPECT_TRUE(NormalizePlaneEquation(std::vector<double>{5e-7, -1, 0, 2}.data(), out));
    // The first component is skipped as insignificant, so -1 decides the flip and out[1] becomes
    // positive.
    EXPECT_GT(out[1], 0.0);
    EXPECT_FALSE(NormalizePlaneEquation(std::vector<double>{0, 0, 0, 1}.data(), out));
    // A normal of length about 8.7e-7 is rejected, as the zero normal is.
    EXPECT_FALSE(NormalizePlaneEquation(std::vector<double>{5e-7, 5e-7, 5e-7, 1}.data(), out));
}

TEST(G3MathFree, PlaneIntersections) {
    const double px[4] = {1, 0, 0, -1}, py[4] = {0, 1, 0, -2}, pz[4] = {0, 0, 1, -3};
    G3Point out(0, 0, 0);
    // The three axis planes x = 1, y = 2 and z = 3 meet at (1, 2, 3).
    ASSERT_TRUE(Plane3Intersect(px, py, pz, &out));
    EXPECT_DOUBLE_EQ(out.GetX(), 1.0);
    EXPECT_DOUBLE_EQ(out.GetY(), 2.0);
    EXPECT_DOUBLE_EQ(out.GetZ(), 3.0);
    const double tilt[4] = {1, 1, 1, -6}, tilt2[4] = {1, -1, 0, 0}, tilt3[4] = {0, 1, -1, 1};
    // These planes are x + y + z = 6, x = y and y - z = -1, and the result is checked by its
    // residual in each plane.
    ASSERT_TRUE(Plane3Intersect(tilt, tilt2, tilt3, &out));
    for (const double* p : {tilt, tilt2, tilt3})
        EXPECT_NEAR(p[0] * out.GetX() + p[1] * out.GetY() + p[2] * out.GetZ() + p[3], 0.0, 1e-12);
    const double pz2[4] = {0, 0, 1, 7};
    // pz and pz2 share a normal and are parallel, so no single point exists.
    EXPECT_FALSE(Plane3Intersect(px, pz, pz2, &out));

    // Each branch of Plane2Intersect: the direction is perpendicular to
    // both normals and does not vanish.
    const double x0[4] = {1, 0, 0, 0}, y0[4] = {0, 1, 0, 0}, z0[4] = {0, 0, 1, 0};
    const double slanted[4] = {1, 2, 3, 4}, other[4] = {-2, 1, 0.5, 1};
    struct Case {
        const double* a;
        const double* b;
    } cases[] = {{x0, y0}, {x0, z0}, {y0, z0}, {slanted, other}, {pz, tilt}};
    // Each row must give a direction orthogonal to both normals, with a sum of magnitudes above
    // 0.5, which rules out a near-zero vector.
    for (const Case& c : cases) {
        double dir[3];
        ASSERT_TRUE(Plane2Intersect(c.a, c.b, dir));
        EXPECT_NEAR(c.a[0] * dir[0] + c.a[1] * dir[1] + c.a[2] * dir[2], 0.0, 1e-12);
        EXPECT_NEAR(c.b[0] * dir[0] + c.b[1] * dir[1] + c.b[2] * dir[2], 0.0, 1e-12);
        EXPECT_GT(std::fabs(dir[0]) + std::fabs(dir[1]) + std::fabs(dir[2]), 0.5);
    }
    // The first branch steps z by one: the direction is (x, y, -1)-like.
    double dir[3];
    Plane2Intersect(x0, y0, dir);
    // x = 0 and y = 0 meet along the z axis, and this path returns the direction with z = -1.
    EXPECT_DOUBLE_EQ(dir[2], -1.0);
    // Identical normals fail and zero the direction.
    EXPECT_FALSE(Plane2Intersect(z0, pz, dir));
    EXPECT_EQ(dir[0], 0.0);
    EXPECT_EQ(dir[1], 0.0);
    EXPECT_EQ(dir[2], 0.0);
}

TEST(G3MathFree, LinePlaneIntersect) {
    const double plane[4] = {0, 0, 1, -2};
    const double a[3] = {1, 1, 0}, b[3] = {2, 3, 1};
    double out[3];
    // z rises 1 per unit from a to b, so z = 2 is reached at t = 2: (1 + 2*1, 1 + 2*2, 2) = (3, 5,
    // 2). The routine returns 3 on this success.
    ASSERT_EQ(LinePlaneIntersect(a, b, plane, out), 3);
    EXPECT_DOUBLE_EQ(out[0], 3.0);
    EXPECT_DOUBLE_EQ(out[1], 5.0);
    EXPECT_DOUBLE_EQ(out[2], 2.0);
    const double c[3] = {5, 1, 0};
    // a and c both have z = 0, so the line never reaches z = 2, and the result is 0.
    EXPECT_EQ(LinePlaneIntersect(a, c, plane, out), 0);
    // Below the coarse parallel tolerance counts as parallel too.
    const double d[3] = {5, 1, 5e-5};
    EXPECT_EQ(LinePlaneIntersect(a, d, plane, out), 0);
}

TEST(G3MathFree, Line3IntersectClassifiesTheTwoLines) {
    double x = -1, y = -1, z = -1;
    const double a1[3] = {0, 0, 0}, a2[3] = {2, 2, 2};
    const double b1[3] = {2, 0, 0}, b2[3] = {0, 2, 2};
    // The two diagonals of the cube [0, 2]^3 cross at (1, 1, 1).
    ASSERT_EQ(Line3Intersect(a1, a2, b1, b2, &x, &y, &z), 1);
    EXPECT_NEAR(x, 1.0, 1e-12);
    EXPECT_NEAR(y, 1.0, 1e-12);
    EXPECT_NEAR(z, 1.0, 1e-12);

    // The first line runs along y (no x component): the other coordinates
    // come from the second line.
    const double c1[3] = {1, 0, 5}, c2[3] = {1, 3, 5}, d1[3] = {0, 1, 5}, d2[3] = {4, 1, 5};
    // The line x = 1 (along y) and the line y = 1 (along x) meet at (1, 1, 5).
    ASSERT_EQ(Line3Intersect(c1, c2, d1, d2, &x, &y, &z), 1);
    EXPECT_NEAR(x, 1.0, 1e-12);
    EXPECT_NEAR(y, 1.0, 1e-12);
    EXPECT_NEAR(z, 5.0, 1e-12);

    // Lines in the yz plane only (no xy crossing) are solved there.
    const double e1[3] = {0, 0, 0}, e2[3] = {0, 1, 1}, f1[3] = {0, 2, 0}, f2[3] = {0, 1, 1};
    // (0, t, t) and (0, 2 - s, s) meet at t = s = 1, which is (0, 1, 1).
    ASSERT_EQ(Line3Intersect(e1, e2, f1, f2, &x, &y, &z), 1);
    EXPECT_NEAR(x, 0.0, 1e-12);
    EXPECT_NEAR(y, 1.0, 1e-12);
    EXPECT_NEAR(z, 1.0, 1e-12);

    const double p1[3] = {0, 1, 0}, p2[3] = {2, 3, 2};
    // The rows map a shifted parallel line to 0, a line overlapping a1-a2 to 2, and the skew line
    // (s, -s, 1) to 3.
    EXPECT_EQ(Line3Intersect(a1, a2, p1, p2, &x, &y, &z), 0);
    const double s1[3] = {3, 3, 3}, s2[3] = {5, 5, 5};
    EXPECT_EQ(Line3Intersect(a1, a2, s1, s2, &x, &y, &z), 2);
    const double k1[3] = {0, 0, 1}, k2[3] = {1, -1, 1};
    EXPECT_EQ(Line3Intersect(a1, a2, k1, k2, &x, &y, &z), 3);
}

TEST(G3MathFree, AnglesStayDefinedAtTheEndsOfTheAcosRange) {
    const double u[3] = {1, 0, 0}, v[3] = {0, 3, 0}, w[3] = {-2, 0, 0};
    EXPECT_NEAR(V3Angle(u, v), kPi / 2, 1e-15);
    EXPECT_NEAR(V3Angle(u, w), kPi, 1e-15);
    // For this vector the rounded cosine of its angle with itself exceeds 1.
    const double r[3] = {-7.312715117751976, 6.9486747387446535, 5.275492379532281};
    const double angle = V3Angle(r, r);
    // acos of a value above 1 would give NaN. The exact 0 shows the cosine is held to 1.
    EXPECT_FALSE(std::isnan(angle));
    EXPECT_EQ(angle, 0.0);
    const double rr[3] = {-r[0], -r[1], -r[2]};
    // The opposite vector pushes the cosine toward -1, the other end of the range.
    EXPECT_FALSE(std::isnan(V3Angle(r, rr)));

    // V2AngleTo gives the counterclockwise turn from u to v in [0, 2π): for example, (1,0) to
    // (0,-1) is 1.5π. In the last row, a u of length 1e-5 gives 0 where its direction alone would
    // give 1.5π.
    struct Case {
        double u[2], v[2];
        double expected;
    } cases[] = {
        {{1, 0}, {0, 1}, kPi / 2},      {{1, 0}, {0, -1}, 1.5 * kPi}, {{0, 1}, {1, 0}, 1.5 * kPi},
        {{0, -2}, {-3, 0}, 1.5 * kPi},  {{1, 1}, {1, 1}, 0.0},        {{1, 0}, {-1, 0}, kPi},
        {{0, 1e-5}, {1, 0}, 0.0},
    };
    for (const Case& c : cases) {
        const double a = V2AngleTo(c.u, c.v);
        EXPECT_NEAR(a, c.expected, 1e-12) << c.u[0] << "," << c.u[1] << " -> " << c.v[0] << "," << c.v[1];
        EXPECT_GE(a, 0.0);
        EXPECT_LT(a, 2 * kPi);
    }
}

TEST(G3MathFree, Line2IntersectInSlopeForm) {
    struct Case {
        const char* name;
        double a1[2], a2[2], b1[2], b2[2];
        double x, y;
    } cases[] = {
        {"crossing", {0, 0}, {2, 2}, {0, 2}, {2, 0}, 1, 1},
        {"first vertical", {3, 0}, {3, 5}, {0, 1}, {1, 2}, 3, 4},
        {"second vertical", {0, 1}, {1, 2}, {3, 0}, {3, 5}, 3, 4},
        {"y from the flatter second line", {0, 0}, {1, 10}, {0, 1}, {10, 1}, 0.1, 1},
        {"same line starting together", {0, 0}, {1, 1}, {0, 0}, {2, 2}, 0, 0},
        {"parallel lines", {0, 0}, {1, 1}, {0, 1}, {1, 2}, 1, 1},
    };
    for (const Case& c : cases) {
        // Preset so that any output the routine does not write fails the check.
        double x = -7, y = -7;
        Line2Intersect(c.a1, c.a2, c.b1, c.b2, &x, &y);
        EXPECT_NEAR(x, c.x, 1e-12) << c.name;
        EXPECT_NEAR(y, c.y, 1e-12) << c.name;
    }
    double a[3] = {5, 6, 7};
    const double b[3] = {1, 2, 3};
    // V3Sub subtracts b from a in place: (5-1, 6-2, 7-3) = (4, 4, 4).
    V3Sub(a, b);
    EXPECT_EQ(a[0], 4.0);
    EXPECT_EQ(a[1], 4.0);
    EXPECT_EQ(a[2], 4.0);
}
