/*
 * Tests G3PolylineClipper in its two modes. In rectangle mode it records a path through the
 * GPathLoader calls, and DoClip(loader, sides) replays that path into another loader, clipped
 * against the chosen sides. In polygon mode DoClip(p, q, lineLoader) reports the parts of a
 * segment that lie inside the polygon as intervals. RecordingPathLoader and RecordingLineLoader
 * capture the output, so a test can compare a whole call sequence as text or check the points
 * geometrically. The rectangle tests construct the clipper, call PathBegin, record contours,
 * sometimes call PathEnd, and then call DoClip.
 */
#include <trelvik/foundation/G3PolylineClipper.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Records every call a clipper makes, in order, as text (for whole-sequence
// checks) and as contours of points (for geometric checks).
class RecordingPathLoader : public GPathLoader {
public:
    // One received point, the start of a contour or the end of a segment, with the visibility the
    // clipper gave that segment.
    struct Point {
        double x, y, z;
        int visibility;  // -1 for the start point of a contour
    };

    // The count is logged exactly as it arrives: clipped output here shows -1, and a replay
    // without sides shows the number of stored contours.
    void PathBegin(int n) override { Log("begin ", n); }
    void PathSetPreferPlane(int a, int b) override {
        std::ostringstream s;
        s << "plane " << a << ' ' << b;
        calls.push_back(s.str());
    }
    // Logs the count, the type and the start point, and opens a new point list headed by the start
    // point, which is marked -1 because no segment leads to it.
    void PathContourBegin(double* p, int n, CONTOUR_TYPE type) override {
        std::ostringstream s;
        s << "contour " << n << " type " << type << " at " << Text(p);
        calls.push_back(s.str());
        contours.push_back({{p[0], p[1], p[2], -1}});
    }
    // Only the first point of points is logged and stored, and the expected sequences here all
    // show n as 1. The point goes to the contour opened by the latest PathContourBegin.
    void PathContourSegmentTo(SEGMENT_TYPE type, SEGMENT_VISIBILITY visibility, int n,
                              double* points) override {
        std::ostringstream s;
        s << "segment type " << type << " vis " << visibility << " n " << n << " to "
          << Text(points);
        calls.push_back(s.str());
        contours.back().push_back({points[0], points[1], points[2], visibility});
    }
    void PathContourEnd() override { calls.push_back("contour end"); }
    void PathEnd() override { calls.push_back("end"); }

    // Uses the stream's default formatting, so 7.5 prints as 7.5 and whole values print without a
    // decimal point, such as (5,0,0); the expected strings depend on this.
    static std::string Text(const double* p) {
        std::ostringstream s;
        s << '(' << p[0] << ',' << p[1] << ',' << p[2] << ')';
        return s.str();
    }

    // Every call in order, compared as a whole with the expected vectors.
    std::vector<std::string> calls;
    // One point list per emitted contour, for the geometric checks.
    std::vector<std::vector<Point>> contours;

private:
    // Appends the number to the prefix, which gives entries such as "begin -1".
    void Log(const char* what, int n) { calls.push_back(what + std::to_string(n)); }
};

// Keeps each interval that polygon-mode DoClip reports, start and end with all three coordinates,
// in the order they are received.
class RecordingLineLoader : public GLineLoader {
public:
    struct Interval {
        double start[3];
        double end[3];
    };
    void LineLoad(const double* s, const double* e) override {
        intervals.push_back({{s[0], s[1], s[2]}, {e[0], e[1], e[2]}});
    }
    std::vector<Interval> intervals;
};

// Records an open polyline as one contour: the first point starts it, every
// further point is a segment with the given visibility.
void RecordContour(G3PolylineClipper& clipper, const std::vector<std::vector<double>>& points,
                   int visibility = 7, CONTOUR_TYPE type = CONTOUR_TYPE_OUTER) {
    // Points may have two or three values; resize fills a missing third value with 0 and leaves a
    // given one as it is.
    std::vector<double> p = points[0];
    p.resize(3, 0.0);
    // The count passed is the number of points, the start included. The clipper does not just echo
    // it: a replay shows how many points were actually stored.
    clipper.PathContourBegin(p.data(), static_cast<int>(points.size()), type);
    for (std::size_t i = 1; i < points.size(); ++i) {
        std::vector<double> q = points[i];
        q.resize(3, 0.0);
        // Each further point becomes a one-point line segment that carries the same visibility.
        clipper.PathContourSegmentTo(SEGMENT_TYPE_LINE,
                                     static_cast<SEGMENT_VISIBILITY>(visibility), 1, q.data());
    }
    clipper.PathContourEnd();
}

// A closed 10 by 10 square whose last point repeats the first.
const std::vector<std::vector<double>> kSquare = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};

// Side flags for DoClip, combined with |. Passing 0 selects no side, and DoClip then only replays
// the recording.
constexpr int kMinX = 0x1;
constexpr int kMaxX = 0x10000;
constexpr int kMinY = 0x2;
constexpr int kMaxY = 0x20000;

// ---------------------------------------------------------------------------
// Rectangle mode

