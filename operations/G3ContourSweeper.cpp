// The contour sweep: loading, the result graph and the sending of the
// result contours. The sweep itself is in G3ContourSweeper_sweep.cpp.
#include <trelvik/operations/G3ContourSweeper.h>

#include <algorithm>
#include <cmath>
#include <new>

#include <trelvik/foundation/GTrace.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3EdgeList.h>
#include <trelvik/mesh/G3Math.h>
#include <trelvik/mesh/G3PointHash.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/operations/G3ContourTolerance.h>
#include <trelvik/operations/detail/G3SweepEdgeTag.h>
#include <trelvik/operations/detail/G3SweepVertexIndex.h>

namespace {

// Opens the protected axes of a contour: contours walked out of the result
// graph have none, and the classification reads them.
struct ContourAxes : G3EdgeList {
    static void Set(G3EdgeList* c, int x, int y) {
        std::int32_t G3EdgeList::*xm = &ContourAxes::xCoo;
        std::int32_t G3EdgeList::*ym = &ContourAxes::yCoo;
        c->*xm = x;
        c->*ym = y;
    }
};

G3EdgeList* ContourAt(GArrayCollection* contours, int i) { return static_cast<G3EdgeList*>(contours->get(i)); }

}  // namespace

// --- G3SweepSegment -----------------------------------------------------------

G3SweepSegment::G3SweepSegment(const double* from, const double* to, int x, int y, int t, int d, int cnt,
                               int grp, int ord)
    : GObj(0), kind(KIND_CROSSING), runStart(0.0), a(0.0), b(0.0), c(0.0), slope(0.0), type(t), datum(d),
      contour(cnt), group(grp), position(0), order(ord), inSpansNow(0), inSpansBefore(0) {
    const bool level = std::fabs(from[y] - to[y]) < G3TOL_SWEEP_LEVEL;
    kind = level ? KIND_HORIZONTAL : KIND_CROSSING;
    // The low end: the smaller y (crossing) or smaller x (level); the first
    // point on a tie.
    const int k = level ? x : y;
    const bool swap = to[k] < from[k];
    const double* lo = swap ? to : from;
    const double* hi = swap ? from : to;
    for (int i = 0; i < 3; ++i) {
        low[i] = lo[i];
        high[i] = hi[i];
        current[i] = lo[i];
    }
    if (kind == KIND_CROSSING) {
        a = high[y] - low[y];
        b = low[x] - high[x];
        c = -(a * low[x] + b * low[y]);
        slope = -b / a;
    }
}

void G3SweepSegment::SetUsed() { tag = 1; }

// --- G3SweepSurface -----------------------------------------------------------

G3SweepSurface::G3SweepSurface(int x, int y, int vertexCapacity)
    : G3Surface(vertexCapacity > 256 ? vertexCapacity : 256, 0), xCoo(x), yCoo(y) {}

G3SweepSurface::~G3SweepSurface() = default;

void* G3SweepSurface::operator new(std::size_t size) { return ::operator new(size); }

void G3SweepSurface::operator delete(void* p) noexcept { ::operator delete(p); }

// --- construction and loading -------------------------------------------------

G3ContourSweeper::G3ContourSweeper()
    : xCoo(-1), yCoo(-1), zCoo(-1), sweepPosition(0.0), group(0), contourCount(0), segments(nullptr),
      surface(nullptr), hash(nullptr), spansBeforeCount(0), spansNowCount(0), cursor(0), crossingCount(0),
      activeCount(0), horizontalCount(0), xsCount(0), output(nullptr), arena(nullptr),
      firstPoint{0.0, 0.0, 0.0}, lastPoint{0.0, 0.0, 0.0}, begun(false), m_bIndexed(true), farDistance(0.0),
      previousPosition(0.0), vertexIndex(nullptr) {
    box.Init();
}

G3ContourSweeper::~G3ContourSweeper() {
    FinishSweep();
    ReleaseSegments();
}

void G3ContourSweeper::ReleaseSegments() {
    delete segments;
    segments = nullptr;
    delete arena;
    arena = nullptr;
    datums.clear();
    datums.shrink_to_fit();
}

void G3ContourSweeper::Begin(int x, int y, int) {
    if (x < 0 || x > 2 || y < 0 || y > 2 || x == y) {
        // No plane to sweep in: nothing can be loaded.
        ReleaseSegments();
        begun = false;
        return;
    }
    xCoo = x;
    yCoo = y;
    zCoo = GetThirdCoo(x, y);
    ReleaseSegments();
    arena = new GMemoryAllocator();
    segments = new GArrayCollection();
    contourCount = 0;
    group = 0;
    begun = true;
}

void G3ContourSweeper::End() {}

void G3ContourSweeper::GroupBegin(int g, int) { group = g; }

void G3ContourSweeper::GroupEnd() {}

void G3ContourSweeper::ContourBegin(double* p, int, int) {
    for (int i = 0; i < 3; ++i) firstPoint[i] = lastPoint[i] = p[i];
}

