// Division of planar contours: the results a host receives through the
// output operations (recorded by a subclass), their kinds, orientations,
// flags, values and corner kinds, and the loading protocol.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3EdgeList.h>
#include <trelvik/mesh/G3Shell.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/operations/G3ContourDivider.h>

namespace {

static_assert(!std::is_copy_constructible<G3ContourDivider>::value, "a divider owns its load");
static_assert(!std::is_copy_assignable<G3ContourDivider>::value, "a divider owns its load");
static_assert(sizeof(unsigned long) == 8, "values are carried as 64-bit words here");

constexpr int kBreak = G3ContourDivider::CORNER_KIND_BREAK;
constexpr int kRuns = G3ContourDivider::CORNER_KIND_CONTINUOUS;

struct P3 {
    double x, y, z;
};

bool Same(const double* a, const P3& b) {
    return std::fabs(a[0] - b.x) < 1e-9 && std::fabs(a[1] - b.y) < 1e-9 && std::fabs(a[2] - b.z) < 1e-9;
}

struct Sent {
    double p[3];
    int kindP;
    double q[3];
    int kindQ;
    int flags;
    unsigned long valueP;
    unsigned long valueQ;
};

struct SentContour {
    int edgeCount;
    bool isHole;
    std::vector<Sent> edges;
};

// Records every output call; opens the protected steps.
class RecordingDivider : public G3ContourDivider {
public:
    using G3ContourDivider::GetCornerKind;
    using G3ContourDivider::GetSignOfOrientedSquare;
    using G3ContourDivider::ReverseContourFlags;

    void BeginUnload() override { calls.push_back("BeginUnload"); }
    void BeginUnloadContour(int edgeCount, bool isHole) override {
        calls.push_back("BeginUnloadContour");
        sent.push_back({edgeCount, isHole, {}});
    }
    void UnloadEdge(double* p, int kindP, double* q, int kindQ, int flags, unsigned long valueP,
                    unsigned long valueQ) override {
        calls.push_back("UnloadEdge");
        Sent s{{p[0], p[1], p[2]}, kindP, {q[0], q[1], q[2]}, kindQ, flags, valueP, valueQ};
        if (sent.empty()) sent.push_back({0, false, {}});  // recorded anyway, flagged by the call check
        sent.back().edges.push_back(s);
    }
    void EndUnloadContour() override { calls.push_back("EndUnloadContour"); }
    void EndUnload() override { calls.push_back("EndUnload"); }