TEST(G3PolylineClipperTest, SquareClippedAtMaxXRunsAlongTheClipLineHidden) {
    // Only kMaxX is chosen below, so only the line x = 5 of this rectangle cuts the square.
    G3PolylineClipper clipper(-100, -100, 5, 100);
    clipper.PathBegin(1);
    RecordContour(clipper, kSquare);
    clipper.PathEnd();

    RecordingPathLoader out;
    EXPECT_TRUE(clipper.DoClip(&out, kMaxX));
    // The edges through (10,0) and (10,10) become a run from (5,0) to (5,10) along x = 5 with
    // visibility 0. The contour still has five points, and the path starts with -1.
    EXPECT_EQ(out.calls, (std::vector<std::string>{
                             "begin -1",
                             "contour 5 type 0 at (0,0,0)",
                             "segment type 1 vis 7 n 1 to (5,0,0)",
                             "segment type 1 vis 0 n 1 to (5,10,0)",
                             "segment type 1 vis 7 n 1 to (0,10,0)",
                             "segment type 1 vis 7 n 1 to (0,0,0)",
                             "contour end",
                             "end",
                         }));
}

// A loader that gives up in the middle of a contour; the clipper's work
// array must not leak (the sanitizer build checks it) and the clipper stays
// usable.
TEST(G3PolylineClipperTest, LoaderThrowingMidContourLeavesTheClipperUsable) {
    // Throws at the first segment, after the begin and the contour start have already been logged.
    struct Refusing : RecordingPathLoader {
        void PathContourSegmentTo(SEGMENT_TYPE, SEGMENT_VISIBILITY, int, double*) override {
            throw std::runtime_error("full");
        }
    };
    G3PolylineClipper clipper(-100, -100, 5, 100);
    clipper.PathBegin(1);
    RecordContour(clipper, kSquare);
    clipper.PathEnd();
    Refusing refusing;
    // The exception passes through DoClip to the caller.
    EXPECT_THROW(clipper.DoClip(&refusing, kMaxX), std::runtime_error);
    // Calls made before the throw stay logged.
    EXPECT_EQ(refusing.calls, (std::vector<std::string>{"begin -1", "contour 5 type 0 at (0,0,0)"}));

    RecordingPathLoader out;
    // A second clip of the same recording then completes, with the eight calls of the first test.
    EXPECT_TRUE(clipper.DoClip(&out, kMaxX));
    EXPECT_EQ(out.calls.size(), 8u);
}

TEST(G3PolylineClipperTest, ContourStartingOutsideIsClosedAlongTheClipLine) {
    G3PolylineClipper clipper(-100, -100, 5, 100);
    clipper.PathBegin(1);
    // The start (10,0) lies outside x = 5. The crossing (5,0) is halfway from (0,0,3) to (10,0,1),
    // so its third value is 2.
    RecordContour(clipper, {{10, 0, 1}, {10, 10, 1}, {0, 10, 1}, {0, 0, 3}, {10, 0, 1}});
    RecordingPathLoader out;
    EXPECT_TRUE(clipper.DoClip(&out, kMaxX));
    ASSERT_EQ(out.contours.size(), 1u);
    const auto& c = out.contours[0];
    ASSERT_EQ(c.size(), 5u);
    // (5,10) starts it, (0,10) and (0,0) follow, (5,0) is where the outline
    // leaves; the closing copy of the start runs hidden along x = 5. The
    // third value is interpolated at the crossings.
    const double expected[5][4] = {
        {5, 10, 1, -1}, {0, 10, 1, 7}, {0, 0, 3, 7}, {5, 0, 2, 7}, {5, 10, 1, 0}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_DOUBLE_EQ(c[i].x, expected[i][0]) << i;
        EXPECT_DOUBLE_EQ(c[i].y, expected[i][1]) << i;
        EXPECT_DOUBLE_EQ(c[i].z, expected[i][2]) << i;
        EXPECT_EQ(c[i].visibility, static_cast<int>(expected[i][3])) << i;
    }
}

TEST(G3PolylineClipperTest, PointOnTheBoundStaysAndHidesTheFollowingCrossing) {
    G3PolylineClipper clipper(-100, -100, 5, 100);
    clipper.PathBegin(1);
    // (5,0) lies exactly on x = 5. The edge from (10,5) to (0,10) comes back at x = 5, halfway
    // along, where y = 5 + 2.5 = 7.5. PathEnd is not called, and the clip still succeeds.
    RecordContour(clipper, {{0, 0}, {5, 0}, {10, 5}, {0, 10}});
    RecordingPathLoader out;
    EXPECT_TRUE(clipper.DoClip(&out, kMaxX));
    EXPECT_EQ(out.calls, (std::vector<std::string>{
                             "begin -1",
                             "contour 5 type 0 at (0,0,0)",
                             "segment type 1 vis 7 n 1 to (5,0,0)",
                             // the exit at the point on the bound itself
                             "segment type 1 vis 0 n 1 to (5,0,0)",
                             "segment type 1 vis 0 n 1 to (5,7.5,0)",
                             "segment type 1 vis 7 n 1 to (0,10,0)",
                             "contour end",
                             "end",
                         }));
}

