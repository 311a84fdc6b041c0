// The stream interface through which planar contours and triangles reach the
// contour sweep and through which its result leaves it.
#ifndef TRELVIK_OPERATIONS_G3CONTOURLOADER_H
#define TRELVIK_OPERATIONS_G3CONTOURLOADER_H

#include <trelvik/foundation/TrelvikExport.h>

// A stream of contours in the coordinate plane of two axes x and y (0, 1 or
// 2). Points are three doubles and are read during the call only. The order
// of a stream:
//   Begin, { GroupBegin, { ContourBegin, ContourSegment..., ContourEnd |
//   Triangle }..., GroupEnd }..., End.
// The interface is not deleted through: its destructor is protected.
class TRELVIK_API G3ContourLoader {
public:
    // Start of a stream; sign is 1 for result streams, -1 for input.
    virtual void Begin(int x, int y, int sign) = 0;
    virtual void End() = 0;
    virtual void GroupBegin(int group, int sign) = 0;
    virtual void GroupEnd() = 0;
    // Start of a contour at p; n is the number of segments that follow (-1
    // when the count is not given, as on input); c is not read.
    virtual void ContourBegin(double* p, int n, int c) = 0;
    // The segment from the previous point to p with its datum and
    // SEGMENT_TYPE.
    virtual void ContourSegment(double* p, int datum, int type) = 0;
    // The contour closes back to its first point.
    virtual void ContourEnd() = 0;
    // A triangle with one datum per side (p-q, q-r, r-p).
    virtual void Triangle(double* p, double* q, double* r, int d1, int d2, int d3) = 0;

protected:
    G3ContourLoader() = default;
    G3ContourLoader(const G3ContourLoader&) = default;
    G3ContourLoader& operator=(const G3ContourLoader&) = default;
    ~G3ContourLoader() = default;
};

#endif
