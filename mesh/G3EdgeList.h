// Planar contours: closed, head-to-tail lists of edges with their plane.
#ifndef TRELVIK_MESH_G3EDGELIST_H
#define TRELVIK_MESH_G3EDGELIST_H

#include <cstddef>
#include <cstdint>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/foundation/GEnvelope.h>
#include <trelvik/foundation/GHeap.h>
#include <trelvik/foundation/GObj.h>
#include <trelvik/foundation/GPathLoader.h>
#include <trelvik/foundation/TrelvikExport.h>
#include <trelvik/mesh/G3Edge.h>

class G3Facet;
class G3Normal;
class G3Surface;
class G3TexCoo;
class G3Vertex;

// The kind of a contour (CONTOUR_TYPE, shared with the path receivers):
// CONTOUR_TYPE_NOT_CLASSIFIED, CONTOUR_TYPE_INNER (inside an odd number of
// the other contours of its set: a hole) or CONTOUR_TYPE_OUTER (inside an
// even number, zero included).

// How an edge graph treats a new edge between two vertices that are
// already joined (contour extraction).
typedef std::int32_t UNION_EDGE_ALG;
// When exactly two edges already join them, both are removed and the new
// edge is added; otherwise the new edge is added.
constexpr UNION_EDGE_ALG UNION_EDGE_REPLACE_PAIR = 1;
// When an edge already joins them, it is removed and the new one is not
// added (pairs cancel); otherwise the new edge is added.
constexpr UNION_EDGE_ALG UNION_EDGE_CANCEL_PAIR = 2;
// The new edge is always added; groups of coincident edges are resolved
// afterwards.
constexpr UNION_EDGE_ALG UNION_EDGE_KEEP_ALL = 3;

// Where a ray from one contour meets another contour: the edge that was hit,
// the vertex that was hit (null while the hit lies inside the edge) and the
// point.
class TRELVIK_API GContourIntersectPoint : public GObj {
public:
    GContourIntersectPoint();

    // Copies edge, vertex and point of another record (other must be a
    // GContourIntersectPoint).
    void Copy(GObj* other) override;
    // Edge and vertex become null (the point is kept).
    void Reset();
    // A vertex hit: the point becomes the vertex's coordinates.
    void SetVertex(G3Edge* edge, G3Vertex* vertex);
    // A hit inside an edge (no vertex).
    void SetEdge(G3Edge* edge, const double* point);

    G3Edge* GetEdge() const { return edge; }
    G3Vertex* GetVertex() const { return vertex; }
    double* GetPoint() { return point; }
    const double* GetPoint() const { return point; }

protected:
    G3Edge* edge;
    G3Vertex* vertex;
    double point[3];
};

// One closed planar contour: an ordered, head-to-tail list of edges with the
// plane it lies in, its two projection axes, its box, its kind and the flags
// and sub-surface number that a facet made from it receives.
//
// The contour owns its edges and deletes them with itself. They are
// free-standing: in no shell and in no vertex's edge list; they name the
// shell's vertices, normals and texture coordinates, which the contour does
// not own. Each edge keeps the corner data of the facet that the contour
// becomes on both of its sides.
//
// Invariants:
//  1. After Normalize the second vertex of each edge is the first vertex of
//     the next one; for a closed contour the last edge ends at the first
//     vertex of the first edge.
//  2. Planar work uses only the two projection axes. All contours handled
//     together (FormContourTypes, Link, RemeshContours) share one plane and
//     one pair of axes.
//  3. Link reads the envelopes: they must be current (FormEnvelope).
//
// Contours are not copyable (a copy would share and doubly delete the
// edges); Duplicate makes a real copy.
class TRELVIK_API G3EdgeList : public GArrayCollection {
    TRELVIK_POOLED_CLASS(G3EdgeList)
public:
    // Facet flags and surface number of the facet, its plane, copies of its
    // edges in loop order, normalised.
    explicit G3EdgeList(G3Facet* facet);
    // Facet flags 1 and surface 1, no plane, copies of the edges, normalised.
    explicit G3EdgeList(GArrayCollection* edges);
    G3EdgeList(GArrayCollection* edges, int facetFlags, int facetSurface);
    // An empty contour without plane.
    G3EdgeList(int facetFlags, int facetSurface);
    // Edges from vertex i to vertex (i + 1) mod n with flags edgeFlags[i] and
    // the corner data of each end from the arrays (either may be null). A
    // vertex equal to its successor makes no edge; the edge after a run of
    // equal vertices starts with the corner data of the run's first vertex.
    G3EdgeList(int n, G3Vertex** vertices, int* edgeFlags, G3Normal** normals,
               G3TexCoo** texCoos, int facetFlags, int facetSurface);
    G3EdgeList(const G3EdgeList&) = delete;
    G3EdgeList& operator=(const G3EdgeList&) = delete;
    // Deletes every edge.
    ~G3EdgeList() override;

