// The shortcuts of contour splitting (the pair test that spares the sweep,
// the loop graphs read without building them) against the long way: seeded
// random facets whose cut segments run along their edges (in either
// direction, repeated, ends moved within the merge tolerance or a little
// beyond it), with degenerate cuts, half edges and chords mixed in so that
// the sweep and the walk must decide as well. Both must leave the same
// contours, edge by edge, and the same vertices in the surface.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <cmath>
#include <random>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3EdgeList.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Tolerance.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/mesh/detail/G3ContourShortcuts.h>
#include <trelvik/operations/G3BooleanCalculator.h>
#include <trelvik/operations/G3SolidsBuilder.h>

#include "../../support/StructureFingerprint.h"

namespace {

using trelvik::detail::ContourShortcuts;

constexpr int kCutFlags = 0x1000005;

struct Outcome {
    int vertices = 0;
    // Per surface vertex: id and coordinates.
    std::vector<std::vector<double>> coordinates;
    // Per contour: its kind, facet flags and surface, then per edge the two
    // vertex ids and the flags word.
    std::vector<std::vector<long>> contours;
    std::vector<std::vector<double>> planes;
};

void Split(G3Surface* surface, G3EdgeList* contour, bool shortcut, UNION_EDGE_ALG mode, Outcome* result);

// One random facet and its cuts, the same for the same seed; then the
// split with the shortcuts on or off.
// n points round the origin, the i-th at angle 2 pi i / n and radius 1,
// each moved by up to the given jitters (one draw of rng for the angle,
// then one for the radius).
void StarPoints(std::mt19937& rng, int n, double angleJitter, double radiusJitter, std::vector<double>* xs,
                std::vector<double>* ys) {
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    xs->resize(n);
    ys->resize(n);
    for (int i = 0; i < n; ++i) {
        const double a = 2.0 * M_PI * i / n + angleJitter * unit(rng);
        const double r = 1.0 + radiusJitter * unit(rng);
        (*xs)[i] = r * std::cos(a);
        (*ys)[i] = r * std::sin(a);
    }
}

// The polygon (xs, ys) lifted into the plane z = tilt x + 0.1 y, as one
// facet of s wound either way (one draw of rng); ids gets its vertex ids in
// loop order.
G3Facet* AddTiltedPolygon(G3Surface* s, const std::vector<double>& xs, const std::vector<double>& ys, double tilt,
                          std::mt19937& rng, std::vector<int>* ids) {
    const int n = static_cast<int>(xs.size());
    for (int i = 0; i < n; ++i) {
        s->AddVertex(xs[i], ys[i], tilt * xs[i] + 0.1 * ys[i], 0);
        ids->push_back(i);
    }
    if (rng() % 2 == 0) std::reverse(ids->begin(), ids->end());
    return s->AddFacet(n, ids->data(), 1);
}

Outcome Extract(unsigned seed, bool shortcut, UNION_EDGE_ALG mode) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> sides(3, 9);
    const int n = sides(rng);
    // A star-shaped polygon round the origin in a tilted plane, wound
    // either way; now and then its highest vertex has a neighbour level
    // with it (the start rule's ties).
    const double tilt = 0.5 * unit(rng);
    std::vector<double> xs, ys;
    StarPoints(rng, n, 0.2, 0.5, &xs, &ys);
    int top = 0;
    for (int i = 1; i < n; ++i)
        if (ys[i] > ys[top]) top = i;
    const double below[4] = {0.0, 0.5 * G3TOL_GRAPH_START, 3.0 * G3TOL_GRAPH_START, -3.0 * G3TOL_GRAPH_START};
    if (rng() % 2 == 0) ys[(top + 1) % n] = ys[top] - below[rng() % 4];
    G3Surface s;
    std::vector<int> ids;
    G3Facet* f = AddTiltedPolygon(&s, xs, ys, tilt, rng, &ids);
    Outcome o;
    if (f == nullptr) return o;

