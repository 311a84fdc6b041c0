// Receivers of two-dimensional paths and of visible line intervals, and the
// kinds of contours and segments that paths carry.
#ifndef TRELVIK_FOUNDATION_GPATHLOADER_H
#define TRELVIK_FOUNDATION_GPATHLOADER_H

#include <trelvik/foundation/TrelvikExport.h>

// The values are the host's and pass through unchanged; the fixed underlying
// type makes every int a valid value.
enum CONTOUR_TYPE : int {
    CONTOUR_TYPE_NOT_CLASSIFIED = 0,
    CONTOUR_TYPE_INNER = 1,  // a hole: inside an odd number of other contours
    CONTOUR_TYPE_OUTER = 2
};

// Kind of a path segment: 0 marks the start point of a contour, 1 a line
// segment; other values belong to the host.
enum SEGMENT_TYPE : int {
    SEGMENT_TYPE_START = 0,
    SEGMENT_TYPE_LINE = 1
};

// Visibility of a path segment: 0 is hidden (as for an edge that clipping
// runs along a clip line); other values belong to the host.
enum SEGMENT_VISIBILITY : int {
    SEGMENT_VISIBILITY_HIDDEN = 0
};

// Receives a path: PathBegin, then per contour PathContourBegin, any number
// of PathContourSegmentTo and PathContourEnd, then PathEnd. Points are
// arrays of three doubles (x, y, z). Implemented by the host; not deleted
// through this interface.
class TRELVIK_API GPathLoader {
public:
    // contourCount is a hint, -1 when the sender does not know it.
    virtual void PathBegin(int contourCount) = 0;
    virtual void PathSetPreferPlane(int, int) = 0;
    virtual void PathContourBegin(double* point, int pointCount, CONTOUR_TYPE type) = 0;
    virtual void PathContourSegmentTo(SEGMENT_TYPE type, SEGMENT_VISIBILITY visibility,
                                      int pointCount, double* points) = 0;
    virtual void PathContourEnd() = 0;
    virtual void PathEnd() = 0;

protected:
    GPathLoader() = default;
    GPathLoader(const GPathLoader&) = default;
    GPathLoader& operator=(const GPathLoader&) = default;
    ~GPathLoader() = default;
};

// Receives the visible intervals of a segment, one call per interval.
// Implemented by the host; not deleted through this interface.
class TRELVIK_API GLineLoader {
public:
    virtual void LineLoad(const double* start, const double* end) = 0;

protected:
    GLineLoader() = default;
    GLineLoader(const GLineLoader&) = default;
    GLineLoader& operator=(const GLineLoader&) = default;
    ~GLineLoader() = default;
};

#endif
