// The triangulation of points exactly the tolerance apart.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include <trelvik/mesh/G3Surface.h>
#include <trelvik/terrain/G3TriInterface.h>
#include <trelvik/terrain/detail/G3TMesh.h>
#include <trelvik/terrain/detail/G3TTriangle.h>

namespace {

using Point = std::vector<double>;

// Points exactly the tolerance apart are neither equal nor ordered by the
// tolerant comparisons alone. The construction must still order such a pair
// one way in its sorts and its hull walks alike: where the two disagreed it
// left outer triangles behind, whose missing corner the surface build then
// read. (So close a pair still gives slivers that the tolerant predicates
// cannot place, so only the corners are checked here.)
TEST(G3TriInterface, PointsTheToleranceApartLeaveNoOpenCorner)
{
    for (int axis = 0; axis < 2; ++axis) {
        for (unsigned seed = 0; seed < 12; ++seed) {
            SCOPED_TRACE(testing::Message() << "axis " << axis << " seed " << seed);
            std::mt19937 rng(seed);
            std::uniform_real_distribution<double> u(0.0, 100.0);
            std::vector<Point> pts;
            for (int i = 0; i < 300; ++i) {
                pts.push_back({u(rng), u(rng), 0.1 * u(rng)});
                if (i % 3 == 0) {
                    Point twin = pts.back();
                    twin[static_cast<std::size_t>(axis)] += 1e-8;
                    pts.push_back(twin);
                }
            }
            struct Facade : G3TriInterface {
                using G3TriInterface::GetMesh;
            } tri;
            for (Point& p : pts)
                tri.AddVertex(p.data());
            tri.MakeTriangulation(BASIC_OPTIONS_DEFAULT);
            int open = 0;
            for (const trelvik::detail::G3TTriangle& t : tri.GetMesh()->Triangles())
                for (int k = 0; k < 3; ++k)
                    open += t.GetVertex(k) == nullptr ? 1 : 0;
            EXPECT_EQ(open, 0);
            ASSERT_GT(tri.GetMesh()->GetTriangleCount(), 0u);
            std::unique_ptr<G3Surface> s(tri.GetSurface());
            ASSERT_NE(s, nullptr);
            EXPECT_GT(s->GetFacetCount(), 0);
        }
    }
}

}  // namespace
