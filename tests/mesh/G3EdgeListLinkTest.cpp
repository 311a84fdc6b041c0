// Hole bridging through the spatial index against the plain walk over every
// contour: on seeded random sets of holes both must bridge the same holes to
// the same contours at the same vertices, in the same order, leaving equal
// sets (edge by edge: vertices, directions, flags, corner data). The
// classification through the contours' boxes is compared with the test of
// every pair in the same way.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3EdgeList.h>
#include <trelvik/mesh/G3Point.h>
#include <trelvik/mesh/G3Shell.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Vertex.h>

#include "support/ContourRings.h"

namespace {

const double kXYPlane[4] = {0.0, 0.0, 1.0, 0.0};
constexpr double kPi = trelvik_test::kRingPi;
const int kBridgeFlags = 0x40;

class LinkProbe : public G3EdgeList {
public:
    using G3EdgeList::ClassifyContours;
    using G3EdgeList::LinkContours;
};

using trelvik_test::Polygon;
using trelvik_test::Rect;
using trelvik_test::SignedArea;
using trelvik_test::Ring;

// The vertices and corner normals of a layout of rings, and two equal sets
// of contours over them: one for each search.
class LinkCase {
public:
    // With `shareEqualPoints`, rings that meet at a point pass through one
    // vertex there.
    explicit LinkCase(const std::vector<Ring>& rings, bool shareEqualPoints = false) {
        std::map<std::pair<double, double>, G3Vertex*> at;
        for (const Ring& ring : rings) {
            std::vector<G3Vertex*> vs;
            for (const auto& p : ring) {
                G3Vertex*& v = at[p];
                if (v == nullptr || !shareEqualPoints) v = shell.AddVertex(p.first, p.second, 0.0);
                vs.push_back(v);
            }
            vertices.push_back(vs);
            // Two normals per edge, one at each end: a bridge takes the
            // corner data of the edge that its ray hit, so a hit recorded on
            // another edge through the same vertex shows.
            std::vector<G3Normal*> ns;
            for (std::size_t i = 0; i < 2 * ring.size(); ++i)
                ns.push_back(shell.AddNormalToCollection(
                    new G3Normal(0.0, 0.0, 1.0, static_cast<unsigned long>(ns.size() + 1))));
            normals.push_back(ns);
        }
    }

    ~LinkCase() {
        for (GArrayCollection* set : {&plain, &indexed}) {
            for (int i = 0; i < set->size(); ++i) delete set->get(i);
            set->clear();
        }
    }

    // Both sets classified the same way and linked, one by each search.
    void Run() {
        for (GArrayCollection* set : {&plain, &indexed}) {
            for (std::size_t k = 0; k < vertices.size(); ++k) {
                const std::vector<G3Vertex*>& vs = vertices[k];
                const std::size_t n = vs.size();
                // A ring whose last point repeats its first is left open
                // there: its ends coincide but are different vertices.
                const bool open = n > 2 && vs[0]->Equals(vs[n - 1]->GetXYZ());
                G3EdgeList* c = new G3EdgeList(1, 1);
                for (std::size_t i = 0; i + (open ? 1 : 0) < n; ++i)
                    c->AddEdge(vs[i], vs[(i + 1) % n], normals[k][2 * i], normals[k][2 * i + 1],
                               nullptr, nullptr, static_cast<int>(1 + i % 3));
                c->SetPlane(kXYPlane);
                c->FormEnvelope();
                set->add(c);
            }
            G3EdgeList::FormContourTypes(set);
        }
        before = plain.size();
        LinkProbe::LinkContours(&plain, nullptr, kBridgeFlags, false);
        LinkProbe::LinkContours(&indexed, nullptr, kBridgeFlags, true);
    }

    // Equal sets: same contours in the same order, edge by edge.
    ::testing::AssertionResult Same() {
        if (plain.size() != indexed.size())
            return ::testing::AssertionFailure() << "sets of " << plain.size() << " and "
                                                 << indexed.size() << " contours";
        for (int i = 0; i < plain.size(); ++i) {
            G3EdgeList* a = static_cast<G3EdgeList*>(plain.get(i));
            G3EdgeList* b = static_cast<G3EdgeList*>(indexed.get(i));
            if (a->GetContourType() != b->GetContourType() || a->GetInCount() != b->GetInCount())
                return ::testing::AssertionFailure() << "contour " << i << " differs in kind";
            if (a->size() != b->size())
                return ::testing::AssertionFailure() << "contour " << i << ": " << a->size()
                                                     << " and " << b->size() << " edges";
            for (int k = 0; k < 3; ++k)
                if (a->GetEnvelope()->GetMin()[k] != b->GetEnvelope()->GetMin()[k] ||
                    a->GetEnvelope()->GetMax()[k] != b->GetEnvelope()->GetMax()[k])
                    return ::testing::AssertionFailure() << "contour " << i << ": envelopes differ";
            for (int e = 0; e < a->size(); ++e) {
                G3Edge* ea = a->GetEdge(e);
                G3Edge* eb = b->GetEdge(e);
                G3TexCoo* t = nullptr;
                const bool same = ea->GetVertex1() == eb->GetVertex1() &&
                                  ea->GetVertex2() == eb->GetVertex2() &&
                                  ea->GetFlags() == eb->GetFlags() &&
                                  ea->GetFacet1V1(&t) == eb->GetFacet1V1(&t) &&
                                  ea->GetFacet1V2(&t) == eb->GetFacet1V2(&t) &&
                                  ea->GetFacet2V1(&t) == eb->GetFacet2V1(&t) &&
                                  ea->GetFacet2V2(&t) == eb->GetFacet2V2(&t);
                if (!same)
                    return ::testing::AssertionFailure() << "contour " << i << " edge " << e
                                                         << " differs";
            }
        }
        return ::testing::AssertionSuccess();
    }

