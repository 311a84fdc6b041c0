// Winged edges, their corner records and the vertex iterators.
#ifndef TRELVIK_MESH_G3EDGE_H
#define TRELVIK_MESH_G3EDGE_H

#include <cstddef>

#include <trelvik/foundation/GObj.h>
#include <trelvik/foundation/GHeap.h>
#include <trelvik/foundation/TrelvikExport.h>
#include <trelvik/mesh/G3Obj.h>
#include <trelvik/mesh/G3Vertex.h>

class GEnvelope;
class GHeap;
class GMemoryAllocator;
class G3Facet;
class G3Normal;
class G3Point;
class G3TexCoo;

// Normal and texture coordinate of each of an edge's four facet corners
// (facet 1 or 2, at vertex 1 or 2). The pointers are not owned: normals and
// texture coordinates belong to the shell's pools. All eight start null.
class TRELVIK_API G3EdgeGeometry : public GObj {
    TRELVIK_POOLED_CLASS(G3EdgeGeometry)

public:
    G3EdgeGeometry();
    ~G3EdgeGeometry() override;

    // Copies the eight pointers of other (a G3EdgeGeometry).
    void Copy(GObj* other) override;
    // A new record from the pool with the eight pointers copied.
    GObj* Duplicate() override;

    // Each getter returns the corner's normal and puts its texture coordinate
    // in *t (t may be null).
    G3Normal* GetFacet1V1(G3TexCoo** t) const;
    G3Normal* GetFacet1V2(G3TexCoo** t) const;
    G3Normal* GetFacet2V1(G3TexCoo** t) const;
    G3Normal* GetFacet2V2(G3TexCoo** t) const;
    void SetFacet1V1(G3Normal* n, G3TexCoo* t);
    void SetFacet1V2(G3Normal* n, G3TexCoo* t);
    void SetFacet2V1(G3Normal* n, G3TexCoo* t);
    void SetFacet2V2(G3Normal* n, G3TexCoo* t);
    // Exchanges the vertex-1 and vertex-2 corners of each side.
    void SwapVertex();

private:
    G3Normal* m_Normal[4];  // facet 1 at v1, facet 1 at v2, facet 2 at v1, facet 2 at v2
    G3TexCoo* m_TexCoo[4];  // the same four corners
};

// Winged edge.
//
// Invariants of the winged structure (vertices, edges and facet loops):
//  1. A vertex's edges form a null-terminated list: the vertex's first edge,
//     then for each edge the link of the end that is this vertex (the
//     vertex-1 link when the vertex is the edge's vertex 1, otherwise the
//     vertex-2 link), until a null link; the vertex's last edge has a null
//     link for it. The list is not a ring, has no order of meaning, and new
//     entries are appended at the tail.
//  2. A facet's loop is a null-terminated list in the same way: the facet's
//     first edge, then for each edge its facet-1 link when the facet is the
//     edge's facet 1, otherwise its facet-2 link, until a null link at the
//     facet's last edge. The loop closes geometrically (consecutive edges
//     share a vertex and the last edge meets the first) but not through the
//     links.
//  3. Every edge of a facet's loop has that facet on exactly one of its
//     sides; a loop that runs twice through a vertex pair (a bridge to a
//     hole) does so through two distinct edges.
//  4. Facet 1 and facet 2 carry no orientation. The direction in which a
//     loop passes an edge is read from the vertex that the edge shares with
//     the next edge of the loop (G3Facet::GetMoveDirection); every traversal
//     reads direction that way.
//  5. No edge joins a vertex to itself; every walk relies on it.
//  6. A corner of the geometry record belongs to a side and a vertex: the
//     record's V1 and V2 corners follow vertex 1 and vertex 2, so SwapVertex
//     swaps them along with the vertices.
//
// Setting one field through its accessor changes no other field: keeping the
// lists consistent is the job of G3Vertex::AddEdge/RemoveEdge, the loop edits
// of G3Facet and the shell and surface operations.
class TRELVIK_API G3Edge : public G3Obj {
    TRELVIK_POOLED_CLASS(G3Edge)

public:
    // Flag bits (low bits of the flags word).
    static constexpr long FLAG_VISIBLE = 0x1;
    static constexpr long FLAG_FORM_MAKING = 0x2;
    static constexpr long FLAG_NEW = 0x4;

    // Both constructors leave links, facets and the record null and set the
    // flags to Visible; they do not enter the edge into the vertices' lists.
    G3Edge();
    G3Edge(G3Vertex* v1, G3Vertex* v2);
    // Copies take every field; the corner record is copied, never shared.
    G3Edge(const G3Edge& other);
    G3Edge& operator=(const G3Edge& other);
    // Deletes the corner record.
    ~G3Edge() override;

    // G3Obj copy, then vertices, vertex links, facets and facet links of
    // other (a G3Edge); the corner record becomes a duplicate of other's, or
    // none when other has none.
    void Copy(GObj* other) override;
    // A new pooled edge copied from this one.
    GObj* Duplicate() override;

