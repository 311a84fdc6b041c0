#include <gtest/gtest.h>

#include <trelvik/terrain/detail/G3TPredicates.h>
#include <trelvik/terrain/detail/G3TReal.h>
#include <trelvik/terrain/detail/G3TVertex.h>

using trelvik::detail::G3TReal;
using trelvik::detail::InCircle;
using trelvik::detail::IsNegative;
using trelvik::detail::IsPositive;
using trelvik::detail::IsZero;
using trelvik::detail::kTriangulationTolerance;
using trelvik::detail::Orientation;

// The tolerant operators at and around the boundary of the band. b is 0 so
// that a - b is exact and "exactly 1e-8 apart" is exactly representable.
TEST(G3TReal, TolerantComparisonsAtTheBoundary)
{
    const double eps = kTriangulationTolerance;
    const struct {
        double a;
        bool eq, lt, gt, le, ge;
    } cases[] = {
        {0.0, true, false, false, true, true},
        {0.5 * eps, true, false, false, true, true},
        {-0.5 * eps, true, false, false, true, true},
        {eps, false, false, false, false, true},    // exactly eps above: ==, <, > all false
        {-eps, false, false, false, true, false},   // exactly eps below
        {1.5 * eps, false, false, true, false, true},
        {-1.5 * eps, false, true, false, true, false},
        {1.0, false, false, true, false, true},
        {-1.0, false, true, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a);
        const G3TReal a(c.a), b(0.0);
        EXPECT_EQ(a == b, c.eq);
        EXPECT_EQ(a != b, !c.eq);
        EXPECT_EQ(a < b, c.lt);
        EXPECT_EQ(a > b, c.gt);
        EXPECT_EQ(a <= b, c.le);
        EXPECT_EQ(a >= b, c.ge);
        // The same against a plain double on the right.
        EXPECT_EQ(a == 0.0, c.eq);
        EXPECT_EQ(a < 0.0, c.lt);
        EXPECT_EQ(a > 0.0, c.gt);
        EXPECT_EQ(a <= 0.0, c.le);
        // <= and > are complements, as are >= and <, except exactly eps
        // apart, where both of a pair are false (the band edges are open).
        if (c.a != eps && c.a != -eps) {
            EXPECT_NE(a <= b, a > b);
            EXPECT_NE(a >= b, a < b);
        }
    }
}

TEST(G3TReal, ArithmeticIsPlainDouble)
{
    const G3TReal a(1.5), b(0.25);
    EXPECT_EQ((a + b).Value(), 1.75);
    EXPECT_EQ((a - b).Value(), 1.25);
    EXPECT_EQ((a * b).Value(), 0.375);
    EXPECT_EQ((a / b).Value(), 6.0);
    EXPECT_EQ((2.0 * a).Value(), 3.0);
    EXPECT_EQ((a * 2.0).Value(), 3.0);
    EXPECT_EQ((3.0 / a).Value(), 2.0);
    EXPECT_EQ((-a).Value(), -1.5);
    EXPECT_EQ(G3TReal().Value(), 0.0);
    EXPECT_EQ(static_cast<double>(a), 1.5);
    // Arithmetic is not tolerant: a tiny difference survives.
    EXPECT_EQ((G3TReal(1e-9) - G3TReal(0.0)).Value(), 1e-9);
}

TEST(G3TVertexOrder, TolerantEqualityAndSortOrders)
{
    const G3TVertex a(1.0, 2.0, 0);
    const G3TVertex nearA(1.0 + 0.5e-8, 2.0 - 0.5e-8, 0);
    const G3TVertex xApart(1.0 + 2e-8, 2.0, 0);
    const G3TVertex below(1.0 + 0.5e-8, 1.0, 0); // same x within tolerance, lower y
    EXPECT_TRUE(a == nearA);
    EXPECT_FALSE(a != nearA);
    EXPECT_TRUE(a != xApart);
    // Tolerant-equal vertices are unordered both ways.
    EXPECT_FALSE(G3TVertex::CompareXY(&a, &nearA));
    EXPECT_FALSE(G3TVertex::CompareXY(&nearA, &a));
    EXPECT_TRUE(G3TVertex::CompareXY(&a, &xApart));
    // x ties (within tolerance) are broken by y.
    EXPECT_TRUE(G3TVertex::CompareXY(&below, &a));
    EXPECT_FALSE(G3TVertex::CompareXY(&a, &below));
    // y first: below is lower, xApart has the same y and a larger x.
    EXPECT_TRUE(G3TVertex::CompareYX(&below, &a));
    EXPECT_TRUE(G3TVertex::CompareYX(&a, &xApart));
    EXPECT_FALSE(G3TVertex::CompareYX(&xApart, &a));
}

TEST(G3TPredicates, SignsAndDegenerateCases)
{
    const G3TVertex o(0.0, 0.0, 0), x(1.0, 0.0, 0), y(0.0, 1.0, 0), xy(1.0, 1.0, 0);
    EXPECT_EQ(Orientation(&o, &x, &y).Value(), 1.0); // twice the area, counter-clockwise
    EXPECT_EQ(Orientation(&o, &y, &x).Value(), -1.0);
    const G3TVertex mid(0.5, 0.5, 0), far(2.0, 2.0, 0);
    EXPECT_TRUE(IsZero(Orientation(&o, &mid, &far)));
    // Nearly collinear: the value is below the tolerance, so it counts as 0.
    const G3TVertex bent(1.0, 1.0 + 0.5e-8, 0);
    EXPECT_NE(Orientation(&o, &bent, &far).Value(), 0.0);
    EXPECT_TRUE(IsZero(Orientation(&o, &bent, &far)));
    EXPECT_TRUE(IsZero(Orientation(nullptr, &x, &y)));
    EXPECT_TRUE(IsZero(Orientation(&o, nullptr, &y)));
    EXPECT_TRUE(IsZero(Orientation(&o, &x, nullptr)));

    // InCircle: the square's fourth corner is on the circle (zero), its
    // centre inside (positive), a far point outside (negative).
    EXPECT_TRUE(IsZero(InCircle(&o, &x, &xy, &y)));
    EXPECT_TRUE(IsPositive(InCircle(&o, &x, &xy, &mid)));
    EXPECT_TRUE(IsNegative(InCircle(&o, &x, &xy, &far)));
    // Orientation of the first three matters: clockwise flips the sign.
    EXPECT_TRUE(IsNegative(InCircle(&o, &xy, &x, &mid)));
    EXPECT_TRUE(IsZero(InCircle(&o, &x, &xy, nullptr)));
    EXPECT_TRUE(IsZero(InCircle(nullptr, &x, &xy, &mid)));
}
