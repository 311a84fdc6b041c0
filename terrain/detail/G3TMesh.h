// The triangulation kernel's mesh: vertices, constraint edges and triangles
// owned by value, with the two sentinel elements. This header also completes
// the handle algebra of G3THandle.h.
#ifndef TRELVIK_TERRAIN_DETAIL_G3TMESH_H
#define TRELVIK_TERRAIN_DETAIL_G3TMESH_H

#include <cstddef>
#include <vector>

#include <trelvik/terrain/detail/G3THandle.h>
#include <trelvik/terrain/detail/G3TList.h>
#include <trelvik/terrain/detail/G3TReal.h>
#include <trelvik/terrain/detail/G3TTriangle.h>
#include <trelvik/terrain/detail/G3TVertex.h>

namespace trelvik::detail {

// Invariants of a mesh:
//  1. It owns every element by value (G3TList); an element's address, which
//     handles and vertex pointers hold, stays valid until that element is
//     deleted, whatever is added or deleted around it.
//  2. Each list keeps the order in which its elements were made; deletion
//     keeps the order of the others. Later steps (point location, taking the
//     result out as a surface) read this order.
//  3. The dummy triangle stands for "no neighbour" and the dummy edge for
//     "no constraint", so handles inside a finished mesh never hold null.
//     After construction the dummy triangle is bonded to itself on all
//     three sides, the dummy edge to itself at both ends, the dummy edge is
//     attached to all three sides of the dummy triangle and both belong to
//     this mesh. After a Delaunay construction the dummy triangle's
//     neighbour 0 holds a handle of one hull triangle seen from inside (or
//     the dummy triangle itself when nothing was built).
//  4. The hull count is the number of convex-hull sides of the last
//     construction, 0 before one.
class G3TMesh final {
public:
    G3TMesh();
    virtual ~G3TMesh();
    G3TMesh(const G3TMesh&) = delete;
    G3TMesh& operator=(const G3TMesh&) = delete;

    // Appends a vertex (x, y, mark 0) and returns the stored element.
    virtual ::G3TVertex* MakeVertex(G3TReal x, G3TReal y);
    // Appends a new edge of this mesh from first to second.
    virtual G3TEdge* MakeEdge(::G3TVertex* first, ::G3TVertex* second);
    // Appends a new triangle (origin, destination, apex at orientation 0);
    // any vertex may be null (an outer triangle of the construction).
    virtual G3TTriangle* MakeTriangle(::G3TVertex* origin, ::G3TVertex* destination, ::G3TVertex* apex);
    // Each delete erases the element with that address in constant time;
    // an address that is not an element of this mesh changes nothing.
    virtual void DeleteVertex(::G3TVertex* v);
    virtual void DeleteEdge(G3TEdge* e);
    virtual void DeleteTriangle(G3TTriangle* t);
    // When the list is empty: false and the vector untouched. Otherwise the
    // vector is cleared and filled with every element's address in list
    // order, and the result is true.
    virtual bool GetVertices(std::vector<::G3TVertex*>& out) const;
    virtual bool GetEdges(std::vector<G3TEdge*>& out) const;
    virtual bool GetTriangles(std::vector<G3TTriangle*>& out) const;
    virtual int Verbosity() const { return 0; }
    virtual bool Option(int id) const { return id == 0; }
    virtual bool AlwaysTrue() const { return true; }

    G3TTriangle* GetDummyTriangle() { return &m_DummyTriangle; }
    const G3TTriangle* GetDummyTriangle() const { return &m_DummyTriangle; }
    G3TEdge* GetDummyEdge() { return &m_DummyEdge; }
    const G3TEdge* GetDummyEdge() const { return &m_DummyEdge; }
    int GetHullCount() const { return m_HullCount; }
    void SetHullCount(int count) { m_HullCount = count; }

    // The element lists, for walks in list order.
    const G3TList<::G3TVertex>& Vertices() const { return m_Vertices; }
    const G3TList<G3TEdge>& Edges() const { return m_Edges; }
    const G3TList<G3TTriangle>& Triangles() const { return m_Triangles; }
    std::size_t GetVertexCount() const { return m_Vertices.Size(); }
    std::size_t GetEdgeCount() const { return m_Edges.Size(); }
    std::size_t GetTriangleCount() const { return m_Triangles.Size(); }

    // --- starting a triangulation over ---
    // Deletes every triangle and constraint edge, points the dummy
    // triangle's entry back at itself, sets the hull count to 0, and gives
    // every vertex a null triangle handle and mark 0. The vertices, their
    // order, surface links and user data stay.
    void ClearTriangulation();

