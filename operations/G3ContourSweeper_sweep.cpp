// The scan line of the contour sweep: events, the active order, crossings,
// spans of the union and the boundary edges they leave behind.
//
// Between two events the active segments do not start or end; where two of
// them cross, their order changes, and so may the spans of the union. Each
// span boundary has an open run from where it became a boundary; a run is
// closed by an edge when the segment stops being a boundary (or where
// another boundary starts or ends at the same point, so that the result
// has a vertex there).
#include <trelvik/operations/G3ContourSweeper.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <trelvik/mesh/G3PointHash.h>
#include <trelvik/operations/G3ContourTolerance.h>
#include <trelvik/operations/detail/G3SweepEdgeTag.h>
#include <trelvik/operations/detail/G3SweepVertexIndex.h>

namespace {

std::int32_t EdgeTag(const G3SweepSegment* s) { return trelvik::detail::EncodeSweepTag(s->order); }

struct ActiveOrder {
    int x;
    int y;
    double far;  // the tie-breaking sweep position
};

double XAt(const G3SweepSegment* s, int x, int y, double at) { return (at - s->low[y]) * s->slope + s->low[x]; }

// The active order: current x; within the tolerance the x far ahead; then
// loading order.
int CompareActive(const G3SweepSegment* a, const G3SweepSegment* b, const ActiveOrder& o) {
    const double dx = a->current[o.x] - b->current[o.x];
    if (std::fabs(dx) >= G3TOL_SWEEP_X) return dx < 0.0 ? -1 : 1;
    const double df = XAt(a, o.x, o.y, o.far) - XAt(b, o.x, o.y, o.far);
    if (std::fabs(df) >= G3TOL_SWEEP_X) return df < 0.0 ? -1 : 1;
    return a->order < b->order ? -1 : (a->order > b->order ? 1 : 0);
}

int CompareActiveEntries(const void* p, const void* q, const void* context) {
    return CompareActive(*static_cast<G3SweepSegment* const*>(p), *static_cast<G3SweepSegment* const*>(q),
                         *static_cast<const ActiveOrder*>(context));
}

int CompareLowY(const void* p, const void* q, const void* context) {
    const int y = *static_cast<const int*>(context);
    const double a = (*static_cast<G3SweepSegment* const*>(p))->low[y];
    const double b = (*static_cast<G3SweepSegment* const*>(q))->low[y];
    return a < b ? -1 : (a > b ? 1 : 0);
}

// Level segments by their lower x, then by loading order.
int CompareLowX(const void* p, const void* q, const void* context) {
    const int x = *static_cast<const int*>(context);
    const G3SweepSegment* a = *static_cast<G3SweepSegment* const*>(p);
    const G3SweepSegment* b = *static_cast<G3SweepSegment* const*>(q);
    if (a->low[x] != b->low[x]) return a->low[x] < b->low[x] ? -1 : 1;
    return a->order < b->order ? -1 : (a->order > b->order ? 1 : 0);
}

int CompareCurrentX(const void* p, const void* q, const void* context) {
    const int x = *static_cast<const int*>(context);
    const double a = (*static_cast<G3SweepSegment* const*>(p))->current[x];
    const double b = (*static_cast<G3SweepSegment* const*>(q))->current[x];
    return a < b ? -1 : (a > b ? 1 : 0);
}

G3SweepSegment* SegmentAt(GArrayCollection* c, int i) { return static_cast<G3SweepSegment*>(c->get(i)); }

}  // namespace

// --- events and the active order ----------------------------------------------

bool G3ContourSweeper::NextEvent(double* y) {
    bool found = false;
    double candidate = 0.0;
    if (cursor < segments->size()) {
        candidate = SegmentAt(segments, cursor)->low[yCoo];
        found = true;
    }
    for (int i = activeCount - 1; i >= 0; --i) {
        const double h = active[static_cast<std::size_t>(i)]->high[yCoo];
        if (!found || h <= candidate + G3TOL_SWEEP_LEVEL) {
            candidate = h;
            found = true;
        }
    }
    if (found) *y = candidate;
    return found;
}

