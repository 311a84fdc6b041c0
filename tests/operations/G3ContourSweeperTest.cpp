// The contour sweep engine driven directly through its loader interface: the
// result stream, other coordinate planes, crossings in bulk, and the plain
// searches as the reference of the indexed ones.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <trelvik/foundation/GPathLoader.h>
#include <trelvik/operations/G3ContourSweeper.h>

#include "G3ContourSweeperTestSupport.h"

namespace {

using sweep_test::Loop;
using sweep_test::P2;
using sweep_test::Polygon;
using sweep_test::Rect;
using sweep_test::RecordingLoader;

// Opens the choice between the plain and the indexed searches.
struct Sweeper : G3ContourSweeper {
    explicit Sweeper(bool indexed = true) { SetIndexed(indexed); }
};

// Loads a polygon given on the plane axes (x, y) of the sweeper; the third
// coordinate comes from `third` (0 when not given).
template <class Third>
void LoadPolygon(G3ContourSweeper& s, const Polygon& poly, int base, Third third, int type = 1) {
    const int x = s.GetXCoo(), y = s.GetYCoo(), z = s.GetZCoo();
    auto point = [&](const P2& q, double* out) {
        out[x] = q[0];
        out[y] = q[1];
        out[z] = third(q[0], q[1]);
    };
    double p[3];
    point(poly[0], p);
    s.ContourBegin(p, -1, 0);
    for (std::size_t i = 1; i < poly.size(); ++i) {
        point(poly[i], p);
        s.ContourSegment(p, base + static_cast<int>(i) - 1, type);
    }
    s.CloseContour(base + static_cast<int>(poly.size()) - 1, type);
}

void LoadPolygon(G3ContourSweeper& s, const Polygon& poly, int base = 0) {
    LoadPolygon(s, poly, base, [](double, double) { return 0.0; });
}

Polygon Square(double x0, double y0, double side) {
    return {{x0, y0}, {x0 + side, y0}, {x0 + side, y0 + side}, {x0, y0 + side}};
}

TEST(G3ContourSweeper, ResultStreamIsBracketedAndCountsItsEdges) {
    Sweeper s;
    s.Begin(0, 1, -1);
    s.GroupBegin(0, -1);
    // Loaded with segment type 0: the result edges are of type 1 all the same.
    LoadPolygon(s, Square(0, 0, 2), 0, [](double, double) { return 0.0; }, 0);
    s.GroupBegin(3, -1);
    LoadPolygon(s, Square(1, 1, 2), 10, [](double, double) { return 0.0; }, 0);
    s.GroupEnd();
    s.End();
    EXPECT_EQ(s.GetSegmentCount(), 8);
    EXPECT_EQ(s.GetContourCount(), 2);
    RecordingLoader out;
    s.Run(1, &out);
    EXPECT_EQ(out.log, (std::vector<std::string>{"Begin 0 1 1", "GroupBegin 0 1 0", "ContourBegin 8 0 0",
                                                 "ContourEnd", "GroupEnd", "End"}));
    ASSERT_EQ(out.loops.size(), 1u);
    EXPECT_EQ(out.announced[0], 8);
    for (int t : out.loops[0].types) EXPECT_EQ(t, 1);
    // The sweeper is empty afterwards: a second run sends nothing.
    EXPECT_EQ(s.GetSegmentCount(), 0);
    RecordingLoader again;
    s.Run(1, &again);
    EXPECT_TRUE(again.log.empty());
}

TEST(G3ContourSweeper, BeginDiscardsAnEarlierLoad) {
    Sweeper s;
    s.Begin(0, 1, -1);
    LoadPolygon(s, Square(5, 5, 1));
    s.Begin(0, 1, -1);
    EXPECT_EQ(s.GetSegmentCount(), 0);
    EXPECT_EQ(s.GetContourCount(), 0);
    LoadPolygon(s, Square(0, 0, 1));
    RecordingLoader out;
    s.Run(2, &out);
    ASSERT_EQ(out.loops.size(), 1u);
    EXPECT_TRUE(out.loops[0].hasVertex(0, 0));
    EXPECT_FALSE(out.loops[0].hasVertex(5, 5));
}

// Sweeping along axis 0 in the plane of axes 2 and 0, on a tilted plane:
// every result point, crossings and level pieces included, keeps the third
// coordinate of the plane through it.
TEST(G3ContourSweeper, OtherPlaneCarriesTheThirdCoordinateAlong) {
    auto plane = [](double u, double v) { return 0.5 * u + 0.25 * v + 3.0; };
    for (bool indexed : {true, false}) {
        Sweeper s(indexed);
        s.Begin(2, 0, -1);
        EXPECT_EQ(s.GetZCoo(), 1);
        LoadPolygon(s, Square(0, 0, 2), 0, plane);
        LoadPolygon(s, Square(1, 1, 2), 10, plane);
        RecordingLoader out;
        s.Run(1, &out);
        EXPECT_EQ(out.log.front(), "Begin 2 0 1");
        ASSERT_EQ(out.loops.size(), 1u);
        const Loop& l = out.loops[0];
        EXPECT_EQ(l.vertexCount(), 8);
        EXPECT_TRUE(l.hasVertex(2, 1, 2, 0));
        EXPECT_TRUE(l.hasVertex(1, 2, 2, 0));
        EXPECT_NEAR(std::fabs(sweep_test::SignedArea(l, 2, 0)), 7.0, 1e-12);
        for (const auto& p : l.points) EXPECT_NEAR(p[1], plane(p[2], p[0]), 1e-12);
    }
}

TEST(G3ContourSweeper, TrianglesAndContoursMix) {
    // A hexagram: two triangles, loaded as a triangle and as a contour.
    const Polygon up{{0, 0}, {6, 0}, {3, 5.196152422706632}};
    const Polygon down{{0, 3.4641016151377544}, {3, -1.7320508075688772}, {6, 3.4641016151377544}};
    Sweeper s;
    s.Begin(0, 1, -1);
    double p[3] = {up[0][0], up[0][1], 0}, q[3] = {up[1][0], up[1][1], 0}, r[3] = {up[2][0], up[2][1], 0};
    s.Triangle(p, q, r, 1, 2, 3);
    LoadPolygon(s, down, 10);
    EXPECT_EQ(s.GetContourCount(), 2);
    RecordingLoader out;
    s.Run(2, &out);
    ASSERT_EQ(out.loops.size(), 1u);
    EXPECT_EQ(out.loops[0].vertexCount(), 12);
    EXPECT_NEAR(std::fabs(sweep_test::SignedArea(out.loops[0])), sweep_test::UnionAreaBySlabs({up, down}), 1e-9);
}

// Twenty thin quads that all cross each other between the same two events:
// far more crossings (760) than four per segment (320).
TEST(G3ContourSweeper, FanOfThinQuadsWithMoreCrossingsThanFourPerSegment) {
    const int n = 20;
    const double w = 0.05;
    std::vector<Polygon> quads;
    for (int i = 0; i < n; ++i) {
        const double x0 = i, x1 = 2.0 * n - 1.7 * i + 0.01 * i * i;
        quads.push_back({{x0, 0}, {x0 + w, 0}, {x1 + w, 1}, {x1, 1}});
    }
    // The fixture itself: every slanted side crosses those of the other quads.
    int crossings = 0;
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) crossings += 4;
    ASSERT_GT(crossings, 4 * 4 * n);
    // The crossing slivers enclose small holes between them: the union's
    // area is that of the outer loop less the holes.
    std::string dumps[2];
    for (bool indexed : {true, false}) {
        std::vector<Loop> results[2];
        for (int op : {1, 2}) {
            Sweeper s(indexed);
            s.Begin(0, 1, -1);
            for (int i = 0; i < n; ++i) LoadPolygon(s, quads[i], 4 * i);
            RecordingLoader out;
            s.Run(op, &out);
            results[op - 1] = out.loops;
            dumps[indexed ? 0 : 1] += out.Dump();
        }
        ASSERT_EQ(results[0].size(), 1u);
        EXPECT_GT(results[1].size(), 1u);
        EXPECT_NEAR(sweep_test::AreaFromOuterAndAll(results[0], results[1]), sweep_test::UnionAreaBySlabs(quads),
                    1e-9);
    }
    EXPECT_EQ(dumps[0], dumps[1]);
}