    int Bridged() const { return before - plain.size(); }
    int Remaining() const { return plain.size(); }
    G3EdgeList* Result(int i, bool fromIndexed) {
        return static_cast<G3EdgeList*>((fromIndexed ? indexed : plain).get(i));
    }

private:
    G3Shell shell;
    std::vector<std::vector<G3Vertex*>> vertices;
    std::vector<std::vector<G3Normal*>> normals;
    GArrayCollection plain;
    GArrayCollection indexed;
    int before = 0;
};

// Random layouts: an outline and holes in the cells of a g x g grid, in a
// random order of the set (the outline among them).
using Layout = std::function<std::vector<Ring>(std::mt19937&)>;

std::vector<Ring> Shuffled(std::vector<Ring> rings, std::mt19937& rng) {
    std::shuffle(rings.begin(), rings.end(), rng);
    return rings;
}

std::vector<Ring> CellHoles(std::mt19937& rng, int g, const std::function<Ring(double, double, std::mt19937&)>& hole) {
    std::vector<Ring> rings = {Rect(0, 0, g, g, true)};
    for (int i = 0; i < g; ++i)
        for (int j = 0; j < g; ++j) rings.push_back(hole(i, j, rng));
    return Shuffled(rings, rng);
}

double U(std::mt19937& rng, double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(rng);
}

struct LayoutCase {
    const char* name;
    Layout layout;
};

const std::vector<LayoutCase>& Layouts() {
    static const std::vector<LayoutCase> cases = {
        // Squares of random size and place, either orientation.
        {"squares", [](std::mt19937& rng) {
             return CellHoles(rng, 7, [](double i, double j, std::mt19937& r) {
                 const double w = U(r, 0.1, 0.8), h = U(r, 0.1, 0.8);
                 const double x = i + U(r, 0.05, 0.95 - w), y = j + U(r, 0.05, 0.95 - h);
                 return Rect(x, y, x + w, y + h, U(r, 0, 1) < 0.5);
             });
         }},
        // The regular grid: every ray runs exactly through corners of other
        // holes, and many vertices share coordinates.
        {"regular grid", [](std::mt19937& rng) {
             return CellHoles(rng, 8, [](double i, double j, std::mt19937&) {
                 return Rect(i + 0.25, j + 0.25, i + 0.75, j + 0.75, false);
             });
         }},
        // The regular grid with holes of either orientation and some
        // widened almost to the next hole: merged holes are searched again
        // and again along the diagonals, their extremal vertices tie on one
        // column and some holes are walked backward.
        {"chains with ties", [](std::mt19937& rng) {
             return CellHoles(rng, 10, [](double i, double j, std::mt19937& r) {
                 const double right = U(r, 0, 1) < 0.3 ? 1.2 : 0.75;
                 return Rect(i + 0.25, j + 0.25, i + right, j + 0.75, U(r, 0, 1) < 0.5);
             });
         }},
        // Triangles and rotated polygons of random orientation.
        {"triangles", [](std::mt19937& rng) {
             return CellHoles(rng, 7, [](double i, double j, std::mt19937& r) {
                 return Polygon(i + 0.5, j + 0.5, U(r, 0.1, 0.45), 3, U(r, 0, 2 * kPi), U(r, 0, 1) < 0.5);
             });
         }},
        {"rotated shapes", [](std::mt19937& rng) {
             return CellHoles(rng, 6, [](double i, double j, std::mt19937& r) {
                 const int sides = 4 + static_cast<int>(U(r, 0, 5));
                 return Polygon(i + 0.5, j + 0.5, U(r, 0.1, 0.45), sides, U(r, 0, 2 * kPi), true);
             });
         }},
        // Long thin slabs side by side: the extremal rays meet other holes
        // long before the outline.
        {"slabs", [](std::mt19937& rng) {
             std::vector<Ring> rings = {Rect(0, 0, 20, 20, true)};
             for (int k = 0; k < 30; ++k) {
                 const double x = 0.5 + k * 0.6 + U(rng, 0, 0.05);
                 const double y0 = U(rng, 0.5, 5), y1 = U(rng, 15, 19.5);
                 rings.push_back(Rect(x, y0, x + 0.3, y1, false));
             }
             return Shuffled(rings, rng);
         }},
        // Rows of holes whose sides are collinear or off by less than, about
        // and a little more than the tolerance.
        {"near collinear", [](std::mt19937& rng) {
             std::vector<Ring> rings = {Rect(-1, -1, 12, 12, true)};
             const double offsets[] = {0.0, 3e-7, 1e-6, 2.5e-6, 4e-6, 6e-6, 1e-5};
             for (int i = 0; i < 10; ++i)
                 for (int j = 0; j < 10; ++j) {
                     const double dx = offsets[static_cast<int>(U(rng, 0, 7))];
                     const double dy = offsets[static_cast<int>(U(rng, 0, 7))];
                     rings.push_back(Rect(i + dx, j + dy, i + 0.5 + dx, j + 0.5 - dy, false));
                 }
             return Shuffled(rings, rng);
         }},
        // A checkerboard of holes whose corners nearly meet: a ray through a
        // corner meets several contours at distances closer than the
        // tolerance, so the order of the set decides between them.
        {"touching corners", [](std::mt19937& rng) {
             std::vector<Ring> rings = {Rect(-1, -1, 9, 9, true)};
             auto jitter = [&](double v) { return v + U(rng, -9e-7, 9e-7); };
             for (int i = 0; i < 8; ++i)
                 for (int j = 0; j < 8; ++j) {
                     if ((i + j) % 2 != 0) continue;
                     rings.push_back({{jitter(i), jitter(j)},
                                      {jitter(i), jitter(j + 1)},
                                      {jitter(i + 1), jitter(j + 1)},
                                      {jitter(i + 1), jitter(j)}});
                 }
             return Shuffled(rings, rng);
         }},
        // Nesting: holes with islands in them, and holes in the islands. The
        // outline is a many-sided polygon, so that its tests go through the
        // grid from the start.
        {"nested", [](std::mt19937& rng) {
             std::vector<Ring> rings = {Polygon(5, 5, 8, 96, U(rng, 0, 1), true)};
             for (int i = 0; i < 4; ++i)
                 for (int j = 0; j < 4; ++j) {
                     const double x = 1 + 2.2 * i, y = 1 + 2.2 * j;
                     rings.push_back(Rect(x, y, x + 2, y + 2, false));
                     if (U(rng, 0, 1) < 0.7) {
                         rings.push_back(Rect(x + 0.3, y + 0.3, x + 1.7, y + 1.7, true));
                         if (U(rng, 0, 1) < 0.7)
                             rings.push_back(Polygon(x + 1, y + 1, 0.4, 3 + static_cast<int>(U(rng, 0, 4)),
                                                     U(rng, 0, 2 * kPi), false));
                     }
                 }
             return Shuffled(rings, rng);
         }},
        // Holes of many sides, a third of them open where their ends meet,
        // and merged holes walked against their order: the index hands the
        // joins it cannot splice to the arrays, and stops when a hit has no
        // edge to walk from.
        {"open and reversed", [](std::mt19937& rng) {
             return CellHoles(rng, 6, [](double i, double j, std::mt19937& r) {
                 const int sides = 5 + static_cast<int>(U(r, 0, 40));
                 Ring ring = Polygon(i + 0.5, j + 0.5, U(r, 0.2, 0.45), sides, U(r, 0, 2 * kPi), U(r, 0, 1) < 0.5);
                 if (U(r, 0, 1) < 0.33) ring.push_back(ring.front());
                 return ring;
             });
         }},
        // A skewed four-sided outline round a larger grid of holes: the rays
        // of the holes next to its sides cross a long side far from its
        // ends, and the hit moves to the end the first ray points to, many
        // cells away; bridges of all lengths join the set as it goes.
        {"long sides far ends", [](std::mt19937& rng) {
             const int g = 18;
             std::vector<Ring> rings = {{{-0.2 - U(rng, 0, 0.1), -0.3},
                                         {g + 0.1 + U(rng, 0, 0.2), -0.1 - U(rng, 0, 0.1)},
                                         {g + 0.3, g + 0.2 + U(rng, 0, 0.2)},
                                         {-0.1, g + 0.1}}};
             for (int i = 0; i < g; ++i)
                 for (int j = 0; j < g; ++j) {
                     if (U(rng, 0, 1) < 0.3) continue;
                     const double w = U(rng, 0.2, 0.6), h = U(rng, 0.2, 0.6);
                     const double x = i + U(rng, 0.05, 0.95 - w), y = j + U(rng, 0.05, 0.95 - h);
                     rings.push_back(Rect(x, y, x + w, y + h, false));
                 }
             return Shuffled(rings, rng);
         }},
        // Long thin slanted slivers among small holes: the long edges are
        // met far from their ends, by rays in every direction.
        {"slanted slivers", [](std::mt19937& rng) {
             std::vector<Ring> rings = {Rect(0, 0, 16, 16, true)};
             for (int k = 0; k < 8; ++k) {
                 const double y = 1.5 + 1.8 * k + U(rng, 0, 0.3);
                 const double x0 = U(rng, 0.3, 2), x1 = U(rng, 13, 15.7);
                 const double dy = U(rng, -1, 1);
                 rings.push_back({{x0, y}, {x1, y + dy + 0.15}, {x1, y + dy}, {x0 + 0.05, y - 0.1}});
                 for (int m = 0; m < 6; ++m) {
                     const double hx = U(rng, 0.5, 15), hy = y + 0.45 + U(rng, 0, 0.3) + std::fabs(dy);
                     if (hy + 0.3 > 15.8) continue;
                     rings.push_back(Polygon(hx, hy, U(rng, 0.05, 0.15), 3 + static_cast<int>(U(rng, 0, 4)),
                                             U(rng, 0, 2 * kPi), false));
                 }
             }
             return Shuffled(rings, rng);
         }},
        // A comb-shaped hole of many edges, of either orientation, with
        // narrow teeth hanging from its spine, and a column of small diamonds whose rays run along the
        // axis just above the tip of one tooth each: a ray crosses both
        // sides of that tooth nearer together than the tolerance, or about
        // as near, and meets the other teeth farther on.
        {"comb teeth", [](std::mt19937& rng) {
             std::vector<Ring> rings = {Rect(-1, -1, 14, 14, true)};
             const int teeth = 12;
             auto tip = [](int k) { return 8.0 - 0.25 * k; };
             Ring comb = {{5, 11}, {5, 10}};
             for (int k = 0; k < teeth; ++k) {
                 const double x = 6 + 0.5 * k;
                 comb.push_back({x - 0.2, 10});
                 comb.push_back({x, tip(k)});
                 comb.push_back({x + 0.2, 10});
             }
             comb.push_back({12, 10});
             comb.push_back({12, 11});
             // Either orientation: the walk over the comb meets the nearer
             // or the farther side of a tooth first.
             if (U(rng, 0, 1) < 0.5) std::reverse(comb.begin(), comb.end());
             rings.push_back(comb);
             const double above[] = {0.0, 1e-7, 1e-6, 2.5e-6, 4e-6, 6e-6, 8e-6, -1e-6};
             for (int k = 0; k < teeth; ++k) {
                 // Neighbouring diamonds stand in different columns, clear of
                 // each other; a diamond of angle 0 sends its ray along +x.
                 const double cx = 2 + 1.5 * (k % 2) + U(rng, 0, 0.6);
                 const double cy = tip(k) + above[static_cast<int>(U(rng, 0, 8))];
                 rings.push_back(Polygon(cx, cy, 0.1, 4, 0.0, false));
             }
             return Shuffled(rings, rng);
         }},
        // Holes scattered without cells: some overlap their neighbours'
        // boxes and share sides with them.
        {"scattered", [](std::mt19937& rng) {
             std::vector<Ring> rings = {Rect(0, 0, 10, 10, true)};
             for (int k = 0; k < 60; ++k) {
                 const double x = std::round(U(rng, 0.5, 9) * 4) / 4, y = std::round(U(rng, 0.5, 9) * 4) / 4;
                 rings.push_back(Rect(x, y, x + 0.25, y + 0.25, false));
             }
             return Shuffled(rings, rng);
         }},
    };
    return cases;
}

TEST(G3EdgeListLink, IndexedSearchBridgesExactlyLikeThePlainWalk) {
    for (const LayoutCase& lc : Layouts()) {
        for (unsigned seed = 1; seed <= 12; ++seed) {
            std::mt19937 rng(seed * 7919u);
            LinkCase c(lc.layout(rng));
            c.Run();
            EXPECT_TRUE(c.Same()) << lc.name << ", seed " << seed;
            EXPECT_GT(c.Bridged(), 0) << lc.name << ", seed " << seed;
        }
    }
}

TEST(G3EdgeListLink, RepeatedHolesThroughSharedVerticesBridgeAlikeInBothSearches) {
    // Holes of one size, some repeated through the same vertices: starting
    // at another corner (an equal contour, never a candidate for its twin)
    // or the other way round (not equal). Both searches must classify,
    // skip and join these twins the same way.
    for (unsigned seed = 1; seed <= 10; ++seed) {
        std::mt19937 rng(seed * 104729u);
        const int g = 6;
        std::vector<Ring> rings = {Rect(0, 0, g, g, true)};
        for (int i = 0; i < g; ++i)
            for (int j = 0; j < g; ++j) {
                const double x = i + U(rng, 0.1, 0.5), y = j + U(rng, 0.1, 0.5);
                Ring hole = Rect(x, y, x + 0.4, y + 0.4, false);
                rings.push_back(hole);
                const double pick = U(rng, 0, 1);
                if (pick < 0.3) {
                    std::rotate(hole.begin(), hole.begin() + 1 + static_cast<int>(U(rng, 0, 2.99)), hole.end());
                    rings.push_back(hole);
                } else if (pick < 0.45) {
                    std::reverse(hole.begin(), hole.end());
                    rings.push_back(hole);
                }
            }
        LinkCase c(Shuffled(rings, rng), true);
        c.Run();
        EXPECT_TRUE(c.Same()) << "seed " << seed;
        EXPECT_GT(c.Bridged(), 0) << "seed " << seed;
    }
}

TEST(G3EdgeListLink, EveryHoleOfAGridEndsInOneContour) {
    // 144 square holes: all are bridged, into one loop of 4 + 144 * 6 edges.
    std::mt19937 rng(5);
    std::vector<Ring> rings = {Rect(0, 0, 12, 12, true)};
    for (int i = 0; i < 12; ++i)
        for (int j = 0; j < 12; ++j) rings.push_back(Rect(i + 0.3, j + 0.3, i + 0.7, j + 0.6, false));
    LinkCase c(Shuffled(rings, rng));
    c.Run();
    EXPECT_TRUE(c.Same());
    EXPECT_EQ(c.Remaining(), 1);
}

// Whether a contour is one closed loop, head to tail.
bool HeadToTail(G3EdgeList* c) {
    for (int i = 0; i < c->size(); ++i)
        if (c->GetEdge(i)->GetVertex2() != c->GetEdge((i + 1) % c->size())->GetVertex1()) return false;
    return c->size() > 2;
}

// Holes whose bridges end at one vertex of the outline: the second bridge
// must enter the loop in the corner between the outline and the first
// bridge that its direction lies in, or the second hole is walked the wrong
// way round and adds its area. Every order of the set and every turn of the
// holes gives the outline less both holes, in one loop, by both searches.
struct SharedEndCase {
    const char* name;
    std::vector<int> order;  // of the outline (0) and holes h2 (1), h1 (2)
    bool h1Clockwise;
    bool h2Clockwise;
};

TEST(G3EdgeListLink, BridgesEndingAtOneOutlineVertexCutOutEveryHole) {
    const Ring outline = {{-1, -1}, {5, -1}, {5, 5}, {-1, 5}};
    // An L of area 3 and a rectangle of area 2, both counter-clockwise; the
    // rays of both leave their upper right corner towards (5, 5).
    const Ring h2 = {{4, 2}, {2, 2}, {2, 1}, {2, 0}, {3, 0}, {3, 1}, {4, 1}};
    const Ring h1 = {{1, 2}, {0, 2}, {0, 1}, {0, 0}, {1, 0}, {1, 1}};
    const SharedEndCase cases[] = {
        {"outline h2 h1", {0, 1, 2}, false, false},
        {"outline h1 h2", {0, 2, 1}, false, false},
        {"h2 h1 outline", {1, 2, 0}, false, false},
        {"h1 outline h2", {2, 0, 1}, false, false},
        {"outline h2 h1, h1 clockwise", {0, 1, 2}, true, false},
        {"outline h2 h1, h2 clockwise", {0, 1, 2}, false, true},
        {"outline h2 h1, both clockwise", {0, 1, 2}, true, true},
    };
    for (const SharedEndCase& sc : cases) {
        Ring a = h2, b = h1;
        if (sc.h2Clockwise) std::reverse(a.begin() + 1, a.end());
        if (sc.h1Clockwise) std::reverse(b.begin() + 1, b.end());
        const Ring rings[] = {outline, a, b};
        std::vector<Ring> set;
        for (int k : sc.order) set.push_back(rings[k]);
        LinkCase c(set);
        c.Run();
        EXPECT_TRUE(c.Same()) << sc.name;
        ASSERT_EQ(c.Remaining(), 1) << sc.name;
        for (bool fromIndexed : {false, true}) {
            G3EdgeList* joined = c.Result(0, fromIndexed);
            EXPECT_TRUE(HeadToTail(joined)) << sc.name;
            EXPECT_EQ(joined->size(), 4 + 7 + 6 + 4) << sc.name;
            EXPECT_DOUBLE_EQ(std::fabs(SignedArea(joined)), 36.0 - 3 - 2)
                << sc.name << (fromIndexed ? ", indexed" : ", plain");
        }
    }
}

// Holes that share vertices with each other and with the outline (corners
// of a chequer, sides of neighbours, a notch at an outline corner): the
// joins at shared and coinciding vertices come out alike from both searches.
TEST(G3EdgeListLink, HolesSharingVerticesAreJoinedAlikeByBothSearches) {
    for (unsigned seed = 1; seed <= 10; ++seed) {
        std::mt19937 rng(seed * 7919u);
        std::vector<Ring> rings = {Rect(0, 0, 8, 8, true)};
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 8; ++j) {
                const double u = U(rng, 0, 1);
                if ((i + j) % 2 == 0 && u < 0.7) {
                    rings.push_back(Rect(i, j, i + 1, j + 1, U(rng, 0, 1) < 0.5));
                } else if (u < 0.3) {
                    // A smaller hole on the grid points, or one off them by
                    // less than the tolerance.
                    const double d = U(rng, 0, 1) < 0.5 ? 0.0 : 5e-7;
                    rings.push_back(Rect(i + 0.5 + d, j + 0.5, i + 1 + d, j + 1, false));
                }
            }
        for (bool share : {true, false}) {
            LinkCase c(Shuffled(rings, rng), share);
            c.Run();
            EXPECT_TRUE(c.Same()) << "seed " << seed << (share ? ", shared" : ", separate");
            EXPECT_GT(c.Bridged(), 0) << "seed " << seed;
        }
    }
}