TEST(G3PolylineClipperTest, ClippingAgainstEverySideCutsADiamondToAnOctagon) {
    // A box from -2 to 2, with all four sides chosen below.
    G3PolylineClipper clipper(-2, -2, 2, 2);
    clipper.PathBegin(1);
    // A diamond with its corners 3 from the centre on the axes. Each corner reaches 1 past a side:
    // the edge from (0,-3) to (3,0) meets y = -2 at x = 1 and x = 2 at y = -1.
    RecordContour(clipper, {{0, -3}, {3, 0}, {0, 3}, {-3, 0}, {0, -3}});
    RecordingPathLoader out;
    EXPECT_TRUE(clipper.DoClip(&out, kMinX | kMaxX | kMinY | kMaxY));
    ASSERT_EQ(out.contours.size(), 1u);
    const auto& c = out.contours[0];
    // Every point inside the box, the outline closed, and exactly the four
    // pieces along the box sides hidden.
    ASSERT_GE(c.size(), 9u);
    EXPECT_DOUBLE_EQ(c.front().x, c.back().x);
    EXPECT_DOUBLE_EQ(c.front().y, c.back().y);
    double area = 0;
    int hidden = 0;
    for (std::size_t i = 0; i < c.size(); ++i) {
        EXPECT_LE(std::fabs(c[i].x), 2.0);
        EXPECT_LE(std::fabs(c[i].y), 2.0);
        if (i == 0)
            continue;
        // Shoelace sum over the steps; half of its absolute value is the area whichever way the
        // outline turns.
        area += c[i - 1].x * c[i].y - c[i].x * c[i - 1].y;
        // A step lies on a box side when its x stays at ±2 or its y stays at ±2.
        const bool onSide = (c[i - 1].x == c[i].x && std::fabs(c[i].x) == 2) ||
                            (c[i - 1].y == c[i].y && std::fabs(c[i].y) == 2);
        // Zero-length steps, such as a crossing point repeated in place, are left out of both the
        // side check and the hidden count.
        const bool zeroLength = c[i - 1].x == c[i].x && c[i - 1].y == c[i].y;
        if (!zeroLength) {
            EXPECT_EQ(c[i].visibility == 0, onSide) << i;
        }
        hidden += !zeroLength && c[i].visibility == 0;
    }
    EXPECT_EQ(hidden, 4);
    // The square of side 4 less four corner triangles of legs 1.
    EXPECT_DOUBLE_EQ(std::fabs(area) / 2, 16.0 - 2.0);
}

// Coordinates so large that the differences and products of the crossing
// overflow: the clipped outline is still the part of the unit square above
// its diagonal, with finite points only.
TEST(G3PolylineClipperTest, HugeFiniteCoordinatesGiveFinitePointsInsideTheRectangle) {
    // Values large enough that products of coordinate differences exceed the range of a double, up
    // to the largest finite double.
    for (double s : {1e154, 3e200, 1e300, std::numeric_limits<double>::max()}) {
        SCOPED_TRACE(s);
        G3PolylineClipper clipper(0, 0, 1, 1);
        clipper.PathBegin(1);
        // Inside the unit square this triangle leaves the triangle above the diagonal y = x, with
        // corners (0,0), (1,1) and (0,1). Its area is 0.5, so twice the area is 1.
        RecordContour(clipper, {{-s, -s}, {s, s}, {-s, s}, {-s, -s}});
        clipper.PathEnd();
        RecordingPathLoader out;
        ASSERT_TRUE(clipper.DoClip(&out, kMinX | kMaxX | kMinY | kMaxY));
        ASSERT_EQ(1u, out.contours.size());
        const std::vector<RecordingPathLoader::Point>& c = out.contours[0];
        double twiceArea = 0.0;
        for (std::size_t i = 0; i < c.size(); ++i) {
            EXPECT_TRUE(std::isfinite(c[i].x) && std::isfinite(c[i].y) && std::isfinite(c[i].z)) << i;
            EXPECT_GE(c[i].x, 0.0);
            EXPECT_LE(c[i].x, 1.0);
            EXPECT_GE(c[i].y, 0.0);
            EXPECT_LE(c[i].y, 1.0);
            // The modulo adds the wrap from the last point back to the first, so the sum is right
            // whether or not the output repeats its start.
            const RecordingPathLoader::Point& n = c[(i + 1) % c.size()];
            twiceArea += c[i].x * n.y - n.x * c[i].y;
        }
        EXPECT_NEAR(1.0, std::fabs(twiceArea), 1e-12);
        // A triangle wholly outside stays outside, however far it reaches.
        G3PolylineClipper far(0, 0, 1, 1);
        far.PathBegin(1);
        // All three x values, -s, -s and -s/2, are negative, so the whole triangle lies left of
        // the square.
        RecordContour(far, {{-s, -s}, {-s, s}, {-s / 2, 0}, {-s, -s}});
        far.PathEnd();
        RecordingPathLoader none;
        // When nothing is left, DoClip answers false and the loader gets no call at all, not even
        // a begin.
        EXPECT_FALSE(far.DoClip(&none, kMinX | kMaxX | kMinY | kMaxY));
        EXPECT_TRUE(none.calls.empty());
    }
}

