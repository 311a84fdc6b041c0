#include <trelvik/terrain/G3TriInterface.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/foundation/GMatrix.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/terrain/detail/G3TDelaunayBuilder.h>
#include <trelvik/terrain/detail/G3TMesh.h>
#include <trelvik/terrain/detail/G3TSegmentInserter.h>

using trelvik::detail::G3TDelaunayBuilder;
using trelvik::detail::G3TMesh;
using trelvik::detail::G3TSegmentInserter;
using trelvik::detail::G3TTriangle;

namespace {

bool IsFinite(const G3TVertex& v)
{
    return std::isfinite(v.GetX().Value()) && std::isfinite(v.GetY().Value()) && std::isfinite(v.GetZ().Value());
}

} // namespace

G3TriInterface::G3TriInterface()
    : m_pMesh(new G3TMesh()), m_XAxis{1.0, 0.0, 0.0}, m_YAxis{0.0, 1.0, 0.0}, m_ZAxis{0.0, 0.0, 1.0}
{
}

G3TriInterface::~G3TriInterface() { delete m_pMesh; }

void G3TriInterface::Set2DPlane(double* const x, double* const y)
{
    if (!x || !y)
        return;
    for (int k = 0; k < 3; ++k) {
        m_XAxis[k] = x[k];
        m_YAxis[k] = y[k];
    }
    V3Cross(m_XAxis, m_YAxis, m_ZAxis);
}

G3TVertex* G3TriInterface::AddVertex(double* const p)
{
    if (!p)
        return nullptr;
    G3TVertex* v = m_pMesh->MakeVertex(V3Dot(p, m_XAxis), V3Dot(p, m_YAxis));
    v->SetZ(V3Dot(p, m_ZAxis));
    return v;
}

void G3TriInterface::AddEdge(G3TVertex* a, G3TVertex* b)
{
    if (!a || !b || !m_pMesh->Vertices().Contains(a) || !m_pMesh->Vertices().Contains(b))
        return;
    m_Segments.emplace_back(a, b);
}

bool G3TriInterface::MakeTriangulation(BasicOptions)
{
    // A second run starts from the bare vertices, so that it gives what a
    // fresh facade with the same input gives.
    if (m_pMesh->GetTriangleCount() > 0 || m_pMesh->GetEdgeCount() > 0)
        m_pMesh->ClearTriangulation();
    G3TDelaunayBuilder(m_pMesh).Build();
    if (!m_Segments.empty()) {
        G3TSegmentInserter inserter(m_pMesh);
        for (const auto& segment : m_Segments)
            inserter.InsertSegment(segment.first, segment.second, 0);
    }
    return true;
}

G3Surface* G3TriInterface::GetSurface() { return GetSurface(new G3Surface()); }

