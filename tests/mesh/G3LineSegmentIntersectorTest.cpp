#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <random>
#include <type_traits>
#include <vector>

#include <trelvik/mesh/G3LineSegmentIntersector.h>

namespace {

struct Report {
    double x, y, z;
    std::intptr_t d1, d2;
    double t1, t2;
};

class Recorder : public G3IntersectionPointLoader {
public:
    std::vector<Report> reports;
    void LoadPoint(const double* p, void* d1, void* d2, double t1, double t2) override
    {
        reports.push_back({p[0], p[1], p[2], reinterpret_cast<std::intptr_t>(d1),
                           reinterpret_cast<std::intptr_t>(d2), t1, t2});
    }
};

void* Id(std::intptr_t k)
{
    return reinterpret_cast<void*>(k);
}

// Adds segment k (datum k) from (x1, y1) to (x2, y2) at height z = k.
void Add(G3LineSegmentIntersector& s, std::intptr_t k, double x1, double y1, double x2, double y2)
{
    const double p[3] = {x1, y1, static_cast<double>(k)};
    const double q[3] = {x2, y2, static_cast<double>(k)};
    s.AddSegment(p, q, Id(k));
}

// The parameter a report gives for segment k.
double ParameterOf(const Report& r, std::intptr_t k)
{
    EXPECT_TRUE(r.d1 == k || r.d2 == k);
    return r.d1 == k ? r.t1 : r.t2;
}

std::vector<Report> Sweep(G3LineSegmentIntersector& s)
{
    Recorder rec;
    s.FindIntersections(&rec);
    return rec.reports;
}

} // namespace

TEST(G3LineSegmentIntersectorTest, ClosedSquareHasNoIntersection)
{
    G3LineSegmentIntersector s(0, 1);
    Add(s, 1, 0, 0, 1, 0);
    Add(s, 2, 1, 0, 1, 1);
    Add(s, 3, 1, 1, 0, 1);
    Add(s, 4, 0, 1, 0, 0);
    EXPECT_TRUE(Sweep(s).empty());
    EXPECT_FALSE(s.IntersectionExists());
}

TEST(G3LineSegmentIntersectorTest, FigureEightReportsItsOneCrossingOnce)
{
    for (int sweep = 0; sweep < 2; ++sweep) {
        SCOPED_TRACE(sweep);
        G3LineSegmentIntersector s(1 - sweep, sweep);
        Add(s, 1, 0, 0, 2, 2);
        Add(s, 2, 2, 2, 2, 0);
        Add(s, 3, 2, 0, 0, 2);
        Add(s, 4, 0, 2, 0, 0);
        std::vector<Report> r = Sweep(s);
        ASSERT_EQ(r.size(), 1u);
        EXPECT_NEAR(r[0].x, 1.0, 1e-12);
        EXPECT_NEAR(r[0].y, 1.0, 1e-12);
        EXPECT_TRUE((r[0].d1 == 1 && r[0].d2 == 3) || (r[0].d1 == 3 && r[0].d2 == 1));
        EXPECT_NEAR(r[0].t1, 0.5, 1e-12);
        EXPECT_NEAR(r[0].t2, 0.5, 1e-12);
        // The point is interpolated on the inserted segment in all three
        // coordinates (the z of each segment is its datum).
        EXPECT_NEAR(r[0].z, static_cast<double>(r[0].d1), 1e-12);
        EXPECT_TRUE(s.IntersectionExists());
    }
}

TEST(G3LineSegmentIntersectorTest, CrossingParametersFollowEachSegmentsStart)
{
    G3LineSegmentIntersector s(0, 1);
    Add(s, 1, 0, 0, 4, 4);      // crosses the other at (1, 1): t = 0.25
    Add(s, 2, 0, 2, 4, -2);     // start is (4, -2) on the sweep axis: t = 0.75
    std::vector<Report> r = Sweep(s);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_NEAR(ParameterOf(r[0], 1), 0.25, 1e-12);
    EXPECT_NEAR(ParameterOf(r[0], 2), 0.75, 1e-12);
}