    // --- fields ---
    G3Vertex* GetVertex1() const { return m_Vertex1; }
    G3Vertex* GetVertex2() const { return m_Vertex2; }
    void SetVertex1(G3Vertex* v) { m_Vertex1 = v; }
    void SetVertex2(G3Vertex* v) { m_Vertex2 = v; }
    G3Facet* GetFacet1() const { return m_Facet1; }
    G3Facet* GetFacet2() const { return m_Facet2; }
    void SetFacet1(G3Facet* f) { m_Facet1 = f; }
    void SetFacet2(G3Facet* f) { m_Facet2 = f; }
    G3Edge* GetVertex1Edge() const { return m_Vertex1Edge; }
    G3Edge* GetVertex2Edge() const { return m_Vertex2Edge; }
    void SetVertex1Edge(G3Edge* e) { m_Vertex1Edge = e; }
    void SetVertex2Edge(G3Edge* e) { m_Vertex2Edge = e; }
    G3Edge* GetFacet1Edge() const { return m_Facet1Edge; }
    G3Edge* GetFacet2Edge() const { return m_Facet2Edge; }
    void SetFacet1Edge(G3Edge* e) { m_Facet1Edge = e; }
    void SetFacet2Edge(G3Edge* e) { m_Facet2Edge = e; }
    G3EdgeGeometry* GetGeometry() const { return m_Geometry; }

    // --- list steps (invariants 1 and 2) ---
    // The link of v's end: the next edge in v's edge list.
    G3Edge* GetVertexLink(const G3Vertex* v) const { return v == m_Vertex1 ? m_Vertex1Edge : m_Vertex2Edge; }
    void SetVertexLink(const G3Vertex* v, G3Edge* e) {
        if (v == m_Vertex1) m_Vertex1Edge = e; else m_Vertex2Edge = e;
    }
    // The link of f's side: the next edge of f's loop.
    G3Edge* GetFacetLink(const G3Facet* f) const { return f == m_Facet1 ? m_Facet1Edge : m_Facet2Edge; }
    void SetFacetLink(const G3Facet* f, G3Edge* e) {
        if (f == m_Facet1) m_Facet1Edge = e; else m_Facet2Edge = e;
    }
    // The end that is not v (vertex 1 when v is neither end).
    G3Vertex* GetOtherVertex(const G3Vertex* v) const { return v == m_Vertex1 ? m_Vertex2 : m_Vertex1; }
    // The facet on the side that f does not take.
    G3Facet* GetOtherFacet(const G3Facet* f) const { return f == m_Facet1 ? m_Facet2 : m_Facet1; }
    bool HasVertex(const G3Vertex* v) const { return v == m_Vertex1 || v == m_Vertex2; }

    // --- flags ---
    bool GetVisible() const { return (GetFlags() & FLAG_VISIBLE) != 0; }
    void SetVisible() { SetFlags(GetFlags() | FLAG_VISIBLE); }
    void ClearVisible() { ClearFlags(FLAG_VISIBLE); }
    void SetUnVisible() { ClearVisible(); }
    bool GetFormMaking() const { return (GetFlags() & FLAG_FORM_MAKING) != 0; }
    void SetFormMaking() { SetFlags(GetFlags() | FLAG_FORM_MAKING); }
    void ClearFormMaking() { ClearFlags(FLAG_FORM_MAKING); }
    bool GetNew() const { return (GetFlags() & FLAG_NEW) != 0; }
    void SetNew() { SetFlags(GetFlags() | FLAG_NEW); }
    void ClearNew() { ClearFlags(FLAG_NEW); }
    // Neither Visible nor FormMaking.
    bool IsInvisible() const { return (GetFlags() & (FLAG_VISIBLE | FLAG_FORM_MAKING)) == 0; }

