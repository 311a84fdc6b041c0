// The containment test that hole bridging asks of a large closed contour:
// answered from the contours it absorbed and, as before, by a walk along the
// grid row, both compared with the plain crossing test over the contour's
// vertices, at points on, next to and within the tolerance of its vertices
// and edges, and in every state the contour passes through while holes are
// bridged into it.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3EdgeList.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Shell.h>
#include <trelvik/mesh/G3Tolerance.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/mesh/detail/G3LinkIndex.h>

#include "support/ContourRings.h"

namespace {

using trelvik::detail::LinkIndex;

const double kXYPlane[4] = {0.0, 0.0, 1.0, 0.0};
constexpr double kPi = trelvik_test::kRingPi;
constexpr double kTol = G3TOL_CONTOUR;

using trelvik_test::Polygon;
using trelvik_test::Rect;
using trelvik_test::Ring;

// The answer of the plain test: 0 outside, 1 strictly inside, 2 on the
// boundary.
int PlainCrossing(G3EdgeList* c, const double* p) {
    double q[3] = {p[0], p[1], p[2]};
    G3EdgeListVertexIterator it(c);
    G3Vertex* hit1 = nullptr;
    G3Vertex* hit2 = nullptr;
    if (!G3Facet::PointInFacet(c->GetXCoo(), c->GetYCoo(), q, &it, &hit1, &hit2, kTol)) return 0;
    return hit1 == nullptr && hit2 == nullptr ? 1 : 2;
}

// Points that stress the test against contour c: its vertices, points a
// fraction of, about and a few times the tolerance away from them on either
// axis (on the rays through other vertices), points on and beside its
// edges, and the vertices of the other contours of the set.
std::vector<std::vector<double>> ProbePoints(G3EdgeList* c, const std::vector<G3Vertex*>& others,
                                             std::mt19937& rng, int count) {
    static const double kOffsets[] = {0.0, 0.3 * kTol, 0.999 * kTol, kTol, 1.5 * kTol, 2.0 * kTol, 3.0 * kTol};
    std::uniform_int_distribution<int> offset(0, 6), sign(0, 1), kind(0, 3);
    std::vector<std::vector<double>> points;
    for (int k = 0; k < count; ++k) {
        std::vector<double> p(3, 0.0);
        const int what = kind(rng);
        if (what == 3 && !others.empty()) {
            const double* v = others[std::uniform_int_distribution<std::size_t>(0, others.size() - 1)(rng)]->GetXYZ();
            p = {v[0], v[1], 0.0};
        } else {
            G3Edge* e = c->GetEdge(std::uniform_int_distribution<int>(0, c->size() - 1)(rng));
            const double* a = e->GetVertex1()->GetXYZ();
            const double* b = e->GetVertex2()->GetXYZ();
            const double t = what == 2 ? std::uniform_real_distribution<double>(0.0, 1.0)(rng) : 0.0;
            p = {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, 0.0};
        }
        p[0] += (sign(rng) ? 1 : -1) * kOffsets[offset(rng)];
        p[1] += (sign(rng) ? 1 : -1) * kOffsets[offset(rng)];
        points.push_back(p);
    }
    return points;
}

// What the audit of one bridging run saw.
struct Audit {
    std::mt19937 rng{1};
    std::vector<G3Vertex*> vertices;
    int calls = 0;
    int answered = 0;
    int onBoundary = 0;
    std::vector<std::string> differences;
};
Audit* gAudit = nullptr;

void CompareAll(LinkIndex* index, G3EdgeList* c) {
    Audit& a = *gAudit;
    // Every state is looked at while the set is small; later ones now and then.
    if (a.calls++ > 40 && a.calls % 7 != 0) return;
    index->Materialize(c);
    for (const std::vector<double>& p : ProbePoints(c, a.vertices, a.rng, 60)) {
        const int plain = PlainCrossing(c, p.data());
        const int byParts = index->CrossingTest(p.data(), c, true);
        const int byRow = index->CrossingTest(p.data(), c, false);
        if (byParts < 0) continue;
        ++a.answered;
        if (plain == 2) ++a.onBoundary;
        if (byParts != plain || byRow != plain)
            a.differences.push_back("(" + std::to_string(p[0]) + ", " + std::to_string(p[1]) + "): plain " +
                                    std::to_string(plain) + ", by parts " + std::to_string(byParts) +
                                    ", by row " + std::to_string(byRow));
    }
}

// A set of rings classified and bridged with the audit in place.
class AuditedLink {
public:
    explicit AuditedLink(const std::vector<Ring>& rings) {
        for (const Ring& ring : rings) {
            std::vector<G3Vertex*> vs;
            for (const auto& p : ring) vs.push_back(shell.AddVertex(p.first, p.second, 0.0));
            std::vector<int> flags(vs.size(), 1);
            G3EdgeList* c = new G3EdgeList(static_cast<int>(vs.size()), vs.data(), flags.data(), nullptr,
                                           nullptr, 1, 1);
            c->SetPlane(kXYPlane);
            c->FormEnvelope();
            set.add(c);
            audit.vertices.insert(audit.vertices.end(), vs.begin(), vs.end());
        }
        G3EdgeList::FormContourTypes(&set);
    }

    ~AuditedLink() {
        for (int i = 0; i < set.size(); ++i) delete set.get(i);
        set.clear();
    }

    void Run(unsigned seed) {
        audit.rng.seed(seed);
        gAudit = &audit;
        LinkIndex::containmentAudit = &CompareAll;
        G3EdgeList::Link(&set, nullptr, 0x40);
        LinkIndex::containmentAudit = nullptr;
        gAudit = nullptr;
    }