// Segments and polygons so large that the squares of their extents
// overflow still give the exact inside part, with finite ends; where even
// a difference of two coordinates overflows, nothing is reported.
TEST(G3PolylineClipperTest, HugeSegmentsAndPolygonsGiveFiniteIntervalsOrNone) {
    for (double s : {1e154, 3e200, 1e300}) {
        SCOPED_TRACE(s);
        const double square[8] = {0, 0, 1, 0, 1, 1, 0, 1};
        // Polygon-mode constructor: the number of vertices, then their x,y pairs.
        G3PolylineClipper unit(4, square);
        // The third value runs from 0 to 1 across the width 2s, so at x = 0, the midpoint, it is
        // 0.5.
        const double p[3] = {-s, 0.5, 0}, q[3] = {s, 0.5, 1};
        RecordingLineLoader across;
        ASSERT_TRUE(unit.DoClip(p, q, &across));
        ASSERT_EQ(1u, across.intervals.size());
        const RecordingLineLoader::Interval& i = across.intervals[0];
        // The ends are expected to be exactly 0 and 1, not just close to them.
        EXPECT_EQ(0.0, i.start[0]);
        EXPECT_EQ(1.0, i.end[0]);
        EXPECT_EQ(0.5, i.start[1]);
        EXPECT_TRUE(std::isfinite(i.start[2]) && std::isfinite(i.end[2]));
        EXPECT_NEAR(0.5, i.start[2], 1e-12);

        // A polygon spanning ±s, so the squares of its own extents overflow.
        const double big[8] = {-s, -s, s, -s, s, s, -s, s};
        G3PolylineClipper huge(4, big);
        // A segment that lies wholly inside comes back unchanged, from -s/2 to s/4.
        const double a[3] = {-s / 2, 0.5, 0}, b[3] = {s / 4, 0.5, 1};
        RecordingLineLoader inside;
        ASSERT_TRUE(huge.DoClip(a, b, &inside));
        ASSERT_EQ(1u, inside.intervals.size());
        EXPECT_DOUBLE_EQ(-s / 2, inside.intervals[0].start[0]);
        EXPECT_DOUBLE_EQ(s / 4, inside.intervals[0].end[0]);
        EXPECT_TRUE(std::isfinite(inside.intervals[0].start[2]) && std::isfinite(inside.intervals[0].end[2]));
    }
    const double most = std::numeric_limits<double>::max();
    const double square[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    G3PolylineClipper unit(4, square);
    // At ±max even q - p overflows, so the segment in the unit square gives nothing and DoClip
    // answers false.
    const double p[3] = {-most, 0.5, 0}, q[3] = {most, 0.5, 1};
    RecordingLineLoader none;
    EXPECT_FALSE(unit.DoClip(p, q, &none));
    EXPECT_TRUE(none.intervals.empty());
}

TEST(G3PolylineClipperTest, ContoursClippedAwayAreNotEmittedAndNothingLeftSendsNothing) {
    // A rectangle from 0 to 5 on both axes.
    G3PolylineClipper clipper(0, 0, 5, 5);
    clipper.PathBegin(2);
    // Both contours lie at x ≥ 6, beyond the line x = 5.
    RecordContour(clipper, {{10, 0}, {20, 0}, {20, 10}, {10, 0}});
    RecordContour(clipper, {{6, 1}, {8, 1}});
    RecordingPathLoader none;
    // With nothing kept, DoClip answers false and sends no call.
    EXPECT_FALSE(clipper.DoClip(&none, kMaxX));
    EXPECT_TRUE(none.calls.empty());

    // With a kept contour after a lost one, the path begins just before it.
    clipper.PathBegin(3);
    RecordContour(clipper, {{10, 0}, {20, 0}});
    RecordContour(clipper, {{1, 1}, {2, 2}});
    // This contour lies beyond both x = 5 and y = 5 and is dropped. Only the middle contour is
    // emitted.
    RecordContour(clipper, {{9, 9}, {8, 8}});
    RecordingPathLoader some;
    EXPECT_TRUE(clipper.DoClip(&some, kMaxX | kMaxY));
    EXPECT_EQ(some.calls, (std::vector<std::string>{
                              "begin -1",
                              "contour 2 type 0 at (1,1,0)",
                              "segment type 1 vis 7 n 1 to (2,2,0)",
                              "contour end",
                              "end",
                          }));
}

TEST(G3PolylineClipperTest, EveryConstructorSortsTheRectangle) {
    GEnvelope box;
    // The envelope and the four numbers both give the rectangle with its corners in reversed
    // order. Each clipper still clips at x = 5 under kMaxX.
    box.Init(5.0, 5.0, 0.0, -100.0, -100.0, 0.0);
    G3PolylineClipper fromBox(&box);
    G3PolylineClipper reversed(5, 100, -100, -100);
    for (G3PolylineClipper* clipper : {&fromBox, &reversed}) {
        clipper->PathBegin(1);
        RecordContour(*clipper, kSquare);
        RecordingPathLoader out;
        EXPECT_TRUE(clipper->DoClip(&out, kMaxX));
        ASSERT_EQ(out.contours.size(), 1u);
        EXPECT_EQ(out.contours[0].size(), 5u);
        // Point 2 is (5,10), reached by the hidden run along x = 5, as in the first test.
        EXPECT_EQ(out.contours[0][2].x, 5.0);
        EXPECT_EQ(out.contours[0][2].visibility, 0);
    }
}

TEST(G3PolylineClipperTest, ReplayWithoutSidesSendsEveryContourAsAPolyline) {
    G3PolylineClipper clipper(0, 0, 1, 1);
    clipper.PathBegin(4);
    double start[3] = {1, 2, 3};
    // The announced count 99 and the inner type are not kept: the replay shows the stored count 2
    // and type 0.
    clipper.PathContourBegin(start, 99, CONTOUR_TYPE_INNER);
    // A segment of three points: only its first point is used.
    double three[9] = {4, 5, 6, 7, 8, 9, 10, 11, 12};
    // Type 5 with three points is replayed as a type 1 line segment with n 1 and its visibility 3
    // unchanged.
    clipper.PathContourSegmentTo(static_cast<SEGMENT_TYPE>(5), static_cast<SEGMENT_VISIBILITY>(3), 3,
                                 three);
    clipper.PathContourEnd();
    double single[3] = {-1, -2, -3};
    // A contour without segments replays as its start point alone.
    clipper.PathContourBegin(single, 1, CONTOUR_TYPE_OUTER);
    clipper.PathContourEnd();
    clipper.PathEnd();

    RecordingPathLoader out;
    // Sides 0 means no clipping. PathBegin then carries the number of recorded contours, 2, not
    // the 4 that was given.
    EXPECT_TRUE(clipper.DoClip(&out, 0));
    EXPECT_EQ(out.calls, (std::vector<std::string>{
                             "begin 2",
                             "contour 2 type 0 at (1,2,3)",
                             "segment type 1 vis 3 n 1 to (4,5,6)",
                             "contour end",
                             "contour 1 type 0 at (-1,-2,-3)",
                             "contour end",
                             "end",
                         }));
    // The recording stays: it can be emitted again, with other sides.
    RecordingPathLoader again;
    EXPECT_TRUE(clipper.DoClip(&again, 0));
    EXPECT_EQ(again.calls, out.calls);
}

TEST(G3PolylineClipperTest, SegmentsWithoutAContourOrWithoutPointsAreIgnored) {
    G3PolylineClipper clipper(0, 0, 1, 1);
    clipper.PathBegin(-1);
    double p[3] = {9, 9, 9};
    // A segment before any contour is begun is dropped.
    clipper.PathContourSegmentTo(SEGMENT_TYPE_LINE, static_cast<SEGMENT_VISIBILITY>(1), 1, p);
    double start[3] = {0, 0, 0};
    clipper.PathContourBegin(start, 2, CONTOUR_TYPE_OUTER);
    // n = 0 supplies no point, so nothing is stored.
    clipper.PathContourSegmentTo(SEGMENT_TYPE_LINE, static_cast<SEGMENT_VISIBILITY>(1), 0, p);
    double q[3] = {1, 1, 1};
    clipper.PathContourSegmentTo(SEGMENT_TYPE_LINE, static_cast<SEGMENT_VISIBILITY>(1), 1, q);
    RecordingPathLoader out;
    // Neither PathContourEnd nor PathEnd was called, yet the open contour replays closed with
    // "contour end".
    EXPECT_TRUE(clipper.DoClip(&out, 0));
    EXPECT_EQ(out.calls, (std::vector<std::string>{
                             "begin 1",
                             "contour 2 type 0 at (0,0,0)",
                             "segment type 1 vis 1 n 1 to (1,1,1)",
                             "contour end",
                             "end",
                         }));
}

TEST(G3PolylineClipperTest, RecordingGrowsPastItsFirstArrays) {
    G3PolylineClipper clipper(0, 0, 1, 1);
    clipper.PathBegin(0);  // room for 16 contours, 1024 segments and points
    const int contours = 40;
    // 40 contours and 2400 points exceed both starting sizes, so the arrays must grow during
    // recording and keep what they already hold.
    const int pointsPerContour = 60;  // 2400 segments and points in all
    for (int c = 0; c < contours; ++c) {
        double p[3] = {static_cast<double>(c), 0, 0};
        clipper.PathContourBegin(p, pointsPerContour, CONTOUR_TYPE_OUTER);
        for (int i = 1; i < pointsPerContour; ++i) {
            double q[3] = {static_cast<double>(c), static_cast<double>(i), 0};
            // Visibility i tags each segment, so the replay can be checked point by point.
            clipper.PathContourSegmentTo(SEGMENT_TYPE_LINE, static_cast<SEGMENT_VISIBILITY>(i), 1, q);
        }
        clipper.PathContourEnd();
    }
    RecordingPathLoader out;
    EXPECT_TRUE(clipper.DoClip(&out, 0));
    ASSERT_EQ(out.contours.size(), static_cast<std::size_t>(contours));
    for (int c = 0; c < contours; ++c) {
        ASSERT_EQ(out.contours[c].size(), static_cast<std::size_t>(pointsPerContour));
        for (int i = 0; i < pointsPerContour; ++i) {
            EXPECT_EQ(out.contours[c][i].x, c);
            EXPECT_EQ(out.contours[c][i].y, i);
            if (i > 0) {
                EXPECT_EQ(out.contours[c][i].visibility, i);
            }
        }
    }
}

TEST(G3PolylineClipperTest, OutlineCrossingTheClipLinesManyTimesStaysExact) {
    // A star whose edges cross the box in ever other directions: the later
    // stages hold more than four work records per recorded point.
    std::vector<std::vector<double>> star;
    const double pi = std::acos(-1.0);
    // 60 points at steps of 150 degrees. After 12 steps the angle is 1800, five full turns, so the
    // 12 points of the star repeat five times on a circle of radius 3, well outside the box.
    for (int i = 0; i < 60; ++i) {
        const double angle = 150.0 * i * pi / 180.0;
        star.push_back({3 * std::cos(angle), 3 * std::sin(angle)});
    }
    G3PolylineClipper clipper(-1, -1, 1, 1);
    clipper.PathBegin(1);
    RecordContour(clipper, star);
    RecordingPathLoader out;
    EXPECT_TRUE(clipper.DoClip(&out, kMinX | kMaxX | kMinY | kMaxY));
    ASSERT_EQ(out.contours.size(), 1u);
    const auto& c = out.contours[0];
    // The output has more points than the input because the crossings add points.
    ASSERT_GT(c.size(), star.size());

    const double eps = 1e-9;
    // The signed distances of a and b from the line through star edge e: a cross product divided
    // by the edge length. If both are within eps, the step lies on that line.
    auto onStarEdge = [&](const RecordingPathLoader::Point& a, const RecordingPathLoader::Point& b) {
        for (std::size_t e = 0; e + 1 < star.size(); ++e) {
            const double ux = star[e + 1][0] - star[e][0];
            const double uy = star[e + 1][1] - star[e][1];
            const double len = std::hypot(ux, uy);
            const double da = (ux * (a.y - star[e][1]) - uy * (a.x - star[e][0])) / len;
            const double db = (ux * (b.y - star[e][1]) - uy * (b.x - star[e][0])) / len;
            if (std::fabs(da) < eps && std::fabs(db) < eps)
                return true;
        }
        return false;
    };
    // The comparison is exact, because points on a box side are expected to be exactly ±1.
    auto onBoxSide = [&](const RecordingPathLoader::Point& a, const RecordingPathLoader::Point& b) {
        for (double side : {-1.0, 1.0})
            if ((a.x == side && b.x == side) || (a.y == side && b.y == side))
                return true;
        return false;
    };
    for (std::size_t i = 0; i < c.size(); ++i) {
        EXPECT_LE(std::fabs(c[i].x), 1.0 + eps) << i;
        EXPECT_LE(std::fabs(c[i].y), 1.0 + eps) << i;
        // The start point and zero-length steps have no segment of their own to check.
        if (i == 0 || (c[i].x == c[i - 1].x && c[i].y == c[i - 1].y))
            continue;
        // Each remaining step is either hidden on a box side or visible with 7 along a star edge.
        if (c[i].visibility == 0) {
            EXPECT_TRUE(onBoxSide(c[i - 1], c[i])) << i;
        } else {
            EXPECT_EQ(c[i].visibility, 7) << i;
            EXPECT_TRUE(onStarEdge(c[i - 1], c[i])) << i;
        }
    }
}

// ---------------------------------------------------------------------------
// Polygon mode

const double kPolygonSquare[] = {0, 0, 6, 0, 6, 6, 0, 6};

struct IntervalCase {
    const char* what;
    double p[3];
    double q[3];
    std::vector<std::vector<double>> expected;  // x0, y0, x1, y1 per interval
};

TEST(G3PolylineClipperTest, SegmentsAgainstTheSquareReportTheirInsideParts) {
    // Each case lists its expected intervals in order. An empty list means DoClip must answer
    // false and report nothing.
    const IntervalCase cases[] = {
        {"through", {-10, 3, 0}, {10, 3, 0}, {{0, 3, 6, 3}}},
        {"through, reversed", {10, 3, 0}, {-10, 3, 0}, {{0, 3, 6, 3}}},
        {"starting inside", {3, 3, 0}, {10, 3, 0}, {{3, 3, 6, 3}}},
        {"ending inside", {-10, 3, 0}, {2, 3, 0}, {{0, 3, 2, 3}}},
        {"wholly inside", {1, 3, 0}, {5, 3, 0}, {{1, 3, 5, 3}}},
        {"vertical", {2, -10, 0}, {2, 10, 0}, {{2, 0, 2, 6}}},
        // Entering through vertex (0, 0) adds a zero-length interval there.
        {"diagonal through a vertex", {-1, -2, 0}, {5, 10, 0}, {{0, 0, 3, 6}, {0, 0, 0, 0}}},
        {"before the polygon", {-10, 3, 0}, {-5, 3, 0}, {}},
        {"after the polygon", {8, 3, 0}, {10, 3, 0}, {}},
        {"line misses", {-10, 8, 0}, {10, 8, 0}, {}},
        {"no extent in x and y", {3, 3, 0}, {3, 3, 5}, {}},
    };
    // One clipper serves all cases. In the diagonal case the line from (-1,-2) to (5,10) is y =
    // 2x, which enters at (0,0) and leaves the top y = 6 at x = 3.
    G3PolylineClipper clipper(4, kPolygonSquare);
    for (const IntervalCase& c : cases) {
        RecordingLineLoader out;
        EXPECT_EQ(clipper.DoClip(c.p, c.q, &out), !c.expected.empty()) << c.what;
        ASSERT_EQ(out.intervals.size(), c.expected.size()) << c.what;
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            // The tolerance allows for rounding in the interpolated ends.
            EXPECT_NEAR(out.intervals[i].start[0], c.expected[i][0], 1e-12) << c.what;
            EXPECT_NEAR(out.intervals[i].start[1], c.expected[i][1], 1e-12) << c.what;
            EXPECT_NEAR(out.intervals[i].end[0], c.expected[i][2], 1e-12) << c.what;
            EXPECT_NEAR(out.intervals[i].end[1], c.expected[i][3], 1e-12) << c.what;
        }
    }
}

