// The planar edge graph through which contours are split and extracted, and
// the receiver that collects the crossings of a contour's edges.
#ifndef TRELVIK_MESH_G3EDGELISTSURFACE_H
#define TRELVIK_MESH_G3EDGELISTSURFACE_H

#include <trelvik/foundation/GCollection.h>
#include <trelvik/foundation/GObj.h>
#include <trelvik/foundation/TrelvikExport.h>
#include <trelvik/mesh/G3EdgeList.h>
#include <trelvik/mesh/G3LineSegmentIntersector.h>
#include <trelvik/mesh/G3Surface.h>

class G3Edge;
class G3EdgeGeometry;
class G3Vertex;

// Planar edge graph of one contour. Its vertices stand at the merged
// positions of the contour's vertices, each keeping in its scratch link the
// contour vertex it stands for; its edges are linked into the vertex lists
// and the edge pool but belong to no facet. The graph is a work object: it
// is built on the stack by contour extraction and destroyed with all its
// elements when that returns.
//
// Invariants:
//  1. No edge joins a vertex to itself (AddUnionEdge refuses a == b).
//  2. Edge ids equal their edge-pool indexes (shell invariant), which every
//     removal relies on.
class TRELVIK_API G3EdgeListSurface : public G3Surface {
public:
    // A default surface that works on the projection axes x, y of `owner`
    // (the contour the graph is built from; not owned).
    G3EdgeListSurface(int x, int y, G3EdgeList* owner);
    G3EdgeListSurface(const G3EdgeListSurface&) = delete;
    G3EdgeListSurface& operator=(const G3EdgeListSurface&) = delete;
    ~G3EdgeListSurface() override;

    // Joins a and b by a new edge under `mode` (see UNION_EDGE_ALG):
    //  - null when a == b;
    //  - UNION_EDGE_REPLACE_PAIR: when exactly two edges already join a and
    //    b, both are removed before the new edge is added;
    //  - UNION_EDGE_CANCEL_PAIR: when an edge joins a and b, the first in a's
    //    list is removed and null is returned;
    //  - UNION_EDGE_KEEP_ALL (and any other value): the edge is always added.
    // The new edge runs a -> b, carries a copy of `corners` (may be null),
    // the flags word `flags` without Mark and Mark2 (the walks' marks), and is
    // appended to the edge pool.
    virtual G3Edge* AddUnionEdge(G3Vertex* a, G3Vertex* b, G3EdgeGeometry* corners, int flags,
                                 UNION_EDGE_ALG mode);
    // Number of edges in a's list whose other end is b.
    static int CountEdgesBetween(G3Vertex* a, G3Vertex* b);
    // Resolves every group of coincident edges (graphs built with
    // UNION_EDGE_KEEP_ALL): an even group whose two sides lie both inside or
    // both outside the owner contour disappears; otherwise one edge of the
    // group stays, visible when any removed one was.
    void RemoveOverlappedEdges();

    // Unlinks an edge of the graph from both vertices, drops it from the pool
    // and deletes it.
    void RemoveGraphEdge(G3Edge* e);

    G3EdgeList* GetOwner() const { return owner; }
    int GetXCoo() const { return xCoo; }
    int GetYCoo() const { return yCoo; }

protected:
    G3EdgeList* owner;
    int xCoo;
    int yCoo;
};

// One reported crossing point, on the global heap.
class TRELVIK_API G3IntersectionPointItem : public GObj {
public:
    explicit G3IntersectionPointItem(const double* p) : GObj(0) {
        point[0] = p[0];
        point[1] = p[1];
        point[2] = p[2];
    }
    double* GetPoint() { return point; }
    const double* GetPoint() const { return point; }

private:
    double point[3];
};

// Collects, per edge of a contour (in edge order), the points where other
// edges meet it, and splits the contour there. The datum of each segment is
// its edge index. Not copyable (it owns its slot collections).
class TRELVIK_API G3EdgeListIntersectionLoader : public G3IntersectionPointLoader {
public:
    // One empty slot per edge of `contour`.
    explicit G3EdgeListIntersectionLoader(G3EdgeList* contour);
    G3EdgeListIntersectionLoader(const G3EdgeListIntersectionLoader&) = delete;
    G3EdgeListIntersectionLoader& operator=(const G3EdgeListIntersectionLoader&) = delete;
    // Deletes every slot collection with its items.
    ~G3EdgeListIntersectionLoader() override;

    // Appends a copy of the point to the slots of both edges; t1 and t2 are
    // not used.
    void LoadPoint(const double* point, void* datum1, void* datum2, double t1, double t2) override;

    // Every edge with points is replaced by its pieces through new vertices
    // of `surface` at the points, ordered along the edge's dominant axis
    // among x, y; the contour is refilled with the result in order.
    void SplitEdges(G3EdgeList* contour, G3Surface* surface, int x, int y);

    // The points reported for edge i (null when none).
    GArrayCollection* GetSlot(int i) const { return i >= 0 && i < slotCount ? slots[i] : nullptr; }
    int GetSlotCount() const { return slotCount; }

private:
    GArrayCollection** slots;
    int slotCount;
};

#endif