TEST(G3LineSegmentIntersectorTest, TJunctionIsReportedOnceAtTheEndPoint)
{
    // The bar is (0, 0)-(2, 0); each stem has one end on it.
    struct Stem {
        double x1, y1, x2, y2;
    };
    const Stem stems[] = {{1, 0, 1, 1}, {1, 1, 1, 0}, {1, -1, 1, 0}, {0.5, 1, 1.5, 0}, {0.5, 0, 1.5, -1}};
    for (int b = 0; b < 2; ++b) {
        for (const Stem& c : stems) {
            SCOPED_TRACE(testing::Message() << "sweep " << b << " stem " << c.x1 << "," << c.y1);
            G3LineSegmentIntersector s(1 - b, b);
            Add(s, 1, 0, 0, 2, 0);
            Add(s, 2, c.x1, c.y1, c.x2, c.y2);
            std::vector<Report> r = Sweep(s);
            ASSERT_EQ(r.size(), 1u);
            const bool firstOnBar = c.y1 == 0.0;
            EXPECT_EQ(r[0].x, firstOnBar ? c.x1 : c.x2);
            EXPECT_EQ(r[0].y, 0.0);
            // The stem's start is its end with the smaller coordinate on the
            // sweep axis, the first point given on a tie.
            const double p[2] = {c.x1, c.y1}, q[2] = {c.x2, c.y2};
            const bool firstIsStart = p[b] <= q[b];
            EXPECT_EQ(ParameterOf(r[0], 2), firstIsStart == firstOnBar ? 0.0 : 1.0);
            EXPECT_NEAR(ParameterOf(r[0], 1), r[0].x / 2.0, 1e-12);
        }
    }
}

TEST(G3LineSegmentIntersectorTest, CollinearOverlapReportsBothInnerEnds)
{
    // Sweep along x: [0, 2] and [1, 3] on the line y = 0.
    G3LineSegmentIntersector s(1, 0);
    Add(s, 1, 0, 0, 2, 0);
    Add(s, 2, 1, 0, 3, 0);
    std::vector<Report> r = Sweep(s);
    ASSERT_EQ(r.size(), 2u);
    bool at1 = false, at2 = false;
    for (const Report& rep : r) {
        if (rep.x == 1.0) {
            at1 = true;
            EXPECT_DOUBLE_EQ(ParameterOf(rep, 1), 0.5);
            EXPECT_DOUBLE_EQ(ParameterOf(rep, 2), 0.0);
        } else if (rep.x == 2.0) {
            at2 = true;
            EXPECT_DOUBLE_EQ(ParameterOf(rep, 1), 1.0);
            EXPECT_DOUBLE_EQ(ParameterOf(rep, 2), 0.5);
        }
    }
    EXPECT_TRUE(at1 && at2);

    G3LineSegmentIntersector touching(1, 0);
    Add(touching, 1, 0, 0, 1, 0);
    Add(touching, 2, 1, 0, 2, 0);
    EXPECT_TRUE(Sweep(touching).empty());
    EXPECT_FALSE(touching.IntersectionExists());
}

TEST(G3LineSegmentIntersectorTest, CollinearParameterIsMeasuredFromTheSegmentsOwnStart)
{
    // Sweep along y: both segments lie across the sweep, so each keeps the
    // first point given as its start. Segment 1 runs from x = 4 down to 0.
    G3LineSegmentIntersector s(0, 1);
    Add(s, 1, 4, 0, 0, 0);
    Add(s, 2, 1, 0, 3, 0);
    std::vector<Report> r = Sweep(s);
    ASSERT_EQ(r.size(), 2u);
    for (const Report& rep : r) {
        ASSERT_TRUE(rep.x == 1.0 || rep.x == 3.0);
        EXPECT_DOUBLE_EQ(ParameterOf(rep, 1), (rep.x - 4.0) / (0.0 - 4.0));
        EXPECT_DOUBLE_EQ(ParameterOf(rep, 2), rep.x == 1.0 ? 0.0 : 1.0);
    }
}

TEST(G3LineSegmentIntersectorTest, SegmentAcrossTheSweepKeepsTheFirstPointAsStart)
{
    G3LineSegmentIntersector s(0, 1);
    Add(s, 1, 3, 0, 1, 0);       // across the sweep, given from x = 3
    Add(s, 2, 2.5, -1, 2.5, 1);
    std::vector<Report> r = Sweep(s);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_NEAR(ParameterOf(r[0], 1), 0.25, 1e-12);
    EXPECT_NEAR(ParameterOf(r[0], 2), 0.5, 1e-12);
}

TEST(G3LineSegmentIntersectorTest, ShortSegmentsAreIgnored)
{
    G3LineSegmentIntersector s(0, 1);
    Add(s, 1, 0, -1, 0, 1);
    Add(s, 2, 0, 0, 1e-6, 0);         // not longer than the tolerance
    Add(s, 3, 5, 5, 5, 5);
    EXPECT_EQ(s.GetSegmentCount(), 1);
    Add(s, 4, -1e-6, 0, 1.5e-6, 0);    // long enough, crosses segment 1
    EXPECT_EQ(s.GetSegmentCount(), 2);
    EXPECT_TRUE(s.IntersectionExists());
}