// Shows: a hole's ray that starts at a corner it shares (by coordinates) with
// a sibling runs through that sibling to its far vertex, so the bridge lies
// inside it and one hole is not cut out.
TEST(G3EdgeListLink, HolesTouchingAtACornerCutOutBoth) {
    const Ring outline = {{-1, -1}, {5, -1}, {5, 5}, {-1, 5}};
    const std::vector<Ring> sets[] = {
        {outline, Rect(0, 0, 1, 1, false), Rect(1, 1, 2, 2, false)},
        {outline, Rect(1, 1, 2, 2, false), Rect(0, 0, 1, 1, false)},
        {outline, Rect(0, 1, 1, 2, true), Rect(1, 0, 2, 1, true)},
    };
    for (std::size_t i = 0; i < sizeof(sets) / sizeof(sets[0]); ++i) {
        LinkCase c(sets[i]);
        c.Run();
        EXPECT_TRUE(c.Same()) << "set " << i;
        ASSERT_EQ(c.Remaining(), 1) << "set " << i;
        EXPECT_TRUE(HeadToTail(c.Result(0, false))) << "set " << i;
        EXPECT_DOUBLE_EQ(std::fabs(SignedArea(c.Result(0, false))), 36.0 - 1 - 1) << "set " << i;
    }
}

