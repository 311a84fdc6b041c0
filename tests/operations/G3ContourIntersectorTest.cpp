// The contour Boolean as a host sees it: contours and triangles loaded into
// a subclass, the union's boundary received through the Unload calls.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <trelvik/operations/G3ContourIntersector.h>

#include "G3ContourSweeperTestSupport.h"

namespace {

using sweep_test::Loop;
using sweep_test::P2;
using sweep_test::Polygon;
using sweep_test::Rect;

// Records every result call.
class RecordingIntersector : public G3ContourIntersector {
public:
    std::vector<std::string> log;
    std::vector<Loop> loops;

    void UnloadBegin(int sign) override { log.push_back("UnloadBegin " + std::to_string(sign)); }
    void ContourBeginUnload(double* p) override {
        log.push_back("ContourBeginUnload");
        loops.emplace_back();
        loops.back().points.push_back({p[0], p[1], p[2]});
    }
    void ContourUnloadSegment(double* p, SEGMENT_TYPE t, int datum) override {
        loops.back().points.push_back({p[0], p[1], p[2]});
        loops.back().datums.push_back(datum);
        loops.back().types.push_back(static_cast<int>(t));
    }
    void ContourEndUnload() override { log.push_back("ContourEndUnload"); }
    void UnloadEnd() override { log.push_back("UnloadEnd"); }

    // A closed contour; the datum of the segment that starts at point i is
    // datums[i] (base + i when no datums are given).
    void Load(const Polygon& poly, int base = 0, const std::vector<int>& datums = {}) {
        auto d = [&](std::size_t i) { return datums.empty() ? base + static_cast<int>(i) : datums[i]; };
        double p[3] = {poly[0][0], poly[0][1], 0.0};
        ContourBeginLoad(p);
        for (std::size_t i = 1; i < poly.size(); ++i) {
            double q[3] = {poly[i][0], poly[i][1], 0.0};
            ContourLoadSegment(q, SEGMENT_TYPE_LINE, d(i - 1));
        }
        ContourEndLoad(SEGMENT_TYPE_LINE, d(poly.size() - 1));
    }

