// Mesh vertex: a point with the list of edges that meet at it.
#ifndef TRELVIK_MESH_G3VERTEX_H
#define TRELVIK_MESH_G3VERTEX_H

#include <cstddef>

#include <trelvik/foundation/GHeap.h>
#include <trelvik/foundation/TrelvikExport.h>
#include <trelvik/mesh/G3Point.h>

class GArrayCollection;
class GHeap;
class GMemoryAllocator;
class G3Edge;
class G3Facet;
class G3Normal;
class G3TexCoo;

// A vertex's edges form a null-terminated list threaded through the edges:
// the first edge, then for each edge the link of the end that is this vertex
// (its vertex-1 link when this vertex is its vertex 1, otherwise its vertex-2
// link), until a null link at the last edge. The list is not a ring and its
// order means nothing; new edges go to the tail. The invariants of the whole
// winged structure are listed at G3Edge.
class TRELVIK_API G3Vertex : public G3Normal {
    TRELVIK_POOLED_CLASS(G3Vertex)

public:
    G3Vertex();
    explicit G3Vertex(const double* xyz, unsigned long tag = 0);
    G3Vertex(double x, double y, double z, unsigned long tag = 0);
    ~G3Vertex() override;

    // The normal copy, then first and last edge copied as pointers (the two
    // vertices then share list heads: the caller rebuilds one of them).
    // other must be a G3Vertex.
    using G3Normal::Copy;
    void Copy(G3Obj* other) override;

    G3Edge* GetFirstEdge() const { return m_FirstEdge; }
    G3Edge* GetLastEdge() const { return m_LastEdge; }
    bool HasEdges() const { return m_FirstEdge != nullptr; }

    // Appends e at the tail; e's link for this vertex is expected to be null.
    void AddEdge(G3Edge* e);
    // Unlinks e from the list and clears its link for this vertex; false (and
    // nothing changed) when e is not in the list.
    bool RemoveEdge(G3Edge* e);

    // Number of edges in the list.
    int GetEdgeCount() const;
    // Writes the edges in list order (out must be large enough); returns the
    // count.
    int GetEdges(G3Edge** out) const;
    // Empties out, then adds the edges joining this vertex and w (all edges
    // when w is this vertex).
    void GetEdges(G3Vertex* w, GArrayCollection* out) const;
    // Facet sides present over the edges joining this vertex and w.
    int GetEdgeCount(G3Vertex* w) const;
    // Sides whose facet is f over the edges joining this vertex and w.
    int GetEdgeCount(G3Vertex* w, G3Facet* f) const;
    // As GetEdgeCount(w), with a double-sided facet counting 2.
    int GetEdgeCount2(G3Vertex* w) const;

    // Every side whose facet is f gets (n, t) at this vertex's corner.
    void SetNormal(G3Facet* f, G3Normal* n, G3TexCoo* t);
    // Every side that has a facet gets (n, t) at this vertex's corner.
    void SetNormal(G3Normal* n, G3TexCoo* t);
    // The corner at this vertex of f's side of the first edge that has a
    // corner record and f on one side (the normal may be null); null when no
    // such edge. t may be null.
    G3Normal* GetNormal(G3Facet* f, G3TexCoo** t) const;

    double Distance(G3Vertex* w) const;
    // Transforms the coordinates as a point (translation included).
    void RealTransformation(double m[4][4]);

protected:
    void SetFirstEdge(G3Edge* e) { m_FirstEdge = e; }
    void SetLastEdge(G3Edge* e) { m_LastEdge = e; }

    friend class G3Edge;
    friend class G3Facet;
    friend class G3Shell;
    friend class G3Surface;

private:
    G3Edge* m_FirstEdge;
    G3Edge* m_LastEdge;
};

#endif
