// Point and segment queries against one solid: classification of points
// and rays, the points where a segment meets the surface, and the facet
// under a point, all through a facet grid made once per opened surface.
#include <trelvik/operations/G3BooleanCalculator.h>

#include <algorithm>
#include <cmath>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/foundation/GMatrix.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Interval.h>
#include <trelvik/mesh/G3Point.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/operations/G3BCPointWriter.h>
#include <trelvik/operations/G3BooleanRecords.h>
#include <trelvik/operations/G3Grid.h>
#include <trelvik/operations/G3OperationsTolerance.h>
#include <trelvik/operations/detail/G3BooleanCutConstants.h>
#include <trelvik/operations/detail/G3RaySide.h>

using namespace trelvik::detail;

namespace {

// Cells per axis of the query grid, whose candidate order the segment and
// facet queries follow.
constexpr int kQueryGridCells = 32;
// Facets per leaf of the classification rays' box tree.
constexpr int kRayLeafFacets = 4;

// p in f over f's projection axes, boundary included.
bool InFacet(G3Facet* f, const double* p) {
    // Copies p because PointInFacet takes a writable point, and tests it on the two axes GetMaxCoo
    // gives for f; the edge and vertex outputs are discarded, so any boundary hit counts as
    // inside.
    int i = 0, j = 1;
    f->GetMaxCoo(&i, &j);
    double x[3] = {p[0], p[1], p[2]};
    G3Vertex *a = nullptr, *b = nullptr;
    return f->PointInFacet(i, j, x, &a, &b, G3TOL_RAY_SIDE);
}

// Reads the facet's work record with no fallback, so this holds only for facets of a surface
// already opened by OpenBoolean.
bool WorkBoxMeets(G3Facet* f, const GEnvelope& box) {
    return G3BooleanFacetData::Of(f)->GetBox()->IsIntersectXYZ(&box);
}

G3Facet* FacetAt(GArrayCollection* list, int i) { return static_cast<G3Facet*>(list->get(i)); }

}  // namespace

// Only one surface can be open for queries at a time, and a second open is refused. OpenBoolean
// runs first because the grid and the ray tree read each facet's work box from the records it
// attaches.
bool G3BooleanCalculator::OpenFindIntersection(G3Surface* s) {
    if (s == nullptr || queried != nullptr) return false;
    OpenBoolean(s);
    s->FormEnvelope(&queryBox);
    queryBox.Extend(kOperandBoxMargin);
    queryGrid.reset(new G3Grid(&queryBox, kQueryGridCells));
    GArrayCollection* facets = s->GetFacetList();
    for (int i = s->GetFacetCount() - 1; i >= 0; --i) {
        G3Facet* f = FacetAt(facets, i);
        queryGrid->AddFacet(f, G3BooleanFacetData::Of(f)->GetBox());
    }
    rayFacets.clear();
    rayNodes.clear();
    for (int i = 0; i < s->GetFacetCount(); ++i) rayFacets.push_back(FacetAt(facets, i));
    // A capacity estimate only: nodes are addressed by index, so growing past it is harmless.
    rayNodes.reserve(2 * rayFacets.size() / kRayLeafFacets + 2);
    if (!rayFacets.empty()) BuildRayNode(0, static_cast<int>(rayFacets.size()));
    queried = s;
    // The base length QueryCastLength never goes below.
    queryRayLength = kRayLengthFactor * queryBox.GetMaxSize();
    return true;
}

// Accepts only the surface that is open, and releases the grid and tree before CloseBoolean drops
// the facet records they point into.
bool G3BooleanCalculator::CloseFindIntersection(G3Surface* s) {
    if (s == nullptr || s != queried) return false;
    queryGrid.reset();
    rayNodes.clear();
    rayNodes.shrink_to_fit();
    rayFacets.clear();
    rayFacets.shrink_to_fit();
    CloseBoolean(s);
    queried = nullptr;
    return true;
}

// For a box [0,10] on each axis and p=(2,3,4), the per-axis distances are 8, 7 and 6, so d2=149
// and the corner lies about 12.2 away, scaled by kCastPastCorner. A box with infinite bounds gives
// a non-finite value, and the base length is used then.
double G3BooleanCalculator::QueryCastLength(const double* p) const {
    // Past the farthest corner of the queried box, so that a ray from any
    // point ends outside the solid.
    double d2 = 0.0;
    for (int k = 0; k < 3; ++k) {
        const double d = std::max(std::fabs(p[k] - queryBox.GetMin()[k]), std::fabs(queryBox.GetMax()[k] - p[k]));
        d2 += d * d;
    }
    const double past = kCastPastCorner * std::sqrt(d2);
    return std::isfinite(past) ? std::max(queryRayLength, past) : queryRayLength;
}

