/*
 * Keeps the pieces of one straight cut line as closed intervals ordered along a main axis, and
 * combines such sets by union, intersection and clipping. A G3Interval owns its two end points and
 * keeps pointers to the objects each end came from, which it never deletes. G3IntervalList
 * collects loose points and intervals through AddPoint and AddInterval, and BuildIntervals chooses
 * the main axis if none is set. It then orients, pairs, unites and sorts them. The set walks and
 * clips rely on that sorted, oriented order and on m_dMin and m_dMax, which FindMinMaxIntervalsCoo
 * takes from the first and last interval after each change. Every piece those walks emit passes
 * EmitPiece, which drops pieces no longer than G3TOL_INTERVAL along the axis.
 */
#include <trelvik/mesh/G3Interval.h>

#include <initializer_list>
#include <utility>

#include <trelvik/mesh/G3Tolerance.h>
#include <trelvik/mesh/detail/G3QuerySign.h>

using trelvik::detail::ToleranceCompare;

// ---------------------------------------------------------------- G3Interval

TRELVIK_DEFINE_POOL(G3Interval, "G3Interval", 4096);

G3Interval::G3Interval()
    : GObj(0), m_pPoint1(nullptr), m_pOwner1(nullptr), m_pPoint2(nullptr), m_pOwner2(nullptr)
{
}

// Both ends are new G3Points that DeleteEnds frees. The owners are stored as given and are never
// deleted here.
G3Interval::G3Interval(double* p, GObj* owner1, double* q, GObj* owner2)
    : GObj(0), m_pPoint1(new G3Point(p, 0)), m_pOwner1(owner1), m_pPoint2(new G3Point(q, 0)),
      m_pOwner2(owner2)
{
}

G3Interval::G3Interval(double* p, double* q) : G3Interval(p, nullptr, q, nullptr) {}

G3Interval::G3Interval(const G3Interval& other)
    : GObj(other), m_pPoint1(nullptr), m_pOwner1(nullptr), m_pPoint2(nullptr), m_pOwner2(nullptr)
{
    // The members were set to null above, so CopyEnds' DeleteEnds has nothing to free yet.
    CopyEnds(other);
}

G3Interval& G3Interval::operator=(const G3Interval& other)
{
    if (this != &other) {
        GObj::operator=(other);
        CopyEnds(other);
    }
    return *this;
}

G3Interval::~G3Interval()
{
    DeleteEnds();
}

void G3Interval::DeleteEnds()
{
    delete m_pPoint1;
    delete m_pPoint2;
    m_pPoint1 = nullptr;
    m_pPoint2 = nullptr;
}

// A new point copied from source. The source is known to be a point, so the
// copy skips Copy's two run-time tests of its kind, on every end of every
// copy of a cut list.
static G3Point* CopyOfPoint(G3Point* source)
{
    if (!source)
        return nullptr;
    G3Point* copy = new G3Point();
    copy->CopyPoint(*source);
    return copy;
}

void G3Interval::CopyEnds(const G3Interval& other)
{
    // Copy first, so that copying from an interval that shares nothing with
    // this one never reads a deleted point.
    G3Point* first = CopyOfPoint(other.m_pPoint1);
    G3Point* second = CopyOfPoint(other.m_pPoint2);
    DeleteEnds();
    m_pPoint1 = first;
    m_pPoint2 = second;
    // Owners are shared rather than copied: both intervals then point at the same owner objects.
    m_pOwner1 = other.m_pOwner1;
    m_pOwner2 = other.m_pOwner2;
}

void G3Interval::Copy(GObj* other)
{
    G3Interval* source = static_cast<G3Interval*>(other);
    // A null source or this interval itself leaves everything as it is. Only the ends and owners
    // are copied, not the GObj part.
    if (source && source != this)
        CopyEnds(*source);
}

GObj* G3Interval::Duplicate()
{
    // The end-less constructor gives CopyEnds nothing to free before it takes the copied ends.
    G3Interval* copy = new G3Interval();
    copy->Copy(this);
    return copy;
}

void G3Interval::Swap()
{
    // Owners move with their points, so each end keeps the object it came from.
    G3Point* p = m_pPoint1;
    m_pPoint1 = m_pPoint2;
    m_pPoint2 = p;
    GObj* o = m_pOwner1;
    m_pOwner1 = m_pOwner2;
    m_pOwner2 = o;
}

