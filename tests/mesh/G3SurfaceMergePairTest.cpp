// Coplanar merging of facet pairs: the direct join of a pair's outline
// against the contour rebuild that every other group goes through. Both are
// run on identical surfaces and must leave identical structures: pools in
// the same order, the same links, flags, corner data and planes.
#include <trelvik/mesh/G3Surface.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Obj.h>
#include <trelvik/mesh/G3Point.h>
#include <trelvik/mesh/G3Vertex.h>

#include "support/SphereSolid.h"
#include "support/StructureFingerprint.h"
#include "support/SurfaceChecker.h"

namespace {

class PairMergeProbe : public G3Surface {
public:
    void Merge(int mask, bool shortcut) { UnionInPlaneFacetsWith(mask, shortcut, shortcut); }
    // The pair shortcut with two triangles joined by its general form.
    void MergeTrianglesInGeneralForm(int mask) { UnionInPlaneFacetsWith(mask, true, true, false); }
    // An edge on no facet, listed at both its vertices.
    void AddLooseEdge(G3Vertex* a, G3Vertex* b) { AddEdge(a, b, nullptr); }
    int EdgeFlagsState() const { return edgeFlags; }
};

// Everything a caller can read of the surface's structure, in pool order.
std::string Fingerprint(PairMergeProbe* s) {
    return "edgeFlags " + std::to_string(s->EdgeFlagsState()) + "\n" + trelvik_test::StructureFingerprint(s);
}

// A plane frame: origin o, unit axes u and v in the plane.
struct Frame {
    double o[3], u[3], v[3];
    void At(double x, double y, double* p) const {
        for (int k = 0; k < 3; ++k) p[k] = o[k] + x * u[k] + y * v[k];
    }
};

// Builds random scenes of coplanar facets, one scene per tile, the same
// surface for the same seed.
class SceneBuilder {
public:
    SceneBuilder(unsigned seed, PairMergeProbe* s) : random(seed), s(s) {}

    void Build(int tiles) {
        for (int t = 0; t < tiles; ++t) Tile(t);
    }

private:
    double Uniform(double a, double b) { return std::uniform_real_distribution<double>(a, b)(random); }
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }

    Frame MakeFrame(int t) {
        Frame f;
        f.o[0] = 10.0 * (t % 8);
        f.o[1] = 10.0 * (t / 8);
        f.o[2] = Uniform(-1.0, 1.0);
        // Axis-aligned planes (level edges in the projection, exact ties)
        // as often as oblique ones.
        double n[3];
        if (Pick(2) == 0) {
            const int axis = Pick(3);
            n[0] = n[1] = n[2] = 0.0;
            n[axis] = Pick(2) == 0 ? 1.0 : -1.0;
        } else {
            for (double& c : n) c = Uniform(-1.0, 1.0);
        }
        double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (len < 1e-3) {
            n[0] = 0.0;
            n[1] = 0.0;
            n[2] = 1.0;
            len = 1.0;
        }
        for (double& c : n) c /= len;
        // u: any unit vector perpendicular to n, turned by a random angle
        // (a quarter of the time by none, which keeps the sides level).
        double a[3] = {1.0, 0.0, 0.0};
        if (std::fabs(n[0]) > 0.9) a[0] = 0.0, a[1] = 1.0;
        double u[3] = {a[1] * n[2] - a[2] * n[1], a[2] * n[0] - a[0] * n[2], a[0] * n[1] - a[1] * n[0]};
        const double lu = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
        for (double& c : u) c /= lu;
        double w[3] = {n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2], n[0] * u[1] - n[1] * u[0]};
        const double turn = Pick(4) == 0 ? 0.0 : Uniform(0.0, 6.283185307179586);
        for (int k = 0; k < 3; ++k) {
            f.u[k] = std::cos(turn) * u[k] + std::sin(turn) * w[k];
            f.v[k] = -std::sin(turn) * u[k] + std::cos(turn) * w[k];
        }
        return f;
    }

    int Flag() {
        static const int kFlags[] = {0, 1, 1, 2, 4, 8, 5, 0x08000000, 0x04000001, 0x10000000};
        return kFlags[Pick(10)];
    }

    // A facet through the given vertex ids (turned to start anywhere), with
    // random edge flags and, sometimes, corner data.
    void Facet(std::vector<int> ids, bool corners, bool doubleSided) {
        const int n = static_cast<int>(ids.size());
        std::rotate(ids.begin(), ids.begin() + Pick(n), ids.end());
        std::vector<int> flags(static_cast<std::size_t>(n));
        for (int& f : flags) f = Flag();
        std::vector<int> normalIds, texIds;
        if (corners) {
            for (int k = 0; k < n; ++k) {
                normalIds.push_back(s->GetNormalCount());
                s->AddNormal(Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1));
                texIds.push_back(s->GetTexCooCount());
                s->AddTexCoo(Uniform(0, 1), Uniform(0, 1));
            }
        }
        G3Facet* f = s->AddFacet(n, ids.data(), flags.data(), corners ? normalIds.data() : nullptr,
                                 corners ? texIds.data() : nullptr);
        if (f != nullptr && doubleSided) f->SetDoubleSided();
    }

    int Vertex(const Frame& f, double x, double y) {
        double p[3];
        f.At(x, y, p);
        const int id = s->GetVertexCount();
        s->AddVertex(p, 0);
        return id;
    }

    // Quad corners: a convex quad, a dart, one corner pulled towards the
    // line of its neighbours, a tiny quad, a square with level sides, or
    // corners within the tolerance of each other.
    void Quad(double q[4][2]) {
        const double size = std::pow(10.0, Uniform(-5.5, 0.0));
        const double base[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int k = 0; k < 4; ++k) {
            q[k][0] = base[k][0] + Uniform(-0.3, 0.3);
            q[k][1] = base[k][1] + Uniform(-0.3, 0.3);
        }
        switch (Pick(6)) {
            case 0:  // a dart: one corner pushed inside
                q[2][0] = 0.6;
                q[2][1] = 0.4;
                break;
            case 1: {  // corner 1 near the line from 0 to 2
                static const double kOffsets[] = {0.0, 1e-7, 1e-6, 4e-6, 1e-5, 2e-5, 1e-4, -1e-6, -1e-5};
                const double d = kOffsets[Pick(9)];
                const double dx = q[2][0] - q[0][0], dy = q[2][1] - q[0][1];
                const double l = std::sqrt(dx * dx + dy * dy);
                const double t = Uniform(0.2, 0.8);
                q[1][0] = q[0][0] + t * dx + d * dy / l;
                q[1][1] = q[0][1] + t * dy - d * dx / l;
                break;
            }
            case 2:  // a square with level sides
                for (int k = 0; k < 4; ++k) {
                    q[k][0] = base[k][0];
                    q[k][1] = base[k][1] + (k >= 2 ? Uniform(-2e-6, 2e-6) : 0.0);
                }
                break;
            case 3:  // corners 2 and 3 almost one point
                q[3][0] = q[2][0] + Uniform(-2e-6, 2e-6);
                q[3][1] = q[2][1] + Uniform(-2e-6, 2e-6);
                break;
            default:
                break;
        }
        for (int k = 0; k < 4; ++k) {
            q[k][0] *= size;
            q[k][1] *= size;
        }
    }

    void Tile(int t) {
        const Frame f = MakeFrame(t);
        const bool corners = Pick(4) == 0;
        const bool doubleSided = Pick(8) == 0;
        switch (Pick(8)) {
            case 0: {  // a polygon and a triangle across one of its sides
                const int n = 4 + Pick(4);
                std::vector<int> ids;
                for (int k = 0; k < n; ++k) {
                    const double a = 6.283185307179586 * k / n + Uniform(-0.2, 0.2);
                    ids.push_back(Vertex(f, std::cos(a), std::sin(a)));
                }
                const int k = Pick(n);
                const double a = 6.283185307179586 * (k + 0.5) / n;
                const double r = Uniform(0.9, 2.0);
                const int apex = Vertex(f, r * std::cos(a), r * std::sin(a));
                Facet(ids, corners, doubleSided);
                Facet({ids[(k + 1) % n], ids[k], apex}, corners, doubleSided);
                break;
            }
            case 1: {  // a strip of three triangles: a group of three
                const int a = Vertex(f, 0, 0), b = Vertex(f, 1, 0), c = Vertex(f, 0, 1), d = Vertex(f, 1, 1),
                          e = Vertex(f, 0.5, 2);
                Facet({a, b, c}, corners, doubleSided);
                Facet({b, d, c}, corners, doubleSided);
                Facet({c, d, e}, corners, doubleSided);
                break;
            }
            case 2: {  // the second triangle turned the other way
                const int a = Vertex(f, 0, 0), b = Vertex(f, 1, 0), c = Vertex(f, 1, 1), d = Vertex(f, 0, 1);
                Facet({a, b, c}, corners, doubleSided);
                Facet({a, d, c}, corners, doubleSided);
                break;
            }
            case 3: {  // a sliver of no area beside a triangle
                const int a = Vertex(f, 0, 0), b = Vertex(f, 1, 0), c = Vertex(f, 0, 1),
                          d = Vertex(f, 0.5, 0.5);
                Facet({a, b, c}, corners, doubleSided);
                Facet({c, b, d}, corners, doubleSided);
                break;
            }
            case 4: {  // a pair beside a loose copy of one of its corners
                double q[4][2];
                Quad(q);
                int ids[4];
                for (int k = 0; k < 4; ++k) ids[k] = Vertex(f, q[k][0], q[k][1]);
                const int copy = Vertex(f, q[2][0], q[2][1]);
                const int far = Vertex(f, q[2][0] + 1.0, q[2][1] + 1.0);
                Facet({ids[0], ids[1], ids[2]}, corners, doubleSided);
                Facet({ids[0], ids[2], ids[3]}, corners, doubleSided);
                Facet({ids[1], far, copy}, corners, doubleSided);
                break;
            }
            default: {  // a quad split along either diagonal
                double q[4][2];
                Quad(q);
                int ids[4];
                for (int k = 0; k < 4; ++k) ids[k] = Vertex(f, q[k][0], q[k][1]);
                const int d = Pick(2);
                Facet({ids[d], ids[d + 1], ids[d + 2]}, corners, doubleSided && Pick(2) == 0);
                Facet({ids[d], ids[d + 2], ids[(d + 3) % 4]}, corners, doubleSided);
                break;
            }
        }
    }

    std::mt19937 random;
    PairMergeProbe* s;
};