    std::vector<std::string> calls;
    std::vector<SentContour> sent;
};

// One loaded edge: from point i to point i + 1 of its polygon.
struct Loaded {
    P3 p, q;
    int flags;
    unsigned long valueP, valueQ;
};

// Loads the closed polygon `pts` as one contour; edge i gets flags[i]
// (or 0x1), and point i the value firstValue + i at both edges that meet
// there.
std::vector<Loaded> LoadPolygon(G3ContourDivider& d, const std::vector<P3>& pts, const std::vector<int>& flags = {},
                                unsigned long firstValue = 0) {
    std::vector<Loaded> loaded;
    d.BeginLoadContour();
    const std::size_t n = pts.size();
    for (std::size_t i = 0; i < n; ++i) {
        Loaded e{pts[i], pts[(i + 1) % n], flags.empty() ? 0x1 : flags[i], firstValue + i,
                 firstValue + (i + 1) % n};
        double p[3] = {e.p.x, e.p.y, e.p.z};
        double q[3] = {e.q.x, e.q.y, e.q.z};
        d.LoadEdge(p, q, e.flags, e.valueP, e.valueQ);
        loaded.push_back(e);
    }
    d.EndLoadContour();
    return loaded;
}

std::vector<P3> Square(double x0, double y0, double x1, double y1, bool ccw, double z = 0.0) {
    std::vector<P3> s = {{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}};
    if (!ccw) s = {s[0], s[3], s[2], s[1]};
    return s;
}

// Twice the signed area on x, y.
double Area2(const SentContour& c) {
    double a = 0.0;
    for (const Sent& e : c.edges) a += e.p[0] * e.q[1] - e.q[0] * e.p[1];
    return a;
}

::testing::AssertionResult IsClosedLoop(const SentContour& c) {
    const std::size_t n = c.edges.size();
    if (static_cast<int>(n) != c.edgeCount)
        return ::testing::AssertionFailure() << c.edgeCount << " announced, " << n << " sent";
    for (std::size_t i = 0; i < n; ++i) {
        const Sent& a = c.edges[i];
        const Sent& b = c.edges[(i + 1) % n];
        if (!Same(a.q, {b.p[0], b.p[1], b.p[2]}))
            return ::testing::AssertionFailure() << "edge " << i << " does not end where the next starts";
    }
    return ::testing::AssertionSuccess();
}

// The sent edge that runs from a to b, or null.
const Sent* FindEdge(const SentContour& c, const P3& a, const P3& b) {
    for (const Sent& e : c.edges)
        if (Same(e.p, a) && Same(e.q, b)) return &e;
    return nullptr;
}

std::vector<std::string> CallsFor(const std::vector<int>& edgesPerContour) {
    std::vector<std::string> calls = {"BeginUnload"};
    for (int n : edgesPerContour) {
        calls.push_back("BeginUnloadContour");
        calls.insert(calls.end(), static_cast<std::size_t>(n), "UnloadEdge");
        calls.push_back("EndUnloadContour");
    }
    calls.push_back("EndUnload");
    return calls;
}

// --- no result ----------------------------------------------------------------

TEST(ContourDividerTest, NothingLoadedCallsNoOutputOperation) {
    struct Case {
        const char* name;
        void (*load)(RecordingDivider&);
    } cases[] = {
        {"never begun", [](RecordingDivider&) {}},
        {"begun, no contour", [](RecordingDivider& d) { d.BeginLoad(1, 0); }},
        {"one empty contour",
         [](RecordingDivider& d) {
             d.BeginLoad(0, 0);
             d.BeginLoadContour();
             d.EndLoadContour();
         }},
        {"edges without a load",
         [](RecordingDivider& d) {
             d.BeginLoadContour();
             LoadPolygon(d, Square(0, 0, 1, 1, true));
             d.EndLoadContour();
         }},
    };
    for (const Case& c : cases) {
        RecordingDivider d;
        c.load(d);
        d.EndLoad();
        EXPECT_TRUE(d.calls.empty()) << c.name;
    }
}

// --- one contour -----------------------------------------------------------------

// A simple contour comes back once, as an outline, running as it was loaded,
// every edge with its own flags word and its two values, whole.
TEST(ContourDividerTest, OneSquareComesBackAsLoaded) {
    const std::vector<int> flags = {0x1, 0x13, 0x40000021, static_cast<int>(0x80000001u)};
    const unsigned long big = 0xFEDCBA9876543210UL;
    struct Case {
        const char* name;
        std::vector<P3> pts;
    } cases[] = {
        {"counter-clockwise", Square(0, 0, 2, 3, true)},
        {"clockwise", Square(0, 0, 2, 3, false)},
        {"in the y-z plane", {{5, 0, 0}, {5, 4, 0}, {5, 4, 1}, {5, 0, 1}}},
    };
    for (const Case& c : cases) {
        for (int mode : {0, 1}) {
            RecordingDivider d;
            d.BeginLoad(mode, 0x40);
            const std::vector<Loaded> loaded = LoadPolygon(d, c.pts, flags, big);
            d.EndLoad();
            ASSERT_EQ(d.calls, CallsFor({4})) << c.name;
            const SentContour& out = d.sent[0];
            EXPECT_FALSE(out.isHole) << c.name;
            EXPECT_TRUE(IsClosedLoop(out)) << c.name;
            for (const Loaded& e : loaded) {
                const Sent* s = FindEdge(out, e.p, e.q);
                ASSERT_NE(s, nullptr) << c.name << ": a loaded edge is missing or reversed";
                EXPECT_EQ(s->flags, e.flags) << c.name;
                EXPECT_EQ(s->valueP, e.valueP) << c.name;
                EXPECT_EQ(s->valueQ, e.valueQ) << c.name;
            }
        }
    }
}

// --- outlines and holes ------------------------------------------------------------

// Mode 0: outline and hole come back apart, the hole running against the
// outline; a hole loaded the same way round is sent reversed and keeps the
// value of each of its ends.
TEST(ContourDividerTest, HoleIsClassifiedAndRunsAgainstItsOutline) {
    for (bool holeCcw : {true, false}) {
        RecordingDivider d;
        d.BeginLoad(0, 0x40);
        LoadPolygon(d, Square(0, 0, 10, 10, true), {}, 100);
        const std::vector<Loaded> hole = LoadPolygon(d, Square(3, 3, 7, 7, holeCcw), {0x1, 0x11, 0x21, 0x31}, 500);
        d.EndLoad();
        ASSERT_EQ(d.calls, CallsFor({4, 4})) << holeCcw;
        const SentContour& outer = d.sent[0];
        const SentContour& inner = d.sent[1];
        EXPECT_FALSE(outer.isHole);
        EXPECT_TRUE(inner.isHole);
        EXPECT_TRUE(IsClosedLoop(outer));
        EXPECT_TRUE(IsClosedLoop(inner));
        EXPECT_DOUBLE_EQ(Area2(outer), 200.0);  // as loaded, the first definite contour
        EXPECT_DOUBLE_EQ(Area2(inner), -32.0);
        for (const Loaded& e : hole) {
            // Loaded the same way round as the outline, each edge comes back
            // reversed; otherwise as loaded. Either way every end keeps its
            // value and every edge its flags word.
            const Sent* s = holeCcw ? FindEdge(inner, e.q, e.p) : FindEdge(inner, e.p, e.q);
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->flags, e.flags);
            EXPECT_EQ(holeCcw ? s->valueQ : s->valueP, e.valueP);
            EXPECT_EQ(holeCcw ? s->valueP : s->valueQ, e.valueQ);
        }
    }
}

