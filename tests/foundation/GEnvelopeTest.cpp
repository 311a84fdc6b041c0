// Boxes: setting and growth rules, measures, the strictness of every overlap
// and clip test, segment clipping and the box of a transformed box.
#include <trelvik/foundation/GEnvelope.h>
#include <trelvik/foundation/GMatrix.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct P3 {
    double v[3];
    operator const double*() const { return v; }
};

// Set stores each bound exactly as given, so expected boxes can be written directly, even inverted
// ones such as Box(1, 1, 1, -1, -1, -1).
GEnvelope Box(double x0, double y0, double z0, double x1, double y1, double z1) {
    GEnvelope b;
    b.Set(x0, y0, z0, x1, y1, z1);
    return b;
}

// With the default tolerance of zero, EXPECT_NEAR demands exact equality of all six bounds; the
// transform tests pass 1e-12 to absorb rounding.
void ExpectBox(const GEnvelope& expected, const GEnvelope& actual, double tol = 0.0) {
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(expected.m_Min[k], actual.m_Min[k], tol) << "min " << k;
        EXPECT_NEAR(expected.m_Max[k], actual.m_Max[k], tol) << "max " << k;
    }
}

// Exposes the protected outcode.
class CodeBox : public GEnvelope {
public:
    using GEnvelope::ClipCode;
};

// ---------------------------------------------------------------------------
// Setting

TEST(GEnvelopeSet, InitSortsPerAxisAndSetDoesNot) {
    // The two-point Init takes the per-axis smaller value as min: (3, -1, 2) and (1, 4, 2) give
    // min (1, -1, 2) and max (3, 4, 2).
    GEnvelope b;
    b.Init(P3{{3, -1, 2}}, P3{{1, 4, 2}});
    ExpectBox(Box(1, -1, 2, 3, 4, 2), b);
    // The six-value Init sorts each axis pair as well: x 5 and 2 become [2, 5], z -1 and -3 become
    // [-3, -1].
    b.Init(5, 0, -1, 2, 1, -3);
    ExpectBox(Box(2, 0, -3, 5, 1, -1), b);
    b.Init(P3{{7, 8, 9}});
    ExpectBox(Box(7, 8, 9, 7, 8, 9), b);
    b.Init();
    ExpectBox(Box(0, 0, 0, 0, 0, 0), b);
    // The two-value Set uses the same range on every axis, here [-2, 3] for x, y and z.
    b.Set(-2, 3);
    ExpectBox(Box(-2, -2, -2, 3, 3, 3), b);
    b.Set(1, 2, 3, 0, 0, 0);  // stored as given
    EXPECT_EQ(1.0, b.m_Min[0]);
    EXPECT_EQ(0.0, b.m_Max[0]);

    GEnvelope c;
    c.Init(&b);  // copies, even an inverted box
    ExpectBox(b, c);
    const GEnvelope sorted(&b);  // through Init(min, max): sorted per axis
    ExpectBox(Box(0, 0, 0, 1, 2, 3), sorted);

    // The three-point constructor takes the per-axis extremes over all three points: x from {0, 2,
    // -1} gives [-1, 2], y from {5, 1, 3} gives [1, 5].
    const GEnvelope three(P3{{0, 5, 0}}, P3{{2, 1, 0}}, P3{{-1, 3, 4}});
    ExpectBox(Box(-1, 1, 0, 2, 5, 4), three);

    GEnvelope d;
    // InitDefault returns its argument and leaves min 1 and max -1 on every axis, the inverted box
    // that AddToDefault treats as empty.
    EXPECT_EQ(&d, GEnvelope::InitDefault(&d));
    ExpectBox(Box(1, 1, 1, -1, -1, -1), d);
    EXPECT_EQ(&d, GEnvelope::FormEnvelope(&d, P3{{4, 0, 1}}, P3{{2, 0, 3}}));
    ExpectBox(Box(2, 0, 1, 4, 0, 3), d);
    // The four-point FormEnvelope sorts per axis too: z from {0, 1, 0.5, 0.5} gives [0, 1].
    GEnvelope::FormEnvelope(&d, P3{{0, 0, 0}}, P3{{1, 1, 1}}, P3{{-1, 2, 0.5}}, P3{{3, -2, 0.5}});
    ExpectBox(Box(-1, -2, 0, 3, 2, 1), d);
}