    void Triangle(P2 a, P2 b, P2 c, int d1 = 0, int d2 = 0, int d3 = 0) {
        double p[3] = {a[0], a[1], 0.0}, q[3] = {b[0], b[1], 0.0}, r[3] = {c[0], c[1], 0.0};
        TriangleLoad(p, q, r, d1, d2, d3);
    }
};

Polygon Square(double x0, double y0, double side) {
    return {{x0, y0}, {x0 + side, y0}, {x0 + side, y0 + side}, {x0, y0 + side}};
}

// Distance from p to the segment a-b.
double SegmentDistance(const P2& p, const P2& a, const P2& b) {
    const double dx = b[0] - a[0], dy = b[1] - a[1];
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0.0 ? ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / len2 : 0.0;
    t = std::max(0.0, std::min(1.0, t));
    return std::hypot(p[0] - (a[0] + t * dx), p[1] - (a[1] + t * dy));
}

// Every result edge lies on the loaded segment whose datum it carries (both
// ends and the midpoint); every loop is closed and made of type-1 edges.
void ExpectEdgesOnTheirSegments(const std::vector<Loop>& loops, const std::vector<Polygon>& polys,
                                const std::vector<std::vector<int>>& datums) {
    for (const Loop& l : loops) {
        ASSERT_GE(l.points.size(), 4u);
        EXPECT_EQ(l.points.front(), l.points.back());
        for (std::size_t i = 0; i + 1 < l.points.size(); ++i) {
            EXPECT_EQ(l.types[i], 1);
            const P2 a{l.points[i][0], l.points[i][1]}, b{l.points[i + 1][0], l.points[i + 1][1]};
            const P2 m{0.5 * (a[0] + b[0]), 0.5 * (a[1] + b[1])};
            bool found = false;
            for (std::size_t k = 0; k < polys.size() && !found; ++k)
                for (std::size_t j = 0; j < polys[k].size() && !found; ++j) {
                    if (datums[k][j] != l.datums[i]) continue;
                    const P2& s = polys[k][j];
                    const P2& e = polys[k][(j + 1) % polys[k].size()];
                    found = SegmentDistance(a, s, e) < 1e-5 && SegmentDistance(b, s, e) < 1e-5 &&
                            SegmentDistance(m, s, e) < 1e-5;
                }
            EXPECT_TRUE(found) << "edge " << i << " datum " << l.datums[i];
        }
    }
}

std::vector<int> Iota(int base, int n) {
    std::vector<int> v;
    for (int i = 0; i < n; ++i) v.push_back(base + i);
    return v;
}

// --- the union of two or more regions -------------------------------------------

TEST(G3ContourIntersector, OverlappingSquaresGiveTheirOutlineThroughBothCrossings) {
    for (int op : {1, 2}) {
        RecordingIntersector r;
        r.LoadBegin(0, 1);
        r.Load(Square(0, 0, 2), 0);
        r.Load(Square(1, 1, 2), 10);
        r.LoadEnd();
        r.DoIntersect(op);
        ASSERT_EQ(r.loops.size(), 1u) << "op " << op;
        const Loop& l = r.loops[0];
        EXPECT_EQ(l.vertexCount(), 8);
        EXPECT_TRUE(l.hasVertex(2, 1));
        EXPECT_TRUE(l.hasVertex(1, 2));
        EXPECT_TRUE(l.hasVertex(0, 0));
        EXPECT_TRUE(l.hasVertex(3, 3));
        EXPECT_NEAR(std::fabs(sweep_test::SignedArea(l)), 7.0, 1e-12);
        ExpectEdgesOnTheirSegments(r.loops, {Square(0, 0, 2), Square(1, 1, 2)}, {Iota(0, 4), Iota(10, 4)});
        EXPECT_EQ(r.log, (std::vector<std::string>{"UnloadBegin 1", "ContourBeginUnload", "ContourEndUnload",
                                                   "UnloadEnd"}));
    }
}

struct UnionCase {
    const char* name;
    std::vector<Polygon> polys;
    int op;
    std::size_t loops;
    std::vector<int> vertexCounts;  // per loop, in the order received
    double area;                    // sum of the loops' absolute areas
};

// Cases whose result is fully known: loop count, vertices per loop, area.
TEST(G3ContourIntersector, UnionTable) {
    const std::vector<UnionCase> cases = {
        // The shared side does not appear; its two ends stay as vertices.
        {"unit squares sharing a side", {Square(0, 0, 1), Square(1, 0, 1)}, 1, 1, {6}, 2.0},
        {"unit squares sharing a side, all loops", {Square(0, 0, 1), Square(1, 0, 1)}, 2, 1, {6}, 2.0},
        {"a square twice", {Square(0, 0, 1), Square(0, 0, 1)}, 1, 1, {4}, 1.0},
        {"a square twice, all loops", {Square(0, 0, 1), Square(0, 0, 1)}, 2, 1, {4}, 1.0},
        {"a contour inside another", {Square(0, 0, 4), Square(1, 1, 1)}, 2, 1, {4}, 16.0},
        {"inner first", {Square(1, 1, 1), Square(0, 0, 4)}, 1, 1, {4}, 16.0},
        {"two disjoint squares, outer loops", {Square(0, 0, 1), Square(3, 0, 1)}, 1, 2, {4, 4}, 2.0},
        {"two disjoint squares, all loops", {Square(0, 0, 1), Square(3, 0, 1)}, 2, 2, {4, 4}, 2.0},
        {"two disjoint squares, no loops", {Square(0, 0, 1), Square(3, 0, 1)}, 0, 0, {}, 0.0},
        // Corners touching: the union's boundary passes the shared corner.
        {"squares touching at a corner", {Square(0, 0, 1), Square(1, 1, 1)}, 2, 2, {4, 4}, 2.0},
        // A frame: a square with a square hole, drawn as one contour with a
        // slit, and its centre filled by another contour.
        {"a plus sign from two bars",
         {{{0, 1}, {3, 1}, {3, 2}, {0, 2}}, {{1, 0}, {2, 0}, {2, 3}, {1, 3}}},
         1,
         1,
         {12},
         5.0},
        // A concave contour and a triangle that covers its notch.
        {"notch filled by a triangle",
         {{{0, 0}, {4, 0}, {4, 4}, {2, 1}, {0, 4}}, {{0, 4}, {2, 1}, {4, 4}}},
         2,
         1,
         {4},
         16.0},
    };
    for (const UnionCase& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingIntersector r;
        r.LoadBegin(0, 1);
        std::vector<std::vector<int>> datums;
        for (std::size_t k = 0; k < c.polys.size(); ++k) {
            r.Load(c.polys[k], static_cast<int>(100 * k));
            datums.push_back(Iota(static_cast<int>(100 * k), static_cast<int>(c.polys[k].size())));
        }
        r.LoadEnd();
        r.DoIntersect(c.op);
        ASSERT_EQ(r.loops.size(), c.loops);
        for (std::size_t i = 0; i < c.loops; ++i) EXPECT_EQ(r.loops[i].vertexCount(), c.vertexCounts[i]);
        EXPECT_NEAR(sweep_test::TotalAbsArea(r.loops), c.area, 1e-12);
        ExpectEdgesOnTheirSegments(r.loops, c.polys, datums);
        // Results come bracketed even when no loop is sent.
        ASSERT_GE(r.log.size(), 2u);
        EXPECT_EQ(r.log.front(), "UnloadBegin 1");
        EXPECT_EQ(r.log.back(), "UnloadEnd");
    }
}

// Eight triangles around a square hole: two loops, the outline and the hole.
TEST(G3ContourIntersector, RingOfTrianglesUnderEachOperation) {
    const P2 o0{0, 0}, o1{3, 0}, o2{3, 3}, o3{0, 3}, i0{1, 1}, i1{2, 1}, i2{2, 2}, i3{1, 2};
    auto load = [&](RecordingIntersector& r) {
        r.LoadBegin(0, 1);
        r.Triangle(o0, o1, i1, 1, 2, 3);
        r.Triangle(o0, i1, i0, 4, 5, 6);
        r.Triangle(o1, o2, i2, 7, 8, 9);
        r.Triangle(o1, i2, i1, 10, 11, 12);
        r.Triangle(o2, o3, i3, 13, 14, 15);
        r.Triangle(o2, i3, i2, 16, 17, 18);
        r.Triangle(o3, o0, i0, 19, 20, 21);
        r.Triangle(o3, i0, i3, 22, 23, 24);
        r.LoadEnd();
    };
    {
        RecordingIntersector r;
        load(r);
        r.DoIntersect(0);
        EXPECT_TRUE(r.loops.empty());
        EXPECT_EQ(r.log, (std::vector<std::string>{"UnloadBegin 1", "UnloadEnd"}));
    }
    {
        RecordingIntersector r;
        load(r);
        r.DoIntersect(1);
        ASSERT_EQ(r.loops.size(), 1u);
        EXPECT_EQ(r.loops[0].vertexCount(), 4);
        EXPECT_NEAR(std::fabs(sweep_test::SignedArea(r.loops[0])), 9.0, 1e-12);
        EXPECT_TRUE(r.loops[0].hasVertex(0, 0));
        EXPECT_TRUE(r.loops[0].hasVertex(3, 3));
    }
    {
        RecordingIntersector r;
        load(r);
        r.DoIntersect(2);
        ASSERT_EQ(r.loops.size(), 2u);
        const double a0 = sweep_test::SignedArea(r.loops[0]);
        const double a1 = sweep_test::SignedArea(r.loops[1]);
        EXPECT_NEAR(std::fabs(a0) + std::fabs(a1), 10.0, 1e-12);
        EXPECT_NEAR(std::fabs(std::fabs(a0) - std::fabs(a1)), 8.0, 1e-12);
        // The outline and the hole run in opposite senses, so their signed
        // areas add up to the ring's.
        EXPECT_NEAR(std::fabs(a0 + a1), 8.0, 1e-12);
        for (const Loop& l : r.loops) EXPECT_EQ(l.vertexCount(), 4);
    }
}

// --- degenerate loads and the lifecycle ---------------------------------------------

TEST(G3ContourIntersector, FewerThanTwoSegmentsMakeNoCall) {
    {
        // A contour of one point: a single closing segment.
        RecordingIntersector r;
        r.LoadBegin(0, 1);
        double p[3] = {1, 1, 0};
        r.ContourBeginLoad(p);
        r.ContourEndLoad(SEGMENT_TYPE_LINE, 5);
        r.LoadEnd();
        r.DoIntersect(2);
        EXPECT_TRUE(r.log.empty());
    }
    {
        // One segment out and nothing back.
        RecordingIntersector r;
        r.LoadBegin(0, 1);
        double p[3] = {0, 0, 0}, q[3] = {1, 1, 0};
        r.ContourBeginLoad(p);
        r.ContourLoadSegment(q, SEGMENT_TYPE_LINE, 1);
        r.LoadEnd();
        r.DoIntersect(1);
        EXPECT_TRUE(r.log.empty());
    }
    {
        // Two segments on one line, out and back: no area, no boundary.
        RecordingIntersector r;
        r.LoadBegin(0, 1);
        r.Load({{0, 0}, {2, 1}});
        r.LoadEnd();
        r.DoIntersect(2);
        EXPECT_TRUE(r.log.empty());
    }
}

TEST(G3ContourIntersector, SingleContourComesBackWithItsDatumsWhateverTheOperation) {
    const Polygon tri{{0, 0}, {4, 0}, {1, 3}};
    for (int op : {0, 1, 2, 7}) {
        RecordingIntersector r;
        r.LoadBegin(0, 1);
        r.Load(tri, 40);
        r.LoadEnd();
        r.DoIntersect(op);
        ASSERT_EQ(r.loops.size(), 1u) << op;
        EXPECT_EQ(r.loops[0].vertexCount(), 3);
        EXPECT_NEAR(std::fabs(sweep_test::SignedArea(r.loops[0])), 6.0, 1e-12);
        ExpectEdgesOnTheirSegments(r.loops, {tri}, {Iota(40, 3)});
    }
}

TEST(G3ContourIntersector, DatumsComeBackExactlyWithEveryBitSet) {
    // Bits that contour extraction uses as its marks, the sign bit, and all
    // bits at once.
    const std::vector<int> datums = {static_cast<int>(0x08000000u), static_cast<int>(0x04000000u),
                                     static_cast<int>(0xFFFFFFFFu), static_cast<int>(0x8C000001u)};
    RecordingIntersector r;
    r.LoadBegin(0, 1);
    r.Load(Square(0, 0, 1), 0, datums);
    r.LoadEnd();
    r.DoIntersect(1);
    ASSERT_EQ(r.loops.size(), 1u);
    ExpectEdgesOnTheirSegments(r.loops, {Square(0, 0, 1)}, {datums});
    std::vector<int> got = r.loops[0].datums;
    std::sort(got.begin(), got.end());
    std::vector<int> want = datums;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
}

TEST(G3ContourIntersector, OpenLastContourCountsAsARegion) {
    // The second square returns to its start by an explicit segment but is
    // never closed by ContourEndLoad.
    RecordingIntersector r;
    r.LoadBegin(0, 1);
    r.Load(Square(0, 0, 2));
    double p[4][3] = {{1, 1, 0}, {3, 1, 0}, {3, 3, 0}, {1, 3, 0}};
    r.ContourBeginLoad(p[0]);
    for (int i = 1; i <= 4; ++i) r.ContourLoadSegment(p[i % 4], SEGMENT_TYPE_LINE, 20 + i);
    r.LoadEnd();
    r.DoIntersect(2);
    ASSERT_EQ(r.loops.size(), 1u);
    EXPECT_EQ(r.loops[0].vertexCount(), 8);
    EXPECT_NEAR(std::fabs(sweep_test::SignedArea(r.loops[0])), 7.0, 1e-12);
}

TEST(G3ContourIntersector, LifecycleAndCallsWithoutALoad) {
    RecordingIntersector r;
    EXPECT_FALSE(r.IsLoading());
    // Nothing before LoadBegin.
    double p[3] = {0, 0, 0}, q[3] = {1, 0, 0}, s[3] = {0, 1, 0};
    r.ContourBeginLoad(p);
    r.ContourLoadSegment(q, SEGMENT_TYPE_LINE, 1);
    r.ContourEndLoad(SEGMENT_TYPE_LINE, 2);
    r.TriangleLoad(p, q, s, 1, 2, 3);
    r.LoadEnd();
    r.DoIntersect(2);
    EXPECT_TRUE(r.log.empty());

    // A second LoadBegin discards the first load.
    r.LoadBegin(0, 1);
    r.Load(Square(10, 10, 1));
    r.LoadBegin(0, 1);
    EXPECT_TRUE(r.IsLoading());
    r.Load(Square(0, 0, 1));
    r.LoadEnd();
    r.DoIntersect(2);
    EXPECT_FALSE(r.IsLoading());
    ASSERT_EQ(r.loops.size(), 1u);
    EXPECT_TRUE(r.loops[0].hasVertex(0, 0));
    EXPECT_FALSE(r.loops[0].hasVertex(10, 10));

    // Idle again: DoIntersect does nothing, and a new load works.
    r.DoIntersect(2);
    EXPECT_EQ(r.loops.size(), 1u);
    r.LoadBegin(0, 1);
    r.Load(Square(5, 5, 2));
    r.LoadEnd();
    r.DoIntersect(1);
    ASSERT_EQ(r.loops.size(), 2u);
    EXPECT_NEAR(std::fabs(sweep_test::SignedArea(r.loops[1])), 4.0, 1e-12);
}

// A load that is never asked for its result is released with the object.
TEST(G3ContourIntersector, DestroyedWhileLoading) {
    auto* r = new RecordingIntersector();
    r->LoadBegin(0, 1);
    r->Load(Square(0, 0, 1));
    G3ContourIntersector* base = r;
    delete base;
    SUCCEED();
}

// --- random loads against an independent area --------------------------------------

// Integer rectangles share sides, corners and collinear pieces: the union
// area from the outer loops less the holes equals the area by coordinate
// compression.
TEST(G3ContourIntersector, RandomRectanglesMatchTheCompressedArea) {
    std::mt19937 rng(20261215);
    std::uniform_int_distribution<int> coord(0, 12);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        std::vector<Rect> rects;
        const int n = 2 + round % 9;
        while (static_cast<int>(rects.size()) < n) {
            int x0 = coord(rng), x1 = coord(rng), y0 = coord(rng), y1 = coord(rng);
            if (x0 == x1 || y0 == y1) continue;
            rects.push_back({double(std::min(x0, x1)), double(std::min(y0, y1)), double(std::max(x0, x1)),
                             double(std::max(y0, y1))});
        }
        std::vector<Loop> outer, all;
        for (int op : {1, 2}) {
            RecordingIntersector r;
            r.LoadBegin(0, 1);
            for (const Rect& rc : rects) r.Load(sweep_test::RectPolygon(rc));
            r.LoadEnd();
            r.DoIntersect(op);
            (op == 1 ? outer : all) = r.loops;
        }
        EXPECT_NEAR(sweep_test::AreaFromOuterAndAll(outer, all), sweep_test::UnionAreaByCompression(rects), 1e-9);
        for (const Loop& l : all) EXPECT_EQ(l.points.front(), l.points.back());
    }
}