TEST(G3LineSegmentIntersectorTest, StartsWithinTheToleranceShareOneEvent)
{
    // Two crossing segments whose starts on the sweep axis lie d apart. In one
    // event the batch is inserted from its last segment backwards, so the
    // earlier start is tested last and reported as the inserted segment;
    // in two events the later one is.
    struct Case {
        double d;
        std::intptr_t inserted;
    };
    const Case cases[] = {{5e-7, 1}, {2e-6, 2}};
    for (const Case& c : cases) {
        G3LineSegmentIntersector s(0, 1);
        Add(s, 1, 0, 0, 2, 2);
        Add(s, 2, 2, c.d, 0, 2);
        std::vector<Report> r = Sweep(s);
        ASSERT_EQ(r.size(), 1u) << c.d;
        EXPECT_EQ(r[0].d1, c.inserted) << c.d;
    }
}

TEST(G3LineSegmentIntersectorTest, SearchesCanRunAgainAfterMoreSegments)
{
    G3LineSegmentIntersector s(0, 1);
    Add(s, 1, 0, 0, 2, 0);
    Add(s, 2, 0, 1, 2, 1);
    EXPECT_FALSE(s.IntersectionExists());
    EXPECT_TRUE(Sweep(s).empty());
    Add(s, 3, 1, -1, 1, 2);
    EXPECT_EQ(Sweep(s).size(), 2u);
    EXPECT_EQ(Sweep(s).size(), 2u);
    EXPECT_TRUE(s.IntersectionExists());

    G3LineSegmentIntersector none(0, 1);
    EXPECT_FALSE(none.IntersectionExists());
    EXPECT_TRUE(Sweep(none).empty());
}

TEST(G3LineSegmentIntersectorTest, RandomSegmentsMatchPairwiseCrossings)
{
    std::mt19937 gen(12345);
    std::uniform_real_distribution<double> coord(0.0, 100.0);
    std::uniform_real_distribution<double> offset(-15.0, 15.0);
    struct Seg {
        double x1, y1, x2, y2;
    };
    std::vector<Seg> segs;
    G3LineSegmentIntersector s(0, 1);
    for (int k = 0; k < 300; ++k) {
        Seg g;
        g.x1 = coord(gen);
        g.y1 = coord(gen);
        g.x2 = g.x1 + offset(gen);
        g.y2 = g.y1 + offset(gen);
        segs.push_back(g);
        Add(s, k, g.x1, g.y1, g.x2, g.y2);
    }
    auto orient = [](double ax, double ay, double bx, double by, double cx, double cy) {
        const double v = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
        return v > 0 ? 1 : (v < 0 ? -1 : 0);
    };
    std::size_t expected = 0;
    for (std::size_t i = 0; i < segs.size(); ++i) {
        for (std::size_t j = i + 1; j < segs.size(); ++j) {
            const Seg& a = segs[i];
            const Seg& b = segs[j];
            if (orient(a.x1, a.y1, a.x2, a.y2, b.x1, b.y1) * orient(a.x1, a.y1, a.x2, a.y2, b.x2, b.y2) < 0 &&
                orient(b.x1, b.y1, b.x2, b.y2, a.x1, a.y1) * orient(b.x1, b.y1, b.x2, b.y2, a.x2, a.y2) < 0)
                ++expected;
        }
    }
    ASSERT_GT(expected, 50u);
    std::vector<Report> r = Sweep(s);
    EXPECT_EQ(r.size(), expected);
    for (const Report& rep : r) {
        // Each reported point lies on both segments at the given parameters.
        const Seg& a = segs[static_cast<std::size_t>(rep.d1)];
        const Seg& b = segs[static_cast<std::size_t>(rep.d2)];
        auto at = [](const Seg& g, double x, double y, double t) {
            // Parameters run from the end with the smaller y.
            const bool flip = g.y2 < g.y1;
            const double sx = flip ? g.x2 : g.x1, sy = flip ? g.y2 : g.y1;
            const double ex = flip ? g.x1 : g.x2, ey = flip ? g.y1 : g.y2;
            return std::hypot(sx + (ex - sx) * t - x, sy + (ey - sy) * t - y);
        };
        EXPECT_LT(at(a, rep.x, rep.y, rep.t1), 1e-9);
        EXPECT_LT(at(b, rep.x, rep.y, rep.t2), 1e-9);
    }
}