TEST(GEnvelopeSet, CopyCarriesTagAndBoundsButCopyProtocolDoesNothing) {
    GEnvelope a = Box(1, 2, 3, 4, 5, 6);
    a.tag = 77;
    // Both the copy constructor and copy assignment carry the tag along with the bounds.
    const GEnvelope b(a);
    EXPECT_EQ(77u, b.tag);
    ExpectBox(a, b);
    GEnvelope c = Box(0, 0, 0, 0, 0, 0);
    c = a;
    EXPECT_EQ(77u, c.tag);
    ExpectBox(a, c);

    GEnvelope d = Box(9, 9, 9, 9, 9, 9);
    d.Copy(&a);  // not overridden
    ExpectBox(Box(9, 9, 9, 9, 9, 9), d);
    // The test expects Duplicate to give a non-null object that dynamic_cast does not see as a
    // GEnvelope, so a box cannot be cloned through GObj.
    std::unique_ptr<GObj> dup(a.Duplicate());
    ASSERT_NE(nullptr, dup);
    EXPECT_EQ(nullptr, dynamic_cast<GEnvelope*>(dup.get()));
}

// ---------------------------------------------------------------------------
// Growth

TEST(GEnvelopeGrowth, AddWidensEachBoundIndependently) {
    GEnvelope b = Box(0, 0, 0, 1, 1, 1);
    const GEnvelope other = Box(-1, 0.5, 0.5, 0.5, 2, 0.5);
    // Each bound moves only outward: other's x min -1 lowers x min, its y max 2 raises y max, and
    // its other bounds lie inside and change nothing.
    b.Add(&other);
    ExpectBox(Box(-1, 0, 0, 1, 2, 1), b);

    // The point lowers y min to -3 and raises x max to 5, while z 0.5 already lies in [0, 1].
    b.Add(P3{{5, -3, 0.5}});
    ExpectBox(Box(-1, -3, 0, 5, 2, 1), b);
    b.Add(10.0, 10.0);  // z untouched
    ExpectBox(Box(-1, -3, 0, 10, 10, 1), b);
    b.Add(0.0, 0.0, -7.0);
    ExpectBox(Box(-1, -3, -7, 10, 10, 1), b);
    b.AddToMin(-2, 0, -8);
    b.AddToMax(11, 0, 0);
    ExpectBox(Box(-2, -3, -8, 11, 10, 1), b);
    b.AddToMin(50, 50, 50);  // never raises a min
    b.AddToMax(-50, -50, -50);
    ExpectBox(Box(-2, -3, -8, 11, 10, 1), b);
}

TEST(GEnvelopeGrowth, AddTestsBothBoundsWhereAddToDefaultStopsAtTheFirst) {
    // y is inverted (min 1 > max -1) while x is a real range, so the box is
    // not empty; a y of 0 is below the min and above the max at once.
    GEnvelope a = Box(0, 1, 0, 1, -1, 0);
    // Add tests min and max separately, so y = 0 lowers the min from 1 and raises the max from -1,
    // leaving y at [0, 0].
    a.Add(P3{{0.5, 0, 0}});
    EXPECT_EQ(0.0, a.m_Min[1]);
    EXPECT_EQ(0.0, a.m_Max[1]);

    GEnvelope b = Box(0, 1, 0, 1, -1, 0);
    // AddToDefault moves y min from 1 to 0 and then skips the max test on that axis, so y max
    // stays at -1.
    b.AddToDefault(P3{{0.5, 0, 0}});
    EXPECT_EQ(0.0, b.m_Min[1]);
    EXPECT_EQ(-1.0, b.m_Max[1]);
}

