#include <trelvik/mesh/G3LineSegmentIntersector.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

#include <trelvik/mesh/G3Tolerance.h>
#include <trelvik/mesh/detail/G3QuerySign.h>

using trelvik::detail::ExactCompare;
using trelvik::detail::ToleranceSign;

// ----------------------------------------------------------------- G3Segment

G3Segment::G3Segment(const double* p, const double* q, void* datum, int a, int b) : GObj(0), m_pDatum(datum)
{
    const double* start = p;
    const double* end = q;
    if (q[b] < p[b]) {
        start = q;
        end = p;
    }
    for (int k = 0; k < 3; ++k) {
        m_Start[k] = start[k];
        m_End[k] = end[k];
        m_BoxMin[k] = 0.0;
        m_BoxMax[k] = 0.0;
    }
    const double da = m_End[a] - m_Start[a];
    const double db = m_End[b] - m_Start[b];
    m_dLength = std::sqrt(da * da + db * db);
    m_dNormalA = db;
    m_dNormalB = -da;
    m_dOffset = 0.0;
    m_nMajorAxis = a;
    if (m_dLength > G3TOL_SWEEP) {
        m_dNormalA /= m_dLength;
        m_dNormalB /= m_dLength;
        m_dOffset = -(m_dNormalA * m_Start[a] + m_dNormalB * m_Start[b]);
        m_nMajorAxis = std::fabs(m_dNormalA) > std::fabs(m_dNormalB) ? b : a;
    }
    for (int axis : {a, b}) {
        m_BoxMin[axis] = std::fmin(m_Start[axis], m_End[axis]);
        m_BoxMax[axis] = std::fmax(m_Start[axis], m_End[axis]);
    }
}

// -------------------------------------------------- G3LineSegmentIntersector

namespace {

G3Segment* SegmentAt(GArrayCollection& c, int i)
{
    return static_cast<G3Segment*>(c.get(i));
}

// Records that some intersection exists.
class ExistenceLoader : public G3IntersectionPointLoader {
public:
    bool found = false;
    void LoadPoint(const double*, void*, void*, double, double) override { found = true; }
};

// Parameter of the point where a segment crosses another line, from the
// values of the segment's two ends in that line's equation.
double CrossingParameter(double d1, double d2)
{
    return std::fabs(d1 / (d1 - d2));
}

// Parameter along a segment of a coordinate on its own major axis, measured
// from the segment's start.
double ParameterOnAxis(const G3Segment* s, double coordinate)
{
    const int o = s->GetMajorAxis();
    return (coordinate - s->GetStart()[o]) / (s->GetEnd()[o] - s->GetStart()[o]);
}

// The point lies strictly inside the segment along its major axis.
bool StrictlyInside(const G3Segment* s, const double* point)
{
    const int o = s->GetMajorAxis();
    return point[o] > s->GetBoxMin()[o] + G3TOL_SWEEP && point[o] < s->GetBoxMax()[o] - G3TOL_SWEEP;
}

} // namespace

G3LineSegmentIntersector::G3LineSegmentIntersector(int a, int b)
    : GMemoryAllocator(), m_Segments(1024, 65536), m_nA(a), m_nB(b), m_dSweepPosition(0.0), m_nNext(0)
{
}

G3LineSegmentIntersector::~G3LineSegmentIntersector() = default;

void G3LineSegmentIntersector::AddSegment(const double* p, const double* q, void* datum)
{
    const double da = q[m_nA] - p[m_nA];
    const double db = q[m_nB] - p[m_nB];
    if (!(std::sqrt(da * da + db * db) > G3TOL_SWEEP))
        return;
    m_Segments.add(new (this) G3Segment(p, q, datum, m_nA, m_nB));
}

int G3LineSegmentIntersector::ScanCmp(const void* a, const void* b, const void* context)
{
    const G3LineSegmentIntersector* self = static_cast<const G3LineSegmentIntersector*>(context);
    const G3Segment* sa = *static_cast<G3Segment* const*>(a);
    const G3Segment* sb = *static_cast<G3Segment* const*>(b);
    return ExactCompare(sa->m_Start[self->m_nB], sb->m_Start[self->m_nB]);
}

void G3LineSegmentIntersector::StartSweep()
{
    // Exact keys form a strict weak order, so a stable O(n log n) sort is
    // used: the middle-pivot quicksort degrades on the rising and falling
    // order of a contour's edges. Segments with equal starts keep the order
    // in which they were added.
    GObj** items = m_Segments.toArray();
    std::stable_sort(items, items + m_Segments.size(), [this](GObj* x, GObj* y) {
        return ScanCmp(&x, &y, this) < 0;
    });
    m_Active.clear();
    m_Batch.clear();
    m_nNext = 0;
}