// Mode 1: the hole is bridged into the outline: one outline of 10 edges,
// two of them the bridges, carrying the bridge flags, one each way between a
// hole vertex and an outline vertex.
TEST(ContourDividerTest, HoleIsBridgedIntoItsOutline) {
    for (bool holeCcw : {true, false}) {
        RecordingDivider d;
        const int bridgeFlags = 0x0C000040;
        d.BeginLoad(1, bridgeFlags);
        const std::vector<Loaded> outline = LoadPolygon(d, Square(0, 0, 10, 10, true), {}, 100);
        const std::vector<Loaded> hole = LoadPolygon(d, Square(3, 3, 7, 7, holeCcw), {0x3, 0x3, 0x3, 0x3}, 500);
        d.EndLoad();
        ASSERT_EQ(d.calls, CallsFor({10})) << holeCcw;
        const SentContour& c = d.sent[0];
        EXPECT_FALSE(c.isHole);
        EXPECT_TRUE(IsClosedLoop(c));
        // The bridges cancel; the outline and the hole run against each
        // other, which way round is the bridging's choice.
        EXPECT_DOUBLE_EQ(std::fabs(Area2(c)), 200.0 - 32.0);

        std::map<std::pair<double, double>, unsigned long> valueAt;
        for (const auto* set : {&outline, &hole})
            for (const Loaded& e : *set) valueAt[{e.p.x, e.p.y}] = e.valueP;
        std::vector<const Sent*> bridges;
        double outlineArea2 = 0.0, holeArea2 = 0.0;
        for (const Sent& e : c.edges) {
            EXPECT_EQ(e.valueP, valueAt.at({e.p[0], e.p[1]}));
            EXPECT_EQ(e.valueQ, valueAt.at({e.q[0], e.q[1]}));
            const bool inHole = e.p[0] > 2 && e.p[0] < 8 && e.p[1] > 2 && e.p[1] < 8;
            const bool toHole = e.q[0] > 2 && e.q[0] < 8 && e.q[1] > 2 && e.q[1] < 8;
            if (inHole != toHole) {
                bridges.push_back(&e);
                EXPECT_EQ(e.flags, bridgeFlags);
            } else {
                EXPECT_EQ(e.flags, inHole ? 0x3 : 0x1);
                (inHole ? holeArea2 : outlineArea2) += e.p[0] * e.q[1] - e.q[0] * e.p[1];
            }
        }
        EXPECT_DOUBLE_EQ(std::fabs(outlineArea2), 200.0);
        EXPECT_DOUBLE_EQ(std::fabs(holeArea2), 32.0);
        EXPECT_LT(outlineArea2 * holeArea2, 0.0);
        ASSERT_EQ(bridges.size(), 2u);
        EXPECT_TRUE(Same(bridges[0]->p, {bridges[1]->q[0], bridges[1]->q[1], bridges[1]->q[2]}));
        EXPECT_TRUE(Same(bridges[0]->q, {bridges[1]->p[0], bridges[1]->p[1], bridges[1]->p[2]}));
    }
}