TEST(G3SurfaceUnionInPlanePairs, RandomScenesJoinAsTheContourRebuildJoinsThem) {
    int merged = 0;
    for (unsigned seed = 1; seed <= 60; ++seed) {
        for (int mask : {-1, 0, 4}) {
            std::unique_ptr<PairMergeProbe> shortcut(new PairMergeProbe());
            std::unique_ptr<PairMergeProbe> rebuild(new PairMergeProbe());
            SceneBuilder(seed, shortcut.get()).Build(24);
            SceneBuilder(seed, rebuild.get()).Build(24);
            const std::string before = Fingerprint(shortcut.get());
            ASSERT_EQ(before, Fingerprint(rebuild.get()));
            const int facets = shortcut->GetFacetCount();
            shortcut->Merge(mask, true);
            rebuild->Merge(mask, false);
            ASSERT_EQ(Fingerprint(shortcut.get()), Fingerprint(rebuild.get())) << "seed " << seed << " mask " << mask;
            EXPECT_EQ(trelvik_test::CheckTopology(shortcut.get()), "") << "seed " << seed;
            merged += facets - shortcut->GetFacetCount();
        }
    }
    // The scenes do merge, through both ways.
    EXPECT_GT(merged, 1000);
}

TEST(G3SurfaceUnionInPlanePairs, SphereTrapezoidsFromTrianglePairsMatchTheRebuild) {
    // A sphere whose trapezoids are split into triangle pairs (as solids
    // often come): every pair joins back into its trapezoid; the fan
    // triangles at the poles are not coplanar and stay.
    std::unique_ptr<G3Surface> sphere(trelvik_test::MakeSphere(24, 12));
    ASSERT_TRUE(sphere->Triangulate(4, 1));
    const double volume = trelvik_test::SignedVolume(sphere.get());
    std::string prints[2];
    for (int k = 0; k < 2; ++k) {
        std::unique_ptr<PairMergeProbe> s(new PairMergeProbe());
        s->Copy(sphere.get());
        s->Merge(-1, k == 0);
        EXPECT_EQ(s->GetFacetCount(), 24 * 12);
        EXPECT_EQ(trelvik_test::CheckTopology(s.get()), "");
        EXPECT_TRUE(s->GetClosed());
        EXPECT_NEAR(trelvik_test::SignedVolume(s.get()), volume, 1e-12);
        EXPECT_EQ(trelvik_test::EulerCharacteristic(s.get()), 2);
        prints[k] = Fingerprint(s.get());
    }
    EXPECT_EQ(prints[0], prints[1]);
}