// The intersector owns the arena of its records: a copy would share it.
static_assert(!std::is_copy_constructible_v<G3LineSegmentIntersector>, "the intersector is not copyable");
static_assert(!std::is_copy_assignable_v<G3LineSegmentIntersector>, "the intersector is not copyable");

TEST(G3LineSegmentIntersectorTest, EqualStartsAreInsertedInTheOrderAdded)
{
    // Segments 1 and 2 start at the same sweep position and cross at (1, 1);
    // the batch is inserted from its last segment backwards, so segment 1
    // (added first) is tested against segment 2, whatever the order of x.
    for (int flip = 0; flip < 2; ++flip) {
        G3LineSegmentIntersector s(0, 1);
        const double x1 = flip ? 2 : 0;
        Add(s, 1, x1, 0, 2 - x1, 2);
        Add(s, 2, 2 - x1, 0, x1, 2);
        std::vector<Report> r = Sweep(s);
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].d1, 1);
        EXPECT_EQ(r[0].d2, 2);
    }
}

// --- the indexed sweep against the plain one ----------------------------------

namespace {

class SweepProbe : public G3LineSegmentIntersector {
public:
    using G3LineSegmentIntersector::G3LineSegmentIntersector;
    using G3LineSegmentIntersector::FindIntersections;
    using G3LineSegmentIntersector::FindIntersectionsTestingEveryPair;
    using G3LineSegmentIntersector::IntersectionExists;
};

struct Segment2 {
    double x1, y1, x2, y2;
};

// The same reports, bit for bit, in the same order.
::testing::AssertionResult SameReports(const std::vector<Report>& a, const std::vector<Report>& b)
{
    if (a.size() != b.size())
        return ::testing::AssertionFailure() << a.size() << " and " << b.size() << " reports";
    for (std::size_t i = 0; i < a.size(); ++i) {
        const Report& p = a[i];
        const Report& q = b[i];
        if (p.x != q.x || p.y != q.y || p.z != q.z || p.d1 != q.d1 || p.d2 != q.d2 || p.t1 != q.t1 || p.t2 != q.t2)
            return ::testing::AssertionFailure() << "report " << i << " differs (segments " << p.d1 << ", " << p.d2
                                                 << " against " << q.d1 << ", " << q.d2 << ")";
    }
    return ::testing::AssertionSuccess();
}

// Near-degenerate layouts: ends on a coarse lattice (shared ends, collinear
// overlaps, T-junctions), segments along both axes, ends moved by less
// than, about and a little more than the tolerance, segments near the
// shortest kept length, starts closer than the tolerance, repeated
// segments and long segments across many short ones.
std::vector<Segment2> DegenerateLayout(std::mt19937& rng, int n)
{
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const double nudges[] = {0.0, 0.0, 3e-7, -5e-7, 1e-6, -1e-6, 2.5e-6, 1.7e-5};
    auto nudge = [&]() { return nudges[static_cast<int>(u(rng) * 8)]; };
    auto lattice = [&]() { return std::floor(u(rng) * 12) * 0.5; };
    std::vector<Segment2> out;
    while (static_cast<int>(out.size()) < n) {
        const double x = lattice(), y = lattice();
        switch (static_cast<int>(u(rng) * 7)) {
        case 0: // along the sweep axis
            out.push_back({x + nudge(), y, x + nudge(), y + 0.5 * (1 + std::floor(u(rng) * 4))});
            break;
        case 1: // across the sweep axis
            out.push_back({x, y + nudge(), x + 0.5 * (1 + std::floor(u(rng) * 4)), y + nudge()});
            break;
        case 2: // lattice diagonal, possibly overlapping others
            out.push_back({x, y, x + 0.5 * std::floor(u(rng) * 5), y + 0.5 * std::floor(u(rng) * 5) + nudge()});
            break;
        case 3: // near the shortest length kept
            out.push_back({x, y, x + (u(rng) < 0.5 ? 9e-7 : 1.2e-6), y + nudge()});
            break;
        case 4: // a repeat of an earlier segment, maybe reversed
            if (!out.empty()) {
                const Segment2 s = out[static_cast<std::size_t>(u(rng) * static_cast<double>(out.size()))];
                out.push_back(u(rng) < 0.5 ? s : Segment2{s.x2, s.y2, s.x1, s.y1});
            }
            break;
        case 5: // long and free
            out.push_back({u(rng) * 6, u(rng) * 6, u(rng) * 6, u(rng) * 6});
            break;
        default: // from an end of an earlier segment
            if (!out.empty()) {
                const Segment2 s = out[static_cast<std::size_t>(u(rng) * static_cast<double>(out.size()))];
                out.push_back({s.x2 + nudge(), s.y2, s.x2 + 0.5 * std::floor(u(rng) * 5 - 2), s.y2 + 0.5 * std::floor(u(rng) * 5 - 2)});
            }
            break;
        }
    }
    return out;
}

// A star of n edges round (0, 0), the radius alternating between two values.
std::vector<Segment2> Star(int n, double r1, double r2)
{
    std::vector<Segment2> out;
    const double kTwoPi = 6.283185307179586;
    auto at = [&](int i) {
        const double a = kTwoPi * (i % n) / n;
        const double r = i % 2 == 0 ? r1 : r2;
        return std::pair<double, double>(r * std::cos(a), r * std::sin(a));
    };
    for (int i = 0; i < n; ++i) {
        const auto p = at(i), q = at(i + 1);
        out.push_back({p.first, p.second, q.first, q.second});
    }
    return out;
}

struct SweepRun {
    std::vector<Report> reports;
    bool exists = false;
    std::vector<Report> publicReports;  // through the public search, which picks its sweep
    bool publicExists = false;
};

SweepRun RunSweep(const std::vector<Segment2>& segs, int a, int b, bool indexed)
{
    SweepProbe s(a, b);
    for (std::size_t k = 0; k < segs.size(); ++k) {
        const Segment2& g = segs[k];
        double p[3] = {0, 0, static_cast<double>(k)}, q[3] = {0, 0, static_cast<double>(k) + 0.5};
        p[a] = g.x1;
        p[b] = g.y1;
        q[a] = g.x2;
        q[b] = g.y2;
        s.AddSegment(p, q, Id(static_cast<std::intptr_t>(k)));
    }
    SweepRun run;
    Recorder rec;
    s.FindIntersections(&rec, indexed);
    run.reports = rec.reports;
    run.exists = s.IntersectionExists(indexed);
    Recorder pub;
    s.FindIntersections(&pub);
    run.publicReports = pub.reports;
    run.publicExists = s.IntersectionExists();
    return run;
}

} // namespace

