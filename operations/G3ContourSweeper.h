// The contour sweep: union of planar regions (closed contours and triangles
// given as straight segments) by a scan line, handed on as closed contours.
#ifndef TRELVIK_OPERATIONS_G3CONTOURSWEEPER_H
#define TRELVIK_OPERATIONS_G3CONTOURSWEEPER_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/foundation/GEnvelope.h>
#include <trelvik/foundation/GMemoryAllocator.h>
#include <trelvik/foundation/GObj.h>
#include <trelvik/foundation/TrelvikExport.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/operations/G3ContourLoader.h>

class G3EdgeList;
class G3PointHash;
class G3Vertex;

namespace trelvik {
namespace detail {
class G3SweepVertexIndex;
}
}  // namespace trelvik

// One loaded segment of the sweep, made in the sweeper's arena and released
// with it (never deleted one by one).
class TRELVIK_API G3SweepSegment : public GObj {
public:
    // Crosses the sweep line / lies level with it.
    static constexpr int KIND_CROSSING = 1;
    static constexpr int KIND_HORIZONTAL = 2;

    // From `from` to `to` (sweep plane axes x and y); the line values are
    // made for a crossing segment only.
    G3SweepSegment(const double* from, const double* to, int x, int y, int type, int datum,
                   int contour, int group, int order);

    // Not used by the sweep: sets the object root's value to 1.
    virtual void SetUsed();

    int kind;
    double low[3];        // smaller y (crossing) or smaller x (horizontal); first point on a tie
    double high[3];
    double runStart;      // sweep position where its current run as a span boundary began
    double current[3];    // point at the current sweep position
    double a;             // high.y - low.y
    double b;             // low.x - high.x
    double c;             // -(a*low.x + b*low.y): the line is a*x + b*y + c = 0
    double slope;         // -b / a: change of x per unit of y
    std::int32_t type;    // SEGMENT_TYPE as loaded
    std::int32_t datum;   // the caller's value, handed back on the result edges
    std::int32_t contour; // index of its contour or triangle
    std::int32_t group;   // group number at loading (not read by the sweep)
    std::int32_t position;  // index in the active order before the latest sort
    std::int32_t order;     // loading index: the last tie-break of the active order
    std::uint8_t inSpansNow;
    std::uint8_t inSpansBefore;
};

// The planar edge graph of the sweep's result: vertices at the result's
// points (each holding its own address as scratch link, so that contour
// extraction maps them onto themselves) and edges that toggle: a second
// edge between the same two vertices cancels the first.
class TRELVIK_API G3SweepSurface : public G3Surface {
public:
    G3SweepSurface(int x, int y, int vertexCapacity);
    G3SweepSurface(const G3SweepSurface&) = delete;
    G3SweepSurface& operator=(const G3SweepSurface&) = delete;
    ~G3SweepSurface() override;

    // A work object of the sweep: on the global heap, not in the surface pool.
    static void* operator new(std::size_t size);
    static void operator delete(void* p) noexcept;

    int GetXCoo() const { return xCoo; }
    int GetYCoo() const { return yCoo; }

protected:
    std::int32_t xCoo;
    std::int32_t yCoo;
};

// Union of the loaded regions by a scan line along the axis y, each region
// tested by even-odd crossing; the boundary of the union is collected in a
// G3SweepSurface and sent to an output loader as closed contours.
//
// Invariants of the sweep (between events):
//  1. The active array holds the crossing segments that span the sweep
//     position, ordered by their x there (ties by the x far ahead, then by
//     loading order).
//  2. Spans-now holds the boundaries of the union's spans at the current
//     position in pairs (left, right); every segment in it has an open run
//     starting at its runStart.
//  3. The flags inSpansNow and inSpansBefore are clear outside
//     EmitBoundaries.
//
// Not copyable: it owns its arena and collections.
class TRELVIK_API G3ContourSweeper : public G3ContourLoader {
public:
    G3ContourSweeper();
    G3ContourSweeper(const G3ContourSweeper&) = delete;
    G3ContourSweeper& operator=(const G3ContourSweeper&) = delete;
    // Deletes the arena (every segment with it) and the collection.
    virtual ~G3ContourSweeper();

    // --- loading ---
    // Stores the axes (sign not read) and discards anything loaded.
    void Begin(int x, int y, int sign) override;
    void End() override;
    void GroupBegin(int group, int sign) override;
    void GroupEnd() override;
    // First and last point become p (n and c not read).
    void ContourBegin(double* p, int n, int c) override;
    // The segment last -> p; then last = p.
    void ContourSegment(double* p, int datum, int type) override;
    // CloseContour(0, 1).
    void ContourEnd() override;
    // Three segments of type 1 (p-q, q-r, r-p); one region.
    void Triangle(double* p, double* q, double* r, int d1, int d2, int d3) override;

    // The segment last -> first; the contour counts as one region.
    void CloseContour(int datum, int type);
    // A new segment of the current group and contour. Degenerate segments
    // are loaded like any other. Nothing before Begin.
    void AddSegment(const double* from, const double* to, int type, int datum);

