/*
 * Tests the static GPress helpers: init sets minsize to the square root of two divided by the
 * scale, and getSizeXY gives the planar distance.
 */
#include <trelvik/foundation/GPress.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(GPressTest, InitDividesTheDiagonalByTheScale) {
    struct Case {
        double scale;
        double minsize;
    };
    const double root2 = 1.4142135623730951;
    // Scales of 0, 9.9e-7 and -3 all give root2, so any scale below 1e-6 acts as 1.
    const Case cases[] = {
        {0.0, root2}, {2.0, root2 / 2}, {1.0, root2}, {1e-6, root2 / 1e-6},
        {9.9e-7, root2}, {-3.0, root2}, {100.0, root2 / 100},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(GPress::init(c.scale));
        EXPECT_DOUBLE_EQ(GPress::minsize, c.minsize) << c.scale;
        EXPECT_EQ(GPress::MINSIZE2(), GPress::minsize) << c.scale;  // not squared
    }
}

TEST(GPressTest, SizeIsTheDistanceInXY) {
    // dx 3 and dy 4 give 5, in either argument order.
    EXPECT_DOUBLE_EQ(GPress::getSizeXY(1, 2, 4, 6), 5.0);
    EXPECT_DOUBLE_EQ(GPress::getSizeXY(4, 6, 1, 2), 5.0);
    EXPECT_EQ(GPress::getSizeXY(3, 3, 3, 3), 0.0);
}

}  // namespace
