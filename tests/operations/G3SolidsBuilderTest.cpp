// Solids builder: the placed box, both sphere forms with hemispheres, and
// the offset shell.
#include <trelvik/operations/G3SolidsBuilder.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/foundation/GMatrix.h>
#include <trelvik/mesh/CExData.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Point.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Vertex.h>

#include "support/SampleSolids.h"
#include "support/SphereSolid.h"
#include "support/SurfaceChecker.h"

namespace {

using namespace trelvik_test;

const double kPi = std::acos(-1.0);

G3Facet* FacetAt(G3Surface* s, int i) { return static_cast<G3Facet*>(s->GetFacetList()->get(i)); }
G3Vertex* VertexAt(G3Surface* s, int i) { return static_cast<G3Vertex*>(s->GetVertexList()->get(i)); }

void Bounds(G3Surface* s, double* lo, double* hi) {
    for (int a = 0; a < 3; ++a) {
        lo[a] = HUGE_VAL;
        hi[a] = -HUGE_VAL;
    }
    for (int i = 0; i < s->GetVertexCount(); ++i) {
        G3Vertex* v = VertexAt(s, i);
        const double p[3] = {v->GetX(), v->GetY(), v->GetZ()};
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::fmin(lo[a], p[a]);
            hi[a] = std::fmax(hi[a], p[a]);
        }
    }
}

// Every facet's stored normal points away from the centre c (checked at
// the facet's first vertex... of a convex solid any vertex will do).
void ExpectFacingAwayFrom(G3Surface* s, const double* c) {
    for (int i = 0; i < s->GetFacetCount(); ++i) {
        G3Facet* f = FacetAt(s, i);
        const double* p = f->GetPlane();
        // Plane value of the centre: negative when the normal points away.
        EXPECT_LT(p[0] * c[0] + p[1] * c[1] + p[2] * c[2] + p[3], 0.0) << "facet " << i;
    }
}

TEST(G3SolidsBuilderBox, IdentityGivesOutwardCubeOnTheGround) {
    std::unique_ptr<G3Surface> box(G3SolidsBuilder::BuildBox(nullptr, 1.0, nullptr));
    EXPECT_EQ(box->GetVertexCount(), 8);
    EXPECT_EQ(box->GetEdgeCount(), 12);
    EXPECT_EQ(box->GetFacetCount(), 6);
    EXPECT_TRUE(IsClosedManifold(box.get(), 0, 8.0));
    EXPECT_EQ(CheckPlanes(box.get()), "");
    double lo[3], hi[3];
    Bounds(box.get(), lo, hi);
    EXPECT_DOUBLE_EQ(lo[0], -1.0);
    EXPECT_DOUBLE_EQ(lo[1], -1.0);
    EXPECT_DOUBLE_EQ(lo[2], 0.0);
    EXPECT_DOUBLE_EQ(hi[0], 1.0);
    EXPECT_DOUBLE_EQ(hi[1], 1.0);
    EXPECT_DOUBLE_EQ(hi[2], 2.0);
    const double centre[3] = {0.0, 0.0, 1.0};
    ExpectFacingAwayFrom(box.get(), centre);

    double m[4][4];
    M4Identity(m);
    std::unique_ptr<G3Surface> same(G3SolidsBuilder::BuildBox(m, 1.0, nullptr));
    EXPECT_TRUE(IsClosedManifold(same.get(), 0, 8.0));
}

