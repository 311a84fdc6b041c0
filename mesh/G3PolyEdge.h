// Poly-edges: polylines of a shell, with the host's extended edge data.
#ifndef TRELVIK_MESH_G3POLYEDGE_H
#define TRELVIK_MESH_G3POLYEDGE_H

#include <cstddef>

#include <trelvik/foundation/GHeap.h>
#include <trelvik/foundation/TrelvikExport.h>
#include <trelvik/mesh/G3Obj.h>
#include <trelvik/mesh/G3Point.h>

class G3Surface;
class G3Vertex;

// A polyline: a run of `count` vertices starting at `first` in the shell's
// poly-edge vertex array (G3Shell::GetPolyEdgeVertexList), open or closed.
// It carries no geometry of its own; the host attaches extended edge data
// through G3PolyEdgeDataProvider.
class TRELVIK_API G3PolyEdge : public G3Obj {
    TRELVIK_POOLED_CLASS(G3PolyEdge)
public:
    static constexpr long POLYEDGE_CLOSED = 0x1;

    G3PolyEdge();
    G3PolyEdge(int count, int first);
    // Take the G3Obj part (no provider records), count and first index.
    G3PolyEdge(const G3PolyEdge& other);
    G3PolyEdge& operator=(const G3PolyEdge& other);
    ~G3PolyEdge() override;

    // The G3Obj copy, then count and first index; provider records are not
    // copied. other must be a G3PolyEdge.
    void Copy(GObj* other) override;
    // A new pooled poly-edge copied from this one.
    GObj* Duplicate() override;
    // 1 for a poly-edge.
    int GetObjectType() override;

    int GetVertexCount() const { return count; }
    int GetFirstIndex() const { return first; }
    // Start of this polyline's run inside the given poly-edge vertex array.
    G3Vertex** GetEdges(G3Vertex** array) const { return array + first; }
    // Segment k: array[first + k] and array[first + (k + 1) mod count]. The
    // segment after the last vertex closes back to the first; whether it
    // belongs to the polyline is the Closed flag, which the caller tests.
    void GetEdge(G3Vertex** array, int k, G3Vertex** a, G3Vertex** b) const;

    bool GetClosed() const;
    void SetClosed(bool closed);

    // Makes (p1..p4, m) the current value of the poly-edge data provider,
    // registering it on first use. Changes neither this poly-edge nor the
    // surface: the value reaches the poly-edges opened afterwards.
    void SetExtEdgeData(G3Surface* surface, G3Point p1, G3Point p2, G3Point p3, G3Point p4,
                        double m[4][4]);
    // Copies this poly-edge's record into the outputs; leaves them unchanged
    // when it has none.
    void GetExtEdgeData(G3Point* p1, G3Point* p2, G3Point* p3, G3Point* p4, double m[4][4]);
    // The record's host graphic, null without a record.
    void* GetGraphic();
    // Stores g in the record; false (nothing stored) without a record.
    bool SetGraphic(void* g);

protected:
    int count;
    int first;
};

// The extended edge data of one poly-edge (general heap).
struct TRELVIK_API G3ExtEdgeData {
    G3ExtEdgeData();

    // Only the coordinates of the four points are used; (0, 0, 0) when made.
    G3Point points[4];
    // Row-vector transform, translation in row 3; the identity when made.
    double matrix[4][4];
    // A host object, not owned; null when made.
    void* graphic;
};

// The kernel's provider of poly-edge data: one process-wide instance that
// holds a current value (four points and a matrix). Every poly-edge opened
// while the current value is not empty receives a record with it.
class TRELVIK_API G3PolyEdgeDataProvider : public G3ExDataProvider {
public:
    // The process-wide instance.
    static G3PolyEdgeDataProvider* GetInstance();
    // Registers the instance with the element root unless it is registered.
    static void Register();

    void DeleteData(void* record) override;
    // Poly-edges only: an existing record takes the current points and matrix
    // (its graphic stays); otherwise a non-empty current value gives a new
    // record with a null graphic.
    void OnOpen(G3Obj* element) override;
    // A poly-edge with a record loads the current value from it; a null
    // element or a poly-edge without a record resets it to the empty value.
    // Other elements change nothing.
    void OnSet(G3Obj* element) override;
    // The record's matrix becomes record matrix x m; the points stay.
    void OnTransform(G3Obj* element, double m[4][4]) override;
    // Surfaces only: destination's record takes source's points and matrix,
    // with a null graphic.
    void OnCopy(G3Obj* destination, G3Obj* source) override;

    // Sets the current points and matrix and recomputes the empty flag.
    void SetCurrent(const double* p1, const double* p2, const double* p3, const double* p4,
                    const double m[4][4]);
    const G3Point& GetCurrentPoint(int i) const { return points[i]; }
    const double (*GetCurrentMatrix() const)[4] { return matrix; }
    // True when the first two current points are less than
    // G3TOL_POLYEDGE_EMPTY apart.
    bool IsEmpty() const { return empty; }

    G3PolyEdgeDataProvider(const G3PolyEdgeDataProvider&) = delete;
    G3PolyEdgeDataProvider& operator=(const G3PolyEdgeDataProvider&) = delete;

private:
    G3PolyEdgeDataProvider();
    void Reset();
    void UpdateEmpty();

    G3Point points[4];
    double matrix[4][4];
    bool empty;
};

#endif