void G3Interval::Orient(int axis)
{
    // A negated >= keeps equal coordinates in place, and also swaps when a coordinate is NaN. For
    // example, ends at 5 and 2 along the axis become 2 and 5.
    if (!(GetXYZ2(axis) >= GetXYZ1(axis)))
        Swap();
}

// ------------------------------------------------------------ G3IntervalList

namespace {

G3Interval* IntervalAt(GArrayCollection* c, int i)
{
    return static_cast<G3Interval*>(c->get(i));
}

G3Point* PointAt(GArrayCollection* c, int i)
{
    return static_cast<G3Point*>(c->get(i));
}

// Orders loose points by their main coordinate (the context).
int ComparePoints(const void* a, const void* b, const void* context)
{
    const int axis = *static_cast<const int*>(context);
    const G3Point* pa = *static_cast<G3Point* const*>(a);
    const G3Point* pb = *static_cast<G3Point* const*>(b);
    return ToleranceCompare(pa->GetXYZ()[axis], pb->GetXYZ()[axis], G3TOL_INTERVAL);
}

// Orders intervals by the main coordinate of their first ends.
int CompareIntervals(const void* a, const void* b, const void* context)
{
    const int axis = *static_cast<const int*>(context);
    G3Interval* ia = *static_cast<G3Interval* const*>(a);
    G3Interval* ib = *static_cast<G3Interval* const*>(b);
    return ToleranceCompare(ia->GetXYZ1(axis), ib->GetXYZ1(axis), G3TOL_INTERVAL);
}

void SortPoints(GArrayCollection* points, int axis)
{
    // The context points at this call's own axis parameter, which lives for the whole sort.
    points->qsortex(ComparePoints, &axis);
}

void SortIntervals(GArrayCollection* intervals, int axis)
{
    intervals->qsortex(CompareIntervals, &axis);
}

void DeleteAll(GArrayCollection* c)
{
    c->clear(true);
}

// A new interval from two ends (coordinates and owners), appended when it is
// longer than the tolerance along the axis.
void EmitPiece(GArrayCollection* out, int axis, const double* p, GObj* owner1, const double* q, GObj* owner2)
{
    // The comparison is strict and assumes p comes before q. A piece whose length is at most the
    // tolerance, or whose q lies before p, is not added.
    if (q[axis] - p[axis] > G3TOL_INTERVAL)
        out->add(new G3Interval(const_cast<double*>(p), owner1, const_cast<double*>(q), owner2));
}

void EmitPiece(GArrayCollection* out, int axis, G3Point* p, GObj* owner1, G3Point* q, GObj* owner2)
{
    EmitPiece(out, axis, p->GetXYZ(), owner1, q->GetXYZ(), owner2);
}

// The parts of the built intervals a that lie in the oriented piece from s
// (owner so) to e (owner eo) along the axis, appended to out.
void ClipToPiece(GArrayCollection* a, const double* s, GObj* so, const double* e, GObj* eo, int axis,
                 GArrayCollection* out)
{
    // Example: intervals [0,2], [3,6], [7,9] clipped to s=1, e=8 give [1,2] (starting at s with
    // owner so), then [3,6], then [7,8] (ending at e with owner eo), after which the walk stops.
    const double s1 = s[axis];
    const double e1 = e[axis];
    for (int k = 0; k < a->size(); ++k) {
        G3Interval* C = IntervalAt(a, k);
        const double c1 = C->GetXYZ1(axis);
        const double c2 = C->GetXYZ2(axis);
        // The intervals are sorted by start, so once one starts at or past e, none after it can
        // start before e.
        if (c1 >= e1)
            break;
        if (c2 <= s1)
            continue;
        // An interval starting inside the piece keeps its own first end and owner. Otherwise the
        // cut starts at s and takes so.
        const double* start = c1 >= s1 ? C->GetXYZ1() : s;
        GObj* startOwner = c1 >= s1 ? C->GetOwner1() : so;
        // This interval runs past e, so it is cut at e with owner eo.
        if (c2 > e1) {
            EmitPiece(out, axis, start, startOwner, e, eo);
            break;
        }
        EmitPiece(out, axis, start, startOwner, C->GetXYZ2(), C->GetOwner2());
    }
}

void EmitWhole(GArrayCollection* out, int axis, G3Interval* piece)
{
    EmitPiece(out, axis, piece->GetPoint1(), piece->GetOwner1(), piece->GetPoint2(), piece->GetOwner2());
}

} // namespace