// A hole whose extremal vertex coincides with a vertex of its outline: the
// ray leaves the outline there and meets nothing, yet the hole touches the
// outline and is cut out as a notch joined at that point.
TEST(G3EdgeListLink, HoleTouchingItsOutlineAtACornerIsCutOut) {
    const Ring outline = {{-1, -1}, {5, -1}, {5, 2}, {5, 5}, {-1, 5}};
    const Ring triangles[] = {{{3, 1}, {5, 2}, {3, 3}}, {{3, 1}, {3, 3}, {5, 2}}};
    for (const Ring& hole : triangles) {
        LinkCase c({outline, hole});
        c.Run();
        EXPECT_TRUE(c.Same());
        ASSERT_EQ(c.Remaining(), 1);
        G3EdgeList* joined = c.Result(0, false);
        EXPECT_EQ(joined->GetContourType(), CONTOUR_TYPE_OUTER);
        EXPECT_TRUE(HeadToTail(joined));
        EXPECT_EQ(joined->size(), 5 + 3);
        EXPECT_DOUBLE_EQ(std::fabs(SignedArea(joined)), 36.0 - 2);
    }
}

// Chequered holes, each with vertices of its own, touching their diagonal
// neighbours at corners: every hole is cut out exactly once, by both
// searches alike, whatever the order of the set and the turn of the holes.
TEST(G3EdgeListLink, ChequeredHolesTouchingAtCornersAreAllCutOut) {
    for (unsigned seed = 1; seed <= 8; ++seed) {
        std::mt19937 rng(seed * 104729u);
        std::vector<Ring> rings;
        int holes = 0;
        for (int i = 0; i < 6; ++i)
            for (int j = 0; j < 6; ++j) {
                if ((i + j) % 2 != 0 || U(rng, 0, 1) < 0.2) continue;
                rings.push_back(Rect(i, j, i + 1, j + 1, U(rng, 0, 1) < 0.5));
                ++holes;
            }
        rings.push_back(Rect(-1, -1, 7, 7, true));
        LinkCase c(Shuffled(rings, rng));
        c.Run();
        EXPECT_TRUE(c.Same()) << "seed " << seed;
        ASSERT_EQ(c.Remaining(), 1) << "seed " << seed;
        G3EdgeList* joined = c.Result(0, false);
        EXPECT_TRUE(HeadToTail(joined)) << "seed " << seed;
        EXPECT_DOUBLE_EQ(std::fabs(SignedArea(joined)), 64.0 - holes) << "seed " << seed;
    }
}