    G3EdgeList* contour = new G3EdgeList(f);
    std::vector<G3Vertex*> loop;
    for (int i = 0; i < n; ++i) loop.push_back(static_cast<G3Vertex*>(s.GetVertexList()->get(ids[i])));
    std::uniform_int_distribution<int> cutCount(0, 6), pick(0, n - 1), kind(0, 9);
    const int cuts = cutCount(rng);
    for (int c = 0; c < cuts; ++c) {
        const int i = pick(rng);
        double a[3], b[3];
        for (int k = 0; k < 3; ++k) {
            a[k] = loop[i]->GetXYZ(k);
            b[k] = loop[(i + 1) % n]->GetXYZ(k);
        }
        const int k = kind(rng);
        if (k == 0) {
            for (int m = 0; m < 3; ++m) b[m] = a[m];  // degenerate
        } else if (k == 1) {
            const int j = (i + 2) % n;  // a chord, or an edge of a triangle
            for (int m = 0; m < 3; ++m) b[m] = loop[j]->GetXYZ(m);
        } else if (k == 2) {
            for (int m = 0; m < 3; ++m) b[m] = 0.5 * (a[m] + b[m]);  // half an edge
        } else if (k == 4) {
            // A chord that may cross one of the kind above.
            for (int m = 0; m < 3; ++m) {
                a[m] = loop[(i + 1) % n]->GetXYZ(m);
                b[m] = loop[(i + 3) % n]->GetXYZ(m);
            }
        } else if (k == 5) {
            // From a vertex through the middle and out across the far side.
            for (int m = 0; m < 3; ++m) b[m] = -1.5 * a[m];
        } else if (k == 3) {
            // Ends moved by about the merge tolerance: some join, some not.
            const double d = G3TOL_GRAPH_MERGE * std::pow(10.0, unit(rng));
            a[0] += d * unit(rng);
            b[1] += d * unit(rng);
        }
        if (rng() % 2 == 0)
            for (int m = 0; m < 3; ++m) std::swap(a[m], b[m]);
        G3Vertex* va = s.AddVertex(a, 0);
        G3Vertex* vb = s.AddVertex(b, 0);
        const int repeat = rng() % 3 == 0 ? 2 : 1;
        for (int r = 0; r < 2 * repeat; ++r) contour->AddEdge(va, vb, nullptr, nullptr, nullptr, nullptr, kCutFlags);
    }

    Split(&s, contour, shortcut, mode, &o);
    return o;
}

// Splits the contour (and deletes it) with the shortcuts on or off and
// records what the split leaves: the surface's vertices (ids and
// coordinates) and every contour.
void Split(G3Surface* surface, G3EdgeList* contour, bool shortcut, UNION_EDGE_ALG mode, Outcome* result) {
    G3Surface& s = *surface;
    Outcome& o = *result;
    const bool saved = ContourShortcuts();
    ContourShortcuts() = shortcut;
    GArrayCollection out;
    contour->RemoveSelfIntersections(&out, &s, true, mode, 0);
    ContourShortcuts() = saved;
    delete contour;

    o.vertices = s.GetVertexCount();
    for (int i = 0; i < s.GetVertexCount(); ++i) {
        const G3Vertex* v = static_cast<G3Vertex*>(s.GetVertexList()->get(i));
        o.coordinates.push_back({static_cast<double>(v->GetId()), v->GetXYZ(0), v->GetXYZ(1), v->GetXYZ(2)});
    }
    for (int c = 0; c < out.size(); ++c) {
        G3EdgeList* piece = static_cast<G3EdgeList*>(out.get(c));
        std::vector<long> record = {static_cast<long>(piece->GetContourType()), piece->GetFacetFlags(),
                                    piece->GetFacetSurface(), piece->GetInCount()};
        for (int e = 0; e < piece->size(); ++e) {
            G3Edge* edge = piece->GetEdge(e);
            record.push_back(edge->GetVertex1()->GetId());
            record.push_back(edge->GetVertex2()->GetId());
            record.push_back(static_cast<long>(edge->GetFlags()));
            record.push_back(edge->HasGeometry() ? 1 : 0);
        }
        o.contours.push_back(record);
        const GEnvelope* box = piece->GetEnvelope();
        o.planes.push_back({piece->GetPlane()[0], piece->GetPlane()[1], piece->GetPlane()[2], piece->GetPlane()[3],
                            box->GetMin()[0], box->GetMin()[1], box->GetMax()[0], box->GetMax()[1],
                            static_cast<double>(piece->GetXCoo()), static_cast<double>(piece->GetYCoo())});
    }
    out.clear(true);
}