G3IntervalList::G3IntervalList() : GObj(0)
{
    Init(-1, -1, -1);
}

G3IntervalList::G3IntervalList(int firstAxis, int secondAxis, int mainCoordinate) : GObj(0)
{
    Init(firstAxis, secondAxis, mainCoordinate);
}

G3IntervalList::~G3IntervalList()
{
    Finit();
}

// An axis of -1 means unset. BuildIntervals then chooses the axes from the points' extent.
void G3IntervalList::Init(int firstAxis, int secondAxis, int mainCoordinate)
{
    m_nFirstAxis = firstAxis;
    m_nSecondAxis = secondAxis;
    m_nMainCoo = mainCoordinate;
    m_dMin = 0.0;
    m_dMax = 0.0;
    m_pIntervals = new GArrayCollection(16, 16);
    m_pPoints = new GArrayCollection(8, 8);
}

void G3IntervalList::Finit()
{
    // Pointers are nulled after deletion, so a second Finit does nothing.
    if (m_pIntervals) {
        DeleteIntervals();
        delete m_pIntervals;
        m_pIntervals = nullptr;
    }
    if (m_pPoints) {
        DeletePoints();
        delete m_pPoints;
        m_pPoints = nullptr;
    }
}

void G3IntervalList::DeleteIntervals()
{
    DeleteAll(m_pIntervals);
}

void G3IntervalList::DeletePoints()
{
    DeleteAll(m_pPoints);
}

void G3IntervalList::Clear()
{
    DeleteIntervals();
    DeletePoints();
    m_nFirstAxis = -1;
    m_nSecondAxis = -1;
    m_nMainCoo = -1;
}

void G3IntervalList::AddPoint(double* p)
{
    AddPoint(p, nullptr);
}

void G3IntervalList::AddPoint(double* p, GObj* owner)
{
    G3Point* point = new G3Point(p, 0);
    // The owner rides in the point's scratch link until BuildIntervals pairs the point.
    point->SetExData(owner);
    m_pPoints->add(point);
}

void G3IntervalList::AddInterval(double* p, double* q)
{
    m_pIntervals->add(new G3Interval(p, q));
}

void G3IntervalList::AddInterval(double* p, GObj* owner1, double* q, GObj* owner2)
{
    m_pIntervals->add(new G3Interval(p, owner1, q, owner2));
}

void G3IntervalList::SetMaxCoo(G3IntervalList* other)
{
    m_nFirstAxis = other->m_nFirstAxis;
    m_nSecondAxis = other->m_nSecondAxis;
    m_nMainCoo = other->m_nMainCoo;
}

void G3IntervalList::FindMinMax(GEnvelope* box)
{
    bool first = true;
    // The first point initialises the box and every later one extends it. With no points at all,
    // the box gets the argument-less Init.
    auto add = [&](double* p) {
        if (first) {
            box->Init(p);
            first = false;
        } else {
            box->Add(p);
        }
    };
    for (int k = 0; k < m_pPoints->size(); ++k)
        add(PointAt(m_pPoints, k)->GetXYZ());
    for (int k = 0; k < m_pIntervals->size(); ++k) {
        G3Interval* piece = IntervalAt(m_pIntervals, k);
        add(piece->GetXYZ1());
        add(piece->GetXYZ2());
    }
    if (first)
        box->Init();
}

void G3IntervalList::FindMinMaxIntervalsCoo()
{
    const int n = m_pIntervals->size();
    if (n == 0 || m_nMainCoo < 0) {
        m_dMin = 0.0;
        m_dMax = 0.0;
        return;
    }
    // Orientation and the sort by start make the first interval's first end the smallest start.
    // The maximum is the last interval's second end.
    m_dMin = IntervalAt(m_pIntervals, 0)->GetXYZ1(m_nMainCoo);
    m_dMax = IntervalAt(m_pIntervals, n - 1)->GetXYZ2(m_nMainCoo);
}

