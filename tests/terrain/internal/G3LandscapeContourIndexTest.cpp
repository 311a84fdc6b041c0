// The bucketed point-in-contour test answers exactly what the plain
// even-odd test answers: random star-shaped and zigzag contours (with
// vertical segments and repeated x values) against random points and points
// straight above, below and on their vertices.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/mesh/G3Point.h>
#include <trelvik/terrain/detail/G3LandscapeContour.h>
#include <trelvik/terrain/detail/G3LandscapeContourIndex.h>

using trelvik::detail::ContourCrossingIndex;
using trelvik::detail::DeleteItems;
using trelvik::detail::PointInContour2D;

namespace {

TEST(LandscapeContourIndex, AnswersLikeThePlainCrossingCount)
{
    std::mt19937 rng(51);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int round = 0; round < 100; ++round) {
        GArrayCollection contour;
        const int n = 3 + static_cast<int>(rng() % 60);
        const bool lattice = round % 3 == 0;  // integer corners: shared x values, vertical sides
        for (int k = 0; k < n; ++k) {
            const double angle = 2.0 * M_PI * k / n;
            const double r = 5.0 + 10.0 * unit(rng);
            double x = 20.0 + r * std::cos(angle), y = 20.0 + r * std::sin(angle);
            if (lattice) {
                x = std::round(x);
                y = std::round(y);
            }
            contour.add(new G3Point(x, y, 0.0));
        }
        auto* first = static_cast<G3Point*>(contour.get(0));
        contour.add(new G3Point(first->GetX(), first->GetY(), 0.0));

        const ContourCrossingIndex index(&contour);
        std::vector<std::pair<double, double>> queries;
        for (int q = 0; q < 200; ++q)
            queries.emplace_back(40.0 * unit(rng), 40.0 * unit(rng));
        for (int k = 0; k < contour.size(); ++k) {
            auto* p = static_cast<G3Point*>(contour.get(k));
            for (double dy : {-3.0, 0.0, 3.0})
                queries.emplace_back(p->GetX(), p->GetY() + dy);
        }
        for (const auto& [x, y] : queries)
            ASSERT_EQ(index.Inside(x, y), PointInContour2D(&contour, x, y)) << round << ": " << x << " " << y;
        DeleteItems(&contour);
    }
}

}  // namespace