    // A new pooled contour with the same facet flags, surface number and
    // contour type, holding a copy of every edge; plane, axes, envelope and
    // inner count are those of a new contour.
    GObj* Duplicate() override;

    // --- accessors ---
    double* GetPlane() { return plane; }
    int GetXCoo() const { return xCoo; }
    int GetYCoo() const { return yCoo; }
    int GetFacetFlags() const { return facetFlags; }
    int GetFacetSurface() const { return facetSurface; }
    void SetFacetFlags(int flags) { facetFlags = flags; }
    void SetFacetSurface(int surface) { facetSurface = surface; }
    CONTOUR_TYPE GetContourType() const { return contourType; }
    void SetContourType(CONTOUR_TYPE type) { contourType = type; }
    GEnvelope* GetEnvelope() { return &envelope; }
    int GetInCount() const { return inCount; }
    void SetInCount(int count) { inCount = count; }
    G3Edge* GetEdge(int i) const { return static_cast<G3Edge*>(get(i)); }

    // --- building and shaping ---
    // Copies the plane; the projection axes become the two axes other than
    // the dominant normal component.
    void SetPlane(const double* p);
    // Plane and axes from the contour's vertices (any point set).
    void FormMaxPlaneCoo();
    // Box of both end points of every edge; an empty contour keeps its box.
    void FormEnvelope();
    // Appends a new pooled edge a->b with the flags word `flags` and the
    // corner data (na, ta) at a and (nb, tb) at b on both facet sides.
    G3Edge* AddEdge(G3Vertex* a, G3Vertex* b, G3Normal* na, G3Normal* nb, G3TexCoo* ta,
                    G3TexCoo* tb, int flags);
    // Copies of the facet's edges in loop order.
    void AddEdges(G3Facet* facet);
    // Copies of the collection's edges in collection order; the corner data
    // is taken from side 1 when an edge's first facet is `facet`, otherwise
    // from side 2.
    void AddEdges(GArrayCollection* edges, G3Facet* facet);
    // Orients the edges head to tail (invariant 1). The edges must be in
    // ring order; only their directions are fixed.
    void Normalize();
    static void Normalize(int n, G3Edge** edges);

    // --- queries ---
    // Same number of edges and the same cyclic sequence, compared by vertex
    // identity and direction, starting anywhere.
    bool Equals(G3EdgeList* other);
    // This contour lies inside the other, in this contour's projection.
    bool IsIn(G3EdgeList* other);

    // --- sets of contours (the collection holds G3EdgeList*) ---
    // Classifies every contour as inner or outer by how many others contain
    // it; of two equal contours only the one at the lower index counts the
    // other.
    static void FormContourTypes(GArrayCollection* contours);
    // Bridges every inner contour into the nearest contour around it (or a
    // sibling hole), removing and deleting the absorbed contours. The bridge
    // edges are new edges of the contour with flags edgeFlags; the surface is
    // not read. A hole that cannot be bridged stays unchanged and inner.
    static void Link(GArrayCollection* contours, G3Surface* surface, int edgeFlags);
    // Nothing for an empty set; otherwise FormContourTypes, then Link when
    // `link` is set and the set holds more than one contour.
    static void RemeshContours(G3Surface* surface, GArrayCollection* contours, bool link,
                               int edgeFlags);

    // --- splitting and extraction of contours (contour extraction) ---
    // Splits this contour at its crossings, walks the planar edge graph into
    // simple closed contours appended to `out` (owned by the caller) and, when
    // `remesh` is set, classifies and bridges them. The last argument is not
    // read.
    void RemoveSelfIntersections(GArrayCollection* out, G3Surface* surface, bool remesh,
                                 UNION_EDGE_ALG mode, int unused);
    // Appends the closed contours of this contour's edges (pairs cancel);
    // this contour is not changed.
    void FormContours(GArrayCollection* out);
    // True when two edges meet other than at shared ends.
    bool TestSelfIntersections();
    // Splits the edges at every crossing; crossing vertices (and the corner
    // data of split edges) are added to `surface`.
    void FindSelfIntersections(G3Surface* surface);
    // Writes the n + 1 pieces of `edge` through the n vertices into `pieces`.
    static void SplitEdge(G3Surface* surface, G3Edge* edge, int n, G3Vertex** vertices,
                          G3Edge** pieces);
    // Walks one closed contour through an edge graph, starting on `start` and
    // standing at `vertex`; returns a new contour or null. Every graph vertex
    // holds in its scratch link the vertex that the result is to use.
    static G3EdgeList* RemoveContour(G3Surface* graph, G3Edge* start, G3Vertex* vertex, int x,
                                     int y, int facetFlags, int facetSurface);

protected:
    // FormContourTypes with a choice of search. indexed = true is what
    // FormContourTypes does: each contour is tested only against the
    // contours whose box holds its first vertex (no other can contain it).
    // indexed = false tests every pair; both classify alike, and the pairwise
    // form is kept as the reference that the tests compare with.
    static void ClassifyContours(GArrayCollection* contours, bool indexed);