    // --- reserving storage ---
    // Makes room for n more triangles in one piece; changes no order,
    // address or count.
    void ReserveTriangles(std::size_t n) { m_Triangles.Reserve(n); }

private:
    G3TList<::G3TVertex> m_Vertices;
    G3TList<G3TEdge> m_Edges;
    G3TList<G3TTriangle> m_Triangles;
    G3TTriangle m_DummyTriangle;
    G3TEdge m_DummyEdge;
    int m_HullCount = 0;
};

// ---------------------------------------------------------------------------
// Element constructors that need the mesh's sentinels.

inline G3TTriangle::G3TTriangle(G3TMesh* mesh, ::G3TVertex* origin, ::G3TVertex* destination, ::G3TVertex* apex)
{
    m_Vertex[0] = reinterpret_cast<std::uintptr_t>(apex);
    m_Vertex[1] = reinterpret_cast<std::uintptr_t>(origin);
    m_Vertex[2] = reinterpret_cast<std::uintptr_t>(destination);
    if (mesh) {
        const std::uintptr_t noNeighbour = g3t_packing::Pack(G3TTriHandle(mesh->GetDummyTriangle(), 0));
        for (int i = 0; i < 3; ++i)
            m_Neighbour[i] = noNeighbour;
    }
    SetPointerPart(reinterpret_cast<std::uintptr_t>(mesh));
}

inline std::uintptr_t G3TTriangle::NoEdgeWord() const
{
    G3TMesh* mesh = GetMesh();
    return mesh ? g3t_packing::Pack(G3TEdgeHandle(mesh->GetDummyEdge(), 0)) : 0;
}

inline G3TEdge::G3TEdge(G3TMesh* mesh, ::G3TVertex* first, ::G3TVertex* second) : m_pMesh(mesh)
{
    m_Vertex[0] = first;
    m_Vertex[1] = second;
    if (mesh) {
        const std::uintptr_t noEdge = g3t_packing::Pack(G3TEdgeHandle(mesh->GetDummyEdge(), 0));
        const std::uintptr_t noTriangle = g3t_packing::Pack(G3TTriHandle(mesh->GetDummyTriangle(), 0));
        for (int i = 0; i < 2; ++i) {
            m_Edge[i] = noEdge;
            m_Triangle[i] = noTriangle;
        }
    }
}

// ---------------------------------------------------------------------------
// Triangle handle algebra.

inline void G3TTriHandle::Sym() { *this = m_pTriangle->GetTriangle(m_Orientation); }
inline void G3TTriHandle::Sym(const G3TTriHandle& from) { *this = from.m_pTriangle->GetTriangle(from.m_Orientation); }

inline void G3TTriHandle::OrgNext() { Prev(); Sym(); }
inline void G3TTriHandle::OrgNext(const G3TTriHandle& from) { Prev(from); Sym(); }
inline void G3TTriHandle::OrgPrev() { Sym(); Next(); }
inline void G3TTriHandle::OrgPrev(const G3TTriHandle& from) { Sym(from); Next(); }
inline void G3TTriHandle::DestNext() { Sym(); Prev(); }
inline void G3TTriHandle::DestNext(const G3TTriHandle& from) { Sym(from); Prev(); }
inline void G3TTriHandle::DestPrev() { Next(); Sym(); }
inline void G3TTriHandle::DestPrev(const G3TTriHandle& from) { Next(from); Sym(); }
inline void G3TTriHandle::RightNext() { Sym(); Next(); Sym(); }
inline void G3TTriHandle::RightNext(const G3TTriHandle& from) { Sym(from); Next(); Sym(); }
inline void G3TTriHandle::RightPrev() { Sym(); Prev(); Sym(); }
inline void G3TTriHandle::RightPrev(const G3TTriHandle& from) { Sym(from); Prev(); Sym(); }

inline ::G3TVertex* G3TTriHandle::Org() const { return m_pTriangle->GetVertex(kPlus1Mod3[m_Orientation]); }
inline ::G3TVertex* G3TTriHandle::Dest() const { return m_pTriangle->GetVertex(kMinus1Mod3[m_Orientation]); }
inline ::G3TVertex* G3TTriHandle::Apex() const { return m_pTriangle->GetVertex(m_Orientation); }
inline void G3TTriHandle::SetOrg(::G3TVertex* v) const { m_pTriangle->SetVertex(kPlus1Mod3[m_Orientation], v); }
inline void G3TTriHandle::SetDest(::G3TVertex* v) const { m_pTriangle->SetVertex(kMinus1Mod3[m_Orientation], v); }
inline void G3TTriHandle::SetApex(::G3TVertex* v) const { m_pTriangle->SetVertex(m_Orientation, v); }
inline void G3TTriHandle::SetVertices(::G3TVertex* origin, ::G3TVertex* destination, ::G3TVertex* apex) const
{
    SetOrg(origin);
    SetDest(destination);
    SetApex(apex);
}

inline void G3TTriHandle::Bond(const G3TTriHandle& other) const
{
    m_pTriangle->SetTriangle(m_Orientation, other);
    other.m_pTriangle->SetTriangle(other.m_Orientation, *this);
}

inline void G3TTriHandle::Dissolve() const
{
    G3TMesh* mesh = m_pTriangle->GetMesh();
    m_pTriangle->SetTriangle(m_Orientation, G3TTriHandle(mesh ? mesh->GetDummyTriangle() : nullptr, 0));
}

inline void G3TTriHandle::AttachEdge(const G3TEdgeHandle& eh) const
{
    m_pTriangle->SetEdge(m_Orientation, eh);
    eh.GetEdge()->SetTriangle(eh.GetOrientation(), *this);
}

inline void G3TTriHandle::DetachEdge() const
{
    G3TMesh* mesh = m_pTriangle->GetMesh();
    m_pTriangle->SetEdge(m_Orientation, G3TEdgeHandle(mesh ? mesh->GetDummyEdge() : nullptr, 0));
}

inline G3TEdgeHandle G3TTriHandle::EdgeOnSide() const { return m_pTriangle->GetEdge(m_Orientation); }

inline void G3TTriHandle::TriangleOnSide(const G3TEdgeHandle& eh)
{
    *this = eh.GetEdge()->GetTriangle(eh.GetOrientation());
}

inline bool G3TTriHandle::IsDummy() const
{
    if (!m_pTriangle)
        return false;
    const G3TMesh* mesh = m_pTriangle->GetMesh();
    return mesh && m_pTriangle == mesh->GetDummyTriangle();
}

// ---------------------------------------------------------------------------
// Edge handle algebra.

inline ::G3TVertex* G3TEdgeHandle::Org() const { return m_pEdge->GetVertex(m_Orientation); }
inline ::G3TVertex* G3TEdgeHandle::Dest() const { return m_pEdge->GetVertex(1 - m_Orientation); }
inline void G3TEdgeHandle::SetOrg(::G3TVertex* v) const { m_pEdge->SetVertex(m_Orientation, v); }
inline void G3TEdgeHandle::SetDest(::G3TVertex* v) const { m_pEdge->SetVertex(1 - m_Orientation, v); }
inline void G3TEdgeHandle::Pivot() { *this = m_pEdge->GetEdge(m_Orientation); }
inline void G3TEdgeHandle::Pivot(const G3TEdgeHandle& from) { *this = from.m_pEdge->GetEdge(from.m_Orientation); }
inline void G3TEdgeHandle::Next() { *this = m_pEdge->GetEdge(1 - m_Orientation); }
inline void G3TEdgeHandle::Next(const G3TEdgeHandle& from) { *this = from.m_pEdge->GetEdge(1 - from.m_Orientation); }

inline void G3TEdgeHandle::Bond(const G3TEdgeHandle& other) const
{
    m_pEdge->SetEdge(m_Orientation, other);
    other.m_pEdge->SetEdge(other.m_Orientation, *this);
}

inline void G3TEdgeHandle::Dissolve() const
{
    G3TMesh* mesh = m_pEdge->GetMesh();
    m_pEdge->SetEdge(m_Orientation, G3TEdgeHandle(mesh ? mesh->GetDummyEdge() : nullptr, 0));
}

inline void G3TEdgeHandle::DetachTriangle() const
{
    G3TMesh* mesh = m_pEdge->GetMesh();
    m_pEdge->SetTriangle(m_Orientation, G3TTriHandle(mesh ? mesh->GetDummyTriangle() : nullptr, 0));
}

inline bool G3TEdgeHandle::IsDummy() const
{
    if (!m_pEdge)
        return false;
    const G3TMesh* mesh = m_pEdge->GetMesh();
    return mesh && m_pEdge == mesh->GetDummyEdge();
}

} // namespace trelvik::detail

#endif
