// The two-dimensional contour Boolean: the union of planar contours and
// triangles, returned to the host's subclass as closed contours.
#ifndef TRELVIK_OPERATIONS_G3CONTOURINTERSECTOR_H
#define TRELVIK_OPERATIONS_G3CONTOURINTERSECTOR_H

#include <trelvik/foundation/GPathLoader.h>
#include <trelvik/foundation/TrelvikExport.h>
#include <trelvik/operations/G3ContourLoader.h>

class G3ContourSweeper;

// Which loops of the union's boundary DoIntersect returns when there are
// several (a single loop is always returned): the outer loops, every loop,
// or (any other value) none.
typedef int BOOLEAN_OPERATION;
constexpr BOOLEAN_OPERATION BOOLEAN_OPERATION_OUTER = 1;
constexpr BOOLEAN_OPERATION BOOLEAN_OPERATION_ALL = 2;

// The host derives from it, loads contours and triangles between LoadBegin
// and LoadEnd, and calls DoIntersect once; the boundary of the union of all
// loaded regions (a point is inside when it lies inside at least one region,
// each tested by even-odd crossing) arrives through the five Unload
// operations before DoIntersect returns:
//   UnloadBegin(1), { ContourBeginUnload(first point),
//   ContourUnloadSegment(point, 1, datum)..., ContourEndUnload() }...,
//   UnloadEnd()
// and nothing at all when the union has no boundary. The last point of a
// contour equals its first; the datum of a result edge is that of the loaded
// segment it lies on. Points are read during the call that passes them, and
// the points handed to the subclass are valid only during its call.
//
// Loading operations and DoIntersect without a preceding LoadBegin do
// nothing. Not copyable: it owns the sweep of the load in progress.
class TRELVIK_API G3ContourIntersector {
public:
    G3ContourIntersector();
    G3ContourIntersector(const G3ContourIntersector&) = delete;
    G3ContourIntersector& operator=(const G3ContourIntersector&) = delete;
    virtual ~G3ContourIntersector();

    // Starts a load in the plane of axes x and y (y is the sweep axis),
    // discarding an earlier load.
    void LoadBegin(int x, int y);
    // A new contour starts at p.
    void ContourBeginLoad(double* p);
    // The segment from the previous point to p.
    void ContourLoadSegment(double* p, SEGMENT_TYPE t, int datum);
    // The closing segment back to the contour's first point; the contour is
    // one region.
    void ContourEndLoad(SEGMENT_TYPE t, int datum);
    // One region of three segments of type 1 (p-q, q-r, r-p).
    void TriangleLoad(double* p, double* q, double* r, int d1, int d2, int d3);
    void LoadEnd();
    // Forms the union and sends its boundary; afterwards the intersector is
    // idle (a new load starts with LoadBegin).
    void DoIntersect(BOOLEAN_OPERATION op);

    // --- the result, implemented by the host ---
    virtual void UnloadBegin(int sign) = 0;
    virtual void ContourBeginUnload(double* p) = 0;
    virtual void ContourUnloadSegment(double* p, SEGMENT_TYPE t, int datum) = 0;
    virtual void ContourEndUnload() = 0;
    virtual void UnloadEnd() = 0;

    bool IsLoading() const { return sweeper != nullptr; }

private:
    void Finit();

    G3ContourSweeper* sweeper;
};

// Turns the sweep's result stream into the Unload calls of an intersector.
class TRELVIK_API G3ContourIntersectorSink : public G3ContourLoader {
public:
    explicit G3ContourIntersectorSink(G3ContourIntersector* target);

    void Begin(int x, int y, int sign) override;
    void End() override;
    void GroupBegin(int group, int sign) override;
    void GroupEnd() override;
    void ContourBegin(double* p, int n, int c) override;
    void ContourSegment(double* p, int datum, int type) override;
    void ContourEnd() override;
    void Triangle(double* p, double* q, double* r, int d1, int d2, int d3) override;

private:
    G3ContourIntersector* intersector;
};

#endif
