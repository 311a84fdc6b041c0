// Clipping of two-dimensional paths against a rectangle, and of segments
// against a polygon.
#ifndef TRELVIK_FOUNDATION_G3POLYLINECLIPPER_H
#define TRELVIK_FOUNDATION_G3POLYLINECLIPPER_H

#include <trelvik/foundation/GEnvelope.h>
#include <trelvik/foundation/GPathLoader.h>
#include <trelvik/foundation/TrelvikExport.h>

// One recorded contour: its segments are segments[firstSegment ...
// firstSegment + segmentCount - 1].
struct GPathContour {
    int segmentCount;
    int firstSegment;
    CONTOUR_TYPE type;
};

// One recorded segment: its points are pointCount points of three doubles
// starting at point index firstPoint of the vertex array. The first segment
// of every contour holds the contour's start point.
struct GPathSegment {
    int pointCount;
    int firstPoint;
    SEGMENT_TYPE type;
    SEGMENT_VISIBILITY visibility;
};

// A point in the work of clipping one contour: the visibility of the
// segment that ends at the point, and the stage whose clip line the point
// lies on (0 for none).
struct ClipSegment {
    double point[3];
    int visibility;
    int edge;
};

// Rectangle mode (the first two constructors): a path is recorded through
// the GPathLoader operations and replayed by DoClip(out, sides), clipped
// against the named sides of the rectangle; edges that run along a clip line
// are emitted with visibility 0. Only the first point of every recorded
// segment is used: paths come out as polylines.
//
// Polygon mode (the third constructor): DoClip(p, q, out) reports the parts
// of segment p-q that lie inside the polygon, one GLineLoader::LineLoad per
// interval.
//
// The sides are clip-flag bits: 0x1 min x, 0x10000 max x, 0x2 min y,
// 0x20000 max y. Not copyable; the destructor is not virtual.
class TRELVIK_API G3PolylineClipper : public GPathLoader {
public:
    explicit G3PolylineClipper(GEnvelope* box);
    // The rectangle spans both corners, whatever their order.
    G3PolylineClipper(double x1, double y1, double x2, double y2);
    // A polygon of n points of two doubles (x, y).
    G3PolylineClipper(int n, const double* points);
    ~G3PolylineClipper();

    G3PolylineClipper(const G3PolylineClipper&) = delete;
    G3PolylineClipper& operator=(const G3PolylineClipper&) = delete;

    // Recording. PathBegin discards the previous recording, and the polygon
    // of a polygon clipper too. A segment sent before any contour began, or
    // one without points, is ignored.
    void PathBegin(int contourCount) override;
    void PathSetPreferPlane(int, int) override;
    void PathContourBegin(double* point, int pointCount, CONTOUR_TYPE type) override;
    void PathContourSegmentTo(SEGMENT_TYPE type, SEGMENT_VISIBILITY visibility, int pointCount,
                              double* points) override;
    void PathContourEnd() override;
    void PathEnd() override;

    // sides 0 replays the recording unclipped and answers true. Otherwise, in
    // rectangle mode, answers whether anything was emitted; PathBegin(-1) and
    // PathEnd() are sent only around a non-empty result. In polygon mode it
    // emits nothing and answers false.
    bool DoClip(GPathLoader* out, int sides);
    // Polygon mode: reports the visible intervals of p-q, answering whether
    // there was any. Rectangle mode reports nothing and answers false, and so
    // does a segment of zero length in x and y.
    bool DoClip(const double* p, const double* q, GLineLoader* out);

protected:
    void CommonConstruct();
    void ClearLists();
    void AddContour(CONTOUR_TYPE type);
    void AddSegment(SEGMENT_TYPE type, SEGMENT_VISIBILITY visibility);
    void AddVertex(int n, double* points);
    void ReallocContour(int needed);
    void ReallocSegment(int needed);
    void ReallocVertex(int needed);

    bool OutAll(GPathLoader* out);
    bool ClipWithRectangle(GPathLoader* out, int sides);
    // Clips one contour and emits what remains; *begun records whether
    // PathBegin has been sent. Answers whether the contour was emitted.
    bool ClipPolygon(GPathLoader* out, int sides, GPathContour* contour, bool* begun);
    // One stage of a minimum or maximum bound over the first count records
    // of work, whose output replaces them; answers the number of records
    // emitted. The array (of capacity records) is grown when a stage could
    // emit more than it holds.
    int ClipMin(int count, ClipSegment*& work, int& capacity, double bound, int axis, int stage);
    int ClipMax(int count, ClipSegment*& work, int& capacity, double bound, int axis, int stage);

    bool ClipWithPolygon(GPathLoader* out);
    bool ClipWithRectangle(const double* p, const double* q, GLineLoader* out);
    bool ClipWithPolygon(const double* p, const double* q, GLineLoader* out);
    bool FindVisibleIntervals(const double* p, const double* q, int axis, GLineLoader* out);
    void SortIntersections(int axis, double& largest);
    void AppendHorizEdges(int axis);
    void SortIntervals(int axis);
    double* GetCutVertex(int i);

    int contourCount;
    int contourCapacity;
    GPathContour* contours;
    int vertexCount;
    int vertexCapacity;
    double* vertices;
    int segmentCount;
    int segmentCapacity;
    GPathSegment* segments;
    int dimension;
    GEnvelope rectangle;
    int polygonCount;
    double* polygon;
    double* cutPoints;
    double* onLineEdges;
    int onLineCount;
    int cutCount;

private:
    G3PolylineClipper();

    int ClipStage(int count, ClipSegment*& work, int& capacity, double bound, int axis, int stage,
                  bool keepAbove);
    void EmitContour(GPathLoader* out, const ClipSegment* points, int count);
    void AllocatePolygonWork(int n);
    void FreePolygon();
    void AddCutPoint(const double* v);
    void AddOnLinePair(const double* a, const double* b);
    void CloseRun(int start, int end, int sideAfter, int sideBefore);
    void PointOnSegment(double x, double y, double* v) const;

    // Capacities of cutPoints and onLineEdges, in points.
    int cutCapacity;
    int onLineCapacity;
    // The segment of the current DoClip(p, q, out) call, in the order given.
    double segmentStart[3];
    double segmentEnd[3];
};

#endif