// Each try casts a new random ray and collects candidates from the box tree; a ray that grazes an
// edge, a vertex or a facet plane answers SURF_UNKNOWN, and another direction is tried.
SURF_CLASSIFY G3BooleanCalculator::FindVertexClassify(const double* const p) {
    if (queried == nullptr || p == nullptr) return SURF_UNKNOWN;
    double from[3] = {p[0], p[1], p[2]};
    const double length = QueryCastLength(from);
    for (int attempt = 0; attempt < kClassifyRayTries; ++attempt) {
        double end[3];
        GenerateRandomRay(from, end, length);
        candidates->clear();
        RayCandidates(from, end);
        const SURF_CLASSIFY c = TestPointAndFacetList(from, end, candidates, nullptr);
        if (c != SURF_UNKNOWN) return c;
    }
    return SURF_UNKNOWN;
}

// The random direction is flipped onto the side of q-p, so each ray leaves p towards q's
// half-space.
SURF_CLASSIFY G3BooleanCalculator::FindRayClassify(const double* const p, const double* const q, G3Facet*) {
    if (queried == nullptr || p == nullptr || q == nullptr) return SURF_UNKNOWN;
    double from[3] = {p[0], p[1], p[2]};
    double d[3];
    V3Diff(q, p, d);
    const double length = QueryCastLength(from);
    for (int attempt = 0; attempt < kClassifyRayTries; ++attempt) {
        double end[3];
        GenerateRandomRay(from, end, d, length);
        candidates->clear();
        RayCandidates(from, end);
        const SURF_CLASSIFY c = TestRayAndFacetList(from, end, candidates);
        if (c != SURF_UNKNOWN) return c;
    }
    return SURF_UNKNOWN;
}

// Candidates come from the grid along the line, are filtered by the segment's grown box, and are
// split by which ends lie on the facet's plane. An end q alone on the plane writes nothing, and
// neither do two ends on the same side.
void G3BooleanCalculator::FindIntersections(const double* const p, const double* const q,
                                            G3BCPointWriter* writer) {
    if (queried == nullptr || p == nullptr || q == nullptr || writer == nullptr) return;
    candidates->clear();
    queryGrid->GetFacetByLine(p, q, candidates);
    GEnvelope segment;
    segment.Init(p, q);
    segment.Extend(G3TOL_RAY_ACCEPT);
    double pq[3];
    V3Diff(q, p, pq);
    G3IntervalList outline;
    for (int n = candidates->size() - 1; n >= 0; --n) {
        G3Facet* f = FacetAt(candidates, n);
        // A zero plane has no sides to test.
        if (!WorkBoxMeets(f, segment) || PlaneIsZero(f)) continue;
        const double vp = PlaneValue(f->GetPlane(), p), vq = PlaneValue(f->GetPlane(), q);
        const int sp = Side(vp), sq = Side(vq);
        if (sp == 0 && sq != 0) {
            if (InFacet(f, p)) writer->WritePoint(p, f);
        } else if (sp == 0 && sq == 0) {
            // The segment lies in the facet's plane: the facet is cut by the
            // plane through the segment's line normal to the facet, and the
            // crossings of its outline with that line are written.
            double cut[4];
            // The cut plane holds the segment's line and stands normal to the facet; its normal is
            // zero only when pq is zero, since zero-plane facets were skipped.
            V3Cross(f->GetPlane(), pq, cut);
            if (V3Length(cut) <= 0.0) {
                // A segment of no length is a point lying in the plane.
                if (InFacet(f, p)) writer->WritePoint(p, f);
                continue;
            }
            // Sets the offset so that p, and with it the whole line, lies on the cut plane.
            cut[3] = -V3Dot(cut, p);
            f->IntersectByPlaneConcave(cut, &outline);
            GArrayCollection* points = outline.GetPointList();
            for (int k = points->size() - 1; k >= 0; --k)
                writer->WritePoint(static_cast<G3Point*>(points->get(k))->GetXYZ(), f);
        } else if (sp != sq && sq != 0) {
            // The ends lie on opposite sides here. For vp=2 and vq=-6, t=2/8=0.25, a quarter of
            // the way from p.
            const double t = std::fabs(vp / (vp - vq));
            double x[3];
            for (int k = 0; k < 3; ++k) x[k] = p[k] + t * pq[k];
            if (InFacet(f, x)) writer->WritePoint(x, f);
        }
    }
    candidates->clear();
}