TEST(G3PolylineClipperTest, ConcaveOutlineGivesOneIntervalPerInsideStretch) {
    // A U: the segment at y = 4 passes through both arms and the gap.
    const double u[] = {0, 0, 6, 0, 6, 6, 4, 6, 4, 2, 2, 2, 2, 6, 0, 6};
    G3PolylineClipper clipper(8, u);
    double p[3] = {-10, 4, 0};
    double q[3] = {10, 4, 0};
    RecordingLineLoader out;
    EXPECT_TRUE(clipper.DoClip(p, q, &out));
    ASSERT_EQ(out.intervals.size(), 2u);
    EXPECT_DOUBLE_EQ(out.intervals[0].start[0], 0);
    EXPECT_DOUBLE_EQ(out.intervals[0].end[0], 2);
    EXPECT_DOUBLE_EQ(out.intervals[1].start[0], 4);
    EXPECT_DOUBLE_EQ(out.intervals[1].end[0], 6);
    // The segment is reused: a second call starts from empty cut lists.
    RecordingLineLoader again;
    EXPECT_TRUE(clipper.DoClip(p, q, &again));
    EXPECT_EQ(again.intervals.size(), 2u);
}

TEST(G3PolylineClipperTest, IntervalEndsCarryTheThirdValueOfTheSegment) {
    G3PolylineClipper clipper(4, kPolygonSquare);
    double p[3] = {-10, 3, 0};
    // z rises 20 over x from -10 to 10, which is 1 per unit of x. So x = 0 gives 10 and x = 6
    // gives 16.
    double q[3] = {10, 3, 20};
    RecordingLineLoader out;
    ASSERT_TRUE(clipper.DoClip(p, q, &out));
    ASSERT_EQ(out.intervals.size(), 1u);
    EXPECT_DOUBLE_EQ(out.intervals[0].start[2], 10);
    EXPECT_DOUBLE_EQ(out.intervals[0].end[2], 16);

    double inside[3] = {3, 3, -1};
    RecordingLineLoader fromInside;
    // p lies inside the square, so the interval starts at p with its own third value of -1.
    ASSERT_TRUE(clipper.DoClip(inside, q, &fromInside));
    EXPECT_EQ(fromInside.intervals[0].start[2], -1);  // starts at p itself
}

