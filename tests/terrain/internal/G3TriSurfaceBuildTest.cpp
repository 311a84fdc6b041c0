// The surface of a triangulation built straight into a fresh surface (one
// vertex per group of exact copies, each at its final place) against the
// plain form (a vertex per kernel vertex, then the merge of coincident
// vertices): whole surfaces compared element by element, ids, positions,
// loops, rings and the kernel vertices' links.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/terrain/G3TriInterface.h>
#include <trelvik/terrain/detail/G3TMesh.h>
#include <trelvik/terrain/detail/G3TVertex.h>
#include <trelvik/terrain/detail/G3TriSurfaceBuild.h>

#include "support/StructureFingerprint.h"

namespace {

struct SurfaceDeleter {
    void operator()(G3Surface* s) const { delete s; }
};
using SurfacePtr = std::unique_ptr<G3Surface, SurfaceDeleter>;

template <class T>
T* At(GArrayCollection* pool, int i)
{
    return static_cast<T*>(pool->get(i));
}

long IdOf(const G3Obj* x) { return x != nullptr ? x->GetId() : -1; }

// Every element of a and b in pool order: the same structure (ids,
// positions bit for bit, planes, flags, every link of every edge, vertex
// and facet), and in both ids equal to places, triangles only, no scratch
// link left and the same tags.
void ExpectSameSurface(G3Surface* a, G3Surface* b, const std::string& what)
{
    EXPECT_EQ(trelvik_test::StructureFingerprint(a), trelvik_test::StructureFingerprint(b)) << what;
    for (G3Surface* s : {a, b}) {
        for (int i = 0; i < s->GetVertexCount(); ++i) {
            G3Vertex* v = At<G3Vertex>(s->GetVertexList(), i);
            ASSERT_EQ(v->GetId(), i) << what;
            ASSERT_EQ(v->GetExData(), nullptr) << what;
        }
        for (int i = 0; i < s->GetEdgeCount(); ++i)
            ASSERT_EQ(At<G3Edge>(s->GetEdgeList(), i)->GetId(), i) << what;
        for (int i = 0; i < s->GetFacetCount(); ++i) {
            G3Facet* f = At<G3Facet>(s->GetFacetList(), i);
            ASSERT_EQ(f->GetId(), i) << what;
            EXPECT_EQ(f->GetVertexCount(), 3) << what << " facet " << i;
        }
    }
    for (int i = 0; i < a->GetVertexCount() && i < b->GetVertexCount(); ++i)
        EXPECT_EQ(At<G3Vertex>(a->GetVertexList(), i)->tag, At<G3Vertex>(b->GetVertexList(), i)->tag) << what;
}

// A facade filled by `fill` twice, once per form; compares the surfaces
// and the links of every kernel vertex. Answers whether the direct form
// was taken.
template <class Fill>
bool CompareForms(Fill fill, const std::string& what)
{
    G3TriInterface direct, plain;
    std::vector<G3TVertex*> dv = fill(direct);
    std::vector<G3TVertex*> pv = fill(plain);
    direct.MakeTriangulation();
    plain.MakeTriangulation();
    const long before = trelvik::detail::TriSurfaceDirectBuilds();
    SurfacePtr a(direct.GetSurface());
    const bool took = trelvik::detail::TriSurfaceDirectBuilds() == before + 1;
    const bool was = trelvik::detail::SetTriSurfaceDirectBuild(false);
    SurfacePtr b(plain.GetSurface());
    trelvik::detail::SetTriSurfaceDirectBuild(was);
    ExpectSameSurface(a.get(), b.get(), what);
    EXPECT_EQ(dv.size(), pv.size());
    for (std::size_t i = 0; i < dv.size() && i < pv.size(); ++i)
        EXPECT_EQ(IdOf(dv[i]->GetG3Vertex()), IdOf(pv[i]->GetG3Vertex())) << what << " kernel vertex " << i;
    return took;
}

// Survey points with what the merge has to deal with: exact copies of an
// earlier point (some of which the triangulation keeps instead of the
// first copy), points over another at another height, and copies of edge
// midpoints as a refinement adds them (each midpoint twice).
std::vector<G3TVertex*> Scattered(G3TriInterface& tri, unsigned seed, int n, double nearRate)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 100.0);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> xyz;
    std::vector<G3TVertex*> out;
    auto add = [&](double x, double y, double z) {
        double p[3] = {x, y, z};
        xyz.insert(xyz.end(), p, p + 3);
        out.push_back(tri.AddVertex(p));
    };
    for (int i = 0; i < n; ++i) {
        const double r = unit(rng);
        if (!xyz.empty() && r < 0.15) {
            const std::size_t k = 3 * (rng() % (xyz.size() / 3));
            add(xyz[k], xyz[k + 1], xyz[k + 2]);
        } else if (!xyz.empty() && r < 0.2) {
            const std::size_t k = 3 * (rng() % (xyz.size() / 3));
            add(xyz[k], xyz[k + 1], xyz[k + 2] + 1.0);
        } else if (r < 0.35) {
            if (xyz.size() < 6) {
                add(u(rng), u(rng), 5.0 * unit(rng));
                continue;
            }
            const std::size_t j = 3 * (rng() % (xyz.size() / 3)), k = 3 * (rng() % (xyz.size() / 3));
            const double m[3] = {(xyz[j] + xyz[k]) / 2, (xyz[j + 1] + xyz[k + 1]) / 2, (xyz[j + 2] + xyz[k + 2]) / 2};
            add(m[0], m[1], m[2]);
            add(m[0], m[1], m[2]);
        } else if (!xyz.empty() && r < 0.35 + nearRate) {
            // Closer than the merge's tolerance, apart in the plan.
            const std::size_t k = 3 * (rng() % (xyz.size() / 3));
            add(xyz[k] + 4e-7, xyz[k + 1] - 3e-7, xyz[k + 2]);
        } else {
            add(u(rng), u(rng), 5.0 * unit(rng));
        }
    }
    return out;
}

}  // namespace