TEST(GEnvelopeGrowth, AddToDefaultStartsFromTheEmptyBox) {
    GEnvelope b;
    GEnvelope::InitDefault(&b);
    const GEnvelope first = Box(-3, 2, 5, -1, 4, 6);
    // Starting from the default box, the first box is copied exactly.
    b.AddToDefault(&first);
    ExpectBox(first, b);
    // Sticks out of both ends of x: both x bounds move.
    const GEnvelope wide = Box(-10, 3, 5.5, 10, 3.5, 5.5);
    b.AddToDefault(&wide);
    ExpectBox(Box(-10, 2, 5, 10, 4, 6), b);

    GEnvelope p;
    GEnvelope::InitDefault(&p);
    p.AddToDefault(P3{{2, 3, 4}});
    ExpectBox(Box(2, 3, 4, 2, 3, 4), p);
    p.AddToDefault(P3{{0, 5, 4}});
    ExpectBox(Box(0, 3, 4, 2, 5, 4), p);

    // Only x decides emptiness.
    GEnvelope q = Box(0, 5, 5, 0, -5, -5);
    // x is [0, 0], not inverted, so the point is added axis by axis: x 1 raises the max to 1,
    // while y 1 and z 1 lie below their mins of 5 and only lower those, leaving the maxes at -5.
    q.AddToDefault(P3{{1, 1, 1}});
    ExpectBox(Box(0, 1, 1, 1, -5, -5), q);
}

TEST(GEnvelopeGrowth, Extend) {
    GEnvelope b = Box(0, 1, 2, 3, 4, 5);
    // Extend subtracts the margin from every min and adds it to every max.
    b.Extend(0.5);
    ExpectBox(Box(-0.5, 0.5, 1.5, 3.5, 4.5, 5.5), b);
    // Without an argument, the margin is 1e-6.
    b.Extend();
    ExpectBox(Box(-0.5 - 1e-6, 0.5 - 1e-6, 1.5 - 1e-6, 3.5 + 1e-6, 4.5 + 1e-6, 5.5 + 1e-6), b);
    double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
    // The static form widens bare min and max arrays in place.
    GEnvelope::Extend(lo, hi, 2e-6);
    EXPECT_EQ(-2e-6, lo[2]);
    EXPECT_EQ(1 + 2e-6, hi[0]);
}

// ---------------------------------------------------------------------------
// Measures

TEST(GEnvelopeMeasures, SizesAndLargestAxis) {
    struct Case {
        double dx, dy, dz;
        int maxAxis;
        int a, b;  // axes kept when the smallest is dropped
    };
    // The sizes are chosen so that each tie pattern appears: largest-axis ties go to the lower
    // index, and among tied smallest axes the lower index is dropped; the two kept axes come back
    // in ascending order.
    const Case cases[] = {
        {1, 1, 1, 0, 1, 2},  // cube: ties go low for the largest, x dropped first
        {5, 3, 3, 0, 0, 2},  // y and z tie for smallest: y dropped
        {3, 5, 3, 1, 1, 2},  // x and z tie: x dropped
        {3, 3, 5, 2, 1, 2},  // x and y tie: x dropped
        {5, 5, 1, 0, 0, 1},
        {1, 5, 3, 1, 1, 2},
        {5, 1, 3, 0, 0, 2},
        {2, 2, 1, 0, 0, 1},
        {1, 2, 2, 1, 1, 2},
    };
    for (const Case& c : cases) {
        const GEnvelope b = Box(10, 20, 30, 10 + c.dx, 20 + c.dy, 30 + c.dz);
        EXPECT_EQ(c.maxAxis, b.GetMaxCoo()) << c.dx << " " << c.dy << " " << c.dz;
        double size = -1;
        // The pointer overload also reports the largest extent, which must equal GetMaxSize.
        EXPECT_EQ(c.maxAxis, b.GetMaxCoo(&size));
        EXPECT_DOUBLE_EQ(std::max(c.dx, std::max(c.dy, c.dz)), size);
        EXPECT_DOUBLE_EQ(size, b.GetMaxSize());
        int a = -1, k = -1;
        // The two-int overload writes the pair of axes kept after dropping the smallest: for {5,
        // 3, 3}, y and z tie and y is dropped, giving 0 and 2.
        b.GetMaxCoo(&a, &k);
        EXPECT_EQ(c.a, a) << c.dx << " " << c.dy << " " << c.dz;
        EXPECT_EQ(c.b, k) << c.dx << " " << c.dy << " " << c.dz;
    }
    // Each size is max minus min: x 1 - (-1) = 2, z 2.5 - 2 = 0.5.
    const GEnvelope b = Box(-1, 0, 2, 1, 3, 2.5);
    EXPECT_EQ(2.0, b.XSize());
    EXPECT_EQ(3.0, b.YSize());
    EXPECT_EQ(0.5, b.ZSize());
}