TEST(G3PolylineClipperTest, LineTouchingOneVertexReportsAZeroLengthInterval) {
    const double diamond[] = {0, -1, 1, 0, 0, 1, -1, 0};
    G3PolylineClipper clipper(4, diamond);
    // The line y = 1 meets the diamond only at its top vertex (0,1), which gives a zero-length
    // interval there.
    double p[3] = {-5, 1, 0};
    double q[3] = {5, 1, 0};
    RecordingLineLoader out;
    EXPECT_TRUE(clipper.DoClip(p, q, &out));
    ASSERT_EQ(out.intervals.size(), 1u);
    EXPECT_EQ(out.intervals[0].start[0], 0);
    EXPECT_EQ(out.intervals[0].start[1], 1);
    EXPECT_EQ(out.intervals[0].end[0], 0);
    EXPECT_EQ(out.intervals[0].end[1], 1);

    // The touching vertex lies at p itself: nothing beyond p to report.
    double atVertex[3] = {0, 1, 0};
    RecordingLineLoader none;
    EXPECT_FALSE(clipper.DoClip(atVertex, q, &none));
    EXPECT_TRUE(none.intervals.empty());
}

TEST(G3PolylineClipperTest, LineThroughTwoVerticesAddsAZeroLengthPairAtEach) {
    // The outline crosses y = 0 at the vertices (1, 0) and, through the wrap
    // from the last vertex to the first, (-1, 0).
    const double diamond[] = {0, -1, 1, 0, 0, 1, -1, 0};
    G3PolylineClipper clipper(4, diamond);
    double p[3] = {-5, 0, 0};
    double q[3] = {5, 0, 0};
    RecordingLineLoader out;
    EXPECT_TRUE(clipper.DoClip(p, q, &out));
    // The expected order is the span from -1 to 1 across the diamond, then zero-length pairs at x
    // = -1 and at x = 1.
    ASSERT_EQ(out.intervals.size(), 3u);
    const double expected[3][2] = {{-1, 1}, {-1, -1}, {1, 1}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(out.intervals[i].start[0], expected[i][0]) << i;
        EXPECT_EQ(out.intervals[i].end[0], expected[i][1]) << i;
        EXPECT_EQ(out.intervals[i].start[1], 0) << i;
        EXPECT_EQ(out.intervals[i].end[1], 0) << i;
    }
}

