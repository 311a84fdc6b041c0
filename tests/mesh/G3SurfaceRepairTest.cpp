// Surface repair: vertex welding (through the index sized to the input and
// through a caller's point hash), normal merging, T-junction splits, vertex
// substitution, duplicate facets, doubled boundary edges, hole closing,
// self-crossing facets, trivial facets and splitting into components.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/foundation/GEnvelope.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Point.h>
#include <trelvik/mesh/G3PointHash.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Vertex.h>

#include "support/SampleSolids.h"
#include "support/SoupFixtures.h"
#include "support/SurfaceChecker.h"

using trelvik_test::IsConsistent;
using trelvik_test::Measure;
using trelvik_test::SurfaceMeasures;

namespace {

using SurfacePtr = std::unique_ptr<G3Surface>;

G3Vertex* V(G3Surface* s, int i) { return static_cast<G3Vertex*>(s->GetVertexList()->get(i)); }
G3Facet* F(G3Surface* s, int i) { return static_cast<G3Facet*>(s->GetFacetList()->get(i)); }

// The vertices of a facet's loop.
std::vector<G3Vertex*> Loop(G3Facet* f) {
    std::vector<G3Vertex*> out(static_cast<std::size_t>(f->GetVertexCount()));
    f->GetVertices(out.data());
    return out;
}

// The edges joining a and b.
int EdgesBetween(G3Vertex* a, G3Vertex* b) {
    int n = 0;
    for (G3Edge* e = a->GetFirstEdge(); e; e = e->GetVertexLink(a))
        if (e->GetOtherVertex(a) == b) ++n;
    return n;
}

// The vertex at p, or null.
G3Vertex* VertexAt(G3Surface* s, double x, double y, double z) {
    const double p[3] = {x, y, z};
    for (int i = 0; i < s->GetVertexCount(); ++i)
        if (V(s, i)->Equals(p, 1e-12)) return V(s, i);
    return nullptr;
}

G3Facet* Triangle(G3Surface* s, const double a[3], const double b[3], const double c[3]) {
    G3Vertex* v[3] = {s->AddVertex(a[0], a[1], a[2]), s->AddVertex(b[0], b[1], b[2]),
                      s->AddVertex(c[0], c[1], c[2])};
    return s->AddFacet(3, v, 1);
}

// Welds with the hash a caller would make: 24 cells over the vertices' box,
// tolerance 1e-6, then the clean-up that RemoveEqualsVertex() adds.
void WeldWithHash(G3Surface* s) {
    GEnvelope box;
    s->FormEnvelope(&box);
    G3PointHash hash(24, box.GetMin(), box.GetMax(), 1e-6);
    s->RemoveEqualsVertex(&hash);
    s->RemoveUnused();
}

enum class Weld { Index, Hash };

void RunWeld(G3Surface* s, Weld how) {
    if (how == Weld::Index)
        s->RemoveEqualsVertex();
    else
        WeldWithHash(s);
}

class WeldForms : public ::testing::TestWithParam<Weld> {};

INSTANTIATE_TEST_SUITE_P(RemoveEqualsVertex, WeldForms, ::testing::Values(Weld::Index, Weld::Hash),
                         [](const ::testing::TestParamInfo<Weld>& info) {
                             return info.param == Weld::Index ? std::string("Index") : std::string("Hash");
                         });

}  // namespace

// --- vertex welding ---------------------------------------------------------------

TEST_P(WeldForms, BoxSoupKeepsOneVertexPerCornerAndEveryFacet) {
    SurfacePtr box(trelvik_test::MakeBox(0, 0, 0, 2, 3, 4));
    SurfacePtr soup(trelvik_test::MakeJitteredSoup(box.get(), 0.4e-6, 7));
    ASSERT_EQ(soup->GetVertexCount(), 24);
    RunWeld(soup.get(), GetParam());
    EXPECT_TRUE(IsConsistent(soup.get()));
    EXPECT_EQ(soup->GetVertexCount(), 8);
    EXPECT_EQ(soup->GetFacetCount(), 6);
    // Each facet keeps its own edges: every corner pair of the box now
    // carries two edges with one facet each, to be joined by the non-manifold
    // repair.
    EXPECT_EQ(soup->GetEdgeCount(), 24);
    const SurfaceMeasures m = Measure(soup.get());
    EXPECT_EQ(m.vertexPairs, 12);
    EXPECT_EQ(m.openPairs, 0);
    EXPECT_NEAR(m.volume, 24.0, 1e-4);
    // The kept vertex of every corner is its first copy in pool order: the
    // first facet's corners keep their (jittered) places exactly.
    SurfacePtr again(trelvik_test::MakeJitteredSoup(box.get(), 0.4e-6, 7));
    for (G3Vertex* w : Loop(F(again.get(), 0)))
        EXPECT_NE(VertexAt(soup.get(), w->GetX(), w->GetY(), w->GetZ()), nullptr);
}