    // --- steps of Link ---
    // Link with a choice of search. indexed = true is what Link does: a
    // spatial index over the set's edges answers each ray pass from the few
    // contours near the ray. indexed = false walks every contour and every
    // edge for every pass; both give the same bridges in the same order, and
    // the plain walk is kept as the reference that the tests compare with.
    static void LinkContours(GArrayCollection* contours, G3Surface* surface, int edgeFlags,
                             bool indexed);
    // The vertex of greatest first coordinate among those whose outward
    // bisector is not degenerate; direction receives the unit bisector on the
    // projection axes. Null when every vertex is degenerate.
    G3Vertex* GetExtremalRay(double* direction);
    // The nearest point where the ray P-Q meets this contour, moved to a
    // vertex; returns its distance from P, or -1. R is the end of the first
    // ray of the current search.
    double FindIntersectionPoint(const double* P, const double* Q, const double* R,
                                 GContourIntersectPoint* hit);
    // Bridges `other` into this contour between V and the hit vertex; false
    // (nothing changed) when V coincides with the hit.
    bool LinkToAnother(G3Vertex* V, G3EdgeList* other, GContourIntersectPoint* hit,
                       G3Surface* surface, int edgeFlags);
    // Orders the edges at both bridge ends by angle; returns whether the
    // other contour is walked forward. e1, e2: this contour's edges ending
    // and starting at V; e4, e5: the other's edges starting and ending at H.
    bool CalculateEdgePair(G3Edge* e1, G3Edge* e2, G3Edge* bridge1, G3Edge* e4, G3Edge* e5,
                           G3Edge* bridge2, G3Edge** o1, G3Edge** o2, G3Edge** o3,
                           G3Edge** o4);

    // --- steps of contour extraction ---
    static void RemoveTailVertex(G3Surface* graph);
    static G3Edge* FindLegalEdge(G3Surface* graph, int x, int y, G3Vertex** vertex);

    GEnvelope envelope;
    CONTOUR_TYPE contourType;
    std::int32_t facetFlags;
    std::int32_t facetSurface;
    double plane[4];
    std::int32_t xCoo;
    std::int32_t yCoo;
    std::int32_t inCount;

private:
    void InitFields(int flags, int surface);
    // The two bridge edges between V (the end of this contour's edge E) and
    // the hit vertex, with the corner data of E at V and of the hit edge at
    // the hit vertex.
    void MakeBridges(G3Vertex* V, G3Edge* E, GContourIntersectPoint* hit, int edgeFlags,
                     G3Edge** bridge1, G3Edge** bridge2);
    // The join of LinkToAnother once E (index iE, ending at V) and the other
    // contour's edge k (beginning at the hit vertex) are found. closedPair
    // states that both contours are closed and head to tail, so that the
    // orientation of the joined sequence needs to look only at the bridges
    // and the walked contour.
    void JoinContour(G3Vertex* V, G3EdgeList* other, GContourIntersectPoint* hit, int edgeFlags,
                     int iE, int k, bool closedPair);
};

// Yields the first vertex of each edge of an edge array (the contour's
// vertices in order). It takes a snapshot of the array: it is invalid once
// the contour's array is reallocated.
class TRELVIK_API G3EdgeListVertexIterator : public GIterator {
public:
    explicit G3EdgeListVertexIterator(G3EdgeList* contour);
    explicit G3EdgeListVertexIterator(GArrayCollection* edges);
    G3EdgeListVertexIterator(int n, GObj** edges);
    G3EdgeListVertexIterator(GObj** edges, int from, int to);
    ~G3EdgeListVertexIterator() override;

    void init(int n, GObj** edges);
    void init(GObj** edges, int from, int to);
    using GIterator::init;

    bool hasNext() override;
    GObj* next() override;

protected:
    int position;
    int end;
    GObj** edges;
};

#endif