TEST(G3EdgeListLink, ContoursOnOtherAxesFallBackToThePlainWalk) {
    // A contour whose plane picks other axes cannot be indexed; the result
    // must still be the plain one.
    G3Shell shell;
    const double xz[4] = {0.0, 1.0, 0.0, 0.0};
    std::vector<G3Vertex*> v;
    for (const Ring& ring : {Rect(0, 0, 10, 10, true), Rect(4, 4, 6, 6, false), Rect(7, 7, 8, 8, false)})
        for (const auto& p : ring) v.push_back(shell.AddVertex(p.first, p.second, 0));
    GArrayCollection sets[2];
    for (int s = 0; s < 2; ++s) {
        for (int k = 0; k < 3; ++k) {
            int flags[4] = {1, 1, 1, 1};
            G3EdgeList* c = new G3EdgeList(4, v.data() + 4 * k, flags, nullptr, nullptr, 1, 1);
            c->SetPlane(k == 2 ? xz : kXYPlane);
            c->FormEnvelope();
            sets[s].add(c);
        }
        static_cast<G3EdgeList*>(sets[s].get(0))->SetContourType(CONTOUR_TYPE_OUTER);
        for (int k = 1; k < 3; ++k) {
            static_cast<G3EdgeList*>(sets[s].get(k))->SetContourType(CONTOUR_TYPE_INNER);
            static_cast<G3EdgeList*>(sets[s].get(k))->SetInCount(1);
        }
        LinkProbe::LinkContours(&sets[s], nullptr, kBridgeFlags, s == 1);
    }
    ASSERT_EQ(sets[0].size(), sets[1].size());
    for (int i = 0; i < sets[0].size(); ++i) {
        G3EdgeList* a = static_cast<G3EdgeList*>(sets[0].get(i));
        G3EdgeList* b = static_cast<G3EdgeList*>(sets[1].get(i));
        ASSERT_EQ(a->size(), b->size());
        for (int e = 0; e < a->size(); ++e) {
            EXPECT_EQ(a->GetEdge(e)->GetVertex1(), b->GetEdge(e)->GetVertex1());
            EXPECT_EQ(a->GetEdge(e)->GetVertex2(), b->GetEdge(e)->GetVertex2());
        }
    }
    for (GArrayCollection& set : sets) {
        for (int i = 0; i < set.size(); ++i) delete set.get(i);
        set.clear();
    }
}