void G3ContourSweeper::SortActive(double y) {
    if (m_bIndexed && currentAtEvent && y == sweepPosition) {
        for (int i = 0; i < activeCount; ++i) active[static_cast<std::size_t>(i)]->position = i;
    } else {
        for (int i = 0; i < activeCount; ++i) {
            G3SweepSegment* s = active[static_cast<std::size_t>(i)];
            s->position = i;
            PointAtSweep(s, y, s->current);
        }
    }
    if (m_bIndexed) {
        InsertionSort(y, false);
        return;
    }
    ActiveOrder order{xCoo, yCoo, y + farDistance};
    if (activeCount > 1)
        QSortEx(active.data(), static_cast<unsigned>(activeCount), sizeof(G3SweepSegment*), CompareActiveEntries,
                &order);
}

// The active array is nearly in order from the previous position: insertion
// costs the number of pairs that changed order, and each swap names one such
// pair. Precondition: the current points are at y.
void G3ContourSweeper::InsertionSort(double y, bool recordSwaps) {
    const ActiveOrder order{xCoo, yCoo, y + farDistance};
    G3SweepSegment** a = active.data();
    for (int i = 1; i < activeCount; ++i) {
        G3SweepSegment* e = a[i];
        int j = i - 1;
        while (j >= 0 && CompareActive(a[j], e, order) > 0) {
            if (recordSwaps) {
                // a[j] came before e and now comes after it.
                swaps.push_back(a[j]);
                swaps.push_back(e);
            }
            a[j + 1] = a[j];
            --j;
        }
        a[j + 1] = e;
    }
}

bool G3ContourSweeper::CrossingOf(G3SweepSegment* p, G3SweepSegment* q, double previous, double y,
                                  double* at) const {
    const double h = p->a * q->low[xCoo] + p->b * q->low[yCoo] + p->c;
    const double g = p->a * q->high[xCoo] + p->b * q->high[yCoo] + p->c;
    // An end on the other's line: no proper crossing.
    if (std::fabs(h) < G3TOL_SWEEP_LINE || std::fabs(g) < G3TOL_SWEEP_LINE) return false;
    const double t = std::fabs(h / (h - g));
    *at = q->low[yCoo] + t * q->a;
    // Only a crossing between the two events changes the order between them.
    return *at > previous && *at < y;
}

void G3ContourSweeper::AddCrossing(G3SweepSegment* p, G3SweepSegment* q, double previous, double y) {
    double at = 0.0;
    if (CrossingOf(p, q, previous, y, &at)) crossings.push_back(at);
}

// The plain search: every pair of active segments whose positions show the
// reverse order. (The indexed sweep reads the same pairs from the swaps of
// its insertion sort, in CrossIndexed.)
void G3ContourSweeper::FindCrossings(double previous, double y) {
    crossings.clear();
    for (int i = 0; i < activeCount; ++i) {
        G3SweepSegment* p = active[static_cast<std::size_t>(i)];
        for (int j = 0; j < i; ++j) {
            G3SweepSegment* q = active[static_cast<std::size_t>(j)];
            if (p->position < q->position) AddCrossing(p, q, previous, y);
        }
    }
    std::sort(crossings.begin(), crossings.end());
    crossingCount = static_cast<int>(crossings.size());
}

void G3ContourSweeper::CrossPlain(int from) {
    if (from < crossingCount) currentAtEvent = false;
    for (int k = from; k < crossingCount; ++k) {
        sweepPosition = crossings[static_cast<std::size_t>(k)];
        SortActive(sweepPosition);
        FindSpans();
        EmitBoundaries(false);
        SwapSpans();
    }
}

namespace {

// A segment bounds a span when it raises the walk's depth from 0 or lowers
// it to 0 (two regions sharing a side aside, which the walk handles).
bool BoundsBySpanDepth(const G3SweepSegment* s) {
    return (s->depthLeft == 0 && s->entering) || (s->depthLeft == 1 && !s->entering);
}

}  // namespace