// Seeded random terrains with exact copies only: the direct form is taken
// and gives the plain form's surface. With near copies as well the plain
// form is taken and the result is the same too.
TEST(G3TriSurfaceBuild, DirectFormGivesThePlainFormsSurface)
{
    for (unsigned seed = 1; seed <= 12; ++seed) {
        const std::string what = "seed " + std::to_string(seed);
        EXPECT_TRUE(CompareForms([&](G3TriInterface& t) { return Scattered(t, seed, 600, 0.0); }, what)) << what;
        CompareForms([&](G3TriInterface& t) { return Scattered(t, seed, 600, 0.02); }, what + " near");
    }
}

// Break lines, a tilted frame, a point that is not finite, points that
// repeat across a grid whose cells split them (a regular lattice puts many
// points on cell sides), and a cluster far from the rest.
TEST(G3TriSurfaceBuild, DirectFormAgreesOnLatticesFramesAndBreakLines)
{
    auto lattice = [](G3TriInterface& t) {
        std::vector<G3TVertex*> out;
        for (int pass = 0; pass < 2; ++pass)
            for (int i = 0; i < 30; ++i)
                for (int j = 0; j < 30; ++j) {
                    double p[3] = {0.5 * i, 0.5 * j, 0.01 * i * j};
                    out.push_back(t.AddVertex(p));
                }
        t.AddEdge(out[0], out[899]);
        t.AddEdge(out[29], out[870]);
        return out;
    };
    EXPECT_TRUE(CompareForms(lattice, "lattice"));

    auto framed = [](G3TriInterface& t) {
        double x[3] = {0.0, 1.0, 0.0}, y[3] = {0.0, 0.0, 1.0};
        t.Set2DPlane(x, y);
        std::vector<G3TVertex*> out = Scattered(t, 77, 300, 0.0);
        double bad[3] = {1.0, std::nan(""), 2.0};
        out.push_back(t.AddVertex(bad));
        t.AddEdge(out[3], out[40]);
        return out;
    };
    EXPECT_TRUE(CompareForms(framed, "frame"));

    auto cluster = [](G3TriInterface& t) {
        std::vector<G3TVertex*> out = Scattered(t, 91, 200, 0.0);
        std::mt19937 rng(5);
        std::uniform_real_distribution<double> u(0.0, 1e-4);
        for (int i = 0; i < 200; ++i) {
            double p[3] = {1e5 + u(rng), 1e5 + u(rng), u(rng)};
            out.push_back(t.AddVertex(p));
            out.push_back(t.AddVertex(p));
        }
        return out;
    };
    CompareForms(cluster, "cluster");
}