// --- classification ------------------------------------------------------------

// Two equal sets of contours, one classified by the pairwise test and one
// through the boxes; every contour starts with an inner count that neither
// classification would give, so an outer contour must keep it.
class ClassifyCase {
public:
    static constexpr int kUntouchedCount = -7;

    ~ClassifyCase() {
        for (GArrayCollection* set : {&plain, &indexed}) {
            for (int i = 0; i < set->size(); ++i) delete set->get(i);
            set->clear();
        }
    }

    G3Surface& Surface() { return surface; }

    std::vector<G3Vertex*> Vertices(const Ring& ring) {
        std::vector<G3Vertex*> vs;
        for (const auto& p : ring) vs.push_back(surface.AddVertex(p.first, p.second, 0.0));
        return vs;
    }

    // The closed contour through the vertices (any number, none included).
    void AddRing(const std::vector<G3Vertex*>& vs) {
        G3EdgeList* c = new G3EdgeList(1, 1);
        for (std::size_t i = 0; i < vs.size(); ++i) c->AddEdge(vs[i], vs[(i + 1) % vs.size()], nullptr, nullptr, nullptr, nullptr, 1);
        Add(c);
    }

    // Takes c into the plain set and a copy of it into the indexed one.
    void Add(G3EdgeList* c, const double* plane = kXYPlane) {
        c->SetPlane(plane);
        c->SetInCount(kUntouchedCount);
        G3EdgeList* copy = static_cast<G3EdgeList*>(c->Duplicate());
        copy->SetPlane(plane);
        copy->SetInCount(kUntouchedCount);
        plain.add(c);
        indexed.add(copy);
    }

    void Run() {
        LinkProbe::ClassifyContours(&plain, false);
        LinkProbe::ClassifyContours(&indexed, true);
    }

    ::testing::AssertionResult Same() {
        for (int i = 0; i < plain.size(); ++i) {
            G3EdgeList* a = static_cast<G3EdgeList*>(plain.get(i));
            G3EdgeList* b = static_cast<G3EdgeList*>(indexed.get(i));
            if (a->GetContourType() != b->GetContourType() || a->GetInCount() != b->GetInCount())
                return ::testing::AssertionFailure()
                       << "contour " << i << " of " << plain.size() << ": type " << a->GetContourType() << " count "
                       << a->GetInCount() << " against type " << b->GetContourType() << " count "
                       << b->GetInCount();
        }
        return ::testing::AssertionSuccess();
    }

    // Contours classified inner, and those inside at least three others.
    int Inner() const { return CountIf([](G3EdgeList* c) { return c->GetContourType() == CONTOUR_TYPE_INNER; }); }
    int Deep() const { return CountIf([](G3EdgeList* c) { return c->GetInCount() >= 3; }); }
    int Size() const { return plain.size(); }

private:
    template <class F>
    int CountIf(F f) const {
        int n = 0;
        for (int i = 0; i < plain.size(); ++i) n += f(static_cast<G3EdgeList*>(plain.get(i))) ? 1 : 0;
        return n;
    }

    G3Surface surface;
    GArrayCollection plain;
    GArrayCollection indexed;
};