TEST_P(WeldForms, TwoTrianglesShareTheirCoincidentCorners) {
    SurfacePtr s(new G3Surface());
    const double a[3] = {0, 0, 0}, b[3] = {1, 0, 0}, c[3] = {0, 1, 0};
    const double b2[3] = {1 + 0.5e-6, 0, 0}, c2[3] = {0, 1 - 0.5e-6, 0}, d[3] = {1, 1, 0};
    Triangle(s.get(), a, b, c);
    Triangle(s.get(), b2, d, c2);
    RunWeld(s.get(), GetParam());
    EXPECT_TRUE(IsConsistent(s.get()));
    EXPECT_EQ(s->GetVertexCount(), 4);
    EXPECT_EQ(s->GetEdgeCount(), 6);
    EXPECT_EQ(s->GetFacetCount(), 2);
    G3Vertex* vb = VertexAt(s.get(), 1, 0, 0);
    G3Vertex* vc = VertexAt(s.get(), 0, 1, 0);
    ASSERT_TRUE(vb && vc);
    EXPECT_EQ(EdgesBetween(vb, vc), 2);
}

TEST_P(WeldForms, ToleranceIsStrict) {
    // 0.9e-6 apart merge, 1.1e-6 apart do not.
    struct Case {
        double gap;
        int vertices;
    };
    for (const Case& c : {Case{0.9e-6, 4}, Case{1.1e-6, 5}}) {
        SurfacePtr s(new G3Surface());
        const double a[3] = {0, 0, 0}, b[3] = {1, 0, 0}, p[3] = {0, 1, 0}, q[3] = {0, 1 + c.gap, 0};
        const double e[3] = {1, 1, 0};
        Triangle(s.get(), a, b, p);
        Triangle(s.get(), b, e, q);
        RunWeld(s.get(), GetParam());
        EXPECT_TRUE(IsConsistent(s.get()));
        EXPECT_EQ(s->GetVertexCount(), c.vertices) << "gap " << c.gap;
    }
}

TEST_P(WeldForms, PointEqualToTwoKeptVerticesJoinsTheLaterOne) {
    // a and b are kept (1.5e-6 apart); c lies within the tolerance of both
    // and merges into b, the more recently kept.
    SurfacePtr s(new G3Surface());
    const double a[3] = {0, 0, 0}, b[3] = {1.5e-6, 0, 0}, c[3] = {0.75e-6, 0, 0};
    const double p[3] = {0, 5, 0}, q[3] = {5, 5, 0}, r[3] = {0, -5, 0}, t[3] = {5, -5, 0};
    Triangle(s.get(), a, p, q);
    Triangle(s.get(), b, r, t);
    Triangle(s.get(), c, q, t);
    RunWeld(s.get(), GetParam());
    EXPECT_TRUE(IsConsistent(s.get()));
    ASSERT_EQ(s->GetVertexCount(), 6);
    G3Vertex* vb = VertexAt(s.get(), b[0], b[1], b[2]);
    ASSERT_NE(vb, nullptr);
    EXPECT_EQ(VertexAt(s.get(), c[0], c[1], c[2]), nullptr);
    EXPECT_TRUE(F(s.get(), 2)->ContainsVertex(vb));
}

TEST_P(WeldForms, CollapsingFacetsGoAndLongerOnesLoseTheirShortEdge) {
    SurfacePtr s(new G3Surface());
    // A sliver triangle whose two corners merge, and a quad whose two
    // neighbouring corners merge: the first goes, the second becomes a
    // triangle.
    const double a[3] = {0, 0, 0}, b[3] = {0.5e-6, 0, 0}, c[3] = {0, 3, 0};
    Triangle(s.get(), a, b, c);
    G3Vertex* q[4] = {s->AddVertex(10, 0, 0), s->AddVertex(11, 0, 0), s->AddVertex(11, 0.3e-6, 0),
                      s->AddVertex(10, 1, 0)};
    s->AddFacet(4, q, 1);
    RunWeld(s.get(), GetParam());
    EXPECT_TRUE(IsConsistent(s.get()));
    ASSERT_EQ(s->GetFacetCount(), 1);
    EXPECT_EQ(F(s.get(), 0)->GetEdgeCount(), 3);
    EXPECT_EQ(s->GetVertexCount(), 3);
    EXPECT_EQ(s->GetEdgeCount(), 3);
}