TEST(G3SolidsBuilderBox, MatrixPlacesTheBoxAndPlanesFollow) {
    // Rotated about z, then moved: the volume stays (2s)^3, the planes are
    // re-formed, the orientation stays outward.
    double m[4][4];
    M4Identity(m);
    M4RotateZ(m, 0.3);
    M4Translate(m, 5.0, -2.0, 1.0);
    std::unique_ptr<G3Surface> box(G3SolidsBuilder::BuildBox(m, 0.5, nullptr));
    EXPECT_TRUE(IsClosedManifold(box.get(), 0, 1.0, 1e-12));
    EXPECT_EQ(CheckPlanes(box.get(), 1e-9), "");
    const double centre[3] = {5.0, -2.0, 1.5};
    ExpectFacingAwayFrom(box.get(), centre);

    // A mirroring matrix keeps the box closed, only turning its loops.
    double mirror[4][4];
    M4Identity(mirror);
    M4Scale(mirror, -1.0, 1.0, 1.0);
    std::unique_ptr<G3Surface> mirrored(G3SolidsBuilder::BuildBox(mirror, 1.0, nullptr));
    EXPECT_TRUE(IsConsistent(mirrored.get()));
    EXPECT_TRUE(mirrored->GetClosed());
}

TEST(G3SolidsBuilderBox, EveryFacetCarriesTheGivenData) {
    CExData holder;
    int value = 7;
    holder.Add("ZELD_G3FACE_MATERIAL_INDEX", &value);
    CExDataProvider* store = holder.GetStore();
    ASSERT_NE(store, nullptr);
    std::unique_ptr<G3Surface> box(G3SolidsBuilder::BuildBox(nullptr, 2.0, store));
    ASSERT_EQ(box->GetFacetCount(), 6);
    for (int i = 0; i < box->GetFacetCount(); ++i) {
        EXPECT_EQ(FacetAt(box.get(), i)->GetExtendedData().GetStore(), store) << i;
        EXPECT_EQ(FacetAt(box.get(), i)->GetExtendedData().GetData("ZELD_G3FACE_MATERIAL_INDEX"), &value);
    }
    EXPECT_TRUE(IsClosedManifold(box.get(), 0, 64.0));

    std::unique_ptr<G3Surface> plain(G3SolidsBuilder::BuildBox(nullptr, 2.0, nullptr));
    for (int i = 0; i < plain->GetFacetCount(); ++i) EXPECT_TRUE(FacetAt(plain.get(), i)->GetExtendedData().IsEmpty());
}

TEST(G3SolidsBuilderSphere, FirstFormCountsClosedOutward) {
    // n = 5 becomes 6: rings of 6 points, 4 rings from pole to pole whose
    // pole rings merge: 2 + 2 * 6 vertices, 3 bands of 6 facets.
    double c[3] = {1.0, 2.0, 3.0};
    std::unique_ptr<G3Surface> s(G3SolidsBuilder::BuildSphere(c, 2.0, 5));
    EXPECT_EQ(s->GetVertexCount(), 14);
    EXPECT_EQ(s->GetFacetCount(), 18);
    EXPECT_TRUE(IsClosedManifold(s.get(), 0, SphereVolume(6, 3, 2.0), 1e-9));
    ExpectFacingAwayFrom(s.get(), c);
}

TEST(G3SolidsBuilderSphere, FirstFormSmallestIsTheOctahedron) {
    // n = 3 is made 4: three rings of four points, the poles merged.
    double c[3] = {0.0, 0.0, 0.0};
    std::unique_ptr<G3Surface> s(G3SolidsBuilder::BuildSphere(c, 1.0, 3));
    EXPECT_EQ(s->GetVertexCount(), 6);
    EXPECT_EQ(s->GetFacetCount(), 8);
    EXPECT_TRUE(IsClosedManifold(s.get(), 0, 4.0 / 3.0, 1e-12));
}