void G3ContourSweeper::SpansFromBoundaries() {
    // The walk appends each span's two boundaries in active order, so the
    // spans are the boundaries in that order.
    spansBefore.clear();
    for (int i = 0; i < activeCount; ++i)
        if (active[static_cast<std::size_t>(i)]->isBoundary) spansBefore.push_back(active[static_cast<std::size_t>(i)]);
    spansBeforeCount = static_cast<int>(spansBefore.size());
}

//   before the crossing        after it
//     r | p  q | t               r | q  p | t
// Between p and q the walk was inside the regions to the left plus p's
// toggle; afterwards plus q's. Nothing changes to the left of the pair or
// to the right of it, so only p and q can start or stop being boundaries.
bool G3ContourSweeper::CrossLocally(const Crossing& c) {
    G3SweepSegment* p = c.first;
    G3SweepSegment* q = c.second;
    const int i = p->position;
    if (i + 1 >= activeCount || active[static_cast<std::size_t>(i + 1)] != q) return false;
    if (BoundsBySpanDepth(p) != (p->isBoundary != 0) || BoundsBySpanDepth(q) != (q->isBoundary != 0)) return false;
    // A neighbour through the same point (or along the pair) takes part in
    // the change.
    const double xc = XAt(p, xCoo, yCoo, c.at);
    if (i > 0 && std::fabs(XAt(active[static_cast<std::size_t>(i - 1)], xCoo, yCoo, c.at) - xc) < G3TOL_SWEEP_X)
        return false;
    if (i + 2 < activeCount &&
        std::fabs(XAt(active[static_cast<std::size_t>(i + 2)], xCoo, yCoo, c.at) - xc) < G3TOL_SWEEP_X)
        return false;
    const bool wasP = p->isBoundary != 0;
    const bool wasQ = q->isBoundary != 0;
    const int k0 = p->depthLeft;
    if (p->contour == q->contour) std::swap(p->entering, q->entering);
    q->depthLeft = k0;
    p->depthLeft = k0 + (q->entering ? 1 : -1);
    active[static_cast<std::size_t>(i)] = q;
    active[static_cast<std::size_t>(i + 1)] = p;
    q->position = i;
    p->position = i + 1;
    const bool nowP = BoundsBySpanDepth(p);
    const bool nowQ = BoundsBySpanDepth(q);
    double from[3], to[3];
    // Boundaries that stop, in the order before the crossing.
    if (wasP && !nowP) {
        BoundaryPoint(p, p->runStart, p->runAtEvent != 0, from);
        BoundaryPoint(p, c.at, false, to);
        AddResultEdge(from, to, EdgeTag(p));
    }
    if (wasQ && !nowQ) {
        BoundaryPoint(q, q->runStart, q->runAtEvent != 0, from);
        BoundaryPoint(q, c.at, false, to);
        AddResultEdge(from, to, EdgeTag(q));
    }
    if (!wasP && nowP) {
        p->runStart = c.at;
        p->runAtEvent = 0;
    }
    if (!wasQ && nowQ) {
        q->runStart = c.at;
        q->runAtEvent = 0;
    }
    p->isBoundary = nowP ? 1 : 0;
    q->isBoundary = nowQ ? 1 : 0;
    return true;
}