TEST_P(WeldForms, EmptySurfaceStaysEmpty) {
    SurfacePtr s(new G3Surface());
    RunWeld(s.get(), GetParam());
    EXPECT_EQ(s->GetVertexCount(), 0);
    EXPECT_EQ(s->GetFacetCount(), 0);
}

namespace {

// A seeded soup of random triangles over clusters of points: every cluster
// holds copies of one point moved by up to 1.6e-6, so copies merge in
// chains whose answer depends on which kept vertex is the latest.
struct RandomSoupSpec {
    unsigned seed;
    double extent;     // side of the cube of cluster centres
    bool flat;         // centres in the plane z = 0
    bool outlier;      // one far vertex that stretches the box
};

G3Surface* RandomSoup(const RandomSoupSpec& spec) {
    std::mt19937 rng(spec.seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<std::vector<double>> points;
    const int clusters = 1500;
    for (int c = 0; c < clusters; ++c) {
        const double centre[3] = {spec.extent * unit(rng), spec.extent * unit(rng),
                                  spec.flat ? 0.0 : spec.extent * unit(rng)};
        const int copies = 1 + static_cast<int>(unit(rng) * 4.0);
        for (int k = 0; k < copies; ++k) {
            std::vector<double> p(centre, centre + 3);
            const double r = 1.6e-6 * unit(rng);
            const double phi = 6.283185307179586 * unit(rng);
            const double z = spec.flat ? 0.0 : 2.0 * unit(rng) - 1.0;
            const double h = std::sqrt(1.0 - z * z);
            p[0] += r * h * std::cos(phi);
            p[1] += r * h * std::sin(phi);
            p[2] += r * z;
            points.push_back(p);
        }
    }
    if (spec.outlier) points.push_back({1e3 * spec.extent, -1e3 * spec.extent, 5e2 * spec.extent});
    G3Surface* s = new G3Surface();
    std::uniform_int_distribution<std::size_t> pick(0, points.size() - 1);
    for (int t = 0; t < 4000; ++t) {
        G3Vertex* v[3];
        for (G3Vertex*& x : v) {
            const std::vector<double>& p = points[pick(rng)];
            x = s->AddVertex(p[0], p[1], p[2]);
        }
        s->AddFacet(3, v, 1);
    }
    return s;
}

}  // namespace

TEST(RemoveEqualsVertex, IndexAndPointHashGiveTheSameSurfaceOnRandomSoups) {
    const RandomSoupSpec specs[] = {
        {1, 1e-4, false, false},  // cells of both grids near the tolerance
        {2, 1e-2, false, false},  //
        {3, 1e-4, true, false},   // flat: the index sizes cells to the plane
        {4, 1e-3, false, true},   // a far vertex stretches the box
        {5, 20.0, true, true},
    };
    for (const RandomSoupSpec& spec : specs) {
        SCOPED_TRACE(::testing::Message() << "seed " << spec.seed);
        SurfacePtr byIndex(RandomSoup(spec));
        SurfacePtr byHash(RandomSoup(spec));
        const int before = byIndex->GetVertexCount();
        byIndex->RemoveEqualsVertex();
        WeldWithHash(byHash.get());
        EXPECT_TRUE(IsConsistent(byIndex.get()));
        ASSERT_EQ(byIndex->GetVertexCount(), byHash->GetVertexCount());
        EXPECT_LT(byIndex->GetVertexCount(), before * 2 / 3);  // the soups do weld
        ASSERT_EQ(byIndex->GetFacetCount(), byHash->GetFacetCount());
        ASSERT_EQ(byIndex->GetEdgeCount(), byHash->GetEdgeCount());
        for (int i = 0; i < byIndex->GetVertexCount(); ++i) {
            const double* p = V(byIndex.get(), i)->GetXYZ();
            const double* q = V(byHash.get(), i)->GetXYZ();
            ASSERT_TRUE(p[0] == q[0] && p[1] == q[1] && p[2] == q[2]) << "vertex " << i;
        }
        for (int i = 0; i < byIndex->GetFacetCount(); ++i) {
            const std::vector<G3Vertex*> a = Loop(F(byIndex.get(), i));
            const std::vector<G3Vertex*> b = Loop(F(byHash.get(), i));
            ASSERT_EQ(a.size(), b.size()) << "facet " << i;
            for (std::size_t k = 0; k < a.size(); ++k) ASSERT_EQ(a[k]->GetId(), b[k]->GetId()) << "facet " << i;
        }
    }
}