// ---------------------------------------------------------------------------
// Overlap tests

TEST(GEnvelopeOverlap, StrictnessOfEachTest) {
    struct Case {
        const char* what;
        double lo, hi;  // the other box's x range; this box is [0, 1]^3
        bool touch, overlap, noOverlap;
    };
    // IsIntersect counts touching as meeting but no gap, the overlap test also accepts a gap of
    // 5e-7 but not 2e-6, and the no-overlap test needs a depth beyond 5e-7, so the tolerance lies
    // between those two values.
    const Case cases[] = {
        {"touching", 1.0, 2.0, true, true, false},
        {"gap 5e-7", 1.0 + 5e-7, 2.0, false, true, false},
        {"gap 2e-6", 1.0 + 2e-6, 2.0, false, false, false},
        {"overlap 5e-7", 1.0 - 5e-7, 2.0, true, true, false},
        {"overlap 2e-6", 1.0 - 2e-6, 2.0, true, true, true},
        {"touching below", -1.0, 0.0, true, true, false},
        {"gap below 5e-7", -1.0, -5e-7, false, true, false},
        {"inside", 0.25, 0.75, true, true, true},
        {"around", -5.0, 5.0, true, true, true},
        {"far", 3.0, 4.0, false, false, false},
    };
    const GEnvelope box = Box(0, 0, 0, 1, 1, 1);
    for (const Case& c : cases) {
        // Only the x range varies; y and z stay inside [0.2, 0.8], so x alone decides each result.
        const GEnvelope other = Box(c.lo, 0.2, 0.2, c.hi, 0.8, 0.8);
        EXPECT_EQ(c.touch, box.IsIntersectXYZ(&other)) << c.what;
        EXPECT_EQ(c.touch, box.IsIntersectXY(&other)) << c.what;
        EXPECT_EQ(c.touch, box.IsIntersectXYZ(other.m_Min, other.m_Max)) << c.what;
        EXPECT_EQ(c.overlap, box.IsIntersectXYZ_Overlap(&other)) << c.what;
        EXPECT_EQ(c.noOverlap, box.IsIntersectXYZ_NoOverlap(&other)) << c.what;
        // The OUTSIDE bit of ClipTestXYZ must agree with IsIntersectXYZ; the other flag bits are
        // masked off.
        EXPECT_EQ(c.touch ? 0u : GCLIP_OUTSIDE, box.ClipTestXYZ(&other) & GCLIP_OUTSIDE) << c.what;
    }
}

TEST(GEnvelopeOverlap, XYIgnoresZAndCornersAreNotSorted) {
    const GEnvelope box = Box(0, 0, 0, 1, 1, 1);
    const GEnvelope above = Box(0.2, 0.2, 5, 0.8, 0.8, 6);
    EXPECT_FALSE(box.IsIntersectXYZ(&above));
    EXPECT_TRUE(box.IsIntersectXY(&above));
    // For a box above this one, ClipTestXYZ reports only the OUTSIDE value, with no bound flags.
    EXPECT_EQ(GCLIP_OUTSIDE, box.ClipTestXYZ(&above));
    // Ignoring z, all four x and y bounds of above lie strictly inside, so ClipTestXY sets exactly
    // those four flags.
    EXPECT_EQ(GCLIP_MIN_X | GCLIP_MIN_Y | GCLIP_MAX_X | GCLIP_MAX_Y, box.ClipTestXY(&above));
    // p is taken as the min corner and q as the max: swapped corners of a
    // box lying inside do not meet.
    EXPECT_TRUE(box.IsIntersectXYZ(P3{{0.2, 0.2, 0.2}}, P3{{0.8, 0.8, 0.8}}));
    // Taken as the min corner, p's x 0.8 exceeds q's x 0.2 and its z 1.8 lies above the box, so
    // nothing meets.
    EXPECT_FALSE(box.IsIntersectXYZ(P3{{0.8, 0.8, 1.8}}, P3{{0.2, 0.2, 1.2}}));
    // z is ignored by the XY test, so this pair meets through x and y alone.
    EXPECT_TRUE(box.IsIntersectXY(P3{{0.8, 0.8, 1.8}}, P3{{0.9, 0.9, 1.2}}));
}