// --- self-crossing contours ---------------------------------------------------------

// A figure-eight comes back as its two loops, both outlines turning the same
// way, meeting at the crossing, whose vertex carries the value 0; every piece
// keeps the flags word of the edge it was cut from.
TEST(ContourDividerTest, FigureEightSplitsAtItsCrossing) {
    RecordingDivider d;
    d.BeginLoad(1, 0x40);
    LoadPolygon(d, {{0, 0, 0}, {2, 2, 0}, {2, 0, 0}, {0, 2, 0}}, {0x11, 0x21, 0x31, 0x41}, 10);
    d.EndLoad();
    ASSERT_EQ(d.calls, CallsFor({3, 3}));
    const P3 crossing = {1, 1, 0};
    for (const SentContour& c : d.sent) {
        EXPECT_FALSE(c.isHole);
        EXPECT_TRUE(IsClosedLoop(c));
        EXPECT_DOUBLE_EQ(std::fabs(Area2(c)), 2.0);
        int atCrossing = 0;
        for (const Sent& e : c.edges) {
            if (Same(e.p, crossing)) {
                ++atCrossing;
                EXPECT_EQ(e.valueP, 0u);
            }
            if (Same(e.q, crossing)) {
                EXPECT_EQ(e.valueQ, 0u);
            }
        }
        EXPECT_EQ(atCrossing, 1);
    }
    EXPECT_GT(Area2(d.sent[0]) * Area2(d.sent[1]), 0.0);
    // The pieces of the edge (0,0)-(2,2) and of (2,0)-(0,2).
    const Sent* a = FindEdge(d.sent[0], {1, 1, 0}, {2, 2, 0});
    if (a == nullptr) a = FindEdge(d.sent[0], {2, 2, 0}, {1, 1, 0});
    const Sent* b = FindEdge(d.sent[1], {0, 0, 0}, {1, 1, 0});
    if (b == nullptr) b = FindEdge(d.sent[1], {1, 1, 0}, {0, 0, 0});
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->flags, 0x11);
    EXPECT_EQ(b->flags, 0x11);
}

// The bits the contour walk uses as its marks come back as loaded, on
// simple, split and reversed contours alike.
TEST(ContourDividerTest, HostFlagBitsOfTheWalkMarksComeBack) {
    const int m1 = 0x08000001, m2 = 0x04000001, m3 = 0x0C000001;
    {
        RecordingDivider d;
        d.BeginLoad(0, 0);
        const auto outline = LoadPolygon(d, Square(0, 0, 10, 10, true), {m1, m2, m3, 0x1});
        const auto hole = LoadPolygon(d, Square(3, 3, 7, 7, true), {m3, 0x1, m1, m2});
        d.EndLoad();
        ASSERT_EQ(d.calls, CallsFor({4, 4}));
        for (const Loaded& e : outline) {
            const Sent* s = FindEdge(d.sent[0], e.p, e.q);
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->flags, e.flags);
        }
        for (const Loaded& e : hole) {
            const Sent* s = FindEdge(d.sent[1], e.q, e.p);
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->flags, e.flags);
        }
    }
    {
        RecordingDivider d;
        d.BeginLoad(1, 0);
        LoadPolygon(d, {{0, 0, 0}, {2, 2, 0}, {2, 0, 0}, {0, 2, 0}}, {m1, m2, m3, 0x1});
        d.EndLoad();
        ASSERT_EQ(d.calls, CallsFor({3, 3}));
        // Every piece carries the flags of its loaded edge: classify each
        // sent edge by the loaded edge it lies on.
        for (const SentContour& c : d.sent) {
            for (const Sent& e : c.edges) {
                const double mx = (e.p[0] + e.q[0]) / 2, my = (e.p[1] + e.q[1]) / 2;
                int expected = 0x1;
                if (std::fabs(mx - my) < 1e-9) expected = m1;                     // on (0,0)-(2,2)
                else if (std::fabs(mx - 2) < 1e-9) expected = m2;                 // on (2,2)-(2,0)
                else if (std::fabs(mx + my - 2) < 1e-9) expected = m3;            // on (2,0)-(0,2)
                EXPECT_EQ(e.flags, expected) << mx << "," << my;
            }
        }
    }
}

