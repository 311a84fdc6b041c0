// The links from the kernel vertices to the vertices of the surface taken
// out: read back from the vertices' tags for a fresh surface, and by address
// (the plain form) for a surface that holds vertices of its own.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/terrain/G3TriInterface.h>
#include <trelvik/terrain/detail/G3TVertex.h>

namespace {

struct SurfaceDeleter {
    void operator()(G3Surface* s) const { delete s; }
};
using SurfacePtr = std::unique_ptr<G3Surface, SurfaceDeleter>;

G3Vertex* VertexAt(G3Surface* s, int i) { return static_cast<G3Vertex*>(s->GetVertexList()->get(i)); }

// A surface holding one triangle far from the points below.
G3Surface* FarTriangle()
{
    auto* s = new G3Surface();
    G3Vertex* v[3] = {s->AddVertex(1e6, 1e6, 0.0), s->AddVertex(1e6 + 1.0, 1e6, 0.0),
                      s->AddVertex(1e6, 1e6 + 1.0, 0.0)};
    s->AddFacet(3, v, 1, nullptr, nullptr);
    return s;
}

}  // namespace

// Points with exact repeats (dropped by the triangulation), near repeats
// that the merge of coincident vertices joins (closer than its tolerance
// but apart in the plan) and a point that is not finite.
TEST(G3TriInterfaceLinks, FreshAndOccupiedSurfacesLinkTheSameVertices)
{
    for (unsigned seed : {3u, 4u, 5u}) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> u(0.0, 50.0);
        G3TriInterface tri;
        std::vector<G3TVertex*> handles;
        std::vector<double> xyz;
        for (int i = 0; i < 400; ++i) {
            double p[3];
            const unsigned kind = rng() % 10;
            if (kind == 0 && !xyz.empty()) {
                const std::size_t k = 3 * (rng() % (xyz.size() / 3));
                p[0] = xyz[k];
                p[1] = xyz[k + 1];
                p[2] = xyz[k + 2];
            } else if (kind == 1 && !xyz.empty()) {
                const std::size_t k = 3 * (rng() % (xyz.size() / 3));
                p[0] = xyz[k] + 3e-7;
                p[1] = xyz[k + 1] - 2e-7;
                p[2] = xyz[k + 2] + 1e-7;
            } else {
                p[0] = u(rng);
                p[1] = u(rng);
                p[2] = 0.1 * u(rng);
            }
            if (i == 200)
                p[2] = std::nan("");
            xyz.insert(xyz.end(), p, p + 3);
            handles.push_back(tri.AddVertex(p));
        }
        tri.MakeTriangulation();

        SurfacePtr fresh(tri.GetSurface());
        std::vector<G3Vertex*> freshLinks;
        for (G3TVertex* h : handles)
            freshLinks.push_back(h->GetG3Vertex());
        SurfacePtr occupied(tri.GetSurface(FarTriangle()));
        ASSERT_EQ(occupied->GetVertexCount(), fresh->GetVertexCount() + 3);

        int linked = 0;
        for (std::size_t i = 0; i < handles.size(); ++i) {
            G3Vertex* a = freshLinks[i];
            G3Vertex* b = handles[i]->GetG3Vertex();
            ASSERT_EQ(a == nullptr, b == nullptr) << "seed " << seed << " point " << i;
            if (a == nullptr)
                continue;
            ++linked;
            ASSERT_EQ(VertexAt(fresh.get(), static_cast<int>(a->GetId())), a);
            EXPECT_EQ(a->GetId() + 3, b->GetId()) << "seed " << seed << " point " << i;
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(a->GetXYZ()[k], b->GetXYZ()[k]);
        }
        // Every surface vertex is some point's link, and the tags that
        // carried the links are cleared again.
        EXPECT_EQ(linked, fresh->GetVertexCount()) << "seed " << seed;
        EXPECT_LT(fresh->GetVertexCount(), static_cast<int>(handles.size()) - 20);
        for (int i = 0; i < fresh->GetVertexCount(); ++i)
            EXPECT_EQ(VertexAt(fresh.get(), i)->tag, 0u);
    }
}