// Returns the first candidate, searched from the end of the list, whose plane holds p and whose
// outline contains p; a zero-length line asks the grid for the cells around p.
G3Facet* G3BooleanCalculator::FindFacet(const double* const p) {
    if (queried == nullptr || p == nullptr) return nullptr;
    candidates->clear();
    queryGrid->GetFacetByLine(p, p, candidates);
    GEnvelope point;
    point.Init(p);
    point.Extend(G3TOL_RAY_ACCEPT);
    G3Facet* found = nullptr;
    for (int n = candidates->size() - 1; n >= 0 && found == nullptr; --n) {
        G3Facet* f = FacetAt(candidates, n);
        if (!WorkBoxMeets(f, point) || PlaneIsZero(f)) continue;
        if (Side(PlaneValue(f->GetPlane(), p)) != 0) continue;
        if (InFacet(f, p)) found = f;
    }
    candidates->clear();
    return found;
}

// Nodes are laid out depth first: a split node's first child sits at index+1 and its second
// child's index is stored in second, and a leaf keeps -1. For 10 facets the root splits 5 and 5,
// and each of those splits again into 2 and 3.
int G3BooleanCalculator::BuildRayNode(int begin, int end) {
    const int index = static_cast<int>(rayNodes.size());
    rayNodes.push_back(RayNode{{0, 0, 0}, {0, 0, 0}, begin, end, -1});
    // The node's box holds its facets' work boxes; the split is at the
    // median of the box centres along the axis where they spread most.
    double lo[3], hi[3], clo[3], chi[3];
    // Infinite starting bounds let the first facet set every bound.
    for (int k = 0; k < 3; ++k) lo[k] = clo[k] = HUGE_VAL, hi[k] = chi[k] = -HUGE_VAL;
    auto centre = [](G3Facet* f, int k) {
        const GEnvelope* b = G3BooleanFacetData::Of(f)->GetBox();
        return 0.5 * (b->GetMin()[k] + b->GetMax()[k]);
    };
    for (int i = begin; i < end; ++i) {
        const GEnvelope* b = G3BooleanFacetData::Of(rayFacets[static_cast<size_t>(i)])->GetBox();
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], b->GetMin()[k]);
            hi[k] = std::max(hi[k], b->GetMax()[k]);
            const double c = centre(rayFacets[static_cast<size_t>(i)], k);
            clo[k] = std::min(clo[k], c);
            chi[k] = std::max(chi[k], c);
        }
    }
    for (int k = 0; k < 3; ++k) {
        rayNodes[static_cast<size_t>(index)].min[k] = lo[k];
        rayNodes[static_cast<size_t>(index)].max[k] = hi[k];
    }
    // Small ranges become leaves, with their facets in their range of rayFacets.
    if (end - begin <= kRayLeafFacets) return index;
    int axis = 0;
    for (int k = 1; k < 3; ++k)
        if (chi[k] - clo[k] > chi[axis] - clo[axis]) axis = k;
    const int mid = begin + (end - begin) / 2;
    // Reorders rayFacets within [begin, end) only, so each node's range stays contiguous for
    // RayCandidates.
    std::nth_element(rayFacets.begin() + begin, rayFacets.begin() + mid, rayFacets.begin() + end,
                     [&](G3Facet* a, G3Facet* b) { return centre(a, axis) < centre(b, axis); });
    BuildRayNode(begin, mid);
    const int second = BuildRayNode(mid, end);
    rayNodes[static_cast<size_t>(index)].second = second;
    return index;
}

// Appends to candidates without clearing them, so callers clear first. The slab test clamps t to
// [0,1], so only boxes the segment p-q meets are entered, not boxes on the rest of its line.
void G3BooleanCalculator::RayCandidates(const double* p, const double* q) {
    if (rayNodes.empty()) return;
    double d[3];
    V3Diff(q, p, d);
    // Whether the segment meets the node's box (slabs along each axis).
    auto meets = [&](const RayNode& n) {
        double t0 = 0.0, t1 = 1.0;
        for (int k = 0; k < 3; ++k) {
            // A segment parallel to this axis meets the slab only if p already lies within it.
            if (d[k] == 0.0) {
                if (p[k] < n.min[k] || p[k] > n.max[k]) return false;
                continue;
            }
            double a = (n.min[k] - p[k]) / d[k], b = (n.max[k] - p[k]) / d[k];
            if (a > b) std::swap(a, b);
            t0 = std::max(t0, a);
            t1 = std::min(t1, b);
            if (t0 > t1) return false;
        }
        return true;
    };
    std::vector<int> pending{0};
    while (!pending.empty()) {
        const RayNode& n = rayNodes[static_cast<size_t>(pending.back())];
        const int at = pending.back();
        pending.pop_back();
        if (!meets(n)) continue;
        if (n.second < 0) {
            for (int i = n.begin; i < n.end; ++i) candidates->add(rayFacets[static_cast<size_t>(i)]);
            continue;
        }
        pending.push_back(n.second);
        // Pushed last so that it is popped first: the first child sits right after its parent in
        // the depth-first layout.
        pending.push_back(at + 1);
    }
}