TEST(G3ContourSweeper, SegmentsWithNonFiniteCoordinatesAreNotLoaded) {
    Sweeper s;
    s.Begin(0, 1, -1);
    LoadPolygon(s, Square(0, 0, 1));
    double p[3] = {5, 5, 0}, q[3] = {std::numeric_limits<double>::quiet_NaN(), 6, 0};
    s.ContourBegin(p, -1, 0);
    s.ContourSegment(q, 1, 1);
    s.CloseContour(2, 1);
    EXPECT_EQ(s.GetSegmentCount(), 4);
    RecordingLoader out;
    s.Run(2, &out);
    ASSERT_EQ(out.loops.size(), 1u);
    EXPECT_NEAR(std::fabs(sweep_test::SignedArea(out.loops[0])), 1.0, 1e-12);
}

// --- the indexed searches against the plain ones -------------------------------------

std::string RunDump(bool indexed, int op, const std::vector<Polygon>& polys) {
    Sweeper s(indexed);
    s.Begin(0, 1, -1);
    for (std::size_t k = 0; k < polys.size(); ++k) LoadPolygon(s, polys[k], static_cast<int>(100 * k));
    RecordingLoader out;
    s.Run(op, &out);
    return out.Dump();
}

TEST(G3ContourSweeper, IndexedSearchesGiveThePlainResult) {
    std::mt19937 rng(4242);
    std::uniform_real_distribution<double> centre(0.0, 12.0), radius(0.5, 2.5), jitter(0.0, 0.4);
    std::uniform_int_distribution<int> coord(0, 10);
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        std::vector<Polygon> polys;
        if (round % 2 == 0) {
            for (int k = 0; k < 5 + round; ++k) {
                Polygon poly;
                const double cx = centre(rng), cy = centre(rng), r0 = radius(rng);
                for (int i = 0; i < 12; ++i) {
                    const double a = 2.0 * M_PI * (i + jitter(rng)) / 12.0;
                    poly.push_back({cx + r0 * (0.6 + jitter(rng)) * std::cos(a),
                                    cy + r0 * (0.6 + jitter(rng)) * std::sin(a)});
                }
                polys.push_back(poly);
            }
        } else {
            // Shared sides, corners and collinear overlaps.
            while (static_cast<int>(polys.size()) < 3 + round / 2) {
                int x0 = coord(rng), x1 = coord(rng), y0 = coord(rng), y1 = coord(rng);
                if (x0 == x1 || y0 == y1) continue;
                polys.push_back(sweep_test::RectPolygon({double(std::min(x0, x1)), double(std::min(y0, y1)),
                                                         double(std::max(x0, x1)), double(std::max(y0, y1))}));
            }
        }
        for (int op : {1, 2}) {
            const std::string indexed = RunDump(true, op, polys);
            EXPECT_FALSE(indexed.empty());
            EXPECT_EQ(indexed, RunDump(false, op, polys)) << "op " << op;
        }
    }
}

}  // namespace