    Audit audit;
    GArrayCollection set;

private:
    G3Shell shell;
};

double U(std::mt19937& rng, double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); }

struct LayoutCase {
    const char* name;
    std::vector<Ring> (*make)(std::mt19937&);
};

// Holes on a grid whose sides are collinear with their neighbours' or off
// by about the tolerance, so that the ray from a vertex runs along edges
// and through vertices of other holes.
std::vector<Ring> NearCollinear(std::mt19937& rng) {
    std::vector<Ring> rings = {Rect(-1, -1, 9, 9, true)};
    const double offsets[] = {0.0, 3e-7, 1e-6, 2.5e-6, 1e-5};
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) {
            const double dx = offsets[static_cast<int>(U(rng, 0, 5))];
            const double dy = offsets[static_cast<int>(U(rng, 0, 5))];
            rings.push_back(Rect(i + dx, j + dy, i + 0.5 + dx, j + 0.5 - dy, false));
        }
    return rings;
}

// A many-sided outline (its own edges are walked by the row search) with
// holes close to its sides, some of them with a vertex within the tolerance
// of an outline vertex's line.
std::vector<Ring> LargeOutline(std::mt19937& rng) {
    std::vector<Ring> rings = {Polygon(5, 5, 6, 120, U(rng, 0, 1), true)};
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j) {
            const double x = 1.6 + 1.2 * i + U(rng, -0.1, 0.1), y = 1.6 + 1.2 * j;
            rings.push_back(Polygon(x, y, U(rng, 0.2, 0.5), 3 + static_cast<int>(U(rng, 0, 6)), U(rng, 0, 2 * kPi),
                                    false));
        }
    return rings;
}

// Sibling holes that bridge to each other before the outline, rectangles
// whose vertices share rows: merged holes pass through their own bridges.
std::vector<Ring> SharedRows(std::mt19937& rng) {
    std::vector<Ring> rings = {Rect(0, 0, 12, 6, true)};
    for (int i = 0; i < 11; ++i)
        for (int j = 0; j < 5; ++j) {
            const double w = U(rng, 0.3, 0.9);
            rings.push_back(Rect(i + 0.5, j + 0.5, i + 0.5 + w, j + 1.0, U(rng, 0, 1) < 0.5));
        }
    return rings;
}

TEST(G3LinkContainment, BothSearchesAnswerAsThePlainTestWhileHolesAreBridged) {
    const LayoutCase cases[] = {
        {"near collinear", &NearCollinear}, {"large outline", &LargeOutline}, {"shared rows", &SharedRows}};
    for (const LayoutCase& lc : cases) {
        for (unsigned seed = 1; seed <= 6; ++seed) {
            std::mt19937 rng(seed * 104729u);
            AuditedLink run(lc.make(rng));
            run.Run(seed);
            EXPECT_GT(run.audit.calls, 0) << lc.name << ", seed " << seed;
            EXPECT_GT(run.audit.answered, 0) << lc.name << ", seed " << seed;
            EXPECT_GT(run.audit.onBoundary, 0) << lc.name << ", seed " << seed;
            EXPECT_TRUE(run.audit.differences.empty())
                << lc.name << ", seed " << seed << ": " << run.audit.differences.size() << " differences, first "
                << run.audit.differences.front();
            EXPECT_EQ(run.set.size(), 1) << lc.name << ", seed " << seed;
        }
    }
}

// Before any join: a 40-sided outline against points on a vertex, on an
// edge, within and beyond the tolerance of it, inside and outside.
TEST(G3LinkContainment, AnswersOnNextToAndOffTheBoundary) {
    G3Shell shell;
    GArrayCollection set;
    std::vector<G3Vertex*> vs;
    for (const auto& p : Polygon(0, 0, 10, 40, 0.0, true)) vs.push_back(shell.AddVertex(p.first, p.second, 0.0));
    std::vector<int> flags(vs.size(), 1);
    G3EdgeList* outline = new G3EdgeList(static_cast<int>(vs.size()), vs.data(), flags.data(), nullptr, nullptr, 1, 1);
    outline->SetPlane(kXYPlane);
    outline->FormEnvelope();
    set.add(outline);
    LinkIndex index(&set, outline->GetXCoo(), outline->GetYCoo());
    ASSERT_TRUE(index.Usable());
    const double* v = vs[0]->GetXYZ();  // (10, 0), the rightmost vertex
    struct Case {
        const char* what;
        double x, y;
        int expected;
    };
    const Case cases[] = {
        {"centre", 0.0, 0.0, 1},
        {"on a vertex", v[0], v[1], 2},
        {"half a tolerance off a vertex", v[0] + 0.5 * kTol, v[1], 2},
        {"just beyond the vertex", v[0] + 3 * kTol, v[1], 0},
        {"just inside the vertex", v[0] - 3 * kTol, v[1], 1},
        {"far outside", 30.0, 0.0, 0},
        {"left of the outline on the vertex's row", -30.0, 0.0, 0},
    };
    for (const Case& c : cases) {
        const double p[3] = {c.x, c.y, 0.0};
        EXPECT_EQ(index.CrossingTest(p, outline, true), c.expected) << c.what;
        EXPECT_EQ(index.CrossingTest(p, outline, false), c.expected) << c.what;
        EXPECT_EQ(PlainCrossing(outline, p), c.expected) << c.what;
    }
    delete outline;
}

}  // namespace
