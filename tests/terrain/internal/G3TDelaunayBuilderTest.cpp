#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <set>
#include <vector>

#include <trelvik/terrain/detail/G3TDelaunayBuilder.h>
#include <trelvik/terrain/detail/G3TLocator.h>
#include <trelvik/terrain/detail/G3TMesh.h>
#include <trelvik/terrain/detail/G3TPredicates.h>

#include "G3TMeshCheck.h"

using namespace trelvik::detail;
using trelvik::detail::g3t_test::CheckTriangulation;
using trelvik::detail::g3t_test::RandomPoints;
using trelvik::detail::g3t_test::TriangulationFacts;

namespace {

std::vector<G3TVertex*> AddPoints(G3TMesh& mesh, const std::vector<std::pair<double, double>>& pts)
{
    std::vector<G3TVertex*> vs;
    for (const auto& p : pts)
        vs.push_back(mesh.MakeVertex(p.first, p.second));
    return vs;
}

TriangulationFacts BuildAndCheck(G3TMesh& mesh)
{
    G3TDelaunayBuilder(&mesh).Build();
    TriangulationFacts facts;
    EXPECT_TRUE(CheckTriangulation(mesh, &facts));
    return facts;
}

std::vector<std::pair<double, double>> Grid(int nx, int ny, double step)
{
    std::vector<std::pair<double, double>> pts;
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j)
            pts.emplace_back(i * step, j * step);
    return pts;
}

} // namespace