// Pair replacement (the cut facets of the Booleans) takes both shortcuts;
// the other joins of the graph take the pair test only.
TEST(G3ContourShortcuts, GiveTheContoursOfTheLongWay) {
    for (UNION_EDGE_ALG mode : {UNION_EDGE_REPLACE_PAIR, UNION_EDGE_CANCEL_PAIR, UNION_EDGE_KEEP_ALL}) {
        int pieces = 0;
        for (unsigned seed = 1; seed <= 3000; ++seed) {
            const Outcome walked = Extract(seed, false, mode);
            const Outcome read = Extract(seed, true, mode);
            ASSERT_EQ(walked.vertices, read.vertices) << "mode " << mode << " seed " << seed;
            ASSERT_EQ(walked.contours, read.contours) << "mode " << mode << " seed " << seed;
            ASSERT_EQ(walked.planes, read.planes) << "mode " << mode << " seed " << seed;
            ASSERT_EQ(walked.coordinates, read.coordinates) << "mode " << mode << " seed " << seed;
            pieces += static_cast<int>(walked.contours.size());
        }
        // The runs made contours to compare, not only empty answers.
        EXPECT_GT(pieces, 1000) << "mode " << mode;
    }
}

// A facet crossed by cuts as the Booleans cut it: chains of segments from
// a point of one edge (or a corner) to a point of another, each segment
// given twice with ends of its own, the chain's inner points mostly inside
// the facet. Ends sit at or within a fraction of the merge tolerance of a
// corner now and then, an inner point is pushed out of the facet, a chain
// is repeated, and a few chains may cross: the read graph must give way to
// the walk wherever it would not come out as the walk's.
Outcome CutAcross(unsigned seed, bool shortcut) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(-1.0, 1.0), part(0.0, 1.0);
    const int n = 3 + static_cast<int>(rng() % 6);
    const double tilt = 0.5 * unit(rng);
    auto height = [&](double x, double y) { return tilt * x + 0.1 * y; };
    std::vector<double> xs, ys;
    StarPoints(rng, n, 0.25 / n, 0.3, &xs, &ys);
    G3Surface s;
    std::vector<int> ids;
    G3Facet* f = AddTiltedPolygon(&s, xs, ys, tilt, rng, &ids);
    Outcome o;
    if (f == nullptr) return o;
    G3EdgeList* contour = new G3EdgeList(f);

    // A point on edge i of the outline at parameter t (0 and 1 its corners).
    auto onEdge = [&](int i, double t, double* p) {
        const int j = (i + 1) % n;
        p[0] = xs[i] + t * (xs[j] - xs[i]);
        p[1] = ys[i] + t * (ys[j] - ys[i]);
        p[2] = height(p[0], p[1]);
    };
    auto parameter = [&]() {
        switch (rng() % 6) {
        case 0: return 0.0;
        case 1: return 0.3 * G3TOL_GRAPH_MERGE * unit(rng) / 2.0 + 1e-9;  // by a corner
        case 2: return 1.0 - 2.0 * G3TOL_GRAPH_MERGE * part(rng);
        default: return 0.05 + 0.9 * part(rng);
        }
    };
    const int chains = 1 + static_cast<int>(rng() % 3);
    for (int c = 0; c < chains; ++c) {
        const int i = static_cast<int>(rng() % n);
        const int j = rng() % 5 == 0 ? i : static_cast<int>((i + 1 + rng() % (n - 1)) % n);
        std::vector<std::array<double, 3>> points(2);
        onEdge(i, parameter(), points[0].data());
        onEdge(j, parameter(), points[1].data());
        const int inner = static_cast<int>(rng() % 3);
        for (int k = 0; k < inner; ++k) {
            const double u = (k + 1.0) / (inner + 1.0);
            std::array<double, 3> q;
            const double push = rng() % 8 == 0 ? 1.5 : 0.3;
            for (int m = 0; m < 2; ++m) q[m] = (1.0 - u) * points[0][m] + u * points.back()[m];
            q[0] += push * 0.5 * unit(rng) * (1.0 - std::fabs(q[0]));
            q[1] += push * 0.5 * unit(rng) * (1.0 - std::fabs(q[1]));
            q[2] = height(q[0], q[1]);
            points.insert(points.end() - 1, q);
        }
        const int repeat = rng() % 6 == 0 ? 2 : 1;
        for (int r = 0; r < repeat; ++r)
            for (std::size_t k = 0; k + 1 < points.size(); ++k) {
                double a[3], b[3];
                for (int m = 0; m < 3; ++m) {
                    a[m] = points[k][m];
                    b[m] = points[k + 1][m];
                }
                if (rng() % 2 == 0)
                    for (int m = 0; m < 3; ++m) std::swap(a[m], b[m]);
                G3Vertex* va = s.AddVertex(a, 0);
                G3Vertex* vb = s.AddVertex(b, 0);
                for (int twice = 0; twice < 2; ++twice)
                    contour->AddEdge(va, vb, nullptr, nullptr, nullptr, nullptr, kCutFlags);
            }
    }
    Split(&s, contour, shortcut, UNION_EDGE_REPLACE_PAIR, &o);
    return o;
}

