#include <trelvik/mesh/G3LineSegmentIntersector.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <vector>

#include <trelvik/mesh/G3Tolerance.h>
#include <trelvik/mesh/detail/G3QuerySign.h>
#include <trelvik/mesh/detail/G3StableSort.h>
#include <trelvik/mesh/detail/G3SweepPairs.h>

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

// The same ends, bit for bit: such segments meet the other segments alike
// and each other nowhere (a shared end is never reported and their lines
// give each other's ends exactly 0).
bool SameEnds(const G3Segment* s, const G3Segment* t)
{
    return std::memcmp(s->GetStart(), t->GetStart(), 3 * sizeof(double)) == 0 &&
           std::memcmp(s->GetEnd(), t->GetEnd(), 3 * sizeof(double)) == 0;
}

// Passes the reports on and keeps them, with the datum of the other segment,
// for a repeat of the segment being tested.
class RepeatRecorder : public G3IntersectionPointLoader {
public:
    struct Kept {
        double point[3];
        void* other;
        double t1, t2;
    };
    explicit RepeatRecorder(G3IntersectionPointLoader* target) : m_Target(target) {}
    void LoadPoint(const double* point, void* datum1, void* datum2, double t1, double t2) override
    {
        kept.push_back({{point[0], point[1], point[2]}, datum2, t1, t2});
        m_Target->LoadPoint(point, datum1, datum2, t1, t2);
    }
    std::vector<Kept> kept;

private:
    G3IntersectionPointLoader* m_Target;
};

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

// Up to this many segments are put in sweep order by insertion.
constexpr int kInsertionSortSegments = 32;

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
    const int n = m_Segments.size();
    auto before = [this](GObj* x, GObj* y) { return ScanCmp(&x, &y, this) < 0; };
    trelvik::detail::StableSort(items, items + n, before, kInsertionSortSegments);
    m_Active.clear();
    m_ActiveSpan.clear();
    m_ActiveSpan.reserve(2 * static_cast<std::size_t>(n));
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
        if (SegmentAt(m_Active, k)->m_End[m_nB] <= limit) {
            m_Active.remove(k);
            RemoveActiveSpan(k);
        } else
            ++k;
    }
}

void G3LineSegmentIntersector::FindIntersection(G3IntersectionPointLoader* loader, G3Segment* S)
{
    const int a = m_nA;
    if (m_ActiveSpan.size() != 2 * static_cast<std::size_t>(m_Active.size())) {
        for (int k = m_Active.size() - 1; k >= 0; --k)
            TestPair(loader, S, SegmentAt(m_Active, k));
        return;
    }
    // The overlap on axis a passes over most active segments: it is read
    // from the packed spans, and only the segments it keeps are visited,
    // in the same order as the whole list.
    const double low = S->m_BoxMin[a] - G3TOL_SWEEP;
    const double high = S->m_BoxMax[a] + G3TOL_SWEEP;
    const double* span = m_ActiveSpan.data();
    for (int k = m_Active.size() - 1; k >= 0; --k) {
        if (high >= span[2 * k] && low <= span[2 * k + 1])
            TestPair(loader, S, SegmentAt(m_Active, k));
    }
}

void G3LineSegmentIntersector::AddActive(G3Segment* s)
{
    m_Active.add(s);
    m_ActiveSpan.push_back(s->m_BoxMin[m_nA]);
    m_ActiveSpan.push_back(s->m_BoxMax[m_nA]);
}

void G3LineSegmentIntersector::RemoveActiveSpan(int k)
{
    // Mirrors the active list's removal: the last entry fills the hole.
    if (m_ActiveSpan.size() < 2 * static_cast<std::size_t>(k) + 2)
        return;
    const std::size_t last = m_ActiveSpan.size() - 2;
    m_ActiveSpan[2 * static_cast<std::size_t>(k)] = m_ActiveSpan[last];
    m_ActiveSpan[2 * static_cast<std::size_t>(k) + 1] = m_ActiveSpan[last + 1];
    m_ActiveSpan.resize(last);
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
    // Repeats start in the same event and sort next to each other. The
    // repeat of the segment just tested meets that one first, without a
    // report, and then the same active segments in the same order: its
    // reports are the kept ones with its own datum.
    RepeatRecorder recorder(loader);
    while (GetNextInsertionPoint()) {
        G3Segment* previous = nullptr;
        for (int k = m_Batch.size() - 1; k >= 0; --k) {
            G3Segment* s = SegmentAt(m_Batch, k);
            if (m_bReplayRepeats && previous != nullptr && SameEnds(s, previous)) {
                for (const RepeatRecorder::Kept& r : recorder.kept)
                    loader->LoadPoint(r.point, s->m_pDatum, r.other, r.t1, r.t2);
            } else if (m_bReplayRepeats && k > 0 && SameEnds(SegmentAt(m_Batch, k - 1), s)) {
                recorder.kept.clear();
                FindIntersection(&recorder, s);
            } else {
                FindIntersection(loader, s);
            }
            previous = s;
            AddActive(s);
            if (stop && *stop) {
                m_Batch.clear();
                m_Active.clear();
                m_ActiveSpan.clear();
                return true;
            }
        }
        m_Batch.clear();
        RemoveOldSegments();
    }
    m_Active.clear();
    m_ActiveSpan.clear();
    return false;
}

