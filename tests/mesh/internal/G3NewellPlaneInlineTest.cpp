// The plane formed inline by the callers that form one per facet against the
// library's Newell plane: the same bits for every polygon, degenerate ones
// included.
#include <trelvik/mesh/detail/G3NewellPlane.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

TEST(G3NewellPlaneInline, FormsTheSameBitsAsTheLibraryPlane) {
    std::mt19937 random(31);
    auto uniform = [&random](double a, double b) { return std::uniform_real_distribution<double>(a, b)(random); };
    auto pick = [&random](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    int formed = 0, refused = 0;
    for (int trial = 0; trial < 20000; ++trial) {
        const int n = pick(12);
        const double scale = std::pow(10.0, uniform(-7.0, 7.0));
        std::vector<double> xyz(3 * static_cast<std::size_t>(n));
        // Convex rings in a random plane, scattered points, rings pressed
        // flat onto a line, repeated corners and a few values that are not
        // numbers.
        const int kind = pick(5);
        double u[3], v[3], o[3];
        for (int k = 0; k < 3; ++k) {
            u[k] = uniform(-1, 1);
            v[k] = uniform(-1, 1);
            o[k] = uniform(-1e3, 1e3);
        }
        for (int i = 0; i < n; ++i) {
            const double a = 6.283185307179586 * i / std::max(n, 1);
            double s = std::cos(a), t = std::sin(a);
            if (kind == 2) t *= 1e-9;
            for (int k = 0; k < 3; ++k) {
                double c = o[k] + scale * (s * u[k] + t * v[k]);
                if (kind == 1) c = o[k] + scale * uniform(-1, 1);
                xyz[3 * i + k] = c;
            }
            if (kind == 3 && i > 0 && pick(3) == 0)
                for (int k = 0; k < 3; ++k) xyz[3 * i + k] = xyz[3 * (i - 1) + k];
        }
        if (kind == 4 && n > 0) xyz[pick(3 * n)] = pick(2) ? std::numeric_limits<double>::quiet_NaN() : HUGE_VAL;
        std::vector<const double*> pts;
        for (int i = 0; i < n; ++i) pts.push_back(&xyz[3 * i]);

        double library[4], inlined[4];
        const bool a = trelvik::detail::NewellPlane(pts.data(), n, library);
        const bool b = trelvik::detail::NewellPlaneInline(pts.data(), n, inlined);
        ASSERT_EQ(a, b) << "trial " << trial;
        ASSERT_EQ(std::memcmp(library, inlined, sizeof library), 0) << "trial " << trial;
        (a ? formed : refused) += 1;
    }
    // Both outcomes were met.
    EXPECT_GT(formed, 1000);
    EXPECT_GT(refused, 1000);
}

}  // namespace