void G3ContourSweeper::CrossIndexed(double previous, double y) {
    for (int i = 0; i < activeCount; ++i)
        PointAtSweep(active[static_cast<std::size_t>(i)], y, active[static_cast<std::size_t>(i)]->current);
    currentAtEvent = true;
    saved.assign(active.begin(), active.begin() + activeCount);
    swaps.clear();
    InsertionSort(y, true);
    if (swaps.empty()) return;
    // Every pair that changed order must cross in between for the swaps to
    // replay the change; otherwise the full steps run.
    bool replay = spansBalanced;
    pairs.clear();
    crossings.clear();
    for (std::size_t k = 0; k + 1 < swaps.size(); k += 2) {
        double at = 0.0;
        if (CrossingOf(swaps[k], swaps[k + 1], previous, y, &at)) {
            pairs.push_back({at, swaps[k], swaps[k + 1]});
            crossings.push_back(at);
        } else {
            replay = false;
        }
    }
    swaps.clear();
    std::sort(crossings.begin(), crossings.end());
    crossingCount = static_cast<int>(crossings.size());
    if (crossingCount == 0) return;
    if (!replay) {
        CrossPlain(0);
        return;
    }
    // Back to the order at the previous event, then swap by swap.
    std::copy(saved.begin(), saved.end(), active.begin());
    for (int i = 0; i < activeCount; ++i) active[static_cast<std::size_t>(i)]->position = i;
    std::stable_sort(pairs.begin(), pairs.end(), [](const Crossing& a, const Crossing& b) { return a.at < b.at; });
    int k = 0;
    for (; k < crossingCount; ++k) {
        sweepPosition = pairs[static_cast<std::size_t>(k)].at;
        if (!CrossLocally(pairs[static_cast<std::size_t>(k)])) break;
    }
    SpansFromBoundaries();
    CrossPlain(k);
}

// --- spans and their boundaries -----------------------------------------------

int G3ContourSweeper::FindSpans() {
    spansNow.clear();
    if (!m_bIndexed) std::fill(parity.begin(), parity.end(), 0);
    int k = 0;
    bool continuing = false;
    G3SweepSegment* open = nullptr;
    for (int i = 0; i < activeCount; ++i) {
        G3SweepSegment* s = active[static_cast<std::size_t>(i)];
        std::int32_t& counter = parity[static_cast<std::size_t>(s->contour)];
        s->depthLeft = k;
        s->entering = counter == 0 ? 1 : 0;
        s->isBoundary = 0;
        if (counter == 0) {
            counter = 1;
            if (k == 0) {
                if (continuing)
                    continuing = false;
                else
                    open = s;
            }
            ++k;
        } else {
            counter = 0;
            --k;
            if (k == 0) {
                // A boundary followed at once by one that runs along it in
                // the same direction: the span goes on through both (two
                // regions sharing a side).
                G3SweepSegment* t = i + 1 < activeCount ? active[static_cast<std::size_t>(i + 1)] : nullptr;
                if (t != nullptr && !(t->current[xCoo] > s->current[xCoo]) &&
                    std::fabs(t->slope - s->slope) < G3TOL_SWEEP_SLOPE) {
                    continuing = true;
                } else {
                    spansNow.push_back(open);
                    spansNow.push_back(s);
                }
            }
        }
    }
    spansBalanced = k == 0 && !continuing;
    for (G3SweepSegment* b : spansNow) b->isBoundary = 1;
    if (m_bIndexed) {
        // Only the counters of the active contours were touched.
        for (int i = 0; i < activeCount; ++i) parity[static_cast<std::size_t>(active[static_cast<std::size_t>(i)]->contour)] = 0;
    }
    spansNowCount = static_cast<int>(spansNow.size());
    return spansNowCount;
}