// Random 12-gons (star-shaped, in general position) with crossings
// everywhere.
TEST(G3ContourIntersector, RandomPolygonsMatchTheSlabArea) {
    std::mt19937 rng(77);
    std::uniform_real_distribution<double> centre(0.0, 10.0), radius(0.5, 2.5), jitter(0.0, 0.4);
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        std::vector<Polygon> polys;
        for (int k = 0; k < 6 + round; ++k) {
            Polygon poly;
            const double cx = centre(rng), cy = centre(rng), r0 = radius(rng);
            for (int i = 0; i < 12; ++i) {
                const double a = 2.0 * M_PI * (i + jitter(rng)) / 12.0;
                const double rr = r0 * (0.6 + jitter(rng));
                poly.push_back({cx + rr * std::cos(a), cy + rr * std::sin(a)});
            }
            polys.push_back(poly);
        }
        std::vector<Loop> outer, all;
        for (int op : {1, 2}) {
            RecordingIntersector r;
            r.LoadBegin(0, 1);
            for (const Polygon& poly : polys) r.Load(poly);
            r.LoadEnd();
            r.DoIntersect(op);
            (op == 1 ? outer : all) = r.loops;
        }
        EXPECT_NEAR(sweep_test::AreaFromOuterAndAll(outer, all), sweep_test::UnionAreaBySlabs(polys), 1e-7);
    }
}

}  // namespace