bool G3LineSegmentIntersector::GetNextInsertionPoint()
{
    const int n = m_Segments.size();
    if (m_nNext >= n)
        return false;
    G3Segment* first = SegmentAt(m_Segments, m_nNext++);
    m_dSweepPosition = first->m_Start[m_nB];
    m_Batch.add(first);
    while (m_nNext < n && SegmentAt(m_Segments, m_nNext)->m_Start[m_nB] <= m_dSweepPosition + G3TOL_SWEEP)
        m_Batch.add(SegmentAt(m_Segments, m_nNext++));
    return true;
}

void G3LineSegmentIntersector::RemoveOldSegments()
{
    const double limit = m_dSweepPosition - G3TOL_SWEEP;
    int k = 0;
    while (k < m_Active.size()) {
        if (SegmentAt(m_Active, k)->m_End[m_nB] <= limit)
            m_Active.remove(k);
        else
            ++k;
    }
}

void G3LineSegmentIntersector::FindIntersection(G3IntersectionPointLoader* loader, G3Segment* S)
{
    for (int k = m_Active.size() - 1; k >= 0; --k)
        TestPair(loader, S, SegmentAt(m_Active, k));
}

void G3LineSegmentIntersector::TestPair(G3IntersectionPointLoader* loader, G3Segment* S, G3Segment* T)
{
    const int a = m_nA;
    const int b = m_nB;

    if (!(S->m_BoxMax[a] + G3TOL_SWEEP >= T->m_BoxMin[a] &&
          S->m_BoxMin[a] - G3TOL_SWEEP <= T->m_BoxMax[a]))
        return;

    // T's ends in S's line, S's ends in T's line.
    const double dT1 = S->m_dNormalA * T->m_Start[a] + S->m_dNormalB * T->m_Start[b] + S->m_dOffset;
    const double dT2 = S->m_dNormalA * T->m_End[a] + S->m_dNormalB * T->m_End[b] + S->m_dOffset;
    const double dS1 = T->m_dNormalA * S->m_Start[a] + T->m_dNormalB * S->m_Start[b] + T->m_dOffset;
    const double dS2 = T->m_dNormalA * S->m_End[a] + T->m_dNormalB * S->m_End[b] + T->m_dOffset;
    const int sT1 = ToleranceSign(dT1, G3TOL_SWEEP);
    const int sT2 = ToleranceSign(dT2, G3TOL_SWEEP);
    const int sS1 = ToleranceSign(dS1, G3TOL_SWEEP);
    const int sS2 = ToleranceSign(dS2, G3TOL_SWEEP);
    if (sT1 != 0 && sT1 == sT2)
        return;
    if (sS1 != 0 && sS1 == sS2)
        return;

    // Lines that are parallel give no crossing parameter: the parameter is
    // then read along the major axis of the segment the point lies on.
    const bool parallelT = std::fabs(dT1 - dT2) < G3TOL_SWEEP;
    const bool parallelS = std::fabs(dS1 - dS2) < G3TOL_SWEEP;

    if (sS1 == 0 && StrictlyInside(T, S->m_Start)) {
        const double t2 = parallelT ? ParameterOnAxis(T, S->m_Start[T->m_nMajorAxis]) : CrossingParameter(dT1, dT2);
        loader->LoadPoint(S->m_Start, S->m_pDatum, T->m_pDatum, 0.0, t2);
    }
    if (sS2 == 0 && StrictlyInside(T, S->m_End)) {
        const double t2 = parallelT ? ParameterOnAxis(T, S->m_End[T->m_nMajorAxis]) : CrossingParameter(dT1, dT2);
        loader->LoadPoint(S->m_End, S->m_pDatum, T->m_pDatum, 1.0, t2);
    }
    if (sT1 == 0 && StrictlyInside(S, T->m_Start)) {
        const double t1 = parallelS ? ParameterOnAxis(S, T->m_Start[S->m_nMajorAxis]) : CrossingParameter(dS1, dS2);
        loader->LoadPoint(T->m_Start, S->m_pDatum, T->m_pDatum, t1, 0.0);
    }
    if (sT2 == 0 && StrictlyInside(S, T->m_End)) {
        const double t1 = parallelS ? ParameterOnAxis(S, T->m_End[S->m_nMajorAxis]) : CrossingParameter(dS1, dS2);
        loader->LoadPoint(T->m_End, S->m_pDatum, T->m_pDatum, t1, 1.0);
    }

    if (sT1 != 0 && sT1 == -sT2 && sS1 != 0 && sS1 == -sS2) {
        const double t1 = CrossingParameter(dS1, dS2);
        const double t2 = CrossingParameter(dT1, dT2);
        double point[3];
        for (int c = 0; c < 3; ++c)
            point[c] = S->m_Start[c] + (S->m_End[c] - S->m_Start[c]) * t1;
        loader->LoadPoint(point, S->m_pDatum, T->m_pDatum, t1, t2);
    }
}