TEST(G3SolidsBuilderSphere, FirstFormVolumeConverges) {
    double c[3] = {0.0, 0.0, 0.0};
    const double exact = 4.0 / 3.0 * kPi * 27.0;
    double previous = HUGE_VAL;
    for (int n : {8, 16, 32, 64}) {
        std::unique_ptr<G3Surface> s(G3SolidsBuilder::BuildSphere(c, 3.0, n));
        SurfaceMeasures m = Measure(s.get());
        ASSERT_TRUE(m.Closed()) << n;
        EXPECT_EQ(m.misorientedPairs, 0) << n;
        EXPECT_EQ(m.pairEuler, 2) << n;
        EXPECT_NEAR(m.volume, SphereVolume(n, n / 2, 3.0), 1e-8) << n;
        const double error = exact - m.volume;
        EXPECT_GT(error, 0.0) << n;  // inscribed
        EXPECT_LT(error, previous / 3.0) << n;  // second order: a quarter per doubling
        previous = error;
    }
    EXPECT_LT(previous / exact, 5e-3);
}

TEST(G3SolidsBuilderSphere, FirstFormRefusesWithEmptySurface) {
    double c[3] = {0.0, 0.0, 0.0};
    struct Case {
        double r;
        int n;
    } cases[] = {{1e-6, 16}, {0.0, 16}, {-1.0, 16}, {1.0, 2}, {1.0, 1}, {1.0, 0}};
    for (const Case& k : cases) {
        std::unique_ptr<G3Surface> s(G3SolidsBuilder::BuildSphere(c, k.r, k.n));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->GetVertexCount(), 0) << k.r << " " << k.n;
        EXPECT_EQ(s->GetFacetCount(), 0) << k.r << " " << k.n;
    }
}

TEST(G3SolidsBuilderSphere, SecondFormSphere) {
    double c[3] = {-1.0, 0.5, 2.0};
    struct Case {
        int m, k;
    } cases[] = {{3, 3}, {5, 8}, {10, 12}, {33, 64}};
    for (const Case& k : cases) {
        G3Surface* out = nullptr;
        ASSERT_TRUE(G3SolidsBuilder::BuildSphere(c, 1.5, k.m, k.k, 0, false, &out, false, false));
        std::unique_ptr<G3Surface> s(out);
        // m rings, the two pole rings merged: (m - 2) k + 2 vertices; the
        // m - 1 bands that have area.
        EXPECT_EQ(s->GetVertexCount(), (k.m - 2) * k.k + 2) << k.m;
        EXPECT_EQ(s->GetFacetCount(), (k.m - 1) * k.k) << k.m;
        EXPECT_TRUE(IsClosedManifold(s.get(), 0, SphereVolume(k.k, k.m - 1, 1.5), 1e-9)) << k.m;
        ExpectFacingAwayFrom(s.get(), c);
    }
}

TEST(G3SolidsBuilderSphere, SecondFormRawKeepsPoleRings) {
    double c[3] = {0.0, 0.0, 0.0};
    G3Surface* out = nullptr;
    ASSERT_TRUE(G3SolidsBuilder::BuildSphere(c, 1.0, 6, 8, 0, false, &out, true, false));
    std::unique_ptr<G3Surface> s(out);
    EXPECT_EQ(s->GetVertexCount(), 6 * 8);
    EXPECT_DOUBLE_EQ(VertexAt(s.get(), 0)->GetZ(), 1.0);
    EXPECT_DOUBLE_EQ(VertexAt(s.get(), 6 * 8 - 1)->GetZ(), -1.0);
}