namespace {

// A facade whose kernel mesh a test may rewire.
class OpenFacade : public G3TriInterface {
public:
    using G3TriInterface::GetMesh;
};

// Makes the last triangle (in list order) that has a point's first copy as
// a corner use a later copy of the point instead, which no triangle uses:
// two copies of one point are then both corners. Answers whether there was
// such a pair.
bool UseTwoCopiesAsCorners(OpenFacade& tri)
{
    trelvik::detail::G3TMesh* mesh = tri.GetMesh();
    std::vector<G3TVertex*> vertices;
    mesh->GetVertices(vertices);
    std::vector<trelvik::detail::G3TTriangle*> triangles;
    mesh->GetTriangles(triangles);
    auto used = [&](const G3TVertex* v) {
        for (auto* t : triangles)
            for (int k = 0; k < 3; ++k)
                if (t->GetVertex(k) == v)
                    return true;
        return false;
    };
    auto same = [](const G3TVertex* a, const G3TVertex* b) {
        return a->GetX().Value() == b->GetX().Value() && a->GetY().Value() == b->GetY().Value() &&
               a->GetZ().Value() == b->GetZ().Value();
    };
    for (std::size_t j = 0; j < vertices.size(); ++j) {
        if (used(vertices[j]))
            continue;
        for (std::size_t f = 0; f < j; ++f) {
            if (!same(vertices[f], vertices[j]) || !used(vertices[f]))
                continue;
            for (auto it = triangles.rbegin(); it != triangles.rend(); ++it)
                for (int k = 0; k < 3; ++k)
                    if ((*it)->GetVertex(k) == vertices[f]) {
                        (*it)->SetVertex(k, vertices[j]);
                        return true;
                    }
        }
    }
    return false;
}

}  // namespace

// Two copies of one point that are both corners fail the direct form only
// once it has added facets for the triangles before: what it added is taken
// back and the plain form gives the surface, as it does alone.
TEST(G3TriSurfaceBuild, CornersOnTwoCopiesFallBackToThePlainForm)
{
    for (unsigned seed = 1; seed <= 4; ++seed) {
        const std::string what = "seed " + std::to_string(seed);
        OpenFacade direct, plain;
        std::vector<G3TVertex*> dv = Scattered(direct, seed, 400, 0.0);
        std::vector<G3TVertex*> pv = Scattered(plain, seed, 400, 0.0);
        direct.MakeTriangulation();
        plain.MakeTriangulation();
        ASSERT_TRUE(UseTwoCopiesAsCorners(direct)) << what;
        ASSERT_TRUE(UseTwoCopiesAsCorners(plain)) << what;
        const long before = trelvik::detail::TriSurfaceDirectBuilds();
        SurfacePtr a(direct.GetSurface());
        EXPECT_EQ(trelvik::detail::TriSurfaceDirectBuilds(), before) << what;
        const bool was = trelvik::detail::SetTriSurfaceDirectBuild(false);
        SurfacePtr b(plain.GetSurface());
        trelvik::detail::SetTriSurfaceDirectBuild(was);
        ExpectSameSurface(a.get(), b.get(), what);
        ASSERT_EQ(dv.size(), pv.size());
        for (std::size_t i = 0; i < dv.size(); ++i)
            EXPECT_EQ(IdOf(dv[i]->GetG3Vertex()), IdOf(pv[i]->GetG3Vertex())) << what << " kernel vertex " << i;
    }
}