void G3ContourSweeper::ContourSegment(double* p, int datum, int type) {
    AddSegment(lastPoint, p, type, datum);
    for (int i = 0; i < 3; ++i) lastPoint[i] = p[i];
}

void G3ContourSweeper::ContourEnd() { CloseContour(0, 1); }

void G3ContourSweeper::Triangle(double* p, double* q, double* r, int d1, int d2, int d3) {
    AddSegment(p, q, 1, d1);
    AddSegment(q, r, 1, d2);
    AddSegment(r, p, 1, d3);
    ++contourCount;
}

void G3ContourSweeper::CloseContour(int datum, int type) {
    AddSegment(lastPoint, firstPoint, type, datum);
    ++contourCount;
}

void G3ContourSweeper::AddSegment(const double* from, const double* to, int type, int datum) {
    if (!begun || segments == nullptr) return;
    // A coordinate that does not compare would never be passed by the scan
    // line: such a segment is not loaded.
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(from[i]) || !std::isfinite(to[i])) return;
    const int order = segments->size();
    G3SweepSegment* s =
        new (arena) G3SweepSegment(from, to, xCoo, yCoo, type, datum, contourCount, group, order);
    segments->add(s);
    datums.push_back(datum);
}

// --- points on segments -------------------------------------------------------

void G3ContourSweeper::PointAtSweep(const G3SweepSegment* s, double y, double* out) const {
    const double d = y - s->low[yCoo];
    out[xCoo] = d * s->slope + s->low[xCoo];
    out[yCoo] = y;
    out[zCoo] = s->low[zCoo] + d * (s->high[zCoo] - s->low[zCoo]) / s->a;
}

void G3ContourSweeper::PointAtX(const G3SweepSegment* s, double x, double* out) const {
    out[xCoo] = x;
    out[yCoo] = s->low[yCoo];
    const double dz = s->high[zCoo] - s->low[zCoo];
    const double dx = s->high[xCoo] - s->low[xCoo];
    // A level segment without extent on x has no slope in z to follow.
    if (std::fabs(dz) >= G3TOL_SWEEP_Z && std::fabs(dx) >= G3TOL_SWEEP_X)
        out[zCoo] = s->low[zCoo] + (x - s->low[xCoo]) * dz / dx;
    else
        out[zCoo] = s->low[zCoo];
}

// --- the result graph ---------------------------------------------------------

G3Vertex* G3ContourSweeper::ResultVertex(const double* p) {
    G3Vertex* found = nullptr;
    if (vertexIndex != nullptr) {
        found = vertexIndex->Find(p);
    } else if (hash != nullptr) {
        // The plain search: every point listed in the cells of the point's
        // tolerance square, over the whole depth of the grid.
        const GEnvelope& grid = hash->GetEnvelope();
        GEnvelope region;
        double lo[3], hi[3];
        for (int k = 0; k < 3; ++k) {
            lo[k] = grid.GetMin()[k];
            hi[k] = grid.GetMax()[k];
        }
        lo[xCoo] = p[xCoo] - G3TOL_SWEEP_VERTEX;
        hi[xCoo] = p[xCoo] + G3TOL_SWEEP_VERTEX;
        lo[yCoo] = p[yCoo] - G3TOL_SWEEP_VERTEX;
        hi[yCoo] = p[yCoo] + G3TOL_SWEEP_VERTEX;
        region.Init(lo, hi);
        GArrayCollection candidates(16, 1024);
        hash->GetItems(&region, &candidates);
        for (int i = 0; i < candidates.size(); ++i) {
            G3Vertex* v = static_cast<G3Vertex*>(candidates.get(i));
            if (!trelvik::detail::SweepPointsMatch(v->GetXYZ(), p, xCoo, yCoo, G3TOL_SWEEP_VERTEX)) continue;
            if (found == nullptr || v->GetId() < found->GetId()) found = v;
        }
    }
    if (found != nullptr) return found;
    G3Vertex* v = surface->AddVertex(const_cast<double*>(p), 0);
    v->SetExData(v);
    if (vertexIndex != nullptr)
        vertexIndex->Add(v);
    else if (hash != nullptr)
        hash->AddWithoutTest(v);
    return v;
}

void G3ContourSweeper::AddResultEdge(const double* a, const double* b, int datum) {
    if (G3Point::Equals(a, b, G3TOL_SWEEP_EDGE)) return;
    G3Vertex* va = ResultVertex(a);
    G3Vertex* vb = ResultVertex(b);
    ToggleEdge(va, vb, datum);
}

void G3ContourSweeper::ToggleEdge(G3Vertex* a, G3Vertex* b, int datum) {
    if (a == b) return;
    for (G3Edge* e = a->GetFirstEdge(); e != nullptr; e = e->GetVertexLink(a)) {
        if (e->GetOtherVertex(a) == b) {
            GTrace("Remove Edge");
            // A graph edge has no facets: the shell unlinks it from both
            // vertices before it drops it.
            surface->RemoveEdge(e);
            return;
        }
    }
    G3Edge* e = new G3Edge(a, b);
    a->AddEdge(e);
    b->AddEdge(e);
    e->SetFlags(datum);
    surface->AddEdgeToCollection(e);
}