TEST(G3SolidsBuilderSphere, Hemispheres) {
    const double c[3] = {1.0, -1.0, 0.5};
    struct Case {
        int m, k;
        bool lower;
    } cases[] = {{6, 8, false}, {6, 8, true}, {7, 10, false}, {7, 10, true}, {3, 4, false}, {40, 48, true}};
    for (const Case& k : cases) {
        double cc[3] = {c[0], c[1], c[2]};
        G3Surface* out = nullptr;
        ASSERT_TRUE(G3SolidsBuilder::BuildSphere(cc, 2.0, k.m, k.k, 1, false, &out, false, k.lower));
        std::unique_ptr<G3Surface> s(out);
        const int rows = k.m / 2 + 1;
        SCOPED_TRACE(testing::Message() << "m " << k.m << " lower " << k.lower);
        // rows rings, the pole ring merged; rows - 1 bands and the base.
        EXPECT_EQ(s->GetVertexCount(), (rows - 1) * k.k + 1);
        EXPECT_EQ(s->GetFacetCount(), (rows - 1) * k.k + 1);
        // Half of the full sphere of 2 (rows - 1) bands: the last ring lies
        // on the equator for both parities of m.
        EXPECT_TRUE(IsClosedManifold(s.get(), 0, SphereVolume(k.k, 2 * (rows - 1), 2.0) / 2.0, 1e-9));
        double lo[3], hi[3];
        Bounds(s.get(), lo, hi);
        if (k.lower) {
            EXPECT_NEAR(hi[2], c[2], 1e-12);
            EXPECT_NEAR(lo[2], c[2] - 2.0, 1e-12);
        } else {
            EXPECT_NEAR(lo[2], c[2], 1e-12);
            EXPECT_NEAR(hi[2], c[2] + 2.0, 1e-12);
        }
        // The base is the visible-edged k-gon on the equator, facing away
        // from the dome.
        int bases = 0;
        for (int i = 0; i < s->GetFacetCount(); ++i) {
            G3Facet* f = FacetAt(s.get(), i);
            GArrayCollection edges;
            f->GetEdges(&edges);
            if (edges.size() != k.k) continue;
            const double* p = f->GetPlane();
            if (std::fabs(std::fabs(p[2]) - 1.0) > 1e-12) continue;
            ++bases;
            EXPECT_NEAR(p[2], k.lower ? 1.0 : -1.0, 1e-12);
            EXPECT_NEAR(p[3], k.lower ? -c[2] : c[2], 1e-12);
        }
        EXPECT_EQ(bases, 1);
    }
}

TEST(G3SolidsBuilderSphere, SecondFormRefuses) {
    double c[3] = {0.0, 0.0, 0.0};
    struct Case {
        double r;
        int m, k;
    } cases[] = {{0.0, 8, 8}, {1e-6, 8, 8}, {1.0, 2, 8}, {1.0, 8, 2}, {1.0, -1, 8}};
    for (const Case& k : cases) {
        G3Surface* out = reinterpret_cast<G3Surface*>(&c);  // must be overwritten
        EXPECT_FALSE(G3SolidsBuilder::BuildSphere(c, k.r, k.m, k.k, 0, false, &out, false, false));
        EXPECT_EQ(out, nullptr);
    }
}

TEST(G3SolidsBuilderSphere, AveragedNormalsAreRadial) {
    double c[3] = {0.0, 0.0, 0.0};
    G3Surface* out = nullptr;
    ASSERT_TRUE(G3SolidsBuilder::BuildSphere(c, 1.0, 12, 16, 0, true, &out, false, false));
    std::unique_ptr<G3Surface> s(out);
    EXPECT_TRUE(IsClosedManifold(s.get(), 0, SphereVolume(16, 11, 1.0), 1e-9));
    ASSERT_TRUE(s->HasGeometry());
    // One smoothing group (every band edge is invisible): each corner gets
    // the mean of the planes around its vertex, close to the radius there
    // and the same for every facet at that vertex.
    for (int i = 0; i < s->GetFacetCount(); ++i) {
        G3Facet* f = FacetAt(s.get(), i);
        G3FacetVertexIterator it(f);
        while (it.hasNext()) {
            G3Vertex* v = static_cast<G3Vertex*>(it.next());
            G3Normal* n = v->GetNormal(f, nullptr);
            ASSERT_NE(n, nullptr);
            const double len = std::sqrt(n->GetX() * n->GetX() + n->GetY() * n->GetY() + n->GetZ() * n->GetZ());
            EXPECT_NEAR(len, 1.0, 1e-12);
            EXPECT_GT(n->GetX() * v->GetX() + n->GetY() * v->GetY() + n->GetZ() * v->GetZ(), 0.99);
        }
    }
    // Equal normals are merged: one per vertex.
    EXPECT_EQ(s->GetNormalCount(), s->GetVertexCount());
}

