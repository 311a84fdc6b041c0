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
#include <trelvik/mesh/G3EqualFacetIndex.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Point.h>
#include <trelvik/mesh/G3PointHash.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Vertex.h>

#include "support/SampleSolids.h"
#include "support/SoupFixtures.h"
#include "support/SurfaceChecker.h"

using trelvik_test::IsClosedManifold;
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

// The texture coordinate of f's corner at v (read from the edges, so that a
// corner without normal is seen too).
G3TexCoo* CornerTexCoo(G3Facet* f, G3Vertex* v) {
    for (G3Edge* e = v->GetFirstEdge(); e; e = e->GetVertexLink(v)) {
        G3TexCoo* t = nullptr;
        const bool atV1 = e->GetVertex1() == v;
        if (e->GetFacet1() == f) atV1 ? e->GetFacet1V1(&t) : e->GetFacet1V2(&t);
        else if (e->GetFacet2() == f) atV1 ? e->GetFacet2V1(&t) : e->GetFacet2V2(&t);
        if (t) return t;
    }
    return nullptr;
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

TEST(RemoveEqualsVertex, VerticesWithANaNCoordinateMergeWithNothing) {
    SurfacePtr box(trelvik_test::MakeBox());
    SurfacePtr s(trelvik_test::MakeSoup(box.get()));
    const double a[3] = {0, 0, 0}, b[3] = {1, 0, 0}, c[3] = {0, 1, 1e300};
    for (int k = 0; k < 2; ++k) {
        G3Facet* f = Triangle(s.get(), a, b, c);
        // Written in place: AddVertex stores such a coordinate as 0.
        std::vector<G3Vertex*> loop = Loop(f);
        loop[0]->GetXYZ()[0] = std::nan("");
        loop[1]->GetXYZ()[1] = std::nan("");
    }
    s->RemoveEqualsVertex();
    EXPECT_TRUE(IsConsistent(s.get()));
    // The box's corners weld; the vertices with a NaN coordinate stay apart
    // and keep their facets, the far one (finite) merges with its copy.
    EXPECT_EQ(s->GetVertexCount(), 8 + 4 + 1);
    EXPECT_EQ(s->GetFacetCount(), 8);
}

namespace {

// A seeded soup of random triangles over clusters of points: every cluster
// holds copies of one point moved by up to 1.6e-6, so copies merge in
// chains whose answer depends on which kept vertex is the latest.
struct RandomSoupCase {
    unsigned seed;
    double extent;     // side of the cube of cluster centres
    bool flat;         // centres in the plane z = 0
    bool outlier;      // one far vertex that stretches the box
};

G3Surface* RandomSoup(const RandomSoupCase& soup) {
    std::mt19937 rng(soup.seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<std::vector<double>> points;
    const int clusters = 1500;
    for (int c = 0; c < clusters; ++c) {
        const double centre[3] = {soup.extent * unit(rng), soup.extent * unit(rng),
                                  soup.flat ? 0.0 : soup.extent * unit(rng)};
        const int copies = 1 + static_cast<int>(unit(rng) * 4.0);
        for (int k = 0; k < copies; ++k) {
            std::vector<double> p(centre, centre + 3);
            const double r = 1.6e-6 * unit(rng);
            const double phi = 6.283185307179586 * unit(rng);
            const double z = soup.flat ? 0.0 : 2.0 * unit(rng) - 1.0;
            const double h = std::sqrt(1.0 - z * z);
            p[0] += r * h * std::cos(phi);
            p[1] += r * h * std::sin(phi);
            p[2] += r * z;
            points.push_back(p);
        }
    }
    if (soup.outlier) points.push_back({1e3 * soup.extent, -1e3 * soup.extent, 5e2 * soup.extent});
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
    const RandomSoupCase soups[] = {
        {1, 1e-4, false, false},  // cells of both grids near the tolerance
        {2, 1e-2, false, false},  //
        {3, 1e-4, true, false},   // flat: the index sizes cells to the plane
        {4, 1e-3, false, true},   // a far vertex stretches the box
        {5, 20.0, true, true},
    };
    for (const RandomSoupCase& soup : soups) {
        SCOPED_TRACE(::testing::Message() << "seed " << soup.seed);
        SurfacePtr byIndex(RandomSoup(soup));
        SurfacePtr byHash(RandomSoup(soup));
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

// --- normals and texture coordinates ------------------------------------------------

namespace {

// Two triangles sharing no vertex, every corner with its own normal and
// texture coordinate: normals (0,0,2) and (0,0,1) alternately (equal once
// scaled), texture coordinates (0,0), (1,0) and (0,1) repeated per facet.
SurfacePtr CornerDataPair() {
    SurfacePtr s(new G3Surface());
    for (int f = 0; f < 2; ++f) {
        G3Vertex* v[3] = {s->AddVertex(3.0 * f, 0, 0), s->AddVertex(3.0 * f + 1, 0, 0),
                          s->AddVertex(3.0 * f, 1, 0)};
        G3Normal* n[3];
        G3TexCoo* t[3];
        for (int k = 0; k < 3; ++k) {
            n[k] = s->AddNormal(0, 0, (k % 2) ? 1.0 : 2.0);
            t[k] = s->AddTexCoo(k == 1 ? 1.0 : 0.0, k == 2 ? 1.0 : 0.0);
        }
        s->AddFacet(3, v, 1, n, t);
    }
    return s;
}

}  // namespace

TEST(RemoveEqualsNormal, MergesScaledNormalsAndEqualTextureCoordinates) {
    SurfacePtr s = CornerDataPair();
    ASSERT_EQ(s->GetNormalCount(), 6);
    ASSERT_EQ(s->GetTexCooCount(), 6);
    s->RemoveEqualsNormal();
    EXPECT_TRUE(IsConsistent(s.get()));  // every corner names a pool element
    ASSERT_EQ(s->GetNormalCount(), 1);
    const double* n = static_cast<G3Normal*>(s->GetNormalList()->get(0))->GetXYZ();
    EXPECT_DOUBLE_EQ(n[2], 1.0);
    EXPECT_EQ(s->GetTexCooCount(), 3);
    // Corners keep their values.
    for (int f = 0; f < 2; ++f) {
        for (G3Vertex* v : Loop(F(s.get(), f))) {
            G3TexCoo* t = nullptr;
            G3Normal* nn = F(s.get(), f)->GetNormal(v, &t);
            ASSERT_TRUE(nn && t);
            EXPECT_EQ(t->GetU(), v->GetX() - 3.0 * f);
            EXPECT_EQ(t->GetV(), v->GetY());
        }
    }
}

TEST(RemoveEqualsNormal, RepointsATextureCoordinateOfACornerWithoutNormal) {
    SurfacePtr s = CornerDataPair();
    // One corner of the second facet keeps its texture coordinate but loses
    // its normal; that texture coordinate (0,0) repeats the first facet's.
    G3Facet* second = F(s.get(), 1);
    G3Vertex* corner = Loop(second)[0];
    G3TexCoo* duplicate = CornerTexCoo(second, corner);
    ASSERT_NE(duplicate, nullptr);
    second->SetNormal(corner, nullptr, duplicate, true);
    s->RemoveUnused();
    ASSERT_EQ(s->GetTexCooCount(), 6);
    s->RemoveEqualsNormal();
    // The corner names a texture coordinate of the pool (the checker walks
    // every corner), the kept one of its value.
    EXPECT_TRUE(IsConsistent(s.get()));
    EXPECT_EQ(s->GetTexCooCount(), 3);
    EXPECT_EQ(second->GetNormal(corner, nullptr), nullptr);
    G3TexCoo* t = CornerTexCoo(second, corner);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(s->GetTexCooList()->index(t), t->GetId());
    EXPECT_EQ(t->GetU(), 0.0);
    EXPECT_EQ(t->GetV(), 0.0);
}

TEST(RemoveEqualsNormal, WithoutNormalsLeavesTextureCoordinatesAlone) {
    SurfacePtr s(new G3Surface());
    s->AddTexCoo(0.5, 0.5);
    s->AddTexCoo(0.5, 0.5);
    s->RemoveEqualsNormal();
    EXPECT_EQ(s->GetTexCooCount(), 2);
}

TEST(RemoveEqualsNormal, ShortNormalsAreMergedUnscaled) {
    SurfacePtr s(new G3Surface());
    s->AddNormal(0, 0, 0.5e-6);
    s->AddNormal(0, 0, 0.7e-6);
    s->AddNormal(0, 3, 0);
    s->RemoveEqualsNormal();
    // No corner names them, so nothing is re-pointed: the merged one goes,
    // the short kept one keeps its length, the long one is scaled.
    ASSERT_EQ(s->GetNormalCount(), 2);
    EXPECT_DOUBLE_EQ(static_cast<G3Normal*>(s->GetNormalList()->get(0))->GetXYZ()[2], 0.5e-6);
    EXPECT_DOUBLE_EQ(static_cast<G3Normal*>(s->GetNormalList()->get(1))->GetXYZ()[1], 1.0);
}

// --- T-junctions ------------------------------------------------------------------

namespace {

// The rectangle [0,2] x [0,1] as a soup of three quads: the unit square on
// the left, and two half-height quads on the right whose shared corner
// (1, 0.5) lies on the middle of the left square's right edge.
SurfacePtr TJunctionSoup() {
    SurfacePtr s(new G3Surface());
    const double quads[3][4][2] = {
        {{0, 0}, {1, 0}, {1, 1}, {0, 1}},
        {{1, 0}, {2, 0}, {2, 0.5}, {1, 0.5}},
        {{1, 0.5}, {2, 0.5}, {2, 1}, {1, 1}},
    };
    for (const auto& q : quads) {
        G3Vertex* v[4];
        for (int k = 0; k < 4; ++k) v[k] = s->AddVertex(q[k][0], q[k][1], 0);
        s->AddFacet(4, v, 1);
    }
    return s;
}

void RunWeldAndDivide(G3Surface* s, Weld how) {
    if (how == Weld::Index) {
        s->RemoveEqualsVertexAndDivideEdges();
        return;
    }
    GEnvelope box;
    s->FormEnvelope(&box);
    G3PointHash hash(24, box.GetMin(), box.GetMax(), 1e-6);
    s->RemoveEqualsVertex(&hash);
    s->DivideEdgesByVertex(&hash);
    s->RemoveUnused();
}

}  // namespace

TEST_P(WeldForms, TJunctionSplitsTheLongEdge) {
    SurfacePtr s = TJunctionSoup();
    RunWeldAndDivide(s.get(), GetParam());
    EXPECT_TRUE(IsConsistent(s.get()));
    EXPECT_EQ(s->GetVertexCount(), 8);  // the distinct corners
    ASSERT_EQ(s->GetFacetCount(), 3);
    G3Facet* left = F(s.get(), 0);
    EXPECT_EQ(left->GetEdgeCount(), 5);
    EXPECT_TRUE(left->ContainsVertex(VertexAt(s.get(), 1, 0.5, 0)));
    // Only the outline is open: the two pieces of the split edge each carry
    // the left square and one right quad.
    const SurfaceMeasures m = Measure(s.get());
    EXPECT_EQ(m.openPairs, 7);
    EXPECT_NEAR(m.area, 2.0, 1e-12);
}

TEST_P(WeldForms, ALongSlantedEdgeIsSplitAtEveryVertexAlongIt) {
    // A large triangle whose edge from (0,0,0) to (10,10,3) runs along a
    // strip of 10 small triangles; the strip's 9 inner corners on that line
    // split it. Many small cells lie along the edge.
    SurfacePtr s(new G3Surface());
    const double a[3] = {0, 0, 0}, b[3] = {10, 10, 3}, c[3] = {10, 0, 0};
    Triangle(s.get(), a, b, c);
    for (int k = 0; k < 10; ++k) {
        const double p[3] = {1.0 * k, 1.0 * k, 0.3 * k}, q[3] = {k + 1.0, k + 1.0, 0.3 * (k + 1)};
        const double r[3] = {k + 0.5, k + 1.5, 0.3 * k};
        Triangle(s.get(), q, p, r);
    }
    // Fillers far away make the cells of the index small.
    for (int k = 0; k < 200; ++k) {
        const double p[3] = {-5.0 - 0.01 * k, 0, 0}, q[3] = {-5.0 - 0.01 * k, 0.01, 0}, r[3] = {-5.005 - 0.01 * k, 0, 0.01};
        Triangle(s.get(), p, q, r);
    }
    RunWeldAndDivide(s.get(), GetParam());
    EXPECT_TRUE(IsConsistent(s.get()));
    EXPECT_EQ(F(s.get(), 0)->GetEdgeCount(), 3 + 9);
    // The long edge's pieces are each shared with one strip triangle.
    G3Vertex* origin = VertexAt(s.get(), 0, 0, 0);
    G3Vertex* first = VertexAt(s.get(), 1, 1, 0.3);
    ASSERT_TRUE(origin && first);
    EXPECT_EQ(EdgesBetween(origin, first), 2);
}

TEST(DivideEdgeByVertex, TakesOnlyVerticesInsideTheSpanAndNearTheLine) {
    // The edge (0,0,0)-(1,0,0) of a triangle, and one candidate.
    struct Case {
        double x, y;
        bool split;
    };
    const Case cases[] = {
        {0.5, 0.0, true},
        {0.5, 0.9e-6, true},     // within the tolerance of the line
        {0.5, 1.1e-6, false},    // beyond it
        {0.5e-6, 0.9e-6, false}, // within the tolerance of the lower end on the axis
        {1.0 - 0.5e-6, 0.9e-6, false},
        {2e-6, 0.0, true},
        {1.5, 0.0, false},       // beyond the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "candidate (" << c.x << ", " << c.y << ")");
        SurfacePtr s(new G3Surface());
        G3Vertex* v[3] = {s->AddVertex(0, 0, 0), s->AddVertex(1, 0, 0), s->AddVertex(0.5, -1, 0)};
        G3Facet* f = s->AddFacet(3, v, 1);
        G3Vertex* p = s->AddVertex(c.x, c.y, 0);
        G3Edge* e = f->GetFirstEdge();
        ASSERT_TRUE(e->HasVertex(v[0]) && e->HasVertex(v[1]));
        GEnvelope box;
        e->FormEnvelope(&box);
        // Only the candidate itself, not the edge's ends: the first
        // candidate past the lower end is found also then.
        GArrayCollection candidates(4, 4);
        candidates.add(p);
        EXPECT_EQ(s->DivideEdgeByVertex(e, &box, &candidates), c.split);
        EXPECT_EQ(f->GetEdgeCount(), c.split ? 4 : 3);
        EXPECT_EQ(f->ContainsVertex(p), c.split);
        EXPECT_TRUE(IsConsistent(s.get(), trelvik_test::CheckOptions{c.split ? false : true}));
    }
}

TEST(DivideEdgeByVertex, SplitsAtSeveralVerticesInOrderAlongADescendingEdge) {
    SurfacePtr s(new G3Surface());
    G3Vertex* v[3] = {s->AddVertex(1, 0, 0), s->AddVertex(0, 0, 0), s->AddVertex(0.5, 1, 0)};
    G3Facet* f = s->AddFacet(3, v, 1);
    GArrayCollection candidates(4, 4);
    for (double x : {0.5, 0.25, 0.75}) candidates.add(s->AddVertex(x, 0, 0));
    candidates.add(v[2]);  // a vertex of the facet: passed over
    G3Edge* e = f->GetFirstEdge();
    ASSERT_EQ(e->GetVertex1(), v[0]);
    GEnvelope box;
    e->FormEnvelope(&box);
    ASSERT_TRUE(s->DivideEdgeByVertex(e, &box, &candidates));
    EXPECT_TRUE(IsConsistent(s.get()));
    const std::vector<G3Vertex*> loop = Loop(f);
    ASSERT_EQ(loop.size(), 6u);
    const double xs[] = {1.0, 0.75, 0.5, 0.25, 0.0};
    for (int k = 0; k < 5; ++k) EXPECT_EQ(loop[static_cast<std::size_t>(k)]->GetX(), xs[k]);
    EXPECT_NEAR(Measure(s.get()).area, 0.5, 1e-12);
}

TEST(DivideEdgeByVertex, CandidatesWithoutComparableCoordinatesArePassedOver) {
    SurfacePtr s(new G3Surface());
    G3Vertex* v[3] = {s->AddVertex(0, 0, 0), s->AddVertex(1, 0, 0), s->AddVertex(0.5, -1, 0)};
    G3Facet* f = s->AddFacet(3, v, 1);
    GArrayCollection candidates(64, 64);
    const double nan = std::nan("");
    for (int k = 0; k < 40; ++k) {
        candidates.add(s->AddVertex(nan, 0, 0));
        if (k % 8 == 0) candidates.add(s->AddVertex(0.1 + 0.02 * k, 0, 0));
    }
    G3Edge* e = f->GetFirstEdge();
    GEnvelope box;
    e->FormEnvelope(&box);
    ASSERT_TRUE(s->DivideEdgeByVertex(e, &box, &candidates));
    EXPECT_EQ(f->GetEdgeCount(), 3 + 5);
    EXPECT_NEAR(Measure(s.get()).area, 0.5, 1e-12);
}

TEST(DivideEdgeByVertex, PassesOverAVertexOfTheEdgesFacet) {
    // The facet already runs through (1,0): splitting its edge (0,0)-(2,0)
    // there would make it pass that vertex twice.
    SurfacePtr s(new G3Surface());
    G3Vertex* v[4] = {s->AddVertex(0, 0, 0), s->AddVertex(2, 0, 0), s->AddVertex(2, 1, 0), s->AddVertex(1, 0, 0)};
    G3Facet* f = s->AddFacet(4, v, 1);
    GArrayCollection candidates(4, 4);
    candidates.add(v[3]);
    G3Edge* e = f->GetFirstEdge();
    GEnvelope box;
    e->FormEnvelope(&box);
    EXPECT_FALSE(s->DivideEdgeByVertex(e, &box, &candidates));
    candidates.clear();
    EXPECT_FALSE(s->DivideEdgeByVertex(e, &box, &candidates));
    EXPECT_EQ(f->GetEdgeCount(), 4);
}

namespace {

// A seeded soup of an n x n grid of unit cells in z = 0 in which random
// cells are quartered (and random quarters quartered again), so that the
// corners of the small cells lie on the edges of their larger neighbours;
// every corner of every cell is its own vertex, jittered by up to 0.3e-6.
G3Surface* RandomTJunctionSoup(unsigned seed, int n) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    G3Surface* s = new G3Surface();
    auto jitter = [&]() { return 0.3e-6 * (2.0 * unit(rng) - 1.0); };
    std::vector<std::vector<double>> cells;  // x, y, size
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) cells.push_back({double(i), double(j), 1.0});
    for (int round = 0; round < 2; ++round) {
        std::vector<std::vector<double>> next;
        for (const auto& c : cells) {
            if (unit(rng) < 0.4) {
                const double h = c[2] / 2;
                for (int q = 0; q < 4; ++q) next.push_back({c[0] + h * (q & 1), c[1] + h * (q >> 1), h});
            } else {
                next.push_back(c);
            }
        }
        cells.swap(next);
    }
    for (const auto& c : cells) {
        const double xs[4] = {c[0], c[0] + c[2], c[0] + c[2], c[0]};
        const double ys[4] = {c[1], c[1], c[1] + c[2], c[1] + c[2]};
        G3Vertex* v[4];
        for (int k = 0; k < 4; ++k) v[k] = s->AddVertex(xs[k] + jitter(), ys[k] + jitter(), jitter());
        s->AddFacet(4, v, 1);
    }
    return s;
}

}  // namespace

TEST(RemoveEqualsVertexAndDivideEdges, IndexAndPointHashGiveTheSameSurfaceOnRandomTJunctions) {
    for (unsigned seed : {11u, 12u, 13u}) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        SurfacePtr byIndex(RandomTJunctionSoup(seed, 12));
        SurfacePtr byHash(RandomTJunctionSoup(seed, 12));
        RunWeldAndDivide(byIndex.get(), Weld::Index);
        RunWeldAndDivide(byHash.get(), Weld::Hash);
        EXPECT_TRUE(IsConsistent(byIndex.get()));
        // Every T-junction is split: only the outline of the n x n square
        // stays open, and the area is kept.
        const SurfaceMeasures m = Measure(byIndex.get());
        EXPECT_NEAR(m.area, 144.0, 1e-4);
        int outline = 0;  // vertices on the outline: as many open pairs
        for (int i = 0; i < byIndex->GetVertexCount(); ++i) {
            const double x = V(byIndex.get(), i)->GetX(), y = V(byIndex.get(), i)->GetY();
            if (std::fabs(x) < 1e-5 || std::fabs(y) < 1e-5 || std::fabs(x - 12) < 1e-5 || std::fabs(y - 12) < 1e-5)
                ++outline;
        }
        EXPECT_EQ(m.openPairs, outline);
        EXPECT_EQ(m.nonManifoldPairs, 0);
        ASSERT_EQ(byIndex->GetVertexCount(), byHash->GetVertexCount());
        ASSERT_EQ(byIndex->GetEdgeCount(), byHash->GetEdgeCount());
        ASSERT_EQ(byIndex->GetFacetCount(), byHash->GetFacetCount());
        for (int i = 0; i < byIndex->GetFacetCount(); ++i) {
            const std::vector<G3Vertex*> a = Loop(F(byIndex.get(), i));
            const std::vector<G3Vertex*> b = Loop(F(byHash.get(), i));
            ASSERT_EQ(a.size(), b.size()) << "facet " << i;
            for (std::size_t k = 0; k < a.size(); ++k) ASSERT_EQ(a[k]->GetId(), b[k]->GetId()) << "facet " << i;
        }
    }
}

// --- vertex substitution ------------------------------------------------------------

TEST(ChangeVertex, CollapsesTheJoiningEdgeAndRemovesTheVertex) {
    SurfacePtr s(trelvik_test::MakeBox());
    G3Vertex* from = V(s.get(), 1);
    G3Vertex* to = V(s.get(), 0);
    GArrayCollection collapsed(4, 4);
    EXPECT_TRUE(s->ChangeVertex(from, to, &collapsed));
    ASSERT_EQ(collapsed.size(), 1);
    // The collapsed edge names no deleted vertex.
    G3Edge* gone = static_cast<G3Edge*>(collapsed.get(0));
    EXPECT_EQ(gone->GetVertex1(), to);
    EXPECT_EQ(gone->GetVertex2(), to);
    EXPECT_EQ(gone->GetFacet1(), nullptr);
    EXPECT_EQ(gone->GetFacet2(), nullptr);
    s->RemoveUnused();
    EXPECT_TRUE(IsConsistent(s.get()));
    EXPECT_EQ(s->GetVertexCount(), 7);
    EXPECT_EQ(s->GetEdgeCount(), 11);
    EXPECT_EQ(s->GetFacetCount(), 6);
    EXPECT_EQ(trelvik_test::EulerCharacteristic(s.get()), 2);
    EXPECT_TRUE(s->GetClosed());
    EXPECT_EQ(Measure(s.get()).misorientedPairs, 0);
}

TEST(ChangeVertex, RebuildsTheFacetsAroundTheVertex) {
    SurfacePtr s(trelvik_test::MakeBox());
    G3Vertex* from = V(s.get(), 1);
    G3Vertex* to = V(s.get(), 0);
    EXPECT_TRUE(s->ChangeVertex(from, to));
    s->RemoveUnused();
    EXPECT_TRUE(IsConsistent(s.get()));
    EXPECT_EQ(s->GetVertexCount(), 7);
    EXPECT_EQ(s->GetFacetCount(), 6);
    const SurfaceMeasures m = Measure(s.get());
    EXPECT_EQ(m.vertexPairs, 11);
    EXPECT_TRUE(m.Closed());
    EXPECT_EQ(m.nonManifoldPairs, 0);
    EXPECT_EQ(m.misorientedPairs, 0);
    EXPECT_EQ(m.pairEuler, 2);
}

// --- welding a soup into a solid ------------------------------------------------------

namespace {

struct SolidCase {
    const char* name;
    G3Surface* (*make)();
    int genus;
    double volume;
};

G3Surface* UnitBox() { return trelvik_test::MakeBox(); }
G3Surface* LongBox() { return trelvik_test::MakeBox(-1, -2, -3, 1, 2, 3); }

}  // namespace

TEST(WeldSoup, JitteredSoupsOfSolidsWeldIntoTheClosedSolids) {
    const SolidCase cases[] = {
        {"unit box", UnitBox, 0, 1.0},
        {"long box", LongBox, 0, 48.0},
        {"tetrahedron", trelvik_test::MakeTetrahedron, 0, 1.0 / 6.0},
        {"frame", trelvik_test::MakeFrame, 1, 8.0},
        {"pocket box (holed top)", trelvik_test::MakePocketBox, 0, 28.0},
    };
    for (const SolidCase& c : cases) {
        SCOPED_TRACE(c.name);
        SurfacePtr solid(c.make());
        SurfacePtr soup(trelvik_test::MakeJitteredSoup(solid.get(), 0.4e-6, 99));
        soup->RemoveEqualsVertex();
        soup->RemoveNonManifoldEdges();
        EXPECT_TRUE(IsClosedManifold(soup.get(), c.genus, c.volume, 1e-4));
        EXPECT_EQ(soup->GetVertexCount(), solid->GetVertexCount());
        EXPECT_EQ(soup->GetEdgeCount(), solid->GetEdgeCount());
        EXPECT_EQ(soup->GetFacetCount(), solid->GetFacetCount());
        EXPECT_EQ(trelvik_test::EulerCharacteristic(soup.get()), trelvik_test::EulerCharacteristic(solid.get()));
    }
}

TEST(WeldSoup, TwoTrianglesOfSixVerticesShareOneEdge) {
    SurfacePtr s(new G3Surface());
    const double a[3] = {0, 0, 0}, b[3] = {1, 0, 0}, c[3] = {0, 1, 0}, d[3] = {1, 1, 0};
    Triangle(s.get(), a, b, c);
    Triangle(s.get(), c, b, d);
    s->RemoveEqualsVertex();
    s->RemoveNonManifoldEdges();
    EXPECT_TRUE(IsConsistent(s.get()));
    EXPECT_EQ(s->GetVertexCount(), 4);
    ASSERT_EQ(s->GetEdgeCount(), 5);
    G3Vertex* vb = VertexAt(s.get(), 1, 0, 0);
    G3Vertex* vc = VertexAt(s.get(), 0, 1, 0);
    ASSERT_EQ(EdgesBetween(vb, vc), 1);
    G3Edge* shared = nullptr;
    for (G3Edge* e = vb->GetFirstEdge(); e; e = e->GetVertexLink(vb))
        if (e->GetOtherVertex(vb) == vc) shared = e;
    EXPECT_TRUE(shared->GetFacet1() && shared->GetFacet2());
}

// --- doubled boundary edges ---------------------------------------------------------

namespace {

// A facet through fresh edges of its own (none shared), built by hand so
// that loops of two edges can be made.
G3Facet* FacetOfFreshEdges(G3Surface* s, std::vector<G3Vertex*> cycle) {
    G3Facet* f = new G3Facet();
    for (std::size_t k = 0; k < cycle.size(); ++k) {
        G3Edge* e = new G3Edge(cycle[k], cycle[(k + 1) % cycle.size()]);
        e->SetFacet1(f);
        cycle[k]->AddEdge(e);
        cycle[(k + 1) % cycle.size()]->AddEdge(e);
        s->AddEdgeToCollection(e);
        f->AddEdge(e);
    }
    s->AddFacetToCollection(f);
    f->FormPlaneEquation();
    return f;
}

}  // namespace

TEST(RemoveNonManifoldEdges, DissolvesAFacetOfTwoEdgesDoublingABoundaryEdge) {
    SurfacePtr s(new G3Surface());
    G3Vertex* a = s->AddVertex(0, 0, 0);
    G3Vertex* b = s->AddVertex(1, 0, 0);
    G3Vertex* c = s->AddVertex(0, 1, 0);
    FacetOfFreshEdges(s.get(), {a, b});
    FacetOfFreshEdges(s.get(), {a, b, c});
    ASSERT_EQ(s->GetFacetCount(), 2);
    s->RemoveNonManifoldEdges();
    EXPECT_TRUE(IsConsistent(s.get()));
    ASSERT_EQ(s->GetFacetCount(), 1);
    EXPECT_EQ(F(s.get(), 0)->GetEdgeCount(), 3);
    EXPECT_EQ(s->GetEdgeCount(), 3);
}

TEST(RemoveNonManifoldEdges, LeavesSharedEdgesAndTrueBoundariesAlone) {
    for (G3Surface* (*make)() : {trelvik_test::MakeTwoBoxesSharingEdge, trelvik_test::MakeOpenBox}) {
        SurfacePtr s(make());
        SurfacePtr reference(make());
        s->RemoveNonManifoldEdges();
        EXPECT_TRUE(IsConsistent(s.get()));
        EXPECT_EQ(s->GetEdgeCount(), reference->GetEdgeCount());
        EXPECT_EQ(s->GetFacetCount(), reference->GetFacetCount());
        EXPECT_EQ(Measure(s.get()).openPairs, Measure(reference.get()).openPairs);
    }
}

// --- duplicate facets ---------------------------------------------------------------

TEST(RemoveEqualsFacets, RemovesRepeatedCyclesAndSetsTheSidesOfTheKeptFacet) {
    struct Case {
        const char* name;
        std::vector<int> first, second;
        bool firstDoubleSided, secondDoubleSided;
        int facetsLeft;
        bool keptDoubleSided;
    };
    const Case cases[] = {
        {"reversed", {0, 1, 2}, {2, 1, 0}, false, false, 1, true},
        {"reversed, first double-sided", {0, 1, 2}, {2, 1, 0}, true, false, 1, false},
        {"reversed, second double-sided", {0, 1, 2}, {0, 2, 1}, false, true, 1, false},
        {"reversed, both double-sided", {0, 1, 2}, {1, 0, 2}, true, true, 1, true},
        {"same order, rotated", {0, 1, 2, 3}, {2, 3, 0, 1}, false, false, 1, true},
        {"reversed quad", {0, 1, 2, 3}, {1, 0, 3, 2}, false, false, 1, true},
        // Same key vertex and the same two vertices after it, another
        // fourth: two different facets.
        {"quads A,B,C,D and A,B,C,E", {0, 1, 2, 3}, {0, 1, 2, 4}, false, false, 2, false},
        {"same vertices, another cycle", {0, 1, 2, 3}, {0, 1, 3, 2}, false, false, 2, false},
        {"triangle in a quad", {0, 1, 2, 3}, {0, 1, 2}, false, false, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SurfacePtr s(new G3Surface());
        const double xy[5][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5, 2}};
        for (const auto& p : xy) s->AddVertex(p[0], p[1], 0);
        std::vector<int> first = c.first, second = c.second;
        G3Facet* f = s->AddFacet(static_cast<int>(first.size()), first.data(), 1);
        G3Facet* g = s->AddFacet(static_cast<int>(second.size()), second.data(), 1);
        ASSERT_TRUE(f && g);
        if (c.firstDoubleSided) f->SetDoubleSided();
        if (c.secondDoubleSided) g->SetDoubleSided();
        s->RemoveEqualsFacets();
        EXPECT_TRUE(IsConsistent(s.get(), trelvik_test::CheckOptions{true}));
        ASSERT_EQ(s->GetFacetCount(), c.facetsLeft);
        EXPECT_EQ(F(s.get(), 0), f);  // the first facet is the one kept
        if (c.facetsLeft == 1) {
            EXPECT_EQ(f->GetDoubleSided(), c.keptDoubleSided);
        }
    }
}

TEST(RemoveEqualsFacets, ASolidWithADuplicatedFacetIsRestored) {
    SurfacePtr s(trelvik_test::MakeBox());
    // The bottom again, the other way round: its vertex pairs now carry
    // three facet sides.
    int reversed[4] = {1, 3, 2, 0};
    s->AddFacet(4, reversed, 1);
    s->RemoveEqualsFacets();
    ASSERT_EQ(s->GetFacetCount(), 6);
    // The kept bottom faces both ways: every pair of the bottom counts 3
    // sides and the surface no longer reads as closed.
    EXPECT_TRUE(F(s.get(), 0)->GetDoubleSided());
    F(s.get(), 0)->ClearDoubleSided();
    EXPECT_TRUE(IsClosedManifold(s.get(), 0, 1.0));
}

TEST(G3EqualFacetIndex, SignatureBucketsAnswerAsThePlainBucketsOnRandomFacets) {
    std::mt19937 rng(2024);
    SurfacePtr s(new G3Surface());
    const int kVertices = 9;
    for (int i = 0; i < kVertices; ++i) s->AddVertex(std::cos(i * 0.7), std::sin(i * 0.7), 0.1 * i);
    std::uniform_int_distribution<int> size(3, 5);
    for (int f = 0; f < 600; ++f) {
        std::vector<int> ids(kVertices);
        for (int i = 0; i < kVertices; ++i) ids[static_cast<std::size_t>(i)] = i;
        std::shuffle(ids.begin(), ids.end(), rng);
        // Few distinct cycles, so that many repeat (rotated or reversed).
        ids.resize(static_cast<std::size_t>(size(rng)));
        for (int& id : ids) id = id % 5;
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        if (ids.size() < 3) continue;
        std::shuffle(ids.begin(), ids.end(), rng);
        s->AddFacet(static_cast<int>(ids.size()), ids.data(), 1);
    }
    ASSERT_GT(s->GetFacetCount(), 300);
    G3EqualFacetIndex byIndex(s.get());
    G3EqualFacetIndex plain(s.get(), true);
    int equal = 0;
    for (int i = 0; i < s->GetFacetCount(); ++i) {
        G3Facet* a = byIndex.FindEqualFacet(F(s.get(), i));
        G3Facet* b = plain.FindEqualFacet(F(s.get(), i));
        ASSERT_EQ(a, b) << "facet " << i;
        if (a) {
            ++equal;
            // An equal facet is an earlier facet with the same vertex set.
            EXPECT_LT(a->GetId(), i);
            EXPECT_EQ(a->GetVertexCount(), F(s.get(), i)->GetVertexCount());
        }
    }
    EXPECT_GT(equal, 100);
}

// --- holes --------------------------------------------------------------------------

TEST(EncloseHoles, ClosesTheOpenTopOfABox) {
    SurfacePtr s(trelvik_test::MakeOpenBox());
    EXPECT_TRUE(s->EncloseHoles());
    EXPECT_TRUE(IsConsistent(s.get()));
    EXPECT_EQ(s->GetFacetCount(), 7);
    EXPECT_EQ(s->GetEdgeCount(), 13);
    EXPECT_EQ(trelvik_test::EulerCharacteristic(s.get()), 2);
    const SurfaceMeasures m = Measure(s.get());
    EXPECT_TRUE(m.Closed());
    EXPECT_TRUE(s->GetClosed());
    EXPECT_EQ(m.nonManifoldPairs, 0);
    EXPECT_NEAR(m.area, 6.0, 1e-12);
    // Nothing left to close.
    EXPECT_FALSE(s->EncloseHoles());
}

TEST(EncloseHoles, FillsTheOutlineOfASheet) {
    SurfacePtr s(trelvik_test::MakeGridSheet(3, 2));
    EXPECT_TRUE(s->EncloseHoles());
    EXPECT_TRUE(IsConsistent(s.get()));
    const SurfaceMeasures m = Measure(s.get());
    EXPECT_TRUE(m.Closed());
    EXPECT_EQ(m.nonManifoldPairs, 0);
    EXPECT_EQ(m.euler, 2);
    // The fan covers the outline's area once more.
    EXPECT_NEAR(m.area, 12.0, 1e-12);
}

TEST(EncloseHoles, ClosedSolidsAreLeftAlone) {
    SurfacePtr s(trelvik_test::MakeTetrahedron());
    EXPECT_FALSE(s->EncloseHoles());
    EXPECT_EQ(s->GetFacetCount(), 4);
}

namespace {

class RepairProbe : public G3Surface {
public:
    using G3Surface::FindNearestEdge;
};

G3Edge* EdgeBetween(G3Vertex* a, G3Vertex* b) {
    for (G3Edge* e = a->GetFirstEdge(); e; e = e->GetVertexLink(a))
        if (e->GetOtherVertex(a) == b) return e;
    return nullptr;
}

}  // namespace

TEST(FindNearestEdge, TakesTheEdgeSpanningTheSmallestTriangle) {
    // Two triangles meeting only at o. For the edge o-a of the first, the
    // second's edges o-c (area 1.5 with o-a) and o-d (area 0.25) are the
    // candidates; the first's own edges are passed over.
    RepairProbe s;
    G3Vertex* o = s.AddVertex(0, 0, 0);
    G3Vertex* a = s.AddVertex(1, 0, 0);
    G3Vertex* b = s.AddVertex(1, 1, 0);
    G3Vertex* c = s.AddVertex(0, 3, 0);
    G3Vertex* d = s.AddVertex(-1, 0.5, 0);
    G3Vertex* first[3] = {o, a, b};
    G3Vertex* second[3] = {o, c, d};
    s.AddFacet(3, first, 1);
    s.AddFacet(3, second, 1);
    EXPECT_EQ(s.FindNearestEdge(EdgeBetween(o, a)), EdgeBetween(o, d));
    // For o-c, o-a and o-b both span 1.5: the first met is kept.
    EXPECT_EQ(s.FindNearestEdge(EdgeBetween(o, c)), EdgeBetween(o, a));
    // A lone triangle has no partner for its edges.
    RepairProbe lone;
    G3Vertex* t[3] = {lone.AddVertex(0, 0, 0), lone.AddVertex(1, 0, 0), lone.AddVertex(0, 1, 0)};
    lone.AddFacet(3, t, 1);
    EXPECT_EQ(lone.FindNearestEdge(EdgeBetween(t[0], t[1])), nullptr);
}

TEST(FindEdgeOrientation, ReadsTheAxisOfTheJointBox) {
    SurfacePtr s(new G3Surface());
    G3Vertex* v[4] = {s->AddVertex(0, 0, 0), s->AddVertex(5, 1, 0), s->AddVertex(1, 3, 0), s->AddVertex(0, 2, 0)};
    G3Edge a(v[0], v[1]);  // rising on x
    G3Edge b(v[2], v[3]);  // falling on x
    bool ra = false, rb = true;
    s->FindEdgeOrientation(&a, &b, &ra, &rb);
    EXPECT_TRUE(ra);
    EXPECT_FALSE(rb);
}

// --- self-crossing and trivial facets -----------------------------------------------

TEST(RemoveSelfIntersections, SplitsABowTieIntoItsTwoLobesAtAnyScale) {
    for (double scale : {1.0, 1e-5}) {
        SCOPED_TRACE(::testing::Message() << "scale " << scale);
        SurfacePtr s(new G3Surface());
        const double xy[4][2] = {{0, 0}, {2, 2}, {2, 0}, {0, 2}};
        G3Vertex* v[4];
        for (int k = 0; k < 4; ++k) v[k] = s->AddVertex(scale * xy[k][0], scale * xy[k][1], 0);
        s->AddFacet(4, v, 1);
        EXPECT_TRUE(s->RemoveSelfIntersections());
        EXPECT_TRUE(IsConsistent(s.get()));
        EXPECT_EQ(s->GetFacetCount(), 2);
        EXPECT_EQ(s->GetVertexCount(), 5);
        EXPECT_NEAR(Measure(s.get()).area, 2.0 * scale * scale, 1e-9 * scale * scale);
        EXPECT_TRUE(trelvik_test::CheckPlanes(s.get(), 1e-9).empty());
    }
}

TEST(RemoveSelfIntersections, SimpleFacetsStay) {
    SurfacePtr s(trelvik_test::MakeBox(0, 0, 0, 1, 2, 3));
    EXPECT_FALSE(s->RemoveSelfIntersections());
    EXPECT_TRUE(IsClosedManifold(s.get(), 0, 6.0, 1e-9));
    EXPECT_EQ(s->GetFacetCount(), 6);
}

TEST(RemoveSelfIntersections, FacetsWithBridgedHolesKeepTheSolid) {
    for (G3Surface* (*make)() : {trelvik_test::MakePocketBox, trelvik_test::MakeTunnelBox}) {
        SurfacePtr s(make());
        SurfacePtr reference(make());
        s->RemoveSelfIntersections();
        const SurfaceMeasures m = Measure(s.get());
        const SurfaceMeasures r = Measure(reference.get());
        EXPECT_TRUE(IsConsistent(s.get()));
        EXPECT_TRUE(m.Closed());
        EXPECT_EQ(m.pairEuler, r.pairEuler);
        EXPECT_NEAR(m.volume, r.volume, 1e-9);
        EXPECT_NEAR(m.area, r.area, 1e-9);
        EXPECT_EQ(s->GetFacetCount(), reference->GetFacetCount());
    }
}

TEST(RemoveTrivialFacets, RemovesFacetsWithoutPlaneOrWithTwoEdges) {
    SurfacePtr s(trelvik_test::MakeBox());
    EXPECT_FALSE(s->RemoveTrivialFacets());
    G3Vertex* a = s->AddVertex(5, 0, 0);
    G3Vertex* b = s->AddVertex(6, 0, 0);
    G3Vertex* c = s->AddVertex(5, 1, 0);
    G3Vertex* tri[3] = {a, b, c};
    G3Facet* flat = s->AddFacet(3, tri, 1);
    const double zero[4] = {0, 0, 0, 0};
    flat->SetPlane(zero);
    FacetOfFreshEdges(s.get(), {s->AddVertex(7, 0, 0), s->AddVertex(8, 0, 0)});
    ASSERT_EQ(s->GetFacetCount(), 8);
    EXPECT_TRUE(s->RemoveTrivialFacets());
    EXPECT_TRUE(IsClosedManifold(s.get(), 0, 1.0));
    EXPECT_EQ(s->GetVertexCount(), 8);
}

// --- components ---------------------------------------------------------------------

namespace {

// Two unit cubes three apart and a stray triangle between them.
SurfacePtr TwoCubesAndATriangle() {
    SurfacePtr s(trelvik_test::MakeBox());
    SurfacePtr other(trelvik_test::MakeBox(3, 0, 0, 4, 1, 1));
    s->Copy(other.get());
    const double a[3] = {1.5, 0, 0}, b[3] = {2.5, 0, 0}, c[3] = {2, 1, 0};
    Triangle(s.get(), a, b, c);
    return s;
}

bool AnyFacetMarked(G3Surface* s) {
    for (int i = 0; i < s->GetFacetCount(); ++i)
        if (F(s, i)->GetMark3() || F(s, i)->GetMark4()) return true;
    return false;
}

}  // namespace

TEST(Explode, TwoCubesAndAStrayTriangleGiveThreeSurfaces) {
    SurfacePtr s = TwoCubesAndATriangle();
    ASSERT_EQ(s->GetFacetCount(), 13);
    GArrayCollection out(4, 4);
    EXPECT_EQ(s->Explode(&out), 3);
    ASSERT_EQ(out.size(), 3);
    std::vector<SurfacePtr> parts;
    for (int i = 0; i < out.size(); ++i) parts.emplace_back(static_cast<G3Surface*>(out.get(i)));
    // In the order of their first facets.
    EXPECT_TRUE(IsClosedManifold(parts[0].get(), 0, 1.0));
    EXPECT_TRUE(IsClosedManifold(parts[1].get(), 0, 1.0));
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(parts[static_cast<std::size_t>(k)]->GetVertexCount(), 8);
        EXPECT_EQ(parts[static_cast<std::size_t>(k)]->GetEdgeCount(), 12);
        EXPECT_EQ(parts[static_cast<std::size_t>(k)]->GetFacetCount(), 6);
        EXPECT_FALSE(AnyFacetMarked(parts[static_cast<std::size_t>(k)].get()));
    }
    GEnvelope box;
    parts[1]->FormEnvelope(&box);
    EXPECT_EQ(box.GetMinX(), 3.0);
    G3Surface* stray = parts[2].get();
    EXPECT_TRUE(IsConsistent(stray));
    EXPECT_EQ(stray->GetVertexCount(), 3);
    EXPECT_EQ(stray->GetEdgeCount(), 3);
    ASSERT_EQ(stray->GetFacetCount(), 1);
    EXPECT_TRUE(F(stray, 0)->GetDoubleSided());  // an open part faces both ways
    // The exploded surface is untouched and keeps no marks.
    EXPECT_EQ(s->GetFacetCount(), 13);
    EXPECT_EQ(s->GetVertexCount(), 19);
    EXPECT_FALSE(AnyFacetMarked(s.get()));
    EXPECT_TRUE(IsConsistent(s.get()));
}

TEST(Explode, EachPartIsOriented) {
    // One face of the cube turned inwards: the part comes out consistently
    // oriented outwards.
    SurfacePtr s(trelvik_test::MakeBox());
    F(s.get(), 2)->NegPlane();
    ASSERT_GT(Measure(s.get()).misorientedPairs, 0);
    GArrayCollection out(4, 4);
    ASSERT_EQ(s->Explode(&out), 1);
    SurfacePtr part(static_cast<G3Surface*>(out.get(0)));
    EXPECT_TRUE(IsClosedManifold(part.get(), 0, 1.0));
    EXPECT_TRUE(trelvik_test::CheckPlanes(part.get(), 1e-9).empty());
}

TEST(Explode, AppendsToWhatTheCollectionHolds) {
    SurfacePtr s(trelvik_test::MakeTetrahedron());
    SurfacePtr keep(new G3Surface());
    GArrayCollection out(4, 4);
    out.add(keep.get());
    EXPECT_EQ(s->Explode(&out), 2);
    EXPECT_EQ(out.get(0), keep.get());
    SurfacePtr part(static_cast<G3Surface*>(out.get(1)));
    EXPECT_TRUE(IsClosedManifold(part.get(), 0, 1.0 / 6.0));
}

// Opens the two forms of Explode: built from each component's own elements,
// and the reference that copies the whole surface per component.
struct ExplodeForms : G3Surface {
    static int Run(G3Surface* s, GArrayCollection* out, bool indexed) {
        return (s->*(&ExplodeForms::ExplodeComponents))(out, indexed);
    }
};

// Everything a surface's structure holds, element by element through pool
// indexes: coordinates, flags, links of the winged structure in both list
// orders, corner data, facet planes and numbers, surface counters.
std::vector<double> Describe(G3Surface* s, bool counters = true) {
    std::vector<double> d;
    auto id = [](const G3Obj* x) { return x ? static_cast<double>(x->GetId()) : -1.0; };
    d.push_back(s->GetVertexCount());
    d.push_back(s->GetEdgeCount());
    d.push_back(s->GetFacetCount());
    d.push_back(s->GetNormalCount());
    d.push_back(s->GetTexCooCount());
    // (Reading the next surface number takes it.)
    if (counters) d.push_back(s->GetNextSurface());
    d.push_back(s->GetMaterialFacetsCount());
    for (int i = 0; i < s->GetVertexCount(); ++i) {
        G3Vertex* v = static_cast<G3Vertex*>(s->GetVertexList()->get(i));
        d.insert(d.end(), {id(v), v->GetX(), v->GetY(), v->GetZ(), static_cast<double>(v->GetFlags())});
        for (G3Edge* e = v->GetFirstEdge(); e; e = e->GetVertexLink(v)) d.push_back(id(e));
        d.push_back(id(v->GetLastEdge()));
    }
    for (int i = 0; i < s->GetEdgeCount(); ++i) {
        G3Edge* e = static_cast<G3Edge*>(s->GetEdgeList()->get(i));
        d.insert(d.end(), {id(e), id(e->GetVertex1()), id(e->GetVertex2()), id(e->GetFacet1()), id(e->GetFacet2()),
                           id(e->GetFacet1Edge()), id(e->GetFacet2Edge()), id(e->GetVertex1Edge()),
                           id(e->GetVertex2Edge()), static_cast<double>(e->GetFlags())});
        if (e->HasGeometry()) {
            G3TexCoo* t = nullptr;
            for (G3Normal* n : {e->GetFacet1V1(&t), e->GetFacet1V2(&t), e->GetFacet2V1(&t), e->GetFacet2V2(&t)}) {
                d.push_back(id(n));
                d.push_back(id(t));
            }
        }
    }
    for (int i = 0; i < s->GetFacetCount(); ++i) {
        G3Facet* f = F(s, i);
        d.insert(d.end(), {id(f), id(f->GetFirstEdge()), id(f->GetLastEdge()), static_cast<double>(f->GetFlags()),
                           static_cast<double>(f->GetSurface())});
        for (int k = 0; k < 4; ++k) d.push_back(f->GetPlane()[k]);
    }
    for (int i = 0; i < s->GetNormalCount(); ++i) {
        G3Normal* n = static_cast<G3Normal*>(s->GetNormalList()->get(i));
        d.insert(d.end(), {id(n), n->GetX(), n->GetY(), n->GetZ()});
    }
    for (int i = 0; i < s->GetTexCooCount(); ++i) {
        G3TexCoo* t = static_cast<G3TexCoo*>(s->GetTexCooList()->get(i));
        d.insert(d.end(), {id(t), t->GetU(), t->GetV()});
    }
    return d;
}

// A random surface on a coarse lattice: facets of three to five corners,
// each corner either an existing vertex there (so facets join into
// components), a new vertex there or a new one within a tenth of the weld
// tolerance of it (so welding merges across components and collapses
// edges), some corners with normals and texture coordinates (repeated ones
// among them), some vertices, normals and texture coordinates unused.
G3Surface* RandomComponents(std::mt19937& rng, int facets) {
    G3Surface* s = new G3Surface();
    std::uniform_int_distribution<int> lattice(0, 3), coin(0, 9), corners(3, 5);
    std::uniform_real_distribution<double> jitter(-1e-7, 1e-7);
    std::vector<std::vector<G3Vertex*>> at(64);
    std::vector<G3Normal*> normals;
    std::vector<G3TexCoo*> texCoos;
    for (int i = 0; i < 4; ++i) {
        normals.push_back(s->AddNormal(lattice(rng) - 1.5, 1.0, lattice(rng) * 0.5));
        texCoos.push_back(s->AddTexCoo(lattice(rng) * 0.25, lattice(rng) * 0.5));
    }
    for (int f = 0; f < facets; ++f) {
        const int n = corners(rng);
        std::vector<G3Vertex*> v;
        std::vector<G3Normal*> nv;
        std::vector<G3TexCoo*> tv;
        for (int k = 0; k < n; ++k) {
            const int x = lattice(rng), y = lattice(rng), z = coin(rng) < 7 ? 0 : lattice(rng);
            std::vector<G3Vertex*>& here = at[static_cast<std::size_t>(x + 4 * y + 16 * z)];
            const int pick = coin(rng);
            if (!here.empty() && pick < 6) {
                v.push_back(here[static_cast<std::size_t>(pick) % here.size()]);
            } else {
                const double e = pick == 9 ? jitter(rng) : 0.0;
                here.push_back(s->AddVertex(x + e, y - e, z + e));
                v.push_back(here.back());
            }
            nv.push_back(normals[static_cast<std::size_t>(coin(rng)) % normals.size()]);
            tv.push_back(coin(rng) < 5 ? texCoos[static_cast<std::size_t>(coin(rng)) % texCoos.size()] : nullptr);
        }
        if (coin(rng) == 0) s->AddVertex(lattice(rng), lattice(rng), 0.0);  // unused
        if (coin(rng) == 0) {
            normals.push_back(s->AddNormal(0.0, 0.0, 2.0));
            texCoos.push_back(s->AddTexCoo(0.5, 0.5));
        }
        const bool withCorners = coin(rng) < 5;
        G3Facet* made = s->AddFacet(n, v.data(), 1 + coin(rng) % 3, withCorners ? nv.data() : nullptr,
                                    withCorners ? tv.data() : nullptr);
        if (made != nullptr && coin(rng) == 0) made->SetSurface(7);
    }
    return s;
}

TEST(Explode, BuildingEachComponentGivesWhatCopyingTheWholeSurfaceGives) {
    std::mt19937 rng(20261215);
    int components = 0;
    for (int round = 0; round < 60; ++round) {
        SurfacePtr s(RandomComponents(rng, 4 + round));
        ASSERT_TRUE(IsConsistent(s.get(), trelvik_test::CheckOptions{true})) << "round " << round;
        const std::vector<double> before = Describe(s.get(), false);
        GArrayCollection fast(8, 8), plain(8, 8);
        const int n = ExplodeForms::Run(s.get(), &fast, true);
        EXPECT_EQ(Describe(s.get(), false), before) << "round " << round;
        ASSERT_EQ(ExplodeForms::Run(s.get(), &plain, false), n) << "round " << round;
        components += n;
        for (int i = 0; i < n; ++i) {
            SurfacePtr a(static_cast<G3Surface*>(fast.get(i)));
            SurfacePtr b(static_cast<G3Surface*>(plain.get(i)));
            const std::vector<double> da = Describe(a.get()), db = Describe(b.get());
            EXPECT_EQ(da, db) << "round " << round << " component " << i;
            if (da != db) {
                std::size_t k = 0;
                while (k < da.size() && k < db.size() && da[k] == db[k]) ++k;
                ADD_FAILURE() << "first difference at " << k << " of " << da.size() << "/" << db.size();
                return;
            }
        }
        EXPECT_FALSE(AnyFacetMarked(s.get()));
    }
    // The rounds hold many components between them.
    EXPECT_GT(components, 200);
}

TEST(GetAllAdjacentFaces, CollectsTheComponentBreadthFirstAndLeavesTheMarks) {
    SurfacePtr s = TwoCubesAndATriangle();
    GArrayCollection out(8, 8);
    s->GetAllAdjacentFaces(F(s.get(), 0), &out);
    ASSERT_EQ(out.size(), 6);
    EXPECT_EQ(out.get(0), F(s.get(), 0));
    // The bottom's four neighbours come before the top.
    EXPECT_EQ(out.get(5), F(s.get(), 1));
    for (int i = 0; i < 13; ++i) {
        const bool inFirstCube = i < 6;
        EXPECT_EQ(F(s.get(), i)->GetMark3(), inFirstCube) << i;
        EXPECT_EQ(F(s.get(), i)->GetMark4(), inFirstCube) << i;
    }
    // Facets already carrying Mark3 count as visited.
    s->ChangeFacetFlags(G3OBJ_MARK3 | G3OBJ_MARK4, false);
    F(s.get(), 1)->SetMark3();
    out.clear();
    s->GetAllAdjacentFaces(F(s.get(), 0), &out);
    EXPECT_EQ(out.size(), 5);
    EXPECT_FALSE(out.contains(F(s.get(), 1)));
    s->ChangeFacetFlags(G3OBJ_MARK3 | G3OBJ_MARK4, false);
}