// --- orientation and flags of reversed contours ---------------------------------

class ContourStepsTest : public ::testing::Test {
protected:
    ~ContourStepsTest() override {
        for (G3EdgeList* c : made) delete c;
    }

    G3EdgeList* Contour(const std::vector<P3>& pts, const std::vector<int>& flags) {
        std::vector<G3Vertex*> v;
        for (const P3& p : pts) v.push_back(shell.AddVertex(p.x, p.y, p.z));
        std::vector<int> f = flags;
        f.resize(pts.size(), 0x1);
        G3EdgeList* c = new G3EdgeList(static_cast<int>(v.size()), v.data(), f.data(), nullptr, nullptr, 1, 1);
        const double xy[4] = {0, 0, 1, 0};
        c->SetPlane(xy);
        made.push_back(c);
        return c;
    }

    G3Shell shell;
    std::vector<G3EdgeList*> made;
    RecordingDivider divider;
};

TEST_F(ContourStepsTest, SignOfOrientedSquare) {
    struct Case {
        const char* name;
        std::vector<P3> pts;
        int sign;
    } cases[] = {
        {"counter-clockwise", Square(0, 0, 1, 1, true), -1},
        {"clockwise", Square(0, 0, 1, 1, false), 1},
        {"collinear", {{0, 0, 0}, {1, 1, 0}, {3, 3, 0}, {2, 2, 0}}, 0},
        // The extreme point (2,1) lies between its neighbours: the turn is
        // read with the point before the previous one.
        {"straight at the extreme", {{2, 1, 0}, {2, 2, 0}, {0, 2, 0}, {0, 0, 0}, {2, 0, 0}}, -1},
        {"straight at the extreme, clockwise", {{2, 1, 0}, {2, 0, 0}, {0, 0, 0}, {0, 2, 0}, {2, 2, 0}}, 1},
        {"too small to tell", Square(0, 0, 1e-7, 1e-7, true), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(divider.GetSignOfOrientedSquare(Contour(c.pts, {})), c.sign) << c.name;
}

// The form-making bit moves to the next edge in stored order, the last
// edge's bit round to edge 0; nothing else changes.
TEST_F(ContourStepsTest, ReverseContourFlagsMovesTheFormMakingBitCyclically) {
    struct Case {
        std::vector<int> before, after;
    } cases[] = {
        {{0x3, 0x1, 0x1, 0x1}, {0x1, 0x3, 0x1, 0x1}},
        {{0x1, 0x1, 0x1, 0x3}, {0x3, 0x1, 0x1, 0x1}},
        {{0x3, 0x3, 0x1, 0x0}, {0x1, 0x3, 0x3, 0x0}},
        {{0x72, 0x0C000010, 0x2, 0x20}, {0x70, 0x0C000012, 0x0, 0x22}},
    };
    for (const Case& c : cases) {
        G3EdgeList* contour = Contour(Square(0, 0, 1, 1, true), c.before);
        divider.ReverseContourFlags(contour);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(contour->GetEdge(i)->GetFlags(), c.after[i]) << i;
    }
}

TEST_F(ContourStepsTest, CornerKindFromVisibilityAndStyleBits) {
    struct Case {
        int edge, neighbour, kind;
    } cases[] = {
        {0x1, 0x0, kBreak},    // visible against invisible
        {0x3, 0x0, kRuns},     // ... unless form-making
        {0x1, 0x2, kBreak},    // a form-making neighbour is not visible
        {0x0, 0x1, kRuns},     // an invisible edge never breaks
        {0x2, 0x0, kRuns},
        {0x11, 0x11, kRuns},   // same style
        {0x11, 0x21, kBreak},  // style differs
        {0x71, 0x61, kBreak},
        {0x13, 0x10011, kRuns},  // other bits do not count
        {0x10, 0x20, kRuns},   // styles of invisible edges do not count
    };
    for (const Case& c : cases) {
        G3EdgeList* contour = Contour(Square(0, 0, 1, 1, true), {c.edge, c.neighbour});
        EXPECT_EQ(RecordingDivider::GetCornerKind(contour->GetEdge(0), contour->GetEdge(1)), c.kind)
            << std::hex << c.edge << " " << c.neighbour;
    }
}

// Each end of a sent edge carries the kind of the corner there with the edge
// that meets it, whichever way the contour is sent.
TEST(ContourDividerTest, CornerKindsBelongToTheirCorners) {
    // Edge i of the hole from corner i to corner i + 1.
    const std::vector<int> flags = {0x11, 0x11, 0x21, 0x0};
    // Kind at (start, end) of each edge: e0 starts after the invisible e3,
    // meets e1 of its style; e1 meets e2 of another style; e2 ends at the
    // invisible e3; e3 is invisible.
    const int kinds[4][2] = {{kBreak, kRuns}, {kRuns, kBreak}, {kBreak, kBreak}, {kRuns, kRuns}};
    for (bool holeCcw : {true, false}) {
        RecordingDivider d;
        d.BeginLoad(0, 0);
        LoadPolygon(d, Square(0, 0, 10, 10, true));
        const auto hole = LoadPolygon(d, Square(3, 3, 7, 7, holeCcw), flags);
        d.EndLoad();
        ASSERT_EQ(d.sent.size(), 2u);
        for (int i = 0; i < 4; ++i) {
            const Loaded& e = hole[static_cast<std::size_t>(i)];
            const Sent* s = FindEdge(d.sent[1], e.p, e.q);
            const bool reversed = s == nullptr;
            if (reversed) s = FindEdge(d.sent[1], e.q, e.p);
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(reversed, holeCcw);
            EXPECT_EQ(reversed ? s->kindQ : s->kindP, kinds[i][0]) << i << " " << holeCcw;
            EXPECT_EQ(reversed ? s->kindP : s->kindQ, kinds[i][1]) << i << " " << holeCcw;
        }
        // The outline's edges are all visible and of one style.
        for (const Sent& s : d.sent[0].edges) {
            EXPECT_EQ(s.kindP, kRuns);
            EXPECT_EQ(s.kindQ, kRuns);
        }
    }
}

// A reversed contour has its form-making bit moved: the loaded edge A->B
// with the bit comes back as B->A without it, and the edge sent just before
// it (the reversal of the next loaded edge B->C) carries it.
TEST(ContourDividerTest, ReversedHoleMovesItsFormMakingBit) {
    RecordingDivider d;
    d.BeginLoad(0, 0);
    LoadPolygon(d, Square(0, 0, 10, 10, true));
    const auto hole = LoadPolygon(d, Square(3, 3, 7, 7, true), {0x3, 0x1, 0x1, 0x1});
    d.EndLoad();
    ASSERT_EQ(d.sent.size(), 2u);
    const Sent* ab = FindEdge(d.sent[1], hole[0].q, hole[0].p);
    const Sent* bc = FindEdge(d.sent[1], hole[1].q, hole[1].p);
    ASSERT_NE(ab, nullptr);
    ASSERT_NE(bc, nullptr);
    EXPECT_EQ(ab->flags, 0x1);
    EXPECT_EQ(bc->flags, 0x3);
    int withBit = 0;
    for (const Sent& s : d.sent[1].edges) withBit += (s.flags & 0x2) != 0;
    EXPECT_EQ(withBit, 1);
}

// --- plane ---------------------------------------------------------------------

// A first contour that forms no plane (collinear) does not decide the
// projection: the square after it still comes back whole.
TEST(ContourDividerTest, PlaneComesFromTheFirstContourThatFormsOne) {
    RecordingDivider d;
    d.BeginLoad(1, 0);
    LoadPolygon(d, {{0, 0, 1}, {1, 0, 1}, {2, 0, 1}});
    const auto square = LoadPolygon(d, Square(0, 2, 3, 4, true, 1.0));
    d.EndLoad();
    ASSERT_EQ(d.calls, CallsFor({4}));
    EXPECT_DOUBLE_EQ(Area2(d.sent[0]), 12.0);
    for (const Loaded& e : square) EXPECT_NE(FindEdge(d.sent[0], e.p, e.q), nullptr);
}

// Contours that are loaded but leave nothing (collinear) still open and
// close the output, with no contour in between.
TEST(ContourDividerTest, DegenerateContoursLeaveAnEmptyOutput) {
    RecordingDivider d;
    d.BeginLoad(1, 0);
    LoadPolygon(d, {{0, 0, 1}, {1, 0, 1}, {2, 0, 1}});
    LoadPolygon(d, {{0, 0, 0}, {1, 1, 0}, {0, 0, 0}, {1, 1, 0}});
    d.EndLoad();
    EXPECT_EQ(d.calls, CallsFor({}));
}

// --- protocol -----------------------------------------------------------------

TEST(ContourDividerTest, CallsOutOfOrder) {
    {
        // Edges outside a contour are ignored; a second BeginLoadContour
        // keeps the open contour.
        RecordingDivider d;
        d.BeginLoad(0, 0);
        double a[3] = {1, -1, 0}, b[3] = {1, 5, 0};
        d.LoadEdge(a, b, 0x1, 7, 8);  // would cross the square
        d.BeginLoadContour();
        double p0[3] = {0, 0, 0}, p1[3] = {2, 0, 0}, p2[3] = {2, 2, 0}, p3[3] = {0, 2, 0};
        d.LoadEdge(p0, p1, 0x1, 0, 1);
        d.LoadEdge(p1, p2, 0x1, 1, 2);
        d.BeginLoadContour();
        d.LoadEdge(p2, p3, 0x1, 2, 3);
        d.LoadEdge(p3, p0, 0x1, 3, 0);
        d.EndLoadContour();
        d.LoadEdge(a, b, 0x1, 7, 8);
        d.EndLoadContour();
        d.EndLoad();
        ASSERT_EQ(d.calls, CallsFor({4}));
        EXPECT_DOUBLE_EQ(Area2(d.sent[0]), 8.0);
    }
    {
        // BeginLoad during a load discards it, open contour included, and
        // takes the new mode.
        RecordingDivider d;
        d.BeginLoad(0, 0);
        LoadPolygon(d, Square(0, 0, 10, 10, true));
        d.BeginLoadContour();
        double p[3] = {0, 0, 0}, q[3] = {5, 5, 0};
        d.LoadEdge(p, q, 0x1, 0, 0);
        d.BeginLoad(1, 0x40);
        LoadPolygon(d, Square(20, 0, 30, 10, true));
        LoadPolygon(d, Square(23, 3, 27, 7, true));
        d.EndLoad();
        ASSERT_EQ(d.calls, CallsFor({10}));
        EXPECT_DOUBLE_EQ(std::fabs(Area2(d.sent[0])), 200.0 - 32.0);
    }
    {
        // After EndLoad the divider is idle: edges are ignored, and a new
        // load works from scratch.
        RecordingDivider d;
        d.BeginLoad(0, 0);
        LoadPolygon(d, Square(0, 0, 1, 1, true));
        d.EndLoad();
        LoadPolygon(d, Square(0, 0, 1, 1, true));
        d.EndLoad();
        ASSERT_EQ(d.calls, CallsFor({4}));
        d.calls.clear();
        d.sent.clear();
        d.BeginLoad(0, 0);
        LoadPolygon(d, Square(0, 0, 3, 1, false));
        d.EndLoad();
        ASSERT_EQ(d.calls, CallsFor({4}));
        EXPECT_DOUBLE_EQ(Area2(d.sent[0]), -6.0);
    }
    {
        // A contour still open at EndLoad is not divided; destroying a
        // divider with a load in progress releases it.
        RecordingDivider d;
        d.BeginLoad(0, 0);
        LoadPolygon(d, Square(0, 0, 1, 1, true));
        d.BeginLoadContour();
        double p[3] = {5, 5, 0}, q[3] = {6, 5, 0};
        d.LoadEdge(p, q, 0x1, 0, 0);
        d.EndLoad();
        ASSERT_EQ(d.calls, CallsFor({4}));
        RecordingDivider pending;
        pending.BeginLoad(1, 0);
        LoadPolygon(pending, Square(0, 0, 1, 1, true));
        pending.BeginLoadContour();
        pending.LoadEdge(p, q, 0x1, 0, 0);
    }
}

}  // namespace
