/*
 * Carries out the mesh's element bookkeeping. The constructor ties the two sentinels to each
 * other. The Make and Delete methods append to or erase from the owning lists. ClearTriangulation
 * drops triangles and edges but keeps vertices. The Get methods copy element addresses out in list
 * order.
 */
#include <trelvik/terrain/detail/G3TMesh.h>

namespace trelvik::detail {

G3TMesh::G3TMesh()
{
    // The sentinels (invariant 3): the dummy triangle is its own neighbour
    // on every side and carries the dummy edge on every side; the dummy edge
    // continues itself at both ends and lies on the dummy triangle.
    m_DummyTriangle.SetMesh(this);
    m_DummyEdge.SetMesh(this);
    const G3TTriHandle noNeighbour(&m_DummyTriangle, 0);
    const G3TEdgeHandle noEdge(&m_DummyEdge, 0);
    for (int i = 0; i < 3; ++i) {
        m_DummyTriangle.SetTriangle(i, noNeighbour);
        m_DummyTriangle.SetEdge(i, noEdge);
    }
    // The dummy edge has two ends, so two slots; every sentinel link uses orientation 0.
    for (int i = 0; i < 2; ++i) {
        m_DummyEdge.SetEdge(i, noEdge);
        m_DummyEdge.SetTriangle(i, noNeighbour);
    }
}

G3TMesh::~G3TMesh() = default;

::G3TVertex* G3TMesh::MakeVertex(G3TReal x, G3TReal y) { return m_Vertices.Append(x, y, static_cast<unsigned char>(0)); }

G3TEdge* G3TMesh::MakeEdge(::G3TVertex* first, ::G3TVertex* second) { return m_Edges.Append(this, first, second); }

G3TTriangle* G3TMesh::MakeTriangle(::G3TVertex* origin, ::G3TVertex* destination, ::G3TVertex* apex)
{
    // The triangle constructor fills all three neighbours with the dummy triangle, so a fresh
    // triangle has no null neighbour.
    return m_Triangles.Append(this, origin, destination, apex);
}

void G3TMesh::DeleteVertex(::G3TVertex* v) { m_Vertices.Erase(v); }
void G3TMesh::DeleteEdge(G3TEdge* e) { m_Edges.Erase(e); }
void G3TMesh::DeleteTriangle(G3TTriangle* t) { m_Triangles.Erase(t); }

void G3TMesh::ClearTriangulation()
{
    m_Triangles.Clear();
    m_Edges.Clear();
    // Only neighbour 0 of the dummy triangle is reset; its other links are left as they are.
    m_DummyTriangle.SetTriangle(0, G3TTriHandle(&m_DummyTriangle, 0));
    m_HullCount = 0;
    for (::G3TVertex& v : m_Vertices) {
        // A null handle rather than the dummy: G3TSegmentInserter treats a null vertex handle as a
        // cue to locate the vertex afresh.
        v.SetTriangle(G3TTriHandle());
        v.SetMark(0);
    }
}

namespace {
template <class T>
bool CollectAddresses(const G3TList<T>& list, std::vector<T*>& out)
{
    if (list.IsEmpty())
        return false;
    out.clear();
    // Reserving the exact size keeps push_back from reallocating.
    out.reserve(list.Size());
    for (T& element : list)
        out.push_back(&element);
    return true;
}
} // namespace

bool G3TMesh::GetVertices(std::vector<::G3TVertex*>& out) const { return CollectAddresses(m_Vertices, out); }
bool G3TMesh::GetEdges(std::vector<G3TEdge*>& out) const { return CollectAddresses(m_Edges, out); }
bool G3TMesh::GetTriangles(std::vector<G3TTriangle*>& out) const { return CollectAddresses(m_Triangles, out); }

} // namespace trelvik::detail