void G3ContourSweeper::EmitBoundaries(bool bookkeeping) {
    const double at = sweepPosition;
    for (int i = 0; i < spansNowCount; ++i) spansNow[static_cast<std::size_t>(i)]->inSpansNow = 1;
    for (int i = 0; i < spansBeforeCount; ++i) spansBefore[static_cast<std::size_t>(i)]->inSpansBefore = 1;
    double from[3], to[3];
    // Boundaries that stop here.
    for (int i = 0; i < spansBeforeCount; ++i) {
        G3SweepSegment* s = spansBefore[static_cast<std::size_t>(i)];
        if (s->inSpansNow) continue;
        BoundaryPoint(s, s->runStart, s->runAtEvent != 0, from);
        BoundaryPoint(s, at, bookkeeping, to);
        AddResultEdge(from, to, EdgeTag(s));
        if (bookkeeping) xs.push_back(to[xCoo]);
    }
    // Boundaries that start here.
    for (int i = 0; i < spansNowCount; ++i) {
        G3SweepSegment* s = spansNow[static_cast<std::size_t>(i)];
        if (s->inSpansBefore) continue;
        s->runStart = at;
        s->runAtEvent = bookkeeping ? 1 : 0;
        if (bookkeeping) xs.push_back(s->current[xCoo]);
    }
    if (bookkeeping && !xs.empty()) {
        std::sort(xs.begin(), xs.end());
        // A boundary that goes on through a point where another starts or
        // ends gets a vertex there.
        for (int i = 0; i < spansNowCount; ++i) {
            G3SweepSegment* s = spansNow[static_cast<std::size_t>(i)];
            if (!s->inSpansBefore) continue;
            const double v = s->current[xCoo];
            auto it = std::upper_bound(xs.begin(), xs.end(), v - G3TOL_SWEEP_X);
            if (it == xs.end() || !(*it < v + G3TOL_SWEEP_X)) continue;
            BoundaryPoint(s, s->runStart, s->runAtEvent != 0, from);
            BoundaryPoint(s, at, bookkeeping, to);
            AddResultEdge(from, to, EdgeTag(s));
            s->runStart = at;
            s->runAtEvent = 1;
        }
    }
    xsCount = static_cast<int>(xs.size());
    for (int i = 0; i < spansNowCount; ++i) spansNow[static_cast<std::size_t>(i)]->inSpansNow = 0;
    for (int i = 0; i < spansBeforeCount; ++i) spansBefore[static_cast<std::size_t>(i)]->inSpansBefore = 0;
}

void G3ContourSweeper::SwapSpans() {
    std::swap(spansNow, spansBefore);
    spansBeforeCount = spansNowCount;
    spansNowCount = 0;
    spansNow.clear();
}

// --- level segments -------------------------------------------------------------

// The parts of [u, v] on s outside every span of w.
void G3ContourSweeper::EmitOutside(G3SweepSegment* s, double u, double v, const std::vector<G3SweepSegment*>& w,
                                   int wCount) {
    double start = u;
    double p[3], q[3];
    for (int i = 0; i + 1 < wCount; i += 2) {
        const double l = w[static_cast<std::size_t>(i)]->current[xCoo];
        const double r = w[static_cast<std::size_t>(i + 1)]->current[xCoo];
        if (r <= start) continue;
        if (l >= v) break;
        if (l - start > G3TOL_SWEEP_X) {
            PointAtX(s, start, p);
            PointAtX(s, l, q);
            AddResultEdge(p, q, EdgeTag(s));
        }
        start = r;
        if (start >= v) return;
    }
    if (v - start > G3TOL_SWEEP_X) {
        PointAtX(s, start, p);
        PointAtX(s, v, q);
        AddResultEdge(p, q, EdgeTag(s));
    }
}

// A level piece separates inside from outside where it lies inside the
// spans on one side of the event and outside those on the other.
void G3ContourSweeper::EmitHorizontalPiece(G3SweepSegment* s, double u, double v) {
    for (int pass = 0; pass < 2; ++pass) {
        const std::vector<G3SweepSegment*>& in = pass == 0 ? spansNow : spansBefore;
        const int inCount = pass == 0 ? spansNowCount : spansBeforeCount;
        const std::vector<G3SweepSegment*>& out = pass == 0 ? spansBefore : spansNow;
        const int outCount = pass == 0 ? spansBeforeCount : spansNowCount;
        for (int i = 0; i + 1 < inCount; i += 2) {
            const double l = in[static_cast<std::size_t>(i)]->current[xCoo];
            const double r = in[static_cast<std::size_t>(i + 1)]->current[xCoo];
            if (r <= u) continue;
            if (l >= v) break;
            const double from = std::max(u, l);
            const double to = std::min(v, r);
            if (to - from > G3TOL_SWEEP_X) EmitOutside(s, from, to, out, outCount);
        }
    }
}