    // Sweeps and sends the boundary of the union to `out`; op is the
    // BOOLEAN_OPERATION of the contour Boolean (1 outer loops, 2 all loops).
    // Afterwards the sweeper is empty.
    void Run(int op, G3ContourLoader* out);

    int GetXCoo() const { return xCoo; }
    int GetYCoo() const { return yCoo; }
    int GetZCoo() const { return zCoo; }
    int GetContourCount() const { return contourCount; }
    int GetSegmentCount() const { return segments != nullptr ? segments->size() : 0; }
    GArrayCollection* GetSegments() const { return segments; }

protected:
    // --- steps of the sweep ---
    // The next event position; false when no segment is left.
    bool NextEvent(double* y);
    // Orders the active array at sweep position y (invariant 1); each
    // segment's position becomes its index before the sort.
    void SortActive(double y);
    // The sweep positions, between the previous event and y, where two
    // active segments that changed order since the previous sort crossed;
    // ascending.
    void FindCrossings(double previous, double y);
    // Spans of the union along the active array into spans-now; returns the
    // number of entries (twice the number of spans).
    int FindSpans();
    // Edges of boundaries that stop; runs of boundaries that start; with
    // bookkeeping also a vertex wherever another boundary starts or ends.
    void EmitBoundaries(bool bookkeeping);
    // The level parts of the union's boundary along the horizontal segments
    // inserted at the current event.
    void ProcessHorizontals();
    // Point of a crossing segment at sweep position y.
    void PointAtSweep(const G3SweepSegment* s, double y, double* out) const;
    // Point of a horizontal segment at x.
    void PointAtX(const G3SweepSegment* s, double x, double* out) const;
    // Toggles the result edge a-b (nothing when shorter than the tolerance).
    void AddResultEdge(const double* a, const double* b, int datum);
    // An edge from a to b, or the removal of the one that already joins them.
    void ToggleEdge(G3Vertex* a, G3Vertex* b, int datum);
    // Splits the result graph into closed contours and sends them to the
    // output.
    void SendContours(int op);

    // --- search structures ---
    // By default the sweep reaches its results through indexes (a result
    // vertex grid sized to the result, the active order kept by insertion
    // with the crossings read from its swaps, counters reset only where
    // touched, contour nesting tested only where boxes nest). false selects
    // the plain searches (a 12-cell point hash, a full sort at every step,
    // every active pair tested, every counter cleared, every pair of result
    // contours tested); both give the same result.
    void SetIndexed(bool indexed) { m_bIndexed = indexed; }
    bool IsIndexed() const { return m_bIndexed; }

    // Classifies the result contours into outer and inner.
    void ClassifyContours(GArrayCollection* contours);
    // The result vertex at p (matched on x and y), made when there is none.
    G3Vertex* ResultVertex(const double* p);
    void SendContour(G3EdgeList* contour);
    void ReleaseSegments();
    void SwapSpans();
    void FinishSweep();

    std::int32_t xCoo;
    std::int32_t yCoo;
    std::int32_t zCoo;
    double sweepPosition;
    GEnvelope box;
    std::int32_t group;
    std::int32_t contourCount;
    GArrayCollection* segments;
    std::vector<G3SweepSegment*> active;
    std::vector<G3SweepSegment*> horizontals;
    std::vector<G3SweepSegment*> spansNow;
    std::vector<G3SweepSegment*> spansBefore;
    G3SweepSurface* surface;
    G3PointHash* hash;
    std::vector<std::int32_t> parity;
    std::vector<double> crossings;
    std::vector<double> xs;
    std::int32_t spansBeforeCount;
    std::int32_t spansNowCount;
    std::int32_t cursor;
    std::int32_t crossingCount;
    std::int32_t activeCount;
    std::int32_t horizontalCount;
    std::int32_t xsCount;
    G3ContourLoader* output;
    GMemoryAllocator* arena;
    double firstPoint[3];
    double lastPoint[3];

private:
    // The datums of the loaded segments by loading index. Result edges carry
    // the loading index of their segment (not the datum) in their flags
    // word, so the marks of contour extraction never meet the caller's bits.
    std::vector<std::int32_t> datums;
    // The axes have been given (Begin).
    bool begun;
    bool m_bIndexed;
    double farDistance;
    double previousPosition;
    trelvik::detail::G3SweepVertexIndex* vertexIndex;
    // Indexed sweep: the pairs swapped by the latest insertion sort (later,
    // earlier) and the contours whose counters the walk touched.
    std::vector<G3SweepSegment*> swaps;
    std::vector<std::int32_t> touched;

    void InsertionSort(double y, bool recordSwaps);
    void AddCrossing(G3SweepSegment* p, G3SweepSegment* q, double previous, double y);
    void EmitHorizontalPiece(G3SweepSegment* s, double u, double v);
    void EmitOutside(G3SweepSegment* s, double u, double v, const std::vector<G3SweepSegment*>& w,
                     int wCount);
};

#endif