bool G3LineSegmentIntersector::Sweep(G3IntersectionPointLoader* loader, const bool* stop)
{
    StartSweep();
    while (GetNextInsertionPoint()) {
        for (int k = m_Batch.size() - 1; k >= 0; --k) {
            G3Segment* s = SegmentAt(m_Batch, k);
            FindIntersection(loader, s);
            m_Active.add(s);
            if (stop && *stop) {
                m_Batch.clear();
                m_Active.clear();
                return true;
            }
        }
        m_Batch.clear();
        RemoveOldSegments();
    }
    m_Active.clear();
    return false;
}

bool G3LineSegmentIntersector::SweepIndexed(G3IntersectionPointLoader* loader, const bool* stop)
{
    StartSweep();
    const int b = m_nB;
    const int n = m_Segments.size();
    for (int i = 0; i < n; ++i) {
        const G3Segment* s = SegmentAt(m_Segments, i);
        // A heap needs ends that compare; the plain scan handles the rest.
        if (std::isnan(s->m_End[b]))
            return Sweep(loader, stop);
    }

    // The active list as the plain sweep keeps it (append; a removal moves
    // the last segment into the hole, the list scanned from its start), with
    // the position of each segment in it, or -1.
    std::vector<int> active;
    std::vector<int> position(static_cast<std::size_t>(n), -1);
    std::vector<char> ended(static_cast<std::size_t>(n), 0);
    auto endKey = [&](int i) { return SegmentAt(m_Segments, i)->m_End[b]; };
    auto later = [&](int i, int j) { return endKey(i) > endKey(j); };
    std::vector<int> byEnd;  // a heap of the active segments, earliest end on top
    std::vector<int> holes;

    int next = 0;
    while (next < n) {
        const int first = next++;
        m_dSweepPosition = SegmentAt(m_Segments, first)->m_Start[b];
        while (next < n && SegmentAt(m_Segments, next)->m_Start[b] <= m_dSweepPosition + G3TOL_SWEEP)
            ++next;
        for (int k = next - 1; k >= first; --k) {
            G3Segment* S = SegmentAt(m_Segments, k);
            for (int p = static_cast<int>(active.size()) - 1; p >= 0; --p)
                TestPair(loader, S, SegmentAt(m_Segments, active[static_cast<std::size_t>(p)]));
            position[static_cast<std::size_t>(k)] = static_cast<int>(active.size());
            active.push_back(k);
            byEnd.push_back(k);
            std::push_heap(byEnd.begin(), byEnd.end(), later);
            if (stop && *stop)
                return true;
        }
        // The removals of the plain scan, without the scan: the ended
        // segments come off the heap, and their holes are filled in the order
        // of their positions, each from the end of the list after the ended
        // segments there have been dropped.
        const double limit = m_dSweepPosition - G3TOL_SWEEP;
        holes.clear();
        while (!byEnd.empty() && endKey(byEnd.front()) <= limit) {
            std::pop_heap(byEnd.begin(), byEnd.end(), later);
            const int e = byEnd.back();
            byEnd.pop_back();
            ended[static_cast<std::size_t>(e)] = 1;
            holes.push_back(position[static_cast<std::size_t>(e)]);
        }
        std::sort(holes.begin(), holes.end());
        int size = static_cast<int>(active.size());
        for (int p : holes) {
            if (p >= size)
                continue;
            while (size - 1 > p && ended[static_cast<std::size_t>(active[static_cast<std::size_t>(size - 1)])]) {
                position[static_cast<std::size_t>(active[static_cast<std::size_t>(size - 1)])] = -1;
                --size;
            }
            position[static_cast<std::size_t>(active[static_cast<std::size_t>(p)])] = -1;
            if (size - 1 > p) {
                active[static_cast<std::size_t>(p)] = active[static_cast<std::size_t>(size - 1)];
                position[static_cast<std::size_t>(active[static_cast<std::size_t>(p)])] = p;
            }
            --size;
        }
        active.resize(static_cast<std::size_t>(size));
    }
    return false;
}

void G3LineSegmentIntersector::_FindIntersections(G3IntersectionPointLoader* loader)
{
    if (m_bIndexed)
        SweepIndexed(loader, nullptr);
    else
        Sweep(loader, nullptr);
}

bool G3LineSegmentIntersector::_IntersectionExists()
{
    ExistenceLoader loader;
    return m_bIndexed ? SweepIndexed(&loader, &loader.found) : Sweep(&loader, &loader.found);
}

void G3LineSegmentIntersector::FindIntersections(G3IntersectionPointLoader* loader)
{
    FindIntersections(loader, true);
}

bool G3LineSegmentIntersector::IntersectionExists()
{
    return IntersectionExists(true);
}

void G3LineSegmentIntersector::FindIntersections(G3IntersectionPointLoader* loader, bool indexed)
{
    if (m_Segments.size() == 0 || !loader)
        return;
    m_bIndexed = indexed;
    _FindIntersections(loader);
    m_bIndexed = true;
}

bool G3LineSegmentIntersector::IntersectionExists(bool indexed)
{
    if (m_Segments.size() == 0)
        return false;
    m_bIndexed = indexed;
    const bool found = _IntersectionExists();
    m_bIndexed = true;
    return found;
}