TEST(GEnvelopeOverlap, PointTestsIncludeTheBounds) {
    const GEnvelope box = Box(0, 0, 0, 1, 1, 1);
    struct Case {
        double p[3];
        bool xyz, xy;
    };
    // Bounds count as inside with no tolerance: 1.0000001 is already outside, and a NaN coordinate
    // fails every test that reads its axis.
    const Case cases[] = {
        {{0, 0, 0}, true, true},         {{1, 1, 1}, true, true},
        {{0.5, 0.5, 1.5}, false, true},  {{1.0000001, 0.5, 0.5}, false, false},
        {{kNaN, 0.5, 0.5}, false, false}, {{0.5, 0.5, kNaN}, false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.xyz, box.IsIntersectXYZ(c.p));
        EXPECT_EQ(c.xy, box.IsIntersectXY(c.p));
        // For a single point, ClipTest gives only 0 or exactly GCLIP_OUTSIDE.
        EXPECT_EQ(c.xyz ? 0u : GCLIP_OUTSIDE, box.ClipTestXYZ(c.p));
        EXPECT_EQ(c.xy ? 0u : GCLIP_OUTSIDE, box.ClipTestXY(c.p));
    }
}

// ---------------------------------------------------------------------------
// Clip tests of ranges

TEST(GEnvelopeClip, BoxFlagsNameTheOthersBoundsStrictlyInside) {
    const GEnvelope box = Box(0, 0, 0, 10, 10, 10);
    // A box tested against itself yields 0, since no bound lies strictly inside.
    EXPECT_EQ(0u, box.ClipTestXYZ(&box));
    const GEnvelope inner = Box(1, 2, 3, 4, 5, 6);
    // Every one of inner's six bounds lies strictly inside box.
    EXPECT_EQ(0x70007u, box.ClipTestXYZ(&inner));
    const GEnvelope mixed = Box(-1, 2, 0, 5, 12, 10);  // x max, y min inside
    // x is [-1, 5], so only x max 5 is strictly inside; y is [2, 12], so only y min 2 is; z [0,
    // 10] equals box's z range and sets no flag.
    EXPECT_EQ(GCLIP_MAX_X | GCLIP_MIN_Y, box.ClipTestXYZ(&mixed));
    const GEnvelope covering = Box(-1, -1, -1, 11, 11, 11);
    // A covering box sets no flags and is not outside, so 0 also means the boxes meet.
    EXPECT_EQ(0u, box.ClipTestXYZ(&covering));
}

TEST(GEnvelopeClip, ClipXYZWithTheTestFlagsGivesTheIntersection) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-10.0, 10.0);
    int met = 0;
    for (int n = 0; n < 300; ++n) {
        GEnvelope a, b;
        // Init sorts each axis, so every random box is a valid range.
        a.Init(P3{{u(rng), u(rng), u(rng)}}, P3{{u(rng), u(rng), u(rng)}});
        b.Init(P3{{u(rng), u(rng), u(rng)}}, P3{{u(rng), u(rng), u(rng)}});
        const std::uint32_t flags = a.ClipTestXYZ(&b);
        ASSERT_EQ(flags == GCLIP_OUTSIDE, !a.IsIntersectXYZ(&b));
        if (flags == GCLIP_OUTSIDE) continue;
        ++met;
        GEnvelope c(a);
        // ClipXYZ returns the box itself and, given the flags from ClipTestXYZ, ends as the
        // per-axis intersection: the larger min and the smaller max.
        EXPECT_EQ(&c, c.ClipXYZ(&b, flags));
        GEnvelope expected;
        expected.Set(std::max(a.m_Min[0], b.m_Min[0]), std::max(a.m_Min[1], b.m_Min[1]),
                     std::max(a.m_Min[2], b.m_Min[2]), std::min(a.m_Max[0], b.m_Max[0]),
                     std::min(a.m_Max[1], b.m_Max[1]), std::min(a.m_Max[2], b.m_Max[2]));
        ExpectBox(expected, c);
    }
    EXPECT_GT(met, 10);
    GEnvelope c = Box(0, 0, 0, 1, 1, 1);
    const GEnvelope far = Box(5, 5, 5, 6, 6, 6);
    // ClipXYZ acts only through the flags, so flags of 0 leave c unchanged even though far does
    // not meet it.
    c.ClipXYZ(&far, 0);
    ExpectBox(Box(0, 0, 0, 1, 1, 1), c);
}