void G3IntervalList::BuildIntervals()
{
    // With the main axis unset, it becomes the one GEnvelope::GetMaxCoo reports for the box of
    // every loose point and interval end. The two-argument GetMaxCoo fills the projection axes.
    if (m_nMainCoo == -1) {
        GEnvelope box;
        FindMinMax(&box);
        m_nMainCoo = box.GetMaxCoo();
        box.GetMaxCoo(&m_nFirstAxis, &m_nSecondAxis);
    }
    const int axis = m_nMainCoo;

    // Orienting first makes each interval's first end its lower one, which the sort key and the
    // union walk compare.
    for (int k = 0; k < m_pIntervals->size(); ++k)
        IntervalAt(m_pIntervals, k)->Orient(axis);

    SortPoints(m_pPoints, axis);

    // Pairs 0-1, 2-3, ...; an unpaired last point is dropped with the others.
    const int pairs = m_pPoints->size() / 2;
    // Example: five sorted points give pairs = 2, so intervals run from point 0 to 1 and from
    // point 2 to 3. Point 4 is freed unused by DeletePoints.
    auto addPairsTo = [&](GArrayCollection* out) {
        for (int k = 0; k < pairs; ++k) {
            G3Point* p = PointAt(m_pPoints, 2 * k);
            G3Point* q = PointAt(m_pPoints, 2 * k + 1);
            // Each end's owner comes back from the scratch link where AddPoint stored it.
            out->add(new G3Interval(p->GetXYZ(), p->GetExData(), q->GetXYZ(), q->GetExData()));
        }
    };
    if (pairs > 0) {
        // With no existing intervals, the pairs come from sorted points and are appended directly.
        if (m_pIntervals->size() == 0) {
            addPairsTo(m_pIntervals);
        } else {
            GArrayCollection fresh(pairs, 16);
            addPairsTo(&fresh);
            // The union walks both inputs in order: the existing intervals may
            // have been added in any order, so they are sorted first.
            SortIntervals(m_pIntervals, axis);
            GArrayCollection* united = new GArrayCollection(m_pIntervals->size() + fresh.size(), 16);
            Union(m_pIntervals, &fresh, axis, united);
            // The old intervals and the temporary pairs are freed. Only the united pieces, which
            // are new intervals, remain.
            DeleteIntervals();
            delete m_pIntervals;
            DeleteAll(&fresh);
            m_pIntervals = united;
        }
    }

    // The loose points are no longer needed, since the intervals built from them have points of
    // their own.
    DeletePoints();
    // Union appends a's rest before b's, and the no-pairs path only oriented the intervals, so a
    // final sort restores the order by start.
    SortIntervals(m_pIntervals, axis);
    FindMinMaxIntervalsCoo();
}

INTERVAL_LIST_INTERSECTION_TYPE G3IntervalList::GetIntersectionType(G3IntervalList* other)
{
    // The axis test comes first, so two empty lists on different axes report DIFFERENT_MAIN_COO.
    if (m_nMainCoo != other->m_nMainCoo)
        return INTERVAL_LIST_DIFFERENT_MAIN_COO;
    if (IsEmpty() || other->IsEmpty())
        return INTERVAL_LIST_NO_INTERSECTION;
    // The tolerance widens the test. For example, with this list ending at 5 and the other
    // starting at 5 plus half the tolerance, the lists still count as intersecting.
    if (other->m_dMin - G3TOL_INTERVAL > m_dMax || other->m_dMax + G3TOL_INTERVAL < m_dMin)
        return INTERVAL_LIST_NO_INTERSECTION;
    return INTERVAL_LIST_INTERSECTION;
}

void G3IntervalList::AppendCopiesOf(G3IntervalList* other)
{
    GArrayCollection* points = other->m_pPoints;
    for (int k = 0; k < points->size(); ++k)
        m_pPoints->add(CopyOfPoint(PointAt(points, k)));
    GArrayCollection* intervals = other->m_pIntervals;
    for (int k = 0; k < intervals->size(); ++k)
        m_pIntervals->add(IntervalAt(intervals, k)->Duplicate());
}

void G3IntervalList::AppendTakenFrom(G3IntervalList* other)
{
    // Points go first, then intervals, in the same order AppendCopiesOf uses.
    for (GArrayCollection* from : {other->m_pPoints, other->m_pIntervals}) {
        GArrayCollection* into = from == other->m_pPoints ? m_pPoints : m_pIntervals;
        for (int k = 0; k < from->size(); ++k)
            into->add(from->get(k));
        // Here clear() is used, not DeleteAll's clear(true), because the objects now belong to
        // this list.
        from->clear();
    }
}

