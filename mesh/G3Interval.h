// Intervals along a straight cut line and sorted sets of them.
#ifndef TRELVIK_MESH_G3INTERVAL_H
#define TRELVIK_MESH_G3INTERVAL_H

#include <cstddef>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/foundation/GEnvelope.h>
#include <trelvik/foundation/GHeap.h>
#include <trelvik/foundation/GMemoryAllocator.h>
#include <trelvik/foundation/GObj.h>
#include <trelvik/foundation/TrelvikExport.h>
#include <trelvik/mesh/G3Point.h>

// Result of G3IntervalList::GetIntersectionType.
enum INTERVAL_LIST_INTERSECTION_TYPE {
    INTERVAL_LIST_NO_INTERSECTION = 0,     // one list is empty or their ranges are apart
    INTERVAL_LIST_INTERSECTION = 1,        // the ranges overlap or touch
    INTERVAL_LIST_DIFFERENT_MAIN_COO = 2   // the lists run along different main axes
};

// A closed piece of a cut line. Both end points are owned by the interval;
// each end may name an owner object (an edge, a vertex, a facet), which is
// not owned.
class TRELVIK_API G3Interval : public GObj {
    TRELVIK_POOLED_CLASS(G3Interval)
public:
    G3Interval(double* p, GObj* owner1, double* q, GObj* owner2);
    G3Interval(double* p, double* q);
    // Copies get end points of their own: two intervals never share a point.
    G3Interval(const G3Interval& other);
    G3Interval& operator=(const G3Interval& other);
    ~G3Interval() override;

    double* GetXYZ1() { return m_pPoint1->GetXYZ(); }
    double* GetXYZ2() { return m_pPoint2->GetXYZ(); }
    double GetXYZ1(int i) { return m_pPoint1->GetXYZ()[i]; }
    double GetXYZ2(int i) { return m_pPoint2->GetXYZ()[i]; }
    G3Point* GetPoint1() { return m_pPoint1; }
    G3Point* GetPoint2() { return m_pPoint2; }
    GObj* GetOwner1() { return m_pOwner1; }
    GObj* GetOwner2() { return m_pOwner2; }

    // Exchanges the two ends together with their owners.
    void Swap();
    // Makes the second end lie at or after the first along the axis.
    void Orient(int axis);

    // Replaces this interval's end points by copies of the other's points
    // (coordinates, id, flags, scratch link, extended data) and takes its owners.
    void Copy(GObj* other) override;
    GObj* Duplicate() override;

protected:
    // An interval without end points, for Duplicate.
    G3Interval();

private:
    void CopyEnds(const G3Interval& other);
    void DeleteEnds();

    G3Point* m_pPoint1;
    GObj* m_pOwner1;
    G3Point* m_pPoint2;
    GObj* m_pOwner2;
};

// The pieces of one cut line as closed intervals ordered along a main axis.
// Loose points are collected first and paired into intervals by
// BuildIntervals; each loose point keeps its owner in its scratch link.
class TRELVIK_API G3IntervalList : public GObj {
public:
    G3IntervalList();
    G3IntervalList(int firstAxis, int secondAxis, int mainCoordinate);
    ~G3IntervalList() override;

    G3IntervalList(const G3IntervalList&) = delete;
    G3IntervalList& operator=(const G3IntervalList&) = delete;

    // Deletes every interval and loose point and unsets the axes; the
    // minimum and maximum keep their values.
    void Clear();

    void AddPoint(double* p);
    void AddPoint(double* p, GObj* owner);
    void AddInterval(double* p, double* q);
    void AddInterval(double* p, GObj* owner1, double* q, GObj* owner2);

    GArrayCollection* GetIntervalList() { return m_pIntervals; }
    GArrayCollection* GetPointList() { return m_pPoints; }
    bool IsEmpty() { return m_pIntervals->size() == 0 && m_pPoints->size() == 0; }

    int GetFirstAxis() const { return m_nFirstAxis; }
    int GetSecondAxis() const { return m_nSecondAxis; }
    int GetMainCoo() const { return m_nMainCoo; }
    double GetMin() const { return m_dMin; }
    double GetMax() const { return m_dMax; }

    // Takes the other's projection axes and main axis for the next build.
    void SetMaxCoo(G3IntervalList* other);

    // Orients and sorts the intervals, pairs the sorted loose points into
    // intervals and unites them with the existing ones.
    void BuildIntervals();

    INTERVAL_LIST_INTERSECTION_TYPE GetIntersectionType(G3IntervalList* other);

    // Appends copies of the other's loose points and intervals and takes its
    // axes; nothing is united until the next BuildIntervals.
    void Merge(G3IntervalList* other);
    // Merge that moves the other's loose points and intervals here instead
    // of copying them; the other keeps its axes and range and is left
    // without points or intervals.
    void MergeTaking(G3IntervalList* other);

    // New lists owned by the caller; both inputs stay unchanged.
    G3IntervalList* Union(G3IntervalList* other);
    G3IntervalList* Intersect(G3IntervalList* other);
    // Intersect into a list of the caller's: `into` is emptied and given
    // what the new list of Intersect(other) would hold (axes, intervals,
    // minimum and maximum). Precondition: `into` is neither input.
    void Intersect(G3IntervalList* other, G3IntervalList* into);
    // Clips this list in place to one interval (which is oriented first).
    void Intersect(G3Interval* piece);
    // Intersect(G3Interval(p, q)) without making the interval: the clip to
    // the piece from p to q, whose ends have no owners.
    void Intersect(double* p, double* q);
    // No difference of interval sets is offered: always null.
    G3IntervalList* Sub(G3IntervalList* other);

    void Copy(GObj* other) override;
    // Copy that moves the other's loose points and intervals here instead
    // of copying them; the other keeps its axes and range and is left
    // without points or intervals.
    void Take(G3IntervalList* other);

protected:
    void Init(int firstAxis, int secondAxis, int mainCoordinate);
    void Finit();
    void FindMinMax(GEnvelope* box);
    void FindMinMaxIntervalsCoo();
    void Union(GArrayCollection* a, GArrayCollection* b, int axis, GArrayCollection* out);
    void Intersect(GArrayCollection* a, GArrayCollection* b, int axis, GArrayCollection* out);
    void Intersect(GArrayCollection* a, G3Interval* piece, int axis, GArrayCollection* out);

private:
    // Clips in place to the oriented piece from s (owner so) to e (owner
    // eo); the list is built.
    void ClipTo(const double* s, GObj* so, const double* e, GObj* eo);
    void DeleteIntervals();
    void DeletePoints();
    void AppendCopiesOf(G3IntervalList* other);
    // What AppendCopiesOf appends, in its order, moved from the other.
    void AppendTakenFrom(G3IntervalList* other);

    int m_nFirstAxis;
    int m_nSecondAxis;
    int m_nMainCoo;
    double m_dMin;
    double m_dMax;
    GArrayCollection* m_pIntervals;
    GArrayCollection* m_pPoints;
};

#endif