TEST(GEnvelopeClip, SegmentAgainstOneAxis) {
    struct Case {
        int axis;
        double a, b;  // the segment's coordinates on that axis
        std::uint32_t expected;
    };
    // Box [2, 5] on every axis.
    const Case cases[] = {
        {0, 2, 5, 0},
        {0, 5, 2, 0},
        {0, 1, 5, GCLIP_MIN_X},
        {0, 5, 6, GCLIP_OUTSIDE},  // only reaches the max bound
        {0, 1, 2, GCLIP_OUTSIDE},  // only reaches the min bound
        {0, 1, 6, GCLIP_MIN_X | GCLIP_MAX_X},
        {1, 3, 9, GCLIP_MAX_Y},
        {1, 0, 3, GCLIP_MIN_Y},
        {2, 0, 9, GCLIP_MIN_Z | GCLIP_MAX_Z},
        {2, 3, 3, 0},
        {2, 7, 8, GCLIP_OUTSIDE},
    };
    const GEnvelope box = Box(2, 2, 2, 5, 5, 5);
    for (const Case& c : cases) {
        // The other two coordinates stay at 3, inside [2, 5], so only the tested axis can clip.
        double a[3] = {3, 3, 3}, b[3] = {3, 3, 3};
        a[c.axis] = c.a;
        b[c.axis] = c.b;
        EXPECT_EQ(c.expected, box.ClipTest(a, b, c.axis)) << "axis " << c.axis << " " << c.a << ".." << c.b;
    }
}

TEST(GEnvelopeClip, OutcodeBits) {
    CodeBox box;
    box.Set(0, 0, 0, 1, 1, 1);
    struct Case {
        double p[3];
        std::uint32_t code;
    };
    const Case cases[] = {
        {{0, 1, 0.5}, 0},           {{-1, 2, 0.5}, 0x9},      {{2, -1, 0.5}, 0x6},
        {{0.5, 0.5, -1}, 0x10},     {{0.5, 0.5, 3}, 0x20},    {{kNaN, 0.5, kNaN}, 0x11},
        {{2, 2, 2}, 0x2A},
    };
    // A point on the bounds, such as (0, 1, 0.5), gets code 0, so bounds count as inside here too.
    for (const Case& c : cases) EXPECT_EQ(c.code, box.ClipCode(c.p));
}

// ---------------------------------------------------------------------------
// Segment clipping

TEST(GEnvelopeClipSegment, InsideToBeyondMaxXComesBackExchanged) {
    const GEnvelope box = Box(0, 0, 0, 10, 10, 10);
    double p[3] = {5, 5, 5}, q[3] = {15, 10, 0};
    EXPECT_EQ(0u, box.ClipTest(p, q));
    // p holds the exit through x = 10, q the point p held before.
    EXPECT_EQ(10.0, p[0]);
    // The segment reaches x = 10 at t = (10 - 5) / (15 - 5) = 0.5, so y = 5 + 0.5 * 5 = 7.5 and z
    // = 5 - 0.5 * 5 = 2.5.
    EXPECT_DOUBLE_EQ(7.5, p[1]);
    EXPECT_DOUBLE_EQ(2.5, p[2]);
    EXPECT_EQ(5.0, q[0]);
    EXPECT_EQ(5.0, q[1]);
    EXPECT_EQ(5.0, q[2]);

    // Only p outside: clipped where it stands, no exchange.
    double r[3] = {-5, 5, 5}, s[3] = {5, 5, 5};
    EXPECT_EQ(0u, box.ClipTest(r, s));
    // r = (-5, 5, 5) is moved onto x = 0 along the x-parallel line, while s stays at (5, 5, 5).
    EXPECT_EQ(0.0, r[0]);
    EXPECT_EQ(5.0, s[0]);
}