void G3IntervalList::Merge(G3IntervalList* other)
{
    if (other == this)
        return;
    // The axes are taken before appending, so the next BuildIntervals here uses the other's main
    // axis instead of choosing one.
    SetMaxCoo(other);
    AppendCopiesOf(other);
}

void G3IntervalList::MergeTaking(G3IntervalList* other)
{
    if (!other || other == this)
        return;
    SetMaxCoo(other);
    AppendTakenFrom(other);
}

void G3IntervalList::Copy(GObj* obj)
{
    G3IntervalList* other = static_cast<G3IntervalList*>(obj);
    if (!other || other == this)
        return;
    // Unlike Merge, Copy also takes the other's minimum and maximum, so GetIntersectionType and
    // ClipTo can use them without a rebuild.
    SetMaxCoo(other);
    m_dMin = other->m_dMin;
    m_dMax = other->m_dMax;
    AppendCopiesOf(other);
}

void G3IntervalList::Take(G3IntervalList* other)
{
    if (!other || other == this)
        return;
    SetMaxCoo(other);
    m_dMin = other->m_dMin;
    m_dMax = other->m_dMax;
    AppendTakenFrom(other);
}

// The inputs must be sorted and oriented. Each step emits only the part of the earlier-starting
// interval before the other's start, and drops an interval contained in the other. Example:
// a=[0,5], b=[3,8] emit [0,3] and then, from the tail loop, [3,8]. The pieces touch but are not
// joined.
void G3IntervalList::Union(GArrayCollection* a, GArrayCollection* b, int axis, GArrayCollection* out)
{
    const int na = a->size();
    const int nb = b->size();
    int i = 0;
    int j = 0;
    while (i < na && j < nb) {
        G3Interval* A = IntervalAt(a, i);
        G3Interval* B = IntervalAt(b, j);
        const double a1 = A->GetXYZ1(axis), a2 = A->GetXYZ2(axis);
        const double b1 = B->GetXYZ1(axis), b2 = B->GetXYZ2(axis);
        if (a1 > b1) {
            // B ends before A starts, so B is kept whole.
            if (b2 < a1) {
                EmitWhole(out, axis, B);
                ++j;
            } else if (b2 <= a2) {
                EmitPiece(out, axis, B->GetPoint1(), B->GetOwner1(), A->GetPoint1(), A->GetOwner1());
                ++j;
            } else {
                // B contains A, so A adds nothing and is skipped.
                ++i;
            }
        } else {
            if (a2 < b1) {
                EmitWhole(out, axis, A);
                ++i;
            } else if (a2 > b2) {
                ++j;
            } else {
                EmitPiece(out, axis, A->GetPoint1(), A->GetOwner1(), B->GetPoint1(), B->GetOwner1());
                ++i;
            }
        }
    }
    // Whichever input is left over is appended whole and unsorted, after the merged part.
    for (; i < na; ++i)
        EmitWhole(out, axis, IntervalAt(a, i));
    for (; j < nb; ++j)
        EmitWhole(out, axis, IntervalAt(b, j));
}

// A standard sweep over two sorted, oriented lists. Example: a=[0,5], b=[3,8] emit [3,5], starting
// at B's first end because 0 < 3 and ending at A's second end because 5 <= 8, then advance past A.
void G3IntervalList::Intersect(GArrayCollection* a, GArrayCollection* b, int axis, GArrayCollection* out)
{
    const int na = a->size();
    const int nb = b->size();
    int i = 0;
    int j = 0;
    while (i < na && j < nb) {
        G3Interval* A = IntervalAt(a, i);
        G3Interval* B = IntervalAt(b, j);
        const double a1 = A->GetXYZ1(axis), a2 = A->GetXYZ2(axis);
        const double b1 = B->GetXYZ1(axis), b2 = B->GetXYZ2(axis);
        // A starts at or after B's end, so B cannot meet A or any later interval of a.
        if (a1 >= b2) {
            ++j;
        } else if (a2 <= b1) {
            ++i;
        } else {
            G3Point* start = a1 >= b1 ? A->GetPoint1() : B->GetPoint1();
            GObj* startOwner = a1 >= b1 ? A->GetOwner1() : B->GetOwner1();
            if (a2 > b2) {
                EmitPiece(out, axis, start, startOwner, B->GetPoint2(), B->GetOwner2());
                ++j;
            } else {
                EmitPiece(out, axis, start, startOwner, A->GetPoint2(), A->GetOwner2());
                ++i;
            }
        }
    }
}