// --- sending the result -------------------------------------------------------

void G3ContourSweeper::ClassifyContours(GArrayCollection* contours) {
    const int n = contours->size();
    for (int i = 0; i < n; ++i) {
        G3EdgeList* c = ContourAt(contours, i);
        // The contours lie in the sweep plane: a plane normal along the
        // third axis, and the sweep's own axes.
        double plane[4] = {0.0, 0.0, 0.0, 0.0};
        plane[zCoo] = 1.0;
        c->SetPlane(plane);
        ContourAxes::Set(c, xCoo, yCoo);
        c->FormEnvelope();
    }
    if (!m_bIndexed) {
        G3EdgeList::RemeshContours(nullptr, contours, false, 1);
        return;
    }
    // Contours of a union's boundary do not cross: one can lie inside
    // another only where its box lies inside the other's. The boxes are
    // sorted by their lower x; the candidates of a contour are those that
    // begin no later than it does.
    const double grow = G3TOL_SWEEP_VERTEX;
    std::vector<int> byMin(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) byMin[static_cast<std::size_t>(i)] = i;
    std::sort(byMin.begin(), byMin.end(), [&](int p, int q) {
        const double pp = ContourAt(contours, p)->GetEnvelope()->GetMin()[xCoo];
        const double qq = ContourAt(contours, q)->GetEnvelope()->GetMin()[xCoo];
        return pp < qq || (pp == qq && p < q);
    });
    std::vector<int> inside(static_cast<std::size_t>(n), 0);
    for (int r = 0; r < n; ++r) {
        const int i = byMin[static_cast<std::size_t>(r)];
        G3EdgeList* a = ContourAt(contours, i);
        const GEnvelope* ea = a->GetEnvelope();
        for (int s = 0; s < n; ++s) {
            const int j = byMin[static_cast<std::size_t>(s)];
            const GEnvelope* eb = ContourAt(contours, j)->GetEnvelope();
            if (eb->GetMin()[xCoo] > ea->GetMin()[xCoo] + grow) break;
            if (j == i) continue;
            if (eb->GetMax()[xCoo] < ea->GetMax()[xCoo] - grow) continue;
            if (eb->GetMin()[yCoo] > ea->GetMin()[yCoo] + grow) continue;
            if (eb->GetMax()[yCoo] < ea->GetMax()[yCoo] - grow) continue;
            G3EdgeList* b = ContourAt(contours, j);
            // Of two equal contours only the one at the lower index counts
            // the other.
            if (j < i && a->Equals(b)) continue;
            if (a->IsIn(b)) ++inside[static_cast<std::size_t>(i)];
        }
    }
    for (int i = 0; i < n; ++i) {
        G3EdgeList* a = ContourAt(contours, i);
        const int k = inside[static_cast<std::size_t>(i)];
        if (k % 2 == 1) {
            a->SetContourType(CONTOUR_TYPE_INNER);
            a->SetInCount(k);
        } else {
            a->SetContourType(CONTOUR_TYPE_OUTER);
        }
    }
}

void G3ContourSweeper::SendContour(G3EdgeList* contour) {
    const int n = contour->size();
    output->ContourBegin(contour->GetEdge(0)->GetVertex1()->GetXYZ(), n, 0);
    for (int i = 0; i < n; ++i) {
        G3Edge* e = contour->GetEdge(i);
        const std::int32_t index = trelvik::detail::DecodeSweepTag(e->GetFlags());
        const int datum = index >= 0 && static_cast<std::size_t>(index) < datums.size()
                              ? datums[static_cast<std::size_t>(index)]
                              : 0;
        output->ContourSegment(e->GetVertex2()->GetXYZ(), datum, 1);
    }
    output->ContourEnd();
}

void G3ContourSweeper::SendContours(int op) {
    GArrayCollection contours;
    GArrayCollection* pool = surface->GetEdgeList();
    while (pool->size() > 0) {
        G3Edge* start = static_cast<G3Edge*>(pool->getLast());
        const int before = pool->size();
        G3EdgeList* c = G3EdgeList::RemoveContour(surface, start, start->GetVertex1(), xCoo, yCoo, 1, 1);
        if (c != nullptr) contours.add(c);
        // A walk that found no way on leaves the graph as it was: its start
        // edge is dropped so that the next walk starts elsewhere.
        if (pool->size() == before) surface->RemoveEdge(start);
    }
    const int n = contours.size();
    if (n == 0) return;
    if (n > 1 && op == 1) ClassifyContours(&contours);
    output->Begin(xCoo, yCoo, 1);
    output->GroupBegin(0, 1);
    for (int i = 0; i < n; ++i) {
        G3EdgeList* c = ContourAt(&contours, i);
        const bool send = n == 1 || op == 2 || (op == 1 && c->GetContourType() == CONTOUR_TYPE_OUTER);
        if (send) SendContour(c);
        delete c;
    }
    contours.clear();
    output->GroupEnd();
    output->End();
}