TEST(G3SolidsBuilderShell, OffsetCubeGrowsAndShrinks) {
    struct Case {
        double d;
        double side;
    } cases[] = {{0.25, 1.5}, {-0.25, 0.5}, {1.0, 3.0}};
    for (const Case& k : cases) {
        std::unique_ptr<G3Surface> cube(MakeBox());
        G3Surface* out = nullptr;
        EXPECT_TRUE(G3SolidsBuilder::Shell(cube.get(), &out, k.d, nullptr));
        std::unique_ptr<G3Surface> shell(out);
        ASSERT_NE(shell, nullptr);
        SCOPED_TRACE(testing::Message() << "d " << k.d);
        EXPECT_EQ(shell->GetVertexCount(), 8);
        EXPECT_EQ(shell->GetFacetCount(), 6);
        EXPECT_TRUE(IsClosedManifold(shell.get(), 0, k.side * k.side * k.side, 1e-9));
        double lo[3], hi[3];
        Bounds(shell.get(), lo, hi);
        for (int a = 0; a < 3; ++a) {
            EXPECT_NEAR(lo[a], -k.d, 1e-12);
            EXPECT_NEAR(hi[a], 1.0 + k.d, 1e-12);
        }
        // Each offset facet names its source facet and shares its normal.
        for (int i = 0; i < shell->GetFacetCount(); ++i) {
            G3Facet* g = FacetAt(shell.get(), i);
            ASSERT_GE(g->GetSurface(), 0);
            ASSERT_LT(g->GetSurface(), 6);
            const double* a = g->GetPlane();
            const double* b = FacetAt(cube.get(), static_cast<int>(g->GetSurface()))->GetPlane();
            EXPECT_NEAR(a[0] * b[0] + a[1] * b[1] + a[2] * b[2], 1.0, 1e-12);
        }
        // The source is only read: no mark is left.
        for (int i = 0; i < cube->GetFacetCount(); ++i) EXPECT_FALSE(FacetAt(cube.get(), i)->GetMark());
    }
}

TEST(G3SolidsBuilderShell, OpenFacetsKeepTheirPlanes) {
    // The top facet of the unit cube is listed as open: it stays at z = 1
    // while the other five move out by 0.5.
    std::unique_ptr<G3Surface> cube(MakeBox());
    GArrayCollection open;
    open.add(FacetAt(cube.get(), 1));
    G3Surface* out = nullptr;
    EXPECT_TRUE(G3SolidsBuilder::Shell(cube.get(), &out, 0.5, &open));
    std::unique_ptr<G3Surface> shell(out);
    EXPECT_TRUE(IsClosedManifold(shell.get(), 0, 2.0 * 2.0 * 1.5, 1e-9));
    double lo[3], hi[3];
    Bounds(shell.get(), lo, hi);
    EXPECT_NEAR(hi[2], 1.0, 1e-12);
    EXPECT_NEAR(lo[2], -0.5, 1e-12);
    EXPECT_FALSE(FacetAt(cube.get(), 1)->GetMark());
}

TEST(G3SolidsBuilderShell, OffsetOfBuiltBox) {
    double m[4][4];
    M4Identity(m);
    M4Translate(m, 1.0, 1.0, 1.0);
    std::unique_ptr<G3Surface> box(G3SolidsBuilder::BuildBox(m, 1.0, nullptr));
    G3Surface* out = nullptr;
    EXPECT_TRUE(G3SolidsBuilder::Shell(box.get(), &out, 0.5, nullptr));
    std::unique_ptr<G3Surface> shell(out);
    EXPECT_TRUE(IsClosedManifold(shell.get(), 0, 27.0, 1e-9));
}

}  // namespace
