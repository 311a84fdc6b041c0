#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <vector>

#include <trelvik/terrain/detail/G3TReal.h>
#include <trelvik/terrain/detail/G3TSort.h>

using trelvik::detail::LessXY;
using trelvik::detail::LessYX;
using trelvik::detail::SelectNth;
using trelvik::detail::SortRange;

namespace {

struct P {
    double x, y;
};

std::vector<int> Shapes(std::size_t n, int shape, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<int> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        switch (shape) {
        case 0: v[i] = static_cast<int>(rng() % 1000000); break; // random
        case 1: v[i] = static_cast<int>(i); break;                 // sorted
        case 2: v[i] = static_cast<int>(n - i); break;             // reversed
        case 3: v[i] = 7; break;                                   // all equal
        case 4: v[i] = static_cast<int>(rng() % 3); break;         // few values
        case 5: v[i] = static_cast<int>(i % 50); break;            // sawtooth
        default: v[i] = static_cast<int>((i % 2) ? i : n - i); break; // organ pipe-ish
        }
    }
    return v;
}

} // namespace

// For a consistent comparator the routines sort and select exactly,
// whatever the shape of the input.
TEST(G3TSort, SortsAndSelectsLikeTheStandardLibrary)
{
    for (std::size_t n : {0u, 1u, 2u, 3u, 15u, 16u, 17u, 100u, 129u, 1000u, 20000u}) {
        for (int shape = 0; shape < 7; ++shape) {
            SCOPED_TRACE(::testing::Message() << "n " << n << " shape " << shape);
            std::vector<int> v = Shapes(n, shape, 5 + shape);
            std::vector<int> expected = v;
            std::sort(expected.begin(), expected.end());
            std::vector<int> sorted = v;
            SortRange(sorted.data(), sorted.data() + n, [](int a, int b) { return a < b; });
            EXPECT_EQ(sorted, expected);
            if (n == 0)
                continue;
            for (std::size_t k : {std::size_t(0), n / 2, n - 1}) {
                std::vector<int> s = v;
                SelectNth(s.data(), s.data() + k, s.data() + n, [](int a, int b) { return a < b; });
                ASSERT_EQ(s[k], expected[k]);
                for (std::size_t i = 0; i < k; ++i)
                    ASSERT_LE(s[i], s[k]);
                for (std::size_t i = k + 1; i < n; ++i)
                    ASSERT_GE(s[i], s[k]);
            }
        }
    }
}

// A comparator that is no ordering at all (random answers) must neither
// leave the range nor lose or duplicate an element. The range sits between
// guard elements that the routines must not touch; under AddressSanitizer
// any read past the vector is reported as well.
TEST(G3TSort, StaysInBoundsForAnyComparator)
{
    std::mt19937 rng(3);
    auto chaos = [&rng](int, int) { return (rng() & 1u) != 0; };
    auto always = [](int, int) { return true; };
    for (std::size_t n : {2u, 5u, 17u, 200u, 5000u}) {
        SCOPED_TRACE(n);
        std::vector<int> v(n + 2);
        for (std::size_t i = 0; i < n + 2; ++i)
            v[i] = static_cast<int>(i);
        const int guardLow = -1000, guardHigh = -2000;
        v.front() = guardLow;
        v.back() = guardHigh;
        auto check = [&](std::vector<int> w) {
            EXPECT_EQ(w.front(), guardLow);
            EXPECT_EQ(w.back(), guardHigh);
            std::vector<int> inner(w.begin() + 1, w.end() - 1);
            std::sort(inner.begin(), inner.end());
            for (std::size_t i = 0; i < n; ++i)
                ASSERT_EQ(inner[i], static_cast<int>(i + 1));
        };
        std::vector<int> a = v;
        SortRange(a.data() + 1, a.data() + 1 + n, chaos);
        check(a);
        std::vector<int> b = v;
        SortRange(b.data() + 1, b.data() + 1 + n, always);
        check(b);
        std::vector<int> c = v;
        SelectNth(c.data() + 1, c.data() + 1 + n / 2, c.data() + 1 + n, chaos);
        check(c);
        std::vector<int> d = v;
        SelectNth(d.data() + 1, d.data() + 1 + n / 2, d.data() + 1 + n, always);
        check(d);
    }
}

// The tolerant orders of the kernel: points sorted by x then y, then split
// at the median by y then x, as the construction does. The median selection
// stays linear on input already sorted along the other axis, measured by
// its number of comparisons (a grid sorted by columns is the bad case for a
// plain median-of-three quickselect).
TEST(G3TSort, MedianOfInputSortedAlongTheOtherAxisIsLinear)
{
    std::vector<P> grid;
    for (int i = 0; i < 300; ++i)
        for (int j = 0; j < 300; ++j)
            grid.push_back(P{static_cast<double>(i), static_cast<double>(j)});
    const std::size_t n = grid.size();
    SortRange(grid.data(), grid.data() + n, [](const P& a, const P& b) { return LessXY(a.x, a.y, b.x, b.y); });
    for (std::size_t i = 1; i < n; ++i)
        ASSERT_TRUE(LessXY(grid[i - 1].x, grid[i - 1].y, grid[i].x, grid[i].y));

    std::size_t comparisons = 0;
    auto byYX = [&comparisons](const P& a, const P& b) {
        ++comparisons;
        return LessYX(a.x, a.y, b.x, b.y);
    };
    std::vector<P> s = grid;
    SelectNth(s.data(), s.data() + n / 2, s.data() + n, byYX);
    // By y then x, index n / 2 of a 300 x 300 grid holds x 0, y 150.
    EXPECT_EQ(s[n / 2].y, 150.0);
    EXPECT_EQ(s[n / 2].x, 0.0);
    for (std::size_t i = 0; i < n / 2; ++i)
        ASSERT_TRUE(LessYX(s[i].x, s[i].y, s[n / 2].x, s[n / 2].y));
    EXPECT_LT(comparisons, 30 * n);
}