// Random points of several sizes (odd, even, powers of two) in coordinates
// where the tolerance only removes true degeneracies: every triangle is
// counter-clockwise, every link symmetric, every interior side Delaunay,
// T = 2n - 2 - h, and every input vertex is used.
TEST(G3TDelaunayBuilder, RandomPointsGiveADelaunayTriangulation)
{
    const struct {
        std::size_t n;
        unsigned seed;
    } cases[] = {{4, 1}, {5, 2}, {7, 3}, {16, 4}, {33, 5}, {100, 6}, {257, 7}, {1000, 8}, {4096, 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        G3TMesh mesh;
        AddPoints(mesh, RandomPoints(c.n, c.seed, 1000.0));
        const TriangulationFacts f = BuildAndCheck(mesh);
        EXPECT_EQ(f.usedVertices, c.n);
        EXPECT_EQ(f.localViolations, 0u);
        EXPECT_EQ(f.triangles, 2 * c.n - 2 - f.hullSides);
        EXPECT_GE(f.hullSides, 3u);
    }
}

// Enough points for the triangles and the working order to take huge-page
// storage (the triangles in one reserved block): the result is a complete
// Delaunay triangulation all the same.
TEST(G3TDelaunayBuilder, LargeInputInReservedStorage)
{
    const std::size_t n = 30000;
    G3TMesh mesh;
    AddPoints(mesh, RandomPoints(n, 77, 1e4));
    const TriangulationFacts f = BuildAndCheck(mesh);
    EXPECT_EQ(f.usedVertices, n);
    EXPECT_EQ(f.localViolations, 0u);
    EXPECT_EQ(f.triangles, 2 * n - 2 - f.hullSides);
}

// The triangle area adds up to the area of the convex hull; for a grid the
// hull is the rectangle, with every boundary point on it.
TEST(G3TDelaunayBuilder, GridsAreCoveredExactly)
{
    const struct {
        int nx, ny;
    } cases[] = {{2, 2}, {3, 2}, {2, 3}, {3, 3}, {4, 7}, {10, 10}, {31, 17}, {1, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.nx << " x " << c.ny);
        G3TMesh mesh;
        AddPoints(mesh, Grid(c.nx, c.ny, 1.0));
        const TriangulationFacts f = BuildAndCheck(mesh);
        if (c.nx == 1 || c.ny == 1) {
            EXPECT_EQ(f.triangles, 0u);
            continue;
        }
        const std::size_t n = static_cast<std::size_t>(c.nx) * c.ny;
        EXPECT_EQ(f.usedVertices, n);
        EXPECT_EQ(f.hullSides, static_cast<std::size_t>(2 * (c.nx - 1) + 2 * (c.ny - 1)));
        EXPECT_EQ(f.triangles, static_cast<std::size_t>(2 * (c.nx - 1) * (c.ny - 1)));
        EXPECT_EQ(f.localViolations, 0u);
        double area = 0.0;
        for (G3TTriangle& t : mesh.Triangles()) {
            G3TTriHandle h(&t, 0);
            area += 0.5 * Orientation(h.Org(), h.Dest(), h.Apex()).Value();
        }
        EXPECT_DOUBLE_EQ(area, static_cast<double>((c.nx - 1) * (c.ny - 1)));
    }
}

// Order of insertion does not change the triangulation of points in
// general position: the same set of triangles (as vertex triples) results
// from a reversed input.
TEST(G3TDelaunayBuilder, ResultDoesNotDependOnInputOrder)
{
    auto pts = RandomPoints(300, 11, 100.0);
    auto triples = [](G3TMesh& mesh) {
        std::set<std::vector<std::pair<double, double>>> out;
        for (G3TTriangle& t : mesh.Triangles()) {
            std::vector<std::pair<double, double>> v;
            for (int i = 0; i < 3; ++i)
                v.emplace_back(t.GetVertex(i)->GetX().Value(), t.GetVertex(i)->GetY().Value());
            std::sort(v.begin(), v.end());
            out.insert(v);
        }
        return out;
    };
    G3TMesh a, b;
    AddPoints(a, pts);
    std::reverse(pts.begin(), pts.end());
    AddPoints(b, pts);
    G3TDelaunayBuilder(&a).Build();
    G3TDelaunayBuilder(&b).Build();
    EXPECT_EQ(triples(a), triples(b));
}

TEST(G3TDelaunayBuilder, ThreeClockwisePointsGiveOneCounterClockwiseTriangle)
{
    G3TMesh mesh;
    G3TVertex* a = mesh.MakeVertex(0.0, 0.0);
    G3TVertex* b = mesh.MakeVertex(0.0, 1.0);
    G3TVertex* c = mesh.MakeVertex(1.0, 0.0);
    ASSERT_TRUE(IsNegative(Orientation(a, b, c)));
    const TriangulationFacts f = BuildAndCheck(mesh);
    ASSERT_EQ(f.triangles, 1u);
    EXPECT_EQ(mesh.GetHullCount(), 3);
    G3TTriHandle h(mesh.Triangles().Front(), 0);
    std::set<G3TVertex*> vs = {h.Org(), h.Dest(), h.Apex()};
    EXPECT_EQ(vs, (std::set<G3TVertex*>{a, b, c}));
    // All three sides face the outside.
    for (int o = 0; o < 3; ++o) {
        G3TTriHandle s;
        s.Sym(G3TTriHandle(h.GetTriangle(), o));
        EXPECT_TRUE(s.IsDummy());
    }
}

// Fewer than three distinct vertices, or all of them collinear: no
// triangle, hull count 0, and the dummy keeps no link to a freed triangle
// (under AddressSanitizer a freed triangle's storage is poisoned, so a walk
// that touched one would be reported).
TEST(G3TDelaunayBuilder, DegenerateInputBuildsNothing)
{
    const std::vector<std::vector<std::pair<double, double>>> cases = {
        {},
        {{1.0, 2.0}},
        {{0.0, 0.0}, {1.0, 1.0}},
        {{0.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}, {1.0, 1.0}},  // two distinct
        {{0.0, 0.0}, {1.0, 1.0}, {2.0, 2.0}},               // collinear three
        {{0.0, 0.0}, {1.0, 0.0}, {2.0, 0.0}, {3.0, 0.0}},   // horizontal
        {{0.0, 5.0}, {0.0, 1.0}, {0.0, 3.0}, {0.0, 2.0}, {0.0, 4.0}}, // vertical, shuffled
        {{0.0, 0.0}, {1.0, 2.0}, {2.0, 4.0}, {3.0, 6.0}, {4.0, 8.0}, {5.0, 10.0}, {6.0, 12.0}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        G3TMesh mesh;
        AddPoints(mesh, cases[i]);
        G3TDelaunayBuilder(&mesh).Build();
        EXPECT_EQ(mesh.GetTriangleCount(), 0u);
        EXPECT_EQ(mesh.GetHullCount(), 0);
        EXPECT_EQ(mesh.GetVertexCount(), cases[i].size());
        EXPECT_TRUE(CheckTriangulation(mesh));
    }
    // Long collinear runs exercise merges of collinear halves at both axes.
    for (std::size_t n : {8u, 13u, 64u, 1000u}) {
        SCOPED_TRACE(n);
        G3TMesh mesh;
        for (std::size_t k = 0; k < n; ++k)
            mesh.MakeVertex(3.0 * k, -2.0 * k);
        G3TDelaunayBuilder(&mesh).Build();
        EXPECT_EQ(mesh.GetTriangleCount(), 0u);
        EXPECT_EQ(mesh.GetHullCount(), 0);
        EXPECT_TRUE(CheckTriangulation(mesh));
    }
}

// Two vertices closer than the tolerance in both x and y: one of them (the
// later in sorted order; for tolerant-equal vertices either may sort first)
// is left out; it stays in the mesh but in no triangle, and keeps a null
// triangle handle when the vertices are linked.
TEST(G3TDelaunayBuilder, NearDuplicatesAreDropped)
{
    G3TMesh mesh;
    mesh.MakeVertex(0.0, 0.0);
    G3TVertex* b = mesh.MakeVertex(4.0, 0.0);
    mesh.MakeVertex(0.0, 4.0);
    G3TVertex* near = mesh.MakeVertex(4.0 + 0.5e-8, 0.5e-8);
    G3TVertex* apart = mesh.MakeVertex(4.0 + 2e-8, 4.0); // differs in y
    G3TDelaunayBuilder builder(&mesh);
    builder.Build();
    TriangulationFacts f;
    ASSERT_TRUE(CheckTriangulation(mesh, &f));
    EXPECT_EQ(f.usedVertices, 4u);
    EXPECT_EQ(f.triangles, 2u);
    EXPECT_EQ(mesh.GetVertexCount(), 5u);
    EXPECT_EQ(builder.GetWorkingOrder().size(), 4u);
    auto used = [&mesh](const G3TVertex* v) {
        for (G3TTriangle& t : mesh.Triangles())
            for (int i = 0; i < 3; ++i)
                if (t.GetVertex(i) == v)
                    return true;
        return false;
    };
    EXPECT_NE(used(near), used(b));
    EXPECT_TRUE(used(apart));
    G3TLocator(&mesh).LinkVerticesToTriangles();
    const G3TVertex* dropped = used(near) ? b : near;
    EXPECT_TRUE(dropped->GetTriangle().IsNull());

    // Many copies of the same few points reduce to those points. (The
    // offsets are small enough that the kept copies of a grid row still
    // count as collinear.)
    G3TMesh many;
    for (int k = 0; k < 50; ++k)
        for (const auto& p : Grid(3, 3, 1.0))
            many.MakeVertex(p.first + (k % 3) * 1e-10, p.second - (k % 5) * 1e-10);
    G3TDelaunayBuilder(&many).Build();
    ASSERT_TRUE(CheckTriangulation(many, &f));
    EXPECT_EQ(f.usedVertices, 9u);
    EXPECT_EQ(f.triangles, 8u);
}

// Four co-circular points: InCircle of the fourth is zero, which counts as
// not inside, so the result is a valid two-triangle split with no side
// strictly violating the Delaunay test.
TEST(G3TDelaunayBuilder, CoCircularSquare)
{
    G3TMesh mesh;
    AddPoints(mesh, {{0.0, 0.0}, {1.0, 0.0}, {1.0, 1.0}, {0.0, 1.0}});
    const TriangulationFacts f = BuildAndCheck(mesh);
    EXPECT_EQ(f.triangles, 2u);
    EXPECT_EQ(mesh.GetHullCount(), 4);
    EXPECT_EQ(f.localViolations, 0u);
}

// Vertices on horizontal lines with points above: the merges by y move the
// hull handles to the bottom and top vertices and back.
TEST(G3TDelaunayBuilder, HorizontalRowsWithPointsAbove)
{
    const struct {
        int row;
        int above;
    } cases[] = {{3, 1}, {4, 1}, {7, 1}, {12, 2}, {40, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.row << " + " << c.above);
        G3TMesh mesh;
        for (int i = 0; i < c.row; ++i)
            mesh.MakeVertex(i, 0.0);
        for (int j = 0; j < c.above; ++j)
            mesh.MakeVertex(0.37 + 1.3 * j, 1.0 + j);
        const TriangulationFacts f = BuildAndCheck(mesh);
        EXPECT_EQ(f.usedVertices, static_cast<std::size_t>(c.row + c.above));
        EXPECT_EQ(f.localViolations, 0u);
    }
}

// Points on a circle: every one is a hull vertex, so the hull count is n
// and the triangulation is a fan-like set of n - 2 triangles.
TEST(G3TDelaunayBuilder, PointsOnACircle)
{
    for (std::size_t n : {5u, 6u, 17u, 64u, 1000u}) {
        SCOPED_TRACE(n);
        G3TMesh mesh;
        const double pi = std::acos(-1.0);
        for (std::size_t k = 0; k < n; ++k)
            mesh.MakeVertex(1000.0 * std::cos(2 * pi * k / n), 1000.0 * std::sin(2 * pi * k / n));
        const TriangulationFacts f = BuildAndCheck(mesh);
        EXPECT_EQ(f.hullSides, n);
        EXPECT_EQ(f.triangles, n - 2);
    }
}