TEST(GEnvelopeClipSegment, OutsideSegments) {
    const GEnvelope box = Box(0, 0, 0, 10, 10, 10);
    struct Case {
        double p[3], q[3];
        bool untouched;  // both ends share an outcode bit from the start
    };
    const Case cases[] = {
        {{11, 1, 1}, {12, 9, 9}, true},     // both beyond max x
        {{12, 5, -4}, {5, 12, -4}, true},   // below min z throughout
        {{-2, 5, 1}, {1, 5, -2}, false},    // cuts past the edge x = 0, z = 0
        {{5, -3, 12}, {-3, 5, 12}, true},
        {{1, -3, 5}, {-3, 1, 5}, false},    // past the edge x = 0, y = 0
    };
    for (const Case& c : cases) {
        double p[3] = {c.p[0], c.p[1], c.p[2]}, q[3] = {c.q[0], c.q[1], c.q[2]};
        EXPECT_EQ(GCLIP_OUTSIDE, box.ClipTest(p, q));
        // Segments without a shared outcode bit go through clipping steps that may move their
        // ends, so only the untouched cases compare their end points.
        if (!c.untouched) continue;
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(c.p[k], p[k]);
            EXPECT_EQ(c.q[k], q[k]);
        }
    }
}

TEST(GEnvelopeClipSegment, NonFiniteCoordinatesReturnOutsideAtOnce) {
    const GEnvelope box = Box(0, 0, 0, 10, 10, 10);
    const double cases[][6] = {
        {kNaN, 5, 5, 5, 5, 5},   {5, 5, 5, 5, kNaN, 5},   {-kInf, 5, 5, 5, 5, 5},
        {5, 5, 5, kInf, 5, 5},   {5, 5, kNaN, 5, 5, kInf}, {kNaN, kNaN, kNaN, kNaN, kNaN, kNaN},
    };
    for (const auto& c : cases) {
        double p[3] = {c[0], c[1], c[2]}, q[3] = {c[3], c[4], c[5]};
        EXPECT_EQ(GCLIP_OUTSIDE, box.ClipTest(p, q));
        for (int k = 0; k < 3; ++k) {
            // NaN compares unequal to itself, so a NaN end point counts as unchanged when both
            // values are NaN.
            EXPECT_TRUE(p[k] == c[k] || (std::isnan(p[k]) && std::isnan(c[k])));
            EXPECT_TRUE(q[k] == c[3 + k] || (std::isnan(q[k]) && std::isnan(c[3 + k])));
        }
    }
}

TEST(GEnvelopeClipSegment, HugeCoordinatesStillSettle) {
    // The coordinate differences overflow to infinity; clipping must still
    // end, with finite end points inside the box (at this scale nothing
    // better than that can be asked of the position on the line).
    const GEnvelope box = Box(0, 0, -1, 1, 1, 1);
    // The x and y differences are 2e308, which overflow to infinity.
    double p[3] = {-1e308, -1e308, 0}, q[3] = {1e308, 1e308, 0};
    EXPECT_EQ(0u, box.ClipTest(p, q));
    for (const double* e : {p, q}) {
        for (int k = 0; k < 3; ++k) ASSERT_TRUE(std::isfinite(e[k]));
        // Each end point must be finite and inside the box, bounds included.
        EXPECT_TRUE(box.IsIntersectXYZ(e));
    }
}