void G3ContourSweeper::ProcessHorizontals() {
    if (horizontals.empty()) return;
    int x = xCoo;
    if (horizontals.size() > 1)
        QSortEx(horizontals.data(), static_cast<unsigned>(horizontals.size()), sizeof(G3SweepSegment*), CompareLowX,
                &x);
    // Overlapping level segments are cut into pieces, each owned by one.
    G3SweepSegment* owner = horizontals[0];
    double from = owner->low[xCoo];
    double to = owner->high[xCoo];
    for (std::size_t i = 1; i < horizontals.size(); ++i) {
        G3SweepSegment* q = horizontals[i];
        const double c = q->low[xCoo];
        const double d = q->high[xCoo];
        if (c < to) {
            if (c - from > G3TOL_SWEEP_X) EmitHorizontalPiece(owner, from, c);
            from = c;
            if (!(d < to)) {
                owner = q;
                to = d;
            }
        } else {
            EmitHorizontalPiece(owner, from, to);
            owner = q;
            from = c;
            to = d;
        }
    }
    if (to - from > G3TOL_SWEEP_X) EmitHorizontalPiece(owner, from, to);
}

// --- the sweep -------------------------------------------------------------------

void G3ContourSweeper::FinishSweep() {
    active.clear();
    active.shrink_to_fit();
    horizontals.clear();
    horizontals.shrink_to_fit();
    spansNow.clear();
    spansNow.shrink_to_fit();
    spansBefore.clear();
    spansBefore.shrink_to_fit();
    parity.clear();
    parity.shrink_to_fit();
    crossings.clear();
    crossings.shrink_to_fit();
    xs.clear();
    xs.shrink_to_fit();
    swaps.clear();
    swaps.shrink_to_fit();
    spansBeforeCount = spansNowCount = cursor = crossingCount = activeCount = horizontalCount = xsCount = 0;
    delete vertexIndex;
    vertexIndex = nullptr;
    delete hash;
    hash = nullptr;
    delete surface;
    surface = nullptr;
    output = nullptr;
}