TEST(G3LineSegmentIntersectorTest, IndexedSweepReportsExactlyLikeThePlainSweep)
{
    std::size_t reports = 0;
    for (unsigned seed = 1; seed <= 30; ++seed) {
        std::mt19937 rng(seed * 7727u);
        const std::vector<Segment2> segs = DegenerateLayout(rng, 60 + static_cast<int>(seed) * 6);
        for (const auto& [a, b] : {std::pair<int, int>(0, 1), std::pair<int, int>(1, 0), std::pair<int, int>(2, 0)}) {
            const SweepRun plain = RunSweep(segs, a, b, false);
            const SweepRun indexed = RunSweep(segs, a, b, true);
            EXPECT_TRUE(SameReports(plain.reports, indexed.reports)) << "seed " << seed << ", axes " << a << " " << b;
            EXPECT_EQ(plain.exists, indexed.exists) << "seed " << seed;
            reports += plain.reports.size();
        }
    }
    EXPECT_GT(reports, 1000u);
}

TEST(G3LineSegmentIntersectorTest, IndexedSweepOfAStarWithCrossingChordsMatchesThePlainSweep)
{
    // Many edges under the sweep line at once, with chords across the star
    // and an edge repeated with its ends moved by less than the tolerance.
    std::vector<Segment2> segs = Star(400, 100.0, 10.0);
    for (int k = 0; k < 20; ++k)
        segs.push_back({-100.0 + 10.0 * k, -100.0, 100.0 - 7.0 * k, 100.0});
    const Segment2 e = segs[37];
    segs.push_back({e.x1 + 4e-7, e.y1 - 4e-7, e.x2, e.y2});
    const SweepRun plain = RunSweep(segs, 0, 1, false);
    const SweepRun indexed = RunSweep(segs, 0, 1, true);
    EXPECT_TRUE(SameReports(plain.reports, indexed.reports));
    EXPECT_GT(plain.reports.size(), 100u);
    EXPECT_TRUE(indexed.exists);
}