// The pieces of a random outline that crosses itself, whose points are
// snapped to a coarse lattice so that pieces share vertices, run along each
// other's sides and nest; some pieces are listed twice, from another edge.
void OutlinePieces(ClassifyCase* c, std::mt19937& rng) {
    const int n = 20 + static_cast<int>(U(rng, 0, 40));
    Ring ring;
    for (int i = 0; i < n; ++i) ring.push_back({std::round(U(rng, 0, 10) * 2) / 2, std::round(U(rng, 0, 10) * 2) / 2});
    std::vector<G3Vertex*> vs = c->Vertices(ring);
    std::vector<int> flags(vs.size(), 1);
    G3EdgeList outline(static_cast<int>(vs.size()), vs.data(), flags.data(), nullptr, nullptr, 1, 1);
    outline.SetPlane(kXYPlane);
    const UNION_EDGE_ALG modes[] = {UNION_EDGE_REPLACE_PAIR, UNION_EDGE_CANCEL_PAIR, UNION_EDGE_KEEP_ALL};
    GArrayCollection pieces;
    outline.RemoveSelfIntersections(&pieces, &c->Surface(), false, modes[static_cast<int>(U(rng, 0, 3))], 0);
    std::vector<G3EdgeList*> order;
    for (int i = 0; i < pieces.size(); ++i) {
        G3EdgeList* piece = static_cast<G3EdgeList*>(pieces.get(i));
        order.push_back(piece);
        if (U(rng, 0, 1) < 0.2 && piece->size() > 0) {
            // The same loop listed from its second edge.
            std::vector<G3Vertex*> turned;
            for (int k = 0; k < piece->size(); ++k) turned.push_back(piece->GetEdge((k + 1) % piece->size())->GetVertex1());
            G3EdgeList* twin = new G3EdgeList(1, 1);
            for (std::size_t k = 0; k < turned.size(); ++k)
                twin->AddEdge(turned[k], turned[(k + 1) % turned.size()], nullptr, nullptr, nullptr, nullptr, 1);
            order.push_back(twin);
        }
    }
    pieces.clear();
    std::shuffle(order.begin(), order.end(), rng);
    for (G3EdgeList* piece : order) c->Add(piece);
}

// Squares nested round a few centres, either orientation, whose sides lie
// on each other or apart by less than, about and a little more than the
// tolerance; some share one corner with the square around them.
void NestedNearTolerance(ClassifyCase* c, std::mt19937& rng) {
    const double offsets[] = {0.0, 3e-7, 1e-6, 2.5e-6, 1.6e-5, 1e-3};
    std::vector<Ring> rings;
    for (int centre = 0; centre < 3; ++centre) {
        const double cx = 4.0 * centre, cy = U(rng, 0, 2);
        double r = 3.0;
        for (int k = 0; k < 8; ++k) {
            const double d = offsets[static_cast<int>(U(rng, 0, 6))];
            const bool ccw = U(rng, 0, 1) < 0.5;
            if (U(rng, 0, 1) < 0.25)
                rings.push_back(Rect(cx - r, cy - r, cx + r * 0.5, cy + r * 0.5, ccw));  // shares a corner
            else
                rings.push_back(Rect(cx - r + d, cy - r + d, cx + r - d, cy + r, ccw));
            r -= U(rng, 0, 1) < 0.3 ? d : U(rng, 0.05, 0.4);
            if (r <= 0.01) break;
        }
    }
    for (const Ring& ring : Shuffled(rings, rng)) c->AddRing(c->Vertices(ring));
}

// Contours without edges, folded back on themselves, shrunk below the
// tolerance or lying on one line, among ordinary squares.
void Degenerate(ClassifyCase* c, std::mt19937& rng) {
    std::vector<std::vector<G3Vertex*>> rings;
    for (int k = 0; k < 12; ++k) {
        const double x = U(rng, 0, 6), y = U(rng, 0, 6), w = U(rng, 0.5, 4);
        switch (static_cast<int>(U(rng, 0, 5))) {
        case 0: rings.push_back({}); break;
        case 1: rings.push_back(c->Vertices({{x, y}, {x + w, y}})); break;
        case 2: rings.push_back(c->Vertices({{x, y}, {x + 4e-7, y}, {x + 4e-7, y + 4e-7}})); break;
        case 3: rings.push_back(c->Vertices({{x, y}, {x + w, y + w}, {x + 2 * w, y + 2 * w}})); break;
        default: rings.push_back(c->Vertices(Rect(x, y, x + w, y + w, U(rng, 0, 1) < 0.5))); break;
        }
    }
    rings.push_back(c->Vertices(Rect(-1, -1, 12, 12, true)));
    std::shuffle(rings.begin(), rings.end(), rng);
    for (const auto& ring : rings) c->AddRing(ring);
}

TEST(G3EdgeListClassify, BoxSearchClassifiesExactlyLikeEveryPair) {
    const std::vector<std::pair<const char*, std::function<void(ClassifyCase*, std::mt19937&)>>> layouts = {
        {"outline pieces", OutlinePieces}, {"nested near tolerance", NestedNearTolerance}, {"degenerate", Degenerate}};
    for (const auto& [name, layout] : layouts) {
        int inner = 0, deep = 0;
        for (unsigned seed = 1; seed <= 16; ++seed) {
            std::mt19937 rng(seed * 104729u);
            ClassifyCase c;
            layout(&c, rng);
            c.Run();
            EXPECT_TRUE(c.Same()) << name << ", seed " << seed;
            inner += c.Inner();
            deep += c.Deep();
        }
        // The layouts must give holes, the nested one also holes in holes.
        EXPECT_GT(inner, 0) << name;
        if (std::string(name) == "nested near tolerance") {
            EXPECT_GT(deep, 0) << name;
        }
    }
}

TEST(G3EdgeListClassify, SetsOnMixedAxesAreClassifiedPairwise) {
    // The box search needs one pair of axes; a set that mixes planes is
    // classified as the pairwise test classifies it.
    ClassifyCase c;
    c.AddRing(c.Vertices(Rect(0, 0, 10, 10, true)));
    c.AddRing(c.Vertices(Rect(2, 2, 8, 8, false)));
    c.AddRing(c.Vertices(Rect(3, 3, 4, 4, true)));
    G3EdgeList* other = new G3EdgeList(1, 1);
    std::vector<G3Vertex*> vs = c.Vertices(Rect(5, 5, 6, 6, true));
    for (std::size_t k = 0; k < vs.size(); ++k) other->AddEdge(vs[k], vs[(k + 1) % 4], nullptr, nullptr, nullptr, nullptr, 1);
    const double xz[4] = {0.0, 1.0, 0.0, 0.0};
    c.Add(other, xz);
    c.Run();
    EXPECT_TRUE(c.Same());
    EXPECT_GE(c.Inner(), 1);
}