bool G3LineSegmentIntersector::SweepIndexed(G3IntersectionPointLoader* loader, const bool* stop, bool choose)
{
    const int n = m_Segments.size();
    // The plain sweep tests at most n (n - 1) / 2 pairs: while that stays
    // within the bound below, the choice is made without running the
    // simulation.
    if (choose && static_cast<std::int64_t>(n - 1) <= 2 * trelvik::detail::G3SWEEP_PLAIN_TESTS_PER_SEGMENT)
        return Sweep(loader, stop);
    StartSweep();
    const int a = m_nA;
    const int b = m_nB;
    for (int i = 0; i < n; ++i) {
        const G3Segment* s = SegmentAt(m_Segments, i);
        // The simulated active list needs ends that compare.
        if (std::isnan(s->m_End[b]))
            return Sweep(loader, stop);
    }
    std::int64_t plainTests = 0;  // the pair tests of the plain sweep

    // The active list of the plain sweep (append; a removal moves the last
    // segment into the hole, the list scanned from its start), run without
    // its tests: for each segment its event, its turn in the order of
    // insertion, the event after which it is dropped, and the positions it
    // holds from which event on.
    std::vector<int> event(static_cast<std::size_t>(n)), turn(static_cast<std::size_t>(n));
    std::vector<int> dropped(static_cast<std::size_t>(n), std::numeric_limits<int>::max());
    struct Place {
        int segment, from, position;
    };
    std::vector<Place> places;
    places.reserve(static_cast<std::size_t>(n) * 2);
    {
        std::vector<int> active;
        std::vector<int> position(static_cast<std::size_t>(n), -1);
        std::vector<char> ended(static_cast<std::size_t>(n), 0);
        auto endKey = [&](int i) { return SegmentAt(m_Segments, i)->m_End[b]; };
        auto later = [&](int i, int j) { return endKey(i) > endKey(j); };
        std::vector<int> byEnd;  // a heap of the active segments, earliest end on top
        std::vector<int> holes;
        int next = 0, events = 0, turns = 0;
        while (next < n) {
            const int e = events++;
            const int first = next++;
            m_dSweepPosition = SegmentAt(m_Segments, first)->m_Start[b];
            while (next < n && SegmentAt(m_Segments, next)->m_Start[b] <= m_dSweepPosition + G3TOL_SWEEP)
                ++next;
            for (int k = next - 1; k >= first; --k) {
                event[static_cast<std::size_t>(k)] = e;
                turn[static_cast<std::size_t>(k)] = turns++;
                position[static_cast<std::size_t>(k)] = static_cast<int>(active.size());
                places.push_back({k, e, static_cast<int>(active.size())});
                plainTests += static_cast<std::int64_t>(active.size());
                active.push_back(k);
                byEnd.push_back(k);
                std::push_heap(byEnd.begin(), byEnd.end(), later);
            }
            // The removals of the plain scan, without the scan: the ended
            // segments come off the heap, and their holes are filled in the
            // order of their positions, each from the end of the list after
            // the ended segments there have been dropped.
            const double limit = m_dSweepPosition - G3TOL_SWEEP;
            holes.clear();
            while (!byEnd.empty() && endKey(byEnd.front()) <= limit) {
                std::pop_heap(byEnd.begin(), byEnd.end(), later);
                const int d = byEnd.back();
                byEnd.pop_back();
                ended[static_cast<std::size_t>(d)] = 1;
                dropped[static_cast<std::size_t>(d)] = e;
                holes.push_back(position[static_cast<std::size_t>(d)]);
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
                    const int moved = active[static_cast<std::size_t>(size - 1)];
                    active[static_cast<std::size_t>(p)] = moved;
                    position[static_cast<std::size_t>(moved)] = p;
                    places.push_back({moved, e + 1, p});
                }
                --size;
            }
            active.resize(static_cast<std::size_t>(size));
        }
    }
    // Where the active list stays short, its whole scan costs less than
    // the ordered sweep.
    if (choose && plainTests <= trelvik::detail::G3SWEEP_PLAIN_TESTS_PER_SEGMENT * static_cast<std::int64_t>(n))
        return Sweep(loader, stop);

    // The places of each segment, in the order they were taken.
    std::vector<int> placeStart(static_cast<std::size_t>(n) + 1, 0);
    for (const Place& p : places)
        ++placeStart[static_cast<std::size_t>(p.segment) + 1];
    for (int i = 0; i < n; ++i)
        placeStart[static_cast<std::size_t>(i) + 1] += placeStart[static_cast<std::size_t>(i)];
    std::vector<Place> placed(places.size());
    {
        std::vector<int> fill(placeStart.begin(), placeStart.end() - 1);
        for (const Place& p : places)
            placed[static_cast<std::size_t>(fill[static_cast<std::size_t>(p.segment)]++)] = p;
    }
    auto positionAt = [&](int segment, int e) {
        int where = -1;
        for (int k = placeStart[static_cast<std::size_t>(segment)]; k < placeStart[static_cast<std::size_t>(segment) + 1]; ++k) {
            if (placed[static_cast<std::size_t>(k)].from > e)
                break;
            where = placed[static_cast<std::size_t>(k)].position;
        }
        return where;
    };

    // Every pair that the plain sweep's test can report on lies within a
    // few tolerances of each other (an end strictly inside the other segment
    // and within the tolerance of its line, or a proper crossing), plus the
    // rounding of the line equations, which grows with the coordinates.
    double extent = 0.0;
    std::vector<trelvik::detail::SweepSegment> flat(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const G3Segment* s = SegmentAt(m_Segments, i);
        flat[static_cast<std::size_t>(i)] = {s->m_Start[a], s->m_Start[b], s->m_End[a], s->m_End[b]};
        for (double v : {s->m_Start[a], s->m_Start[b], s->m_End[a], s->m_End[b]})
            extent = std::max(extent, std::fabs(v));
    }
    const double reach = 4.0 * G3TOL_SWEEP + trelvik::detail::G3TOL_SWEEP_ROUNDING * extent;
    std::vector<std::uint64_t> pairs;
    if (!trelvik::detail::FindSweepPairs(flat, reach, &pairs))
        return Sweep(loader, stop);

    // The tests of the plain sweep that can report, in its order: by the
    // turn of the new segment, then from the last active position down.
    struct Test {
        int turn, position, s, t;
    };
    std::vector<Test> tests;
    tests.reserve(pairs.size());
    for (std::uint64_t pair : pairs) {
        int s = static_cast<int>(pair >> 32), t = static_cast<int>(pair & 0xffffffffu);
        if (turn[static_cast<std::size_t>(s)] < turn[static_cast<std::size_t>(t)])
            std::swap(s, t);
        if (dropped[static_cast<std::size_t>(t)] < event[static_cast<std::size_t>(s)])
            continue;  // t has left the active list before s comes in
        tests.push_back({turn[static_cast<std::size_t>(s)], positionAt(t, event[static_cast<std::size_t>(s)]), s, t});
    }
    std::sort(tests.begin(), tests.end(), [](const Test& x, const Test& y) {
        return x.turn < y.turn || (x.turn == y.turn && x.position > y.position);
    });
    for (const Test& test : tests) {
        TestPair(loader, SegmentAt(m_Segments, test.s), SegmentAt(m_Segments, test.t));
        if (stop && *stop)
            return true;
    }
    return false;
}