TEST(G3LineSegmentIntersectorTest, IndexedSweepWithNonFiniteCoordinatesMatchesThePlainSweep)
{
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<Segment2> segs = {{0, 0, 2, 2}, {0, 2, 2, 0}, {1, -1, 1, inf}, {0.5, 0, 0.5, nan}, {1.5, -2, 1.5, 3}};
    const SweepRun plain = RunSweep(segs, 0, 1, false);
    const SweepRun indexed = RunSweep(segs, 0, 1, true);
    EXPECT_TRUE(SameReports(plain.reports, indexed.reports));
    EXPECT_FALSE(plain.reports.empty());
}

namespace {

// Layouts that the ordered sweep finds hardest: pencils of segments through
// one point (crossing there, or ending there), axis-parallel grids with
// shared ends and T-junctions, chains of collinear overlaps, and segments
// nearly across the sweep of the ordered structure's own frame.
std::vector<Segment2> Pencil(int m, double cx, double cy, bool throughMiddles)
{
    std::vector<Segment2> out;
    for (int k = 0; k < m; ++k) {
        const double a = 3.141592653589793 * k / m;
        const double dx = 2.0 * std::cos(a), dy = 2.0 * std::sin(a);
        if (throughMiddles)
            out.push_back({cx - dx, cy - dy, cx + dx, cy + dy});
        else
            out.push_back({cx, cy, cx + dx * (k % 2 ? 1 : -1), cy + dy * (k % 2 ? 1 : -1)});
    }
    return out;
}

std::vector<Segment2> Grid(int lines, double step)
{
    std::vector<Segment2> out;
    for (int i = 0; i < lines; ++i)
        for (int j = 0; j + 1 < lines; j += 1 + i % 2) {
            out.push_back({i * step, j * step, i * step, (j + 1 + i % 2) * step});   // along y, pieces
            out.push_back({j * step, i * step, (j + 1) * step, i * step});             // along x, pieces
        }
    for (int i = 0; i < lines; ++i)
        out.push_back({-0.5 * step, i * step + 0.5 * step, (lines - 0.5) * step, i * step + 0.5 * step}); // long bars
    return out;
}

std::vector<Segment2> CollinearChains(std::mt19937& rng, int n)
{
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<Segment2> out;
    const double directions[][2] = {{1, 0}, {0, 1}, {0.6, 0.8}, {1, 1}};
    for (int k = 0; k < n; ++k) {
        const double* d = directions[k % 4];
        const double t1 = std::floor(u(rng) * 8) * 0.25, t2 = t1 + 0.25 * (1 + std::floor(u(rng) * 6));
        const double off = (k / 4) % 3 * 0.5 + (u(rng) < 0.2 ? 4e-7 : 0.0);
        out.push_back({t1 * d[0] - off * d[1], t1 * d[1] + off * d[0], t2 * d[0] - off * d[1], t2 * d[1] + off * d[0]});
    }
    return out;
}

// Segments whose direction is the given angle, near-crossing one another.
std::vector<Segment2> Across(double angle, int n)
{
    std::vector<Segment2> out;
    const double dx = std::cos(angle), dy = std::sin(angle);
    for (int k = 0; k < n; ++k) {
        const double ox = 0.01 * k, oy = 0.37 * k;
        out.push_back({ox - 3 * dx, oy - 3 * dy, ox + 3 * dx, oy + 3 * dy});
        out.push_back({ox, oy - 2, ox + 0.5, oy + 2});
    }
    return out;
}

void Shift(std::vector<Segment2>& segs, double by)
{
    for (Segment2& g : segs) {
        g.x1 += by;
        g.y1 += by;
        g.x2 += by;
        g.y2 += by;
    }
}

} // namespace