void G3IntervalList::Intersect(GArrayCollection* a, G3Interval* piece, int axis, GArrayCollection* out)
{
    // The piece is not oriented here. ClipToPiece takes its first end as the start.
    ClipToPiece(a, piece->GetXYZ1(), piece->GetOwner1(), piece->GetXYZ2(), piece->GetOwner2(), axis, out);
}

void G3IntervalList::Intersect(G3Interval* piece)
{
    // An unbuilt list has no main axis to clip along.
    if (m_pIntervals->size() == 0 || m_nMainCoo < 0)
        return;
    // Orienting changes the caller's interval.
    piece->Orient(m_nMainCoo);
    ClipTo(piece->GetXYZ1(), piece->GetOwner1(), piece->GetXYZ2(), piece->GetOwner2());
}

void G3IntervalList::Intersect(double* p, double* q)
{
    if (m_pIntervals->size() == 0 || m_nMainCoo < 0)
        return;
    // The ends as the interval's points would hold them (an unset
    // coordinate stored as zero), on the stack instead of the pool, and
    // oriented as G3Interval::Orient turns an interval.
    const G3Point a(p, 0), b(q, 0);
    const double* s = a.GetXYZ();
    const double* e = b.GetXYZ();
    if (!(e[m_nMainCoo] >= s[m_nMainCoo]))
        std::swap(s, e);
    ClipTo(s, nullptr, e, nullptr);
}

void G3IntervalList::ClipTo(const double* s, GObj* so, const double* e, GObj* eo)
{
    const int axis = m_nMainCoo;
    // The walk runs only when the piece's range meets [m_dMin, m_dMax]. For example, a list
    // spanning 2 to 9 clipped to 10..12 just loses every interval, and its minimum and maximum
    // keep their old values.
    if (e[axis] >= m_dMin && s[axis] <= m_dMax) {
        GArrayCollection* clipped = new GArrayCollection(m_pIntervals->size(), 16);
        ClipToPiece(m_pIntervals, s, so, e, eo, axis, clipped);
        DeleteIntervals();
        delete m_pIntervals;
        m_pIntervals = clipped;
        // Recomputed from the clipped list. If nothing survives, both become 0.
        FindMinMaxIntervalsCoo();
    } else {
        DeleteIntervals();
    }
}

G3IntervalList* G3IntervalList::Intersect(G3IntervalList* other)
{
    G3IntervalList* result = new G3IntervalList(m_nFirstAxis, m_nSecondAxis, m_nMainCoo);
    Intersect(other, result);
    return result;
}

void G3IntervalList::Intersect(G3IntervalList* other, G3IntervalList* into)
{
    // Clear unsets the axes, so they are set again from this list straight after.
    into->Clear();
    into->m_nFirstAxis = m_nFirstAxis;
    into->m_nSecondAxis = m_nSecondAxis;
    into->m_nMainCoo = m_nMainCoo;
    into->m_dMin = 0.0;
    into->m_dMax = 0.0;
    // If either side is empty or this list has no main axis, into stays empty with range 0 to 0.
    if (m_pIntervals->size() > 0 && other->m_pIntervals->size() > 0 && m_nMainCoo >= 0) {
        Intersect(m_pIntervals, other->m_pIntervals, m_nMainCoo, into->m_pIntervals);
        into->FindMinMaxIntervalsCoo();
    }
}

G3IntervalList* G3IntervalList::Union(G3IntervalList* other)
{
    G3IntervalList* result = new G3IntervalList(m_nFirstAxis, m_nSecondAxis, m_nMainCoo);
    // When one side is empty, the result is a Copy of the other side, which also brings that
    // side's axes, range and loose points.
    if (m_pIntervals->size() == 0) {
        result->Copy(other);
    } else if (other->m_pIntervals->size() == 0) {
        result->Copy(this);
    } else if (m_nMainCoo >= 0) {
        Union(m_pIntervals, other->m_pIntervals, m_nMainCoo, result->m_pIntervals);
        result->FindMinMaxIntervalsCoo();
    }
    return result;
}

G3IntervalList* G3IntervalList::Sub(G3IntervalList*)
{
    return nullptr;
}