TEST(G3PolylineClipperTest, EachModeRefusesTheOtherModesWork) {
    double p[3] = {-10, 3, 0};
    double q[3] = {10, 3, 0};

    G3PolylineClipper rectangle(0, 0, 6, 6);
    RecordingLineLoader lines;
    // A rectangle clipper has no polygon, so the segment form answers false.
    EXPECT_FALSE(rectangle.DoClip(p, q, &lines));
    EXPECT_TRUE(lines.intervals.empty());

    G3PolylineClipper polygon(4, kPolygonSquare);
    RecordingPathLoader paths;
    // A polygon clipper has no rectangle, so clipping against sides answers false with no calls.
    EXPECT_FALSE(polygon.DoClip(&paths, kMaxX));
    EXPECT_TRUE(paths.calls.empty());
    // Replaying needs no clipping, so it works in either mode.
    EXPECT_TRUE(polygon.DoClip(&paths, 0));
    // Nothing has been recorded, so the replay sends only a begin with count 0 and the end.
    EXPECT_EQ(paths.calls, (std::vector<std::string>{"begin 0", "end"}));

    // A polygon clipper that records loses its polygon.
    polygon.PathBegin(1);
    RecordingLineLoader after;
    EXPECT_FALSE(polygon.DoClip(p, q, &after));
    EXPECT_TRUE(after.intervals.empty());
}

}  // namespace