TEST(G3LineSegmentIntersectorTest, IndexedSweepMatchesThePlainSweepOnPencilsGridsAndChains)
{
    std::mt19937 rng(424242u);
    struct Case {
        const char* name;
        std::vector<Segment2> segs;
    };
    std::vector<Case> cases;
    cases.push_back({"pencil crossing at its middle", Pencil(60, 0.3, 0.7, true)});
    cases.push_back({"pencil ending at its centre", Pencil(60, 0.3, 0.7, false)});
    {
        std::vector<Segment2> both = Pencil(40, 0.0, 0.0, true);
        for (const Segment2& g : Pencil(40, 0.0, 0.0, false))
            both.push_back(g);
        for (const Segment2& g : Pencil(30, 5e-7, -3e-7, true))
            both.push_back(g);
        cases.push_back({"pencils through nearly one point", both});
    }
    cases.push_back({"grid of pieces and bars", Grid(12, 0.5)});
    cases.push_back({"collinear chains", CollinearChains(rng, 200)});
    {
        std::vector<Segment2> far = DegenerateLayout(rng, 200);
        Shift(far, 1e6);
        cases.push_back({"degenerate layout far from the origin", far});
    }
    // The ordered sweep turns its frame by 0.5377, 1.2419 or 2.0143 rad;
    // a segment along the turned sweep line moves it to the next turn, and
    // one along each makes it give up and scan.
    for (double turn : {0.5377, 1.2419, 2.0143})
        for (double off : {0.0, 3e-6, 1e-4}) {
            std::vector<Segment2> segs = Across(-turn + off, 40);
            cases.push_back({"nearly along the turned sweep line", segs});
        }
    {
        std::vector<Segment2> all;
        for (double turn : {0.5377, 1.2419, 2.0143})
            for (const Segment2& g : Across(-turn, 20))
                all.push_back(g);
        cases.push_back({"along all three turned sweep lines", all});
    }
    for (const Case& c : cases) {
        for (const auto& [a, b] : {std::pair<int, int>(0, 1), std::pair<int, int>(1, 0)}) {
            SCOPED_TRACE(testing::Message() << c.name << ", axes " << a << " " << b);
            const SweepRun plain = RunSweep(c.segs, a, b, false);
            const SweepRun indexed = RunSweep(c.segs, a, b, true);
            EXPECT_TRUE(SameReports(plain.reports, indexed.reports));
            EXPECT_TRUE(SameReports(plain.reports, indexed.publicReports));
            EXPECT_EQ(plain.exists, indexed.exists);
            EXPECT_EQ(plain.exists, indexed.publicExists);
        }
    }
}

TEST(G3LineSegmentIntersectorTest, IndexedSweepMatchesThePlainSweepOnLargeRandomSets)
{
    // Enough segments under the sweep line for the public search to take
    // the ordered sweep, mixed with the degenerate pieces.
    for (unsigned seed = 1; seed <= 4; ++seed) {
        std::mt19937 rng(seed * 104729u);
        std::uniform_real_distribution<double> u(0.0, 1.0);
        std::vector<Segment2> segs = DegenerateLayout(rng, 600);
        for (int k = 0; k < 900; ++k) {
            const double x = u(rng) * 6, y = u(rng) * 6;
            segs.push_back({x, y, x + (u(rng) - 0.5) * 0.4, y + u(rng) * 6});
        }
        for (const auto& [a, b] : {std::pair<int, int>(0, 1), std::pair<int, int>(1, 0)}) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", axes " << a << " " << b);
            const SweepRun plain = RunSweep(segs, a, b, false);
            const SweepRun indexed = RunSweep(segs, a, b, true);
            EXPECT_TRUE(SameReports(plain.reports, indexed.reports));
            EXPECT_TRUE(SameReports(plain.reports, indexed.publicReports));
            EXPECT_EQ(plain.exists, indexed.exists);
            EXPECT_GT(plain.reports.size(), 500u);
        }
    }
}

namespace {

struct Vec2 {
    double x, y;
};

Vec2 At(Vec2 o, Vec2 d, double t)
{
    return {o.x + d.x * t, o.y + d.y * t};
}

Segment2 Through(Vec2 o, Vec2 d, double half)
{
    const Vec2 p = At(o, d, -half), q = At(o, d, half);
    return {p.x, p.y, q.x, q.y};
}

} // namespace