    // --- corner data ---
    // Corner normal and texture coordinate (t may be null); null for both
    // when the edge has no record.
    G3Normal* GetFacet1V1(G3TexCoo** t) const;
    G3Normal* GetFacet1V2(G3TexCoo** t) const;
    G3Normal* GetFacet2V1(G3TexCoo** t) const;
    G3Normal* GetFacet2V2(G3TexCoo** t) const;
    // Without a record and with n and t both null nothing happens; otherwise
    // the record is made on demand and the corner set.
    void SetFacet1V1(G3Normal* n, G3TexCoo* t);
    void SetFacet1V2(G3Normal* n, G3TexCoo* t);
    void SetFacet2V1(G3Normal* n, G3TexCoo* t);
    void SetFacet2V2(G3Normal* n, G3TexCoo* t);
    bool HasGeometry() const { return m_Geometry != nullptr; }
    // A record exists and the vertex-1 corner normal of f's side is set.
    bool HasGeometry(G3Facet* f) const;
    // Corners at vertex 1 and vertex 2 of f's side (facet 1's side when f is
    // facet 1, otherwise facet 2's); true when the vertex-1 normal is set.
    // Any output may be null.
    bool GetNormals(G3Facet* f, G3Normal** n1, G3TexCoo** t1, G3Normal** n2, G3TexCoo** t2) const;
    // The same for side 1 when side is 1, otherwise side 2.
    bool GetNormals(int side, G3Normal** n1, G3TexCoo** t1, G3Normal** n2, G3TexCoo** t2) const;
    // Sets both corners of f's side so that (na, ta) lands at end a and
    // (nb, tb) at the other end.
    void SetNormals(G3Facet* f, G3Vertex* a, G3Normal* na, G3TexCoo* ta, G3Vertex* b, G3Normal* nb,
                    G3TexCoo* tb);
    // With g: copies g's eight pointers into this edge's record (made when
    // missing; g stays the caller's). With null: deletes the record.
    void SetGeometry(G3EdgeGeometry* g);

    // Exchanges the vertices, the vertex links and the record's vertex-1 and
    // vertex-2 corners; facets and facet links stay.
    void SwapVertex();

    // --- queries ---
    // The two edges share at least one vertex.
    bool IsLink(G3Edge* e) const;
    // They join the same two vertices, in either order.
    bool IsVertexEquals(G3Edge* e) const;
    // The edge lies between f and g (either way round).
    bool FacetEqu(G3Facet* f, G3Facet* g) const;

    static void CalcCentrePoint(G3Vertex* a, G3Vertex* b, double* out);
    double GetSizeXYZ() const;
    static double GetSizeXYZ(const double* a, const double* b);
    double GetSizeXY() const;
    double GetSize(int i, int j) const;
    GEnvelope* FormEnvelope(GEnvelope* box) const;

    // Projection of p on the edge's line: out the foot, *t the distance from
    // vertex 1 along the edge; true when the foot lies on the edge (within
    // the point tolerance).
    bool FindProjection(const double* p, double* out, double* t) const;

    // For two edges sharing a vertex: b the shared vertex, a the other end of
    // e1, c the other end of e2; all null when they share none.
    static void GetTriangleVertex(G3Edge* e1, G3Edge* e2, G3Vertex** a, G3Vertex** b, G3Vertex** c);
    // Cosine of the angle at the shared vertex (0 when degenerate).
    static double GetCosAngle(G3Edge* e1, G3Edge* e2);
    // Area of the triangle the two edges span (they must share a vertex).
    static double CalcRealSquareOfTriangle(G3Edge* e1, G3Edge* e2);

    // Corner data at a point p of the segment vA-vB, interpolated per axis.
    // nOut and tOut are new objects owned by the caller (in no shell), or null:
    // nOut when nA or nB is missing, tOut also when tA or tB is missing.
    static void Interpolate(G3Point* vA, G3Normal* nA, G3TexCoo* tA, G3Point* vB, G3Normal* nB,
                            G3TexCoo* tB, const double* p, G3Normal** nOut, G3TexCoo** tOut);

    // Whether the edge shapes the outline of the mesh.
    bool IsEdgeOnMesh() const;
    // Silhouette test for drawing (view along z, or from the origin when
    // perspective).
    bool IsEdgeVisibleForDrawing(bool perspective) const;
    // Whether the edge's two facets may be merged: each touches the other
    // along one unbroken run of edges. False for an edge with a free side.
    bool IsLegalForMerge() const;

protected:
    // f's loop, walked around, changes between "lies between a and b" and
    // "does not" exactly twice.
    static bool IsLegalForMerge(G3Facet* f, G3Facet* a, G3Facet* b);

private:
    G3EdgeGeometry* MakeGeometry();
    // The vertices, facets and all four links of other; not the corner record.
    void CopyLinks(const G3Edge& other);

    G3Vertex* m_Vertex1;
    G3Vertex* m_Vertex2;
    G3Edge* m_Vertex1Edge;
    G3Edge* m_Vertex2Edge;
    G3Facet* m_Facet1;
    G3Facet* m_Facet2;
    G3Edge* m_Facet1Edge;
    G3Edge* m_Facet2Edge;
    G3EdgeGeometry* m_Geometry;
};

// Walks a vertex's edge list from its first edge.
class TRELVIK_API G3VertexEdgeIterator : public GIterator {
public:
    explicit G3VertexEdgeIterator(G3Vertex* v);
    bool hasNext() override;
    GObj* next() override;

protected:
    G3Edge* m_CurrentEdge;
    G3Vertex* m_Vertex;
};

// Walks a vertex's edge list and yields the far end of each edge.
class TRELVIK_API G3VertexVertexIterator : public G3VertexEdgeIterator {
public:
    explicit G3VertexVertexIterator(G3Vertex* v);
    GObj* next() override;
};

#endif