namespace {

// A comb of many teeth [2k, 2k + 1] x [1, 2] on a base [0, 2T - 1] x [0, 1],
// listed right to left, so that the cuts arrive in falling order.
std::vector<double> Comb(int teeth) {
    // The base runs from (0,0) to (2T-1,0). The loop then walks right to left, adding each tooth's
    // top corners and, between teeth, the gap floor at y = 1. For example, T = 2 gives (0,0) (3,0)
    // (3,2) (2,2) (2,1) (1,1) (1,2) (0,2).
    std::vector<double> xy = {0, 0, 2.0 * teeth - 1, 0};
    for (int k = teeth - 1; k >= 0; --k) {
        const double x = 2.0 * k;
        xy.insert(xy.end(), {x + 1, 2, x, 2});
        if (k > 0) xy.insert(xy.end(), {x, 1, x - 1, 1});
    }
    return xy;
}

}  // namespace

TEST(G3PolylineClipperTest, ManyCrossingsComeOutInOrderAlongTheSegment) {
    const int teeth = 400;
    const std::vector<double> comb = Comb(teeth);
    // The vertex count is half the number of coordinates.
    G3PolylineClipper clipper(static_cast<int>(comb.size() / 2), comb.data());

    // Through the teeth: one interval per tooth, left to right.
    double p[3] = {-1, 1.5, 0};
    double q[3] = {2.0 * teeth + 1, 1.5, 0};
    RecordingLineLoader out;
    ASSERT_TRUE(clipper.DoClip(p, q, &out));
    ASSERT_EQ(out.intervals.size(), static_cast<std::size_t>(teeth));
    for (int k = 0; k < teeth; ++k) {
        SCOPED_TRACE(k);
        EXPECT_DOUBLE_EQ(out.intervals[k].start[0], 2.0 * k);
        EXPECT_DOUBLE_EQ(out.intervals[k].end[0], 2.0 * k + 1);
    }

    // The same line run backwards reports the same intervals.
    RecordingLineLoader back;
    // Reversed, the intervals are still reported by rising x and match exactly.
    ASSERT_TRUE(clipper.DoClip(q, p, &back));
    ASSERT_EQ(back.intervals.size(), out.intervals.size());
    for (std::size_t k = 0; k < out.intervals.size(); ++k) {
        EXPECT_EQ(back.intervals[k].start[0], out.intervals[k].start[0]);
        EXPECT_EQ(back.intervals[k].end[0], out.intervals[k].end[0]);
    }

    // Along the floor of the gaps (y = 1) the line runs on the outline: the
    // whole comb is covered, from its left to its right end.
    double r[3] = {-1, 1, 0};
    double s[3] = {2.0 * teeth + 1, 1, 0};
    RecordingLineLoader floor;
    ASSERT_TRUE(clipper.DoClip(r, s, &floor));
    ASSERT_FALSE(floor.intervals.empty());
    EXPECT_DOUBLE_EQ(floor.intervals.front().start[0], 0.0);
    EXPECT_DOUBLE_EQ(floor.intervals.back().end[0], 2.0 * teeth - 1);
    // The floor line may be split into several intervals, but each runs forward and none starts
    // before the previous one ends.
    for (std::size_t k = 0; k < floor.intervals.size(); ++k) {
        EXPECT_LE(floor.intervals[k].start[0], floor.intervals[k].end[0]) << k;
        if (k > 0) {
            EXPECT_LE(floor.intervals[k - 1].end[0], floor.intervals[k].start[0]) << k;
        }
    }
}