TEST(G3LineSegmentIntersectorTest, IndexedSweepFindsAnEndNearASegmentBehindOthers)
{
    // The ordered sweep runs in a frame turned by 0.5377 rad. An end of u
    // lies 5e-7 off a segment v that is nearly flat in that frame, so on the
    // sweep line through the end, v is far along; segments crossing v near
    // the end come between them. And an end 5e-7 off a segment that is
    // upright in that frame, with a parallel segment between them.
    const double turn = 0.5377;
    struct Case {
        const char* name;
        std::vector<Segment2> segs;
        std::intptr_t end, far;  // the segment whose end it is, the one it lies near
    };
    std::vector<Case> cases;
    {
        const Vec2 o{1.0, 1.0};
        const Vec2 d{std::cos(-turn + 0.002), std::sin(-turn + 0.002)};
        const Vec2 nrm{-d.y, d.x};
        for (double side : {1.0, -1.0}) {
            std::vector<Segment2> segs = {Through(o, d, 3.0)};
            const Vec2 p = At(o, nrm, side * 5e-7);
            const Vec2 q = At(p, nrm, side * 2.0);
            segs.push_back({p.x, p.y, q.x, q.y});
            for (double t : {2e-5, 5e-5, 1e-4, 1.5e-4, 2e-4, -2e-5, -5e-5, -1e-4, -1.5e-4, -2e-4})
                segs.push_back(Through(At(o, d, t), nrm, 1.0));
            cases.push_back({"end near a flat segment", segs, 1, 0});
        }
    }
    {
        const Vec2 o{1.0, 1.0};
        const Vec2 d{std::sin(turn), std::cos(turn)};
        const Vec2 nrm{d.y, -d.x};
        for (double side : {1.0, -1.0}) {
            std::vector<Segment2> segs = {Through(o, d, 3.0), Through(At(o, nrm, side * 2.5e-7), d, 3.0)};
            const Vec2 p = At(o, nrm, side * 5e-7);
            const Vec2 away{std::cos(-turn + 0.3), std::sin(-turn + 0.3)};
            const Vec2 q = At(p, away, side * 2.0);
            segs.push_back({p.x, p.y, q.x, q.y});
            cases.push_back({"end near an upright segment", segs, 2, 0});
        }
    }
    for (const Case& c : cases) {
        for (const auto& [a, b] : {std::pair<int, int>(0, 1), std::pair<int, int>(1, 0)}) {
            SCOPED_TRACE(testing::Message() << c.name << ", axes " << a << " " << b);
            const SweepRun plain = RunSweep(c.segs, a, b, false);
            const SweepRun indexed = RunSweep(c.segs, a, b, true);
            EXPECT_TRUE(SameReports(plain.reports, indexed.reports));
            // The end is reported on the far segment, with parameter 0 or 1
            // on its own segment.
            bool reported = false;
            for (const Report& r : plain.reports)
                reported |= (r.d1 == c.end && r.d2 == c.far && (r.t1 == 0.0 || r.t1 == 1.0)) ||
                            (r.d2 == c.end && r.d1 == c.far && (r.t2 == 0.0 || r.t2 == 1.0));
            EXPECT_TRUE(reported);
        }
    }
}

TEST(G3LineSegmentIntersectorTest, RepeatedSegmentsReportExactlyLikeTestingEveryPair)
{
    // Contours with cut lines added twice (and now and then three times or
    // reversed), as a facet's rebuild adds them, over near-degenerate
    // layouts; repeats lie in a plane tilted against the projection, and a
    // repeat with one end's third coordinate changed is no repeat.
    std::size_t reports = 0;
    for (unsigned seed = 1; seed <= 25; ++seed) {
        std::mt19937 rng(seed * 4099u);
        std::uniform_int_distribution<int> copies(1, 6);
        const std::vector<Segment2> base = DegenerateLayout(rng, 30 + static_cast<int>(seed) * 4);
        for (const auto& [a, b] : {std::pair<int, int>(0, 1), std::pair<int, int>(1, 0), std::pair<int, int>(2, 0)}) {
            const int c = 3 - a - b;
            SweepProbe replayed(a, b), everyPair(a, b);
            std::intptr_t datum = 0;
            for (const Segment2& g : base) {
                double p[3], q[3];
                p[a] = g.x1;
                p[b] = g.y1;
                q[a] = g.x2;
                q[b] = g.y2;
                p[c] = 0.25 * g.x1 - 0.5 * g.y1;
                q[c] = 0.25 * g.x2 - 0.5 * g.y2;
                const int n = copies(rng);
                const int times = n <= 3 ? 1 : n <= 5 ? 2 : 3;
                for (int k = 0; k < times; ++k) {
                    double* from = p;
                    double* to = q;
                    if (n == 5 && k == 1) std::swap(from, to);  // the same segment given the other way
                    double moved[3] = {to[0], to[1], to[2]};
                    if (n == 4 && k == 1) moved[c] += 1.0;  // differs off the projection
                    for (SweepProbe* s : {&replayed, &everyPair}) s->AddSegment(from, moved, Id(datum));
                    ++datum;
                }
            }
            Recorder fast, slow, plain;
            replayed.FindIntersections(&fast);
            everyPair.FindIntersectionsTestingEveryPair(&slow);
            replayed.FindIntersections(&plain, false);
            EXPECT_TRUE(SameReports(slow.reports, fast.reports)) << "seed " << seed << ", axes " << a << " " << b;
            EXPECT_TRUE(SameReports(slow.reports, plain.reports)) << "seed " << seed << ", axes " << a << " " << b;
            EXPECT_EQ(replayed.IntersectionExists(), !slow.reports.empty()) << "seed " << seed;
            reports += slow.reports.size();
        }
    }
    EXPECT_GT(reports, 1000u);
}