void G3LineSegmentIntersector::_FindIntersections(G3IntersectionPointLoader* loader)
{
    if (m_nSweep == kPlainSweep)
        Sweep(loader, nullptr);
    else
        SweepIndexed(loader, nullptr, m_nSweep == kChosenSweep);
}

bool G3LineSegmentIntersector::_IntersectionExists()
{
    ExistenceLoader loader;
    if (m_nSweep == kPlainSweep)
        return Sweep(&loader, &loader.found);
    return SweepIndexed(&loader, &loader.found, m_nSweep == kChosenSweep);
}

void G3LineSegmentIntersector::FindIntersections(G3IntersectionPointLoader* loader)
{
    if (m_Segments.size() == 0 || !loader)
        return;
    m_nSweep = m_Segments.size() < trelvik::detail::G3SWEEP_INDEXED_FROM ? kPlainSweep : kChosenSweep;
    _FindIntersections(loader);
    m_nSweep = kChosenSweep;
}

bool G3LineSegmentIntersector::IntersectionExists()
{
    if (m_Segments.size() == 0)
        return false;
    m_nSweep = m_Segments.size() < trelvik::detail::G3SWEEP_INDEXED_FROM ? kPlainSweep : kChosenSweep;
    const bool found = _IntersectionExists();
    m_nSweep = kChosenSweep;
    return found;
}

void G3LineSegmentIntersector::FindIntersectionsTestingEveryPair(G3IntersectionPointLoader* loader)
{
    if (m_Segments.size() == 0 || !loader)
        return;
    m_nSweep = kPlainSweep;
    m_bReplayRepeats = false;
    _FindIntersections(loader);
    m_bReplayRepeats = true;
    m_nSweep = kChosenSweep;
}

void G3LineSegmentIntersector::FindIntersections(G3IntersectionPointLoader* loader, bool indexed)
{
    if (m_Segments.size() == 0 || !loader)
        return;
    m_nSweep = indexed ? kIndexedSweep : kPlainSweep;
    _FindIntersections(loader);
    m_nSweep = kChosenSweep;
}

bool G3LineSegmentIntersector::IntersectionExists(bool indexed)
{
    if (m_Segments.size() == 0)
        return false;
    m_nSweep = indexed ? kIndexedSweep : kPlainSweep;
    const bool found = _IntersectionExists();
    m_nSweep = kChosenSweep;
    return found;
}