G3Surface* G3TriInterface::GetSurface(G3Surface* s)
{
    if (!s)
        return nullptr;
    const std::size_t vertexCount = m_pMesh->GetVertexCount();
    const std::size_t triangleCount = m_pMesh->GetTriangleCount();
    // A triangulated disc with T triangles and h hull sides has (3T + h) / 2
    // sides.
    const std::size_t edgeCount = (3 * triangleCount + static_cast<std::size_t>(m_pMesh->GetHullCount())) / 2;
    // A million facets would otherwise grow the pools step by step.
    for (auto [pool, more] : {std::pair{s->GetVertexList(), vertexCount}, std::pair{s->GetEdgeList(), edgeCount},
                              std::pair{s->GetFacetList(), triangleCount}})
        if (pool != nullptr)
            pool->Reserve(static_cast<int>(more));

    // The surface vertex made for each kernel vertex, kept as an address:
    // the merge below deletes some of them, and only addresses of vertices
    // still in the pool are turned back into links. A vertex with a
    // coordinate that is not finite is in no triangle and gets none.
    std::vector<std::uintptr_t> made;
    // The surface vertices join the pool in kernel order (their ids), but
    // they are made in the order the triangles first use them: the facets
    // below then find their corners, and the edges made around them, close
    // together in memory, instead of scattered as the points were added
    // (survey points come in any order). Points in no triangle come last.
    // Nothing but the vertices' addresses differs.
    auto makeVertex = [this](G3TVertex& v) -> G3Vertex* {
        const double x = v.GetX().Value(), y = v.GetY().Value(), z = v.GetZ().Value();
        double p[3];
        for (int k = 0; k < 3; ++k)
            p[k] = (x * m_XAxis[k] + y * m_YAxis[k]) + z * m_ZAxis[k];
        return new G3Vertex(p, 0);
    };
    // The links of an earlier GetSurface name that surface's vertices.
    for (G3TVertex& v : m_pMesh->Vertices())
        v.SetG3Vertex(nullptr);
    GArrayCollection* const pool = s->GetVertexList();
    if (pool != nullptr) {
        for (G3TTriangle& t : m_pMesh->Triangles())
            for (int k = 0; k < 3; ++k) {
                G3TVertex* v = t.GetVertex(k);
                if (v != nullptr && v->GetG3Vertex() == nullptr && IsFinite(*v))
                    v->SetG3Vertex(makeVertex(*v));
            }
    }
    // In a surface that holds only the vertices made here, each carries its
    // kernel vertex's place + 1 in its object tag through the merge, so the
    // links are read back from the survivors directly (the tags are cleared
    // again); a surface with vertices of its own is relinked by address.
    const bool tagged = pool != nullptr && s->GetVertexCount() == 0 &&
                        vertexCount < static_cast<std::size_t>(UINT32_MAX);
    std::vector<G3TVertex*> byPlace;
    if (tagged)
        byPlace.reserve(vertexCount);
    else
        made.reserve(vertexCount);
    for (G3TVertex& v : m_pMesh->Vertices()) {
        G3Vertex* g = nullptr;
        if (IsFinite(v) && pool != nullptr) {
            g = v.GetG3Vertex();
            if (g == nullptr)
                g = makeVertex(v);
            s->AddVertexToCollection(g);
        }
        v.SetG3Vertex(g);
        if (tagged) {
            if (g != nullptr)
                g->tag = static_cast<std::uint32_t>(byPlace.size() + 1);
            byPlace.push_back(&v);
        } else {
            made.push_back(reinterpret_cast<std::uintptr_t>(g));
        }
    }
    for (G3TTriangle& t : m_pMesh->Triangles()) {
        G3Vertex* corners[3] = {t.GetVertex(0)->GetG3Vertex(), t.GetVertex(1)->GetG3Vertex(),
            t.GetVertex(2)->GetG3Vertex()};
        s->AddFacet(3, corners, 1, nullptr, nullptr);
    }
    for (G3TVertex& v : m_pMesh->Vertices())
        v.SetG3Vertex(nullptr);

    s->RemoveEqualsVertex();

    const int poolSize = pool ? pool->size() : 0;
    if (tagged) {
        for (int i = 0; i < poolSize; ++i) {
            G3Vertex* g = static_cast<G3Vertex*>(pool->get(i));
            byPlace[g->tag - 1]->SetG3Vertex(g);
            g->tag = 0;
        }
        return s;
    }
    std::vector<std::pair<std::uintptr_t, G3Vertex*>> kept;
    kept.reserve(static_cast<std::size_t>(poolSize));
    for (int i = 0; i < poolSize; ++i) {
        G3Vertex* g = static_cast<G3Vertex*>(pool->get(i));
        kept.emplace_back(reinterpret_cast<std::uintptr_t>(g), g);
    }
    std::sort(kept.begin(), kept.end());
    std::size_t i = 0;
    for (G3TVertex& v : m_pMesh->Vertices()) {
        const std::uintptr_t address = made[i++];
        if (!address)
            continue;
        auto it = std::lower_bound(kept.begin(), kept.end(), std::make_pair(address, static_cast<G3Vertex*>(nullptr)));
        if (it != kept.end() && it->first == address)
            v.SetG3Vertex(it->second);
    }
    return s;
}

bool G3TriInterface::option(BasicOptions) { return true; }