TEST(G3SurfaceUnionInPlanePairs, ClosedSolidsJoinAsTheContourRebuildJoinsThem) {
    // Closed solids (spheres of random sizes whose trapezoids are split into
    // triangle pairs, the new edges with random flags), some with edges on
    // no facet: the fast form drops the edges the merges free ahead of the
    // clean-up and must leave what the rebuild and the plain clean-up leave.
    std::mt19937 random(2024);
    auto pick = [&random](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    for (int trial = 0; trial < 24; ++trial) {
        SCOPED_TRACE(trial);
        std::unique_ptr<G3Surface> sphere(trelvik_test::MakeSphere(8 + 2 * pick(12), 4 + pick(10), 0.5 + 0.1 * pick(10)));
        ASSERT_TRUE(sphere->Triangulate(4, 1 + pick(2)));
        const int loose = pick(3) == 0 ? 1 + pick(4) : 0;
        std::vector<std::pair<int, int>> ends;
        for (int k = 0; k < loose; ++k) ends.emplace_back(pick(sphere->GetVertexCount()), pick(sphere->GetVertexCount()));
        std::string prints[2];
        for (int k = 0; k < 2; ++k) {
            std::unique_ptr<PairMergeProbe> s(new PairMergeProbe());
            s->Copy(sphere.get());
            for (const auto& [a, b] : ends)
                if (a != b)
                    s->AddLooseEdge(static_cast<G3Vertex*>(s->GetVertexList()->get(a)),
                                    static_cast<G3Vertex*>(s->GetVertexList()->get(b)));
            s->Merge(-1, k == 0);
            EXPECT_TRUE(s->GetClosed());
            EXPECT_EQ(trelvik_test::EulerCharacteristic(s.get()), 2);
            prints[k] = Fingerprint(s.get());
        }
        ASSERT_EQ(prints[0], prints[1]);
    }
}

TEST(G3SurfaceUnionInPlanePairs, TrianglePairsJoinAsTheGeneralPairWalkJoinsThem) {
    // The random scenes (triangle pairs across either diagonal of near-
    // degenerate quads, turned triangles, slivers, loose corner copies) and
    // closed spheres of triangle pairs with random diagonal flags: the
    // two-triangle join must leave what the general pair walk leaves.
    int merged = 0;
    for (unsigned seed = 101; seed <= 160; ++seed) {
        for (int mask : {-1, 0, 4}) {
            std::unique_ptr<PairMergeProbe> triangles(new PairMergeProbe());
            std::unique_ptr<PairMergeProbe> general(new PairMergeProbe());
            SceneBuilder(seed, triangles.get()).Build(24);
            SceneBuilder(seed, general.get()).Build(24);
            const int facets = triangles->GetFacetCount();
            triangles->Merge(mask, true);
            general->MergeTrianglesInGeneralForm(mask);
            ASSERT_EQ(Fingerprint(triangles.get()), Fingerprint(general.get())) << "seed " << seed << " mask " << mask;
            merged += facets - triangles->GetFacetCount();
        }
    }
    EXPECT_GT(merged, 1000);

    std::mt19937 random(77);
    auto pick = [&random](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    for (int trial = 0; trial < 12; ++trial) {
        SCOPED_TRACE(trial);
        std::unique_ptr<G3Surface> sphere(trelvik_test::MakeSphere(8 + 2 * pick(12), 4 + pick(10), 0.5 + 0.1 * pick(10)));
        ASSERT_TRUE(sphere->Triangulate(4, 1 + pick(2)));
        const double volume = trelvik_test::SignedVolume(sphere.get());
        std::string prints[2];
        for (int k = 0; k < 2; ++k) {
            std::unique_ptr<PairMergeProbe> s(new PairMergeProbe());
            s->Copy(sphere.get());
            if (k == 0) s->Merge(-1, true);
            else s->MergeTrianglesInGeneralForm(-1);
            EXPECT_TRUE(s->GetClosed());
            EXPECT_EQ(trelvik_test::CheckTopology(s.get()), "");
            EXPECT_NEAR(trelvik_test::SignedVolume(s.get()), volume, 1e-12);
            prints[k] = Fingerprint(s.get());
        }
        ASSERT_EQ(prints[0], prints[1]);
    }
}

}  // namespace
