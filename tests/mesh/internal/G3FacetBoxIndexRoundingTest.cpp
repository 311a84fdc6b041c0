// The outward rounding of the facet box index's reaches to single
// precision: the bit-stepping forms against the std::nextafter forms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include <trelvik/operations/detail/G3FacetBoxIndex.h>

namespace {

using trelvik::detail::FloatDown;
using trelvik::detail::FloatUp;

// The same roundings reached through std::nextafter: the reference.
float FloatDownByNextafter(double x) {
    constexpr double top = std::numeric_limits<float>::max();
    if (x < -top) return -std::numeric_limits<float>::infinity();
    if (x > top) return std::numeric_limits<float>::max();
    const float f = static_cast<float>(x);
    return static_cast<double>(f) > x ? std::nextafter(f, -std::numeric_limits<float>::infinity()) : f;
}

float FloatUpByNextafter(double x) {
    constexpr double top = std::numeric_limits<float>::max();
    if (x > top) return std::numeric_limits<float>::infinity();
    if (x < -top) return -std::numeric_limits<float>::max();
    const float f = static_cast<float>(x);
    return static_cast<double>(f) < x ? std::nextafter(f, std::numeric_limits<float>::infinity()) : f;
}

std::uint32_t Bits(float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

// Same bits (so -0 and +0 differ), and the rounding goes the right way and
// no farther than the next float.
void ExpectSameRounding(double x) {
    const float down = FloatDown(x), up = FloatUp(x);
    EXPECT_EQ(Bits(down), Bits(FloatDownByNextafter(x))) << "down " << x;
    EXPECT_EQ(Bits(up), Bits(FloatUpByNextafter(x))) << "up " << x;
    if (std::fabs(x) <= std::numeric_limits<float>::max()) {
        EXPECT_LE(static_cast<double>(down), x);
        EXPECT_GE(static_cast<double>(up), x);
        EXPECT_GT(static_cast<double>(std::nextafter(down, std::numeric_limits<float>::infinity())), x);
        EXPECT_LT(static_cast<double>(std::nextafter(up, -std::numeric_limits<float>::infinity())), x);
    }
}

TEST(FacetBoxIndexRounding, SpecialValuesRoundAsNextafterDoes) {
    constexpr float fmax = std::numeric_limits<float>::max();
    constexpr float fmin = std::numeric_limits<float>::min();
    constexpr float tiny = std::numeric_limits<float>::denorm_min();
    const std::vector<double> cases = {
        0.0, -0.0, 1.0, -1.0, 0.1, -0.1,
        tiny, -tiny, tiny / 2.0, -tiny / 2.0, tiny / 3.0, -tiny / 3.0, 1e-300, -1e-300,
        fmin, -fmin, fmin * (1.0 - 1e-9), -fmin * (1.0 - 1e-9),
        fmax, -fmax, fmax * (1.0 - 1e-12), -fmax * (1.0 - 1e-12), fmax * (1.0 + 1e-12), -fmax * (1.0 + 1e-12),
        1e300, -1e300, std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
        16777217.0, -16777217.0, 1000.000001, -1000.000001};
    for (double x : cases) ExpectSameRounding(x);
}

// Seeded doubles over the whole float range and beyond, half of them just
// beside a float, where the rounding direction decides.
TEST(FacetBoxIndexRounding, SeededValuesRoundAsNextafterDoes) {
    std::mt19937_64 rng(20261216);
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-160, 135);
    std::uniform_int_distribution<int> nudge(-3, 3);
    for (int i = 0; i < 200000; ++i) {
        double x = std::ldexp(mantissa(rng), exponent(rng));
        if (i % 2 == 1) {
            const float f = static_cast<float>(x);
            x = static_cast<double>(f);
            for (int k = nudge(rng); k != 0; k += k > 0 ? -1 : 1)
                x = std::nextafter(x, k > 0 ? std::numeric_limits<double>::infinity()
                                            : -std::numeric_limits<double>::infinity());
        }
        ExpectSameRounding(x);
    }
}

}  // namespace
