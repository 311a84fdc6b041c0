// The shortcuts of contour splitting (the pair test that spares the sweep,
// the single loop read without the graph) against the long way: seeded
// random facets whose cut segments run along their edges (in either
// direction, repeated, ends moved within the merge tolerance or a little
// beyond it), with degenerate cuts, half edges and chords mixed in so that
// the sweep and the walk must decide as well. Both must leave the same
// contours, edge by edge, and the same vertices in the surface.
#include <gtest/gtest.h>

#include <algorithm>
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

namespace {

using trelvik::detail::ContourShortcuts;

constexpr int kCutFlags = 0x1000005;

struct Outcome {
    int vertices = 0;
    // Per contour: its kind, facet flags and surface, then per edge the two
    // vertex ids and the flags word.
    std::vector<std::vector<long>> contours;
    std::vector<std::vector<double>> planes;
};

// One random facet and its cuts, the same for the same seed; then the
// split with the shortcuts on or off.
Outcome Extract(unsigned seed, bool shortcut, UNION_EDGE_ALG mode) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> sides(3, 9);
    const int n = sides(rng);
    // A star-shaped polygon round the origin in a tilted plane, wound
    // either way; now and then its highest vertex has a neighbour level
    // with it (the start rule's ties).
    const double tilt = 0.5 * unit(rng);
    std::vector<double> xs(n), ys(n);
    int top = 0;
    for (int i = 0; i < n; ++i) {
        const double a = 2.0 * M_PI * i / n + 0.2 * unit(rng);
        const double r = 1.0 + 0.5 * unit(rng);
        xs[i] = r * std::cos(a);
        ys[i] = r * std::sin(a);
        if (ys[i] > ys[top]) top = i;
    }
    const double below[4] = {0.0, 0.5 * G3TOL_GRAPH_START, 3.0 * G3TOL_GRAPH_START, -3.0 * G3TOL_GRAPH_START};
    if (rng() % 2 == 0) ys[(top + 1) % n] = ys[top] - below[rng() % 4];
    G3Surface s;
    std::vector<int> ids;
    for (int i = 0; i < n; ++i) {
        s.AddVertex(xs[i], ys[i], tilt * xs[i] + 0.1 * ys[i], 0);
        ids.push_back(i);
    }
    if (rng() % 2 == 0) std::reverse(ids.begin(), ids.end());
    G3Facet* f = s.AddFacet(n, ids.data(), 1);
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

    const bool saved = ContourShortcuts();
    ContourShortcuts() = shortcut;
    GArrayCollection out;
    contour->RemoveSelfIntersections(&out, &s, true, mode, 0);
    ContourShortcuts() = saved;
    delete contour;

    o.vertices = s.GetVertexCount();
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
    return o;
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
            pieces += static_cast<int>(walked.contours.size());
        }
        // The runs made contours to compare, not only empty answers.
        EXPECT_GT(pieces, 1000) << "mode " << mode;
    }
}

}  // namespace
