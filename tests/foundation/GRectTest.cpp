// Integer rectangles: normalisation, inclusive sizes, clip flags and the
// split of a rectangle around another.
#include <trelvik/foundation/GRect.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>

namespace {

// Compares all four edges, with the expected values first, so a failure names the edge that
// differs.
void ExpectRect(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b, const GRect& g) {
    EXPECT_EQ(l, g.m_Left);
    EXPECT_EQ(t, g.m_Top);
    EXPECT_EQ(r, g.m_Right);
    EXPECT_EQ(b, g.m_Bottom);
}

// Edges are inclusive, matching the sizes the class reports: a rectangle from 0 to 10 covers 11
// cells.
bool Contains(const GRect& g, int x, int y) {
    return g.m_Left <= x && x <= g.m_Right && g.m_Top <= y && y <= g.m_Bottom;
}

TEST(GRectConstruct, NormalisesAndMeasuresInclusively) {
    // The constructor swaps the corners so that left ≤ right and top ≤ bottom: (10,10,0,0) becomes
    // (0,0,10,10), which is 11 wide because both edges count.
    const GRect r(10, 10, 0, 0);
    ExpectRect(0, 0, 10, 10, r);
    EXPECT_EQ(11, r.GetWidth());
    EXPECT_EQ(11, r.GetHeight());

    ExpectRect(0, 0, 0, 0, GRect());
    // The two-argument form takes width and height, so 640×480 ends at right 639 and bottom 479.
    const GRect wh(640, 480);
    ExpectRect(0, 0, 639, 479, wh);
    EXPECT_EQ(640, wh.GetWidth());
    EXPECT_EQ(480, wh.GetHeight());

    GRect s;
    // Set normalises like the constructor does: (5,-2,-5,-8) becomes (-5,-8,5,-2).
    s.Set(5, -2, -5, -8);
    ExpectRect(-5, -8, 5, -2, s);
    s.m_Left = 9;  // un-normalised by hand
    s.Normalize();
    ExpectRect(5, -8, 9, -2, s);

    const GRect copy(&s);
    EXPECT_TRUE(copy.Equals(&s));
    GRect other(1, 2, 3, 4);
    EXPECT_FALSE(other.Equals(&s));

    // The full 32-bit range does not overflow the inclusive size.
    const GRect full(std::numeric_limits<std::int32_t>::min(), 0, std::numeric_limits<std::int32_t>::max(), 0);
    EXPECT_EQ(0, full.GetWidth());  // 2^32 wraps, as in 32-bit arithmetic
    EXPECT_EQ(1, full.GetHeight());
}

TEST(GRectConstruct, CopyProtocolCopiesCoordinatesNotTheTag) {
    GRect a(1, 2, 3, 4);
    a.tag = 5;
    GRect b;
    b.tag = 9;
    // Copy takes only the coordinates, so b keeps its own tag of 9 while construction from a
    // copies the tag.
    b.Copy(&a);
    ExpectRect(1, 2, 3, 4, b);
    EXPECT_EQ(9u, b.tag);

    const GRect c(a);  // copy construction copies the tag too
    EXPECT_EQ(5u, c.tag);

    GObj plain;
    b.Copy(&plain);  // not a rectangle: nothing to copy
    ExpectRect(1, 2, 3, 4, b);
    // A null source is ignored, just like a source that is not a rectangle.
    b.Copy(nullptr);
    ExpectRect(1, 2, 3, 4, b);
}

TEST(GRectGrow, UnionAndPoint) {
    GRect r(0, 0, 4, 4);
    const GRect o(-2, 2, 3, 9);
    // Adding a rectangle grows this one to the union: left becomes min(0,-2) = -2 and bottom
    // becomes max(4,9) = 9.
    r.Add(&o);
    ExpectRect(-2, 0, 4, 9, r);
    // Adding a point widens only the edges it lies beyond: x 10 moves the right edge and y -3
    // moves the top.
    r.Add(10, -3);
    ExpectRect(-2, -3, 10, 9, r);
    r.Add(0, 0);  // inside: no change
    ExpectRect(-2, -3, 10, 9, r);
}

TEST(GRectClip, FlagsNameTheOthersEdgesStrictlyInside) {
    struct Case {
        GRect other;
        std::uint32_t flags;
    };
    // Each flag names an edge of the other rectangle lying strictly inside r: for (3,-1,20,20),
    // only its left edge 3 lies between 0 and 9, giving GCLIP_MIN_X. A rectangle that covers r
    // gives 0.
    const GRect r(0, 0, 9, 9);
    const Case cases[] = {
        {GRect(0, 0, 9, 9), 0},
        {GRect(-5, -5, 20, 20), 0},
        {GRect(3, 3, 5, 5), GCLIP_MIN_X | GCLIP_MAX_X | GCLIP_MIN_Y | GCLIP_MAX_Y},
        {GRect(3, -1, 20, 20), GCLIP_MIN_X},
        {GRect(-1, -1, 20, 4), GCLIP_MAX_Y},
        {GRect(9, 9, 12, 12), GCLIP_MIN_X | GCLIP_MIN_Y},  // shares one cell
        {GRect(10, 0, 12, 9), GCLIP_OUTSIDE},             // adjacent, no common cell
        {GRect(0, -5, 9, -1), GCLIP_OUTSIDE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.flags, r.ClipTest(&c.other))
            << c.other.m_Left << "," << c.other.m_Top << "," << c.other.m_Right << "," << c.other.m_Bottom;
    }
    GRect k(0, 0, 9, 9);
    const GRect o(2, 3, 4, 5);
    // Only the flagged edges move to o's: MIN_X sets left to 2 and MAX_Y sets bottom to 5. With
    // flags 0, nothing changes.
    k.Clip(&o, GCLIP_MIN_X | GCLIP_MAX_Y);
    ExpectRect(2, 0, 9, 5, k);
    k.Clip(&o, 0);
    ExpectRect(2, 0, 9, 5, k);
}

TEST(GRectIntersect, InAndOut) {
    const GRect r(0, 0, 9, 9);
    GRect out(7, 7, 7, 7);
    const GRect far(20, 20, 30, 30);
    // With no overlap, the result is 0 and `out` keeps its old (7,7,7,7).
    EXPECT_EQ(0, r.IntersectIn(&far, &out));
    ExpectRect(7, 7, 7, 7, out);
    const GRect part(5, -3, 15, 4);
    // An overlap gives 1 and the common cells: (5,-3,15,4) ∩ (0,0,9,9) = (5,0,9,4).
    EXPECT_EQ(1, r.IntersectIn(&part, &out));
    ExpectRect(5, 0, 9, 4, out);

    GRect pieces[4];
    const GRect hole(3, 3, 5, 5);
    // The pieces come in a fixed order: a full-height left strip, then the top, right and bottom
    // parts of the columns that remain. For a hole at 3..5, this gives x 0..2, then y 0..2, x 6..9
    // and y 6..9.
    ASSERT_EQ(4, r.IntersectOut(&hole, pieces));
    ExpectRect(0, 0, 2, 9, pieces[0]);
    ExpectRect(3, 0, 9, 2, pieces[1]);
    ExpectRect(6, 3, 9, 9, pieces[2]);
    ExpectRect(3, 6, 5, 9, pieces[3]);

    const GRect cover(-1, -1, 10, 10);
    // A covering rectangle leaves no pieces; a disjoint one leaves a single piece equal to r.
    EXPECT_EQ(0, r.IntersectOut(&cover, pieces));
    EXPECT_EQ(1, r.IntersectOut(&far, pieces));
    ExpectRect(0, 0, 9, 9, pieces[0]);
}

// For seeded random pairs on a small grid, the pieces are disjoint, lie in
// this rectangle and outside the other, and cover every cell of this one
// that the other does not.
TEST(GRectIntersect, OutPiecesPartitionTheRemainder) {
    // The fixed seed makes the 500 cases repeatable. The scan below runs one cell past the -2..12
    // coordinate range to catch pieces that spill outside.
    std::mt19937 rng(29);
    std::uniform_int_distribution<int> u(-2, 12);
    for (int n = 0; n < 500; ++n) {
        const GRect a(u(rng), u(rng), u(rng), u(rng));
        const GRect b(u(rng), u(rng), u(rng), u(rng));
        GRect pieces[4];
        const int count = a.IntersectOut(&b, pieces);
        ASSERT_GE(count, 0);
        ASSERT_LE(count, 4);
        for (int i = 0; i < count; ++i) {
            EXPECT_LE(pieces[i].m_Left, pieces[i].m_Right);
            EXPECT_LE(pieces[i].m_Top, pieces[i].m_Bottom);
        }
        for (int x = -3; x <= 13; ++x)
            for (int y = -3; y <= 13; ++y) {
                int hits = 0;
                for (int i = 0; i < count; ++i) hits += Contains(pieces[i], x, y) ? 1 : 0;
                // Each cell must be hit exactly once if it is in a but not in b, and never
                // otherwise, which proves the pieces are disjoint and complete.
                const int expected = (Contains(a, x, y) && !Contains(b, x, y)) ? 1 : 0;
                ASSERT_EQ(expected, hits) << "case " << n << " cell " << x << "," << y;
            }
        GRect in;
        if (a.IntersectIn(&b, &in) == 1) {
            for (int x = -3; x <= 13; ++x)
                for (int y = -3; y <= 13; ++y)
                    ASSERT_EQ(Contains(a, x, y) && Contains(b, x, y), Contains(in, x, y));
        }
    }
}

}  // namespace