void G3ContourSweeper::Run(int op, G3ContourLoader* out) {
    const int n = segments != nullptr ? segments->size() : 0;
    if (!begun || n < 2 || out == nullptr) {
        ReleaseSegments();
        return;
    }
    output = out;

    box.Init(SegmentAt(segments, 0)->low);
    int contours = contourCount;
    for (int i = 0; i < n; ++i) {
        G3SweepSegment* s = SegmentAt(segments, i);
        box.Add(s->low);
        box.Add(s->high);
        // A contour left open at the end has segments but was never counted.
        contours = std::max(contours, s->contour + 1);
    }
    farDistance = G3SWEEP_FAR_FACTOR * (box.GetMax()[yCoo] - box.GetMin()[yCoo]);
    // Room for the vertices the crossings add, so that the pools seldom grow
    // (by a fixed step).
    surface = new G3SweepSurface(xCoo, yCoo, 2 * n);
    if (m_bIndexed)
        vertexIndex = new trelvik::detail::G3SweepVertexIndex(box, xCoo, yCoo, n, G3TOL_SWEEP_VERTEX);
    else
        hash = new G3PointHash(G3SWEEP_HASH_CELLS, box.GetMin(), box.GetMax(), G3TOL_SWEEP_VERTEX);
    const std::size_t room = 4 * static_cast<std::size_t>(n);
    active.reserve(room);
    horizontals.reserve(room);
    spansNow.reserve(room);
    spansBefore.reserve(room);
    crossings.reserve(room);
    xs.reserve(room);
    parity.assign(static_cast<std::size_t>(contours), 0);

    int y = yCoo;
    if (m_bIndexed) {
        // Ties in y go by loading order; the order among them does not
        // reach the result (the active order and the level segments' order
        // are total), so this equals the plain sort's outcome.
        GObj** items = segments->toArray();
        const int ay = yCoo;
        std::sort(items, items + n, [ay](GObj* p, GObj* q) {
            const G3SweepSegment* a = static_cast<const G3SweepSegment*>(p);
            const G3SweepSegment* b = static_cast<const G3SweepSegment*>(q);
            return a->low[ay] < b->low[ay] || (a->low[ay] == b->low[ay] && a->order < b->order);
        });
    } else {
        segments->qsortex(CompareLowY, &y);
    }
    spansBeforeCount = spansNowCount = cursor = crossingCount = activeCount = horizontalCount = xsCount = 0;
    previousPosition = -std::numeric_limits<double>::infinity();

    double at = 0.0;
    while (NextEvent(&at)) {
        SwapSpans();
        sweepPosition = at;
        currentAtEvent = false;
        if (spansBeforeCount > 0) {
            // Where two active segments crossed since the previous event, the
            // spans changed in between.
            if (m_bIndexed) {
                CrossIndexed(previousPosition, at);
            } else {
                SortActive(at);
                FindCrossings(previousPosition, at);
                CrossPlain(0);
            }
            sweepPosition = at;
        }
        // Segments that end here leave.
        int kept = 0;
        if (m_bIndexed) {
            for (int i = 0; i < activeCount; ++i) {
                G3SweepSegment* s = active[static_cast<std::size_t>(i)];
                if (!(s->high[yCoo] <= at + G3TOL_SWEEP_LEVEL)) active[static_cast<std::size_t>(kept++)] = s;
            }
            activeCount = kept;
        } else {
            int i = 0;
            while (i < activeCount) {
                if (active[static_cast<std::size_t>(i)]->high[yCoo] <= at + G3TOL_SWEEP_LEVEL)
                    active[static_cast<std::size_t>(i)] = active[static_cast<std::size_t>(--activeCount)];
                else
                    ++i;
            }
        }
        active.resize(static_cast<std::size_t>(activeCount));
        // Segments that start here join.
        horizontals.clear();
        while (cursor < n && SegmentAt(segments, cursor)->low[yCoo] <= at + G3TOL_SWEEP_LEVEL) {
            G3SweepSegment* s = SegmentAt(segments, cursor++);
            if (s->kind == G3SweepSegment::KIND_CROSSING) {
                PointAtSweep(s, at, s->current);
                active.push_back(s);
                ++activeCount;
            } else {
                horizontals.push_back(s);
            }
        }
        horizontalCount = static_cast<int>(horizontals.size());
        // The spans at the event and the boundaries that change there.
        SortActive(at);
        FindSpans();
        xs.clear();
        EmitBoundaries(true);
        // The previous spans, measured at the event, for the level segments.
        for (int i = 0; i < spansBeforeCount; ++i) {
            G3SweepSegment* s = spansBefore[static_cast<std::size_t>(i)];
            PointAtSweep(s, at, s->current);
        }
        if (spansBeforeCount > 1) {
            int x = xCoo;
            if (m_bIndexed) {
                // Nearly in order already; entries of equal x may end in
                // another order than the full sort gives, and only their x
                // values are read.
                G3SweepSegment** b = spansBefore.data();
                for (int i = 1; i < spansBeforeCount; ++i) {
                    G3SweepSegment* e = b[i];
                    int j = i - 1;
                    while (j >= 0 && b[j]->current[xCoo] > e->current[xCoo]) {
                        b[j + 1] = b[j];
                        --j;
                    }
                    b[j + 1] = e;
                }
            } else {
                QSortEx(spansBefore.data(), static_cast<unsigned>(spansBeforeCount), sizeof(G3SweepSegment*),
                        CompareCurrentX, &x);
            }
        }
        ProcessHorizontals();
        previousPosition = at;
    }

    JoinOpenEnds();
    SendContours(op);
    FinishSweep();
    ReleaseSegments();
}