TEST(G3ContourShortcuts, CutsAcrossAFacetGiveThePiecesOfTheLongWay) {
    int pieces = 0;
    for (unsigned seed = 1; seed <= 12000; ++seed) {
        const Outcome walked = CutAcross(seed, false);
        const Outcome read = CutAcross(seed, true);
        ASSERT_EQ(walked.vertices, read.vertices) << "seed " << seed;
        ASSERT_EQ(walked.coordinates, read.coordinates) << "seed " << seed;
        ASSERT_EQ(walked.contours, read.contours) << "seed " << seed;
        ASSERT_EQ(walked.planes, read.planes) << "seed " << seed;
        pieces += static_cast<int>(walked.contours.size());
    }
    EXPECT_GT(pieces, 18000);
}

// Whole Booleans with many cut facets, the blends among them, leave the
// same solids, element by element, with the shortcuts on and off.
G3Surface* BoxWithSphere(int rows) {
    double m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    G3Surface* box = G3SolidsBuilder::BuildBox(m, 1.0, nullptr);
    double centre[3] = {0.1, 0.05, 0.15};
    G3Surface* sphere = nullptr;
    G3SolidsBuilder::BuildSphere(centre, 0.8, rows, rows + 2, 0, false, &sphere, false, false);
    G3BooleanCalculator calc;
    return calc.Add(box, sphere);
}

std::string Blended(int which, bool shortcut) {
    const bool saved = ContourShortcuts();
    ContourShortcuts() = shortcut;
    G3Surface* s = BoxWithSphere(14);
    G3BooleanCalculator calc;
    G3Surface* r = nullptr;
    double p1[3] = {1, -1, 2}, p2[3] = {1, 1, 2}, corner[3] = {1, 1, 2};
    if (which == 0) r = calc.BlendCorner(s, corner, 0.3, 8);
    if (which == 1) r = calc.BlendCorner(s, corner, 0.45, 3);
    if (which == 2) r = calc.Blend(s, p1, p2, 0.3, 0.2, 8);
    if (which == 3) {
        double m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0.3, -0.2, -0.5, 1}};
        r = calc.Sub(s, G3SolidsBuilder::BuildBox(m, 0.45, nullptr));
    }
    ContourShortcuts() = saved;
    const std::string print = r != nullptr ? trelvik_test::StructureFingerprint(r) : std::string("null");
    delete r;
    return print;
}

TEST(G3ContourShortcuts, BooleansWithManyCutFacetsLeaveTheSameSolids) {
    for (int which = 0; which < 4; ++which) {
        const std::string walked = Blended(which, false);
        EXPECT_NE(walked, "null") << which;
        EXPECT_EQ(walked, Blended(which, true)) << which;
    }
}

}  // namespace