TEST(G3EdgeListLink, RegularGridJoinedOneHoleAfterAnotherBridgesLikeThePlainWalk) {
    // Square holes in the order of their rows: each hole that absorbs its
    // neighbours takes them in at one place, over and over, so the index
    // keeps making room for the next ones there.
    const int g = 16;
    std::vector<Ring> rings = {Rect(0, 0, g, g, true)};
    for (int i = 0; i < g; ++i)
        for (int j = 0; j < g; ++j) rings.push_back(Rect(i + 0.25, j + 0.25, i + 0.75, j + 0.75, false));
    LinkCase c(rings);
    c.Run();
    EXPECT_TRUE(c.Same());
    EXPECT_EQ(c.Remaining(), 1);
}

TEST(G3EdgeListLink, LongEdgeMetFarAlongTheRayWinsAtItsNearEnd) {
    // The first ray from the hole's vertex at the origin runs along +x and
    // crosses a side of hole A, whose hit moves to A's end at 30 degrees,
    // 7 away. The ray aimed there crosses a long side of the thin hole C
    // some 40 away, and that hit moves to C's end at 5 degrees, nearer to
    // the first ray and only 5.25 away: C wins, though the walk along the
    // ray stops long before it reaches that side, which passes the walked
    // cells too far off. Small holes far off make the grid fine.
    const double kDeg = kPi / 180.0;
    auto at = [&](double r, double deg) { return std::make_pair(r * std::cos(deg * kDeg), r * std::sin(deg * kDeg)); };
    const auto X = at(40.0, 30.0), v = at(5.25, 5.0);
    const std::pair<double, double> w = {X.first + 0.3 * (X.first - v.first), X.second + 0.3 * (X.second - v.second)};
    std::vector<Ring> rings = {
        Rect(-10, -10, 55, 55, true),
        {{0.0, 0.0}, {-1.0, -0.5}, {-1.0, 0.5}},       // the hole searched, its vertex at the origin
        {at(7.0, 30.0), {7.5, -0.5}, at(7.0, -40.0)},  // A
        {v, w, {v.first - 0.05, v.second + 0.2}},      // C
    };
    for (int i = 0; i < 30; ++i)
        for (int j = 0; j < 30; ++j)
            rings.push_back(Rect(12 + 1.3 * i, -9.5 + 0.25 * j, 12.1 + 1.3 * i, -9.4 + 0.25 * j, false));
    LinkCase c(rings);
    c.Run();
    EXPECT_TRUE(c.Same());
    EXPECT_EQ(c.Remaining(), 1);
    // The origin is bridged to an end of C near it, not to A.
    G3EdgeList* r = c.Result(0, true);
    int toC = 0, toOther = 0;
    for (int e = 0; e < r->size(); ++e) {
        G3Edge* ed = r->GetEdge(e);
        if (ed->GetFlags() != kBridgeFlags) continue;
        const double* a = ed->GetVertex1()->GetXYZ();
        const double* b = ed->GetVertex2()->GetXYZ();
        if (std::hypot(a[0], a[1]) != 0.0) std::swap(a, b);
        if (std::hypot(a[0], a[1]) != 0.0) continue;
        const double d = std::hypot(b[0] - v.first, b[1] - v.second);
        (d < 0.3 ? toC : toOther) += 1;
    }
    EXPECT_EQ(toC, 2);
    EXPECT_EQ(toOther, 0);
}

}  // namespace

namespace {

TEST(G3EdgeListLink, FansOfLongBridgesToOneOutlineVertexBridgeLikeThePlainWalk) {
    // Holes in columns, taken column by column: each column's chain of
    // holes ends in a long bridge to the outline's corner, so the rays of
    // the later holes run along a fan of long bridges that end there. Some
    // holes lie a tolerance off the grid, some on the lines of the fan, and
    // a thin hole lies across the fan.
    struct Fan {
        const char* name;
        int g;
        double inset;
        double jitter;
    };
    const Fan fans[] = {{"squares", 14, 0.25, 0.0}, {"narrow", 12, 0.4, 0.0}, {"jittered", 12, 0.25, 1e-6},
                        {"shaken", 10, 0.2, 0.05}};
    for (const Fan& fan : fans) {
        for (unsigned seed = 1; seed <= 4; ++seed) {
            std::mt19937 rng(seed * 15485863u);
            const double g = fan.g;
            std::vector<Ring> rings = {Rect(0, 0, g, g, true)};
            for (int i = 0; i < fan.g; ++i)
                for (int j = 0; j < fan.g; ++j) {
                    const double dx = U(rng, -fan.jitter, fan.jitter), dy = U(rng, -fan.jitter, fan.jitter);
                    rings.push_back(Rect(i + fan.inset + dx, j + 0.25 + dy, i + 1 - fan.inset + dx, j + 0.75 + dy, false));
                }
            // A thin hole across the top strip, where the fan runs.
            const double x0 = U(rng, 1.0, g / 2);
            rings.push_back({{x0, g - 0.1}, {x0 + 0.02, g - 0.02}, {x0 + 0.04, g - 0.1}});
            LinkCase c(rings);
            c.Run();
            EXPECT_TRUE(c.Same()) << fan.name << ", seed " << seed;
            EXPECT_EQ(c.Remaining(), 1) << fan.name << ", seed " << seed;
        }
    }
}

}  // namespace