// Seeded random segments: what remains lies in the box and on the original
// line; what is reported outside has no point inside the box.
TEST(GEnvelopeClipSegment, RandomSegmentsAgainstSampling) {
    const GEnvelope box = Box(-1, -2, -3, 1, 2, 3);
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> u(-6.0, 6.0);
    int kept = 0, dropped = 0;
    for (int n = 0; n < 2000; ++n) {
        const double a[3] = {u(rng), u(rng), u(rng)}, b[3] = {u(rng), u(rng), u(rng)};
        double p[3] = {a[0], a[1], a[2]}, q[3] = {b[0], b[1], b[2]};
        // A return of 0 means some part was kept; its ends must lie in the box within 1e-9.
        if (box.ClipTest(p, q) == 0) {
            ++kept;
            double ab[3], ap[3], aq[3], c1[3], c2[3];
            V3Diff(b, a, ab);
            V3Diff(p, a, ap);
            V3Diff(q, a, aq);
            // Both kept ends must lie on the original line, so the cross products of ab with ap
            // and with aq must be near zero.
            V3Cross(ab, ap, c1);
            V3Cross(ab, aq, c2);
            for (const double* e : {(const double*)p, (const double*)q}) {
                for (int k = 0; k < 3; ++k) {
                    EXPECT_GE(e[k], box.m_Min[k] - 1e-9);
                    EXPECT_LE(e[k], box.m_Max[k] + 1e-9);
                }
            }
            EXPECT_NEAR(0.0, V3Length(c1), 1e-9);
            EXPECT_NEAR(0.0, V3Length(c2), 1e-9);
        } else {
            ++dropped;
            // For a dropped segment, 1001 evenly spaced points of the original segment are
            // sampled, and each must miss the box shrunk by 1e-9, so grazing contact within
            // rounding is not counted as a miss.
            for (int s = 0; s <= 1000; ++s) {
                const double t = s / 1000.0;
                const double pt[3] = {a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]),
                                      a[2] + t * (b[2] - a[2])};
                GEnvelope shrunk(box);
                shrunk.Extend(-1e-9);
                ASSERT_FALSE(shrunk.IsIntersectXYZ(pt)) << "segment " << n << " meets the box";
            }
        }
    }
    EXPECT_GT(kept, 100);
    EXPECT_GT(dropped, 100);
}

// ---------------------------------------------------------------------------
// Transformed boxes

// Box of the eight transformed corners, the slow way.
GEnvelope CornerBox(const GEnvelope& b, const double M[4][4]) {
    GEnvelope out;
    GEnvelope::InitDefault(&out);
    for (int c = 0; c < 8; ++c) {
        // Bits 0, 1 and 2 of c pick max or min on x, y and z: c = 5 picks max x, min y and max z.
        const double p[3] = {(c & 1) ? b.m_Max[0] : b.m_Min[0], (c & 2) ? b.m_Max[1] : b.m_Min[1],
                             (c & 4) ? b.m_Max[2] : b.m_Min[2]};
        double q[3];
        M4TransformPoint(q, p, M);
        out.AddToDefault(q);
    }
    return out;
}

TEST(GEnvelopeTransform, RotatedUnitBox) {
    double M[4][4];
    M4Identity(M);
    M4RotateZ(M, kPi / 4);
    M4Translate(M, 1, 2, 3);
    const GEnvelope unit = Box(0, 0, 0, 1, 1, 1);
    GEnvelope out;
    unit.Transform(&out, M);
    // A unit square turned by 45 degrees spans its diagonal, sqrt(2), in both x and y; the
    // translation moves the box without resizing it, and the z extent stays 1.
    EXPECT_NEAR(std::sqrt(2.0), out.XSize(), 1e-12);
    EXPECT_NEAR(std::sqrt(2.0), out.YSize(), 1e-12);
    EXPECT_NEAR(1.0, out.ZSize(), 1e-12);
    ExpectBox(CornerBox(unit, M), out, 1e-12);
}

TEST(GEnvelopeTransform, MatchesTheCornersAndMayWriteItself) {
    std::mt19937 rng(23);
    std::uniform_real_distribution<double> u(-3.0, 3.0);
    for (int n = 0; n < 50; ++n) {
        double M[4][4];
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) M[i][j] = u(rng);
        GEnvelope b;
        b.Init(P3{{u(rng), u(rng), u(rng)}}, P3{{u(rng), u(rng), u(rng)}});
        const GEnvelope expected = CornerBox(b, M);
        GEnvelope out;
        b.Transform(&out, M);
        ExpectBox(expected, out, 1e-12);
        // Passing b as its own output checks that the result does not depend on bounds that were
        // already overwritten.
        b.Transform(&b, M);  // output is the box itself
        ExpectBox(expected, b, 1e-12);
    }
}

}  // namespace
