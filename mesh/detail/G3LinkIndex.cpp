// Spatial index of the contours of one hole-bridging run (see
// G3LinkIndex.h for why a pass over it returns what the plain pass returns).
#include <trelvik/mesh/detail/G3LinkIndex.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <trelvik/mesh/G3Tolerance.h>
#include <trelvik/mesh/detail/G3CrossingTest.h>

namespace trelvik::detail {

namespace {

// Hits of a pass (or of one contour's edges) that lie closer together than
// this form one cluster; it exceeds the replacement tolerance with room for
// rounding.
constexpr double kLinkClusterGap = 4.0 * G3TOL_CONTOUR;
// Contours up to this many edges are tested by walking all their edges.
constexpr int kLinkSmallContour = 32;
// Margin by which the grid lists an edge and widens a query, in units of the
// tolerance, plus a share of the set's extent for rounding of far
// coordinates.
constexpr double kLinkMarginTolerances = 16.0;
constexpr double kLinkMarginRelative = 1e-9;
// The grid has about this many cells per edge of the set.
constexpr double kLinkCellsPerEdge = 1.0;
constexpr int kLinkMaxCellsPerAxis = 4096;
// The cells are sized as if the set's box were at least this share of its
// longer side wide on either axis, so that a flat set does not ask for
// cells of no width.
constexpr double kLinkMinAspect = 1e-6;

// The first cluster of ascending distances: the last distance of the run
// that starts at the smallest one and ends before the first gap of at least
// kLinkClusterGap.
double ClusterEnd(std::vector<double>& d) {
    std::sort(d.begin(), d.end());
    double last = d.front();
    for (std::size_t k = 1; k < d.size(); ++k) {
        if (d[k] - last >= kLinkClusterGap) break;
        last = d[k];
    }
    return last;
}

}  // namespace

LinkIndex::LinkIndex(GArrayCollection* contours, int ax, int ay) : x(ax), y(ay) {
    const int n = contours->size();
    if (x < 0 || y < 0 || x > 2 || y > 2 || x == y) {
        usable = false;
        return;
    }
    double lo[2] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
    double hi[2] = {-std::numeric_limits<double>::max(), -std::numeric_limits<double>::max()};
    int edges = 0;
    records.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        G3EdgeList* c = static_cast<G3EdgeList*>(contours->get(i));
        // Every contour must use the axes of the search (the plain test of a
        // contour uses its own), and appear once.
        if (c->GetXCoo() != x || c->GetYCoo() != y || !recordOf.emplace(c, i).second) {
            usable = false;
            return;
        }
        records[static_cast<std::size_t>(i)].contour = c;
        records[static_cast<std::size_t>(i)].order = i;
        for (int k = 0; k < c->size(); ++k) {
            G3Edge* e = c->GetEdge(k);
            for (G3Vertex* v : {e->GetVertex1(), e->GetVertex2()}) {
                const double* p = v->GetXYZ();
                lo[0] = std::min(lo[0], p[x]);
                lo[1] = std::min(lo[1], p[y]);
                hi[0] = std::max(hi[0], p[x]);
                hi[1] = std::max(hi[1], p[y]);
            }
        }
        edges += c->size();
    }
    if (edges == 0 || !(lo[0] <= hi[0]) || !(lo[1] <= hi[1]) || !std::isfinite(hi[0] - lo[0]) ||
        !std::isfinite(hi[1] - lo[1])) {
        usable = false;
        return;
    }
    const double wx = hi[0] - lo[0], wy = hi[1] - lo[1];
    const double ext = std::max(wx, wy);
    minX = lo[0];
    minY = lo[1];
    if (ext > 0.0) {
        const double cellsWanted = std::max(1.0, kLinkCellsPerEdge * edges);
        const double area = std::max(wx, ext * kLinkMinAspect) * std::max(wy, ext * kLinkMinAspect);
        h = std::sqrt(area / cellsWanted);
        h = std::max(h, ext / kLinkMaxCellsPerAxis);
        nx = std::max(1, static_cast<int>(std::ceil(wx / h)));
        ny = std::max(1, static_cast<int>(std::ceil(wy / h)));
        nx = std::min(nx, kLinkMaxCellsPerAxis);
        ny = std::min(ny, kLinkMaxCellsPerAxis);
    } else {
        h = 1.0;
    }
    margin = kLinkMarginTolerances * G3TOL_CONTOUR + kLinkMarginRelative * ext;
    cells.resize(static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny));
    cellStamp.assign(cells.size(), 0);
    for (int i = 0; i < n; ++i) {
        Record& r = records[static_cast<std::size_t>(i)];
        r.edges.reserve(static_cast<std::size_t>(r.contour->size()));
        for (int k = 0; k < r.contour->size(); ++k) {
            const int gid = AddEdge(r.contour->GetEdge(k), i);
            edgePos[static_cast<std::size_t>(gid)] = k;
            r.edges.push_back(gid);
        }
        ClosedCheck(r);
    }
}

int LinkIndex::CellX(double v) const {
    if (!(v > minX)) return 0;
    const double d = (v - minX) / h;
    return d >= nx ? nx - 1 : static_cast<int>(d);
}

int LinkIndex::CellY(double v) const {
    if (!(v > minY)) return 0;
    const double d = (v - minY) / h;
    return d >= ny ? ny - 1 : static_cast<int>(d);
}

// Calls f(cell) for every cell that holds a point within `m` of the segment
// A-B (and possibly a few more). Cells on the border of the grid stand for
// everything beyond it.
template <class F>
void LinkIndex::CellsNearSegment(const double* A, const double* B, double m, F&& f) const {
    const double ax = A[x], ay = A[y], bx = B[x], by = B[y];
    const double sx0 = std::min(ax, bx), sx1 = std::max(ax, bx);
    const int c0 = CellX(sx0 - m), c1 = CellX(sx1 + m);
    const double inf = std::numeric_limits<double>::infinity();
    for (int ix = c0; ix <= c1; ++ix) {
        const double colLo = ix == 0 ? -inf : minX + ix * h;
        const double colHi = ix == nx - 1 ? inf : minX + (ix + 1) * h;
        const double xl = std::max(colLo - m, sx0);
        const double xh = std::min(colHi + m, sx1);
        double ylo, yhi;
        if (bx == ax) {
            ylo = std::min(ay, by);
            yhi = std::max(ay, by);
        } else {
            const double t0 = std::clamp((xl - ax) / (bx - ax), 0.0, 1.0);
            const double t1 = std::clamp((xh - ax) / (bx - ax), 0.0, 1.0);
            const double y0 = ay + (by - ay) * t0, y1 = ay + (by - ay) * t1;
            ylo = std::min(y0, y1);
            yhi = std::max(y0, y1);
        }
        const int r0 = CellY(ylo - m), r1 = CellY(yhi + m);
        for (int iy = r0; iy <= r1; ++iy) f(static_cast<std::size_t>(iy) * nx + ix);
    }
}

int LinkIndex::AddEdge(G3Edge* e, int record) {
    const int gid = static_cast<int>(edgePtr.size());
    edgePtr.push_back(e);
    edgeOwner.push_back(record);
    edgePos.push_back(0);
    edgeStamp.push_back(0);
    edgeWalkStamp.push_back(0);
    Register(gid);
    return gid;
}

void LinkIndex::Register(int gid) {
    G3Edge* e = edgePtr[static_cast<std::size_t>(gid)];
    CellsNearSegment(e->GetVertex1()->GetXYZ(), e->GetVertex2()->GetXYZ(), margin,
                     [&](std::size_t cell) { cells[cell].push_back(gid); });
}

void LinkIndex::ClosedCheck(Record& r) {
    G3EdgeList* c = r.contour;
    const int n = c->size();
    r.closed = n > 0;
    for (int i = 0; i < n && r.closed; ++i)
        r.closed = c->GetEdge(i)->GetVertex2() == c->GetEdge((i + 1) % n)->GetVertex1();
}

bool LinkIndex::SmallContour(const Record& r) const {
    return r.contour->size() <= kLinkSmallContour;
}

void LinkIndex::BeginSearch(G3EdgeList* S) {
    ++search;
    auto it = recordOf.find(S);
    holeRecord = it == recordOf.end() ? -1 : it->second;
    if (holeRecord < 0) usable = false;
}

bool LinkIndex::IsCandidate(Record& r) {
    if (r.candStamp == search) return r.candidate;
    G3EdgeList* C = r.contour;
    G3EdgeList* S = records[static_cast<std::size_t>(holeRecord)].contour;
    bool candidate = false;
    if (!C->Equals(S)) {
        candidate = C->GetContourType() == CONTOUR_TYPE_INNER ? C->GetInCount() == S->GetInCount()
                                                              : IsIn(S, r);
    }
    r.candStamp = search;
    r.candidate = candidate;
    return candidate;
}

bool LinkIndex::IsIn(G3EdgeList* S, Record& C) {
    if (SmallContour(C) || !C.closed) return S->IsIn(C.contour);
    // The vertices of S in order: the first one off C's boundary decides.
    for (int i = 0; i < S->size(); ++i) {
        switch (PointIn(S->GetEdge(i)->GetVertex1()->GetXYZ(), C)) {
        case 0: return false;
        case 1: return true;
        default: break;
        }
    }
    // Every vertex lies on C's boundary: the plain test decides the same way.
    return S->IsIn(C.contour);
}

int LinkIndex::PointIn(const double* p, Record& C) {
    // Only edges that meet the band around the ray from p along +x can cross
    // it or pass through p.
    ++walkStamp;
    const int owner = static_cast<int>(&C - records.data());
    const int r0 = CellY(p[y] - margin), r1 = CellY(p[y] + margin);
    const int c0 = CellX(p[x] - margin);
    int count = 0;
    for (int iy = r0; iy <= r1; ++iy) {
        for (int ix = c0; ix < nx; ++ix) {
            for (int gid : cells[static_cast<std::size_t>(iy) * nx + ix]) {
                const std::size_t g = static_cast<std::size_t>(gid);
                if (edgeOwner[g] != owner || edgeWalkStamp[g] == walkStamp) continue;
                edgeWalkStamp[g] = walkStamp;
                G3Edge* e = edgePtr[g];
                const CrossingProbe P = MakeCrossingProbe(e->GetVertex1()->GetXYZ(), x, y, p, G3TOL_CONTOUR);
                const CrossingProbe Q = MakeCrossingProbe(e->GetVertex2()->GetXYZ(), x, y, p, G3TOL_CONTOUR);
                switch (TestCrossing(P, Q, G3TOL_CONTOUR)) {
                case CrossingResult::VertexHit:
                case CrossingResult::EdgeHit: return 2;  // on C's boundary
                case CrossingResult::Count: ++count; break;
                case CrossingResult::Nothing: break;
                }
            }
        }
    }
    return count % 2 == 1 ? 1 : 0;
}

void LinkIndex::Evaluate(Record& r, const ContourRay& ray) {
    r.evalStamp = stamp;
    if (SmallContour(r)) {
        r.t = ContourRayHit(r.contour, ray, &r.hit);
        return;
    }
    r.t = -1.0;
    if (ray.Rejects(r.contour->GetEnvelope())) return;
    const double len = RayDistance2(ray.P, ray.Q, x, y);
    if (!(len > 0.0)) return;
    const double dir[2] = {(ray.Q[x] - ray.P[x]) / len, (ray.Q[y] - ray.P[y]) / len};
    const int owner = static_cast<int>(&r - records.data());
    // Walk the ray in steps of one cell, gathering this contour's edges near
    // it, until the first cluster of its offers is followed by a gap that
    // the walk has passed.
    ++walkStamp;
    std::vector<int> gathered;
    std::vector<double> offers;
    for (int k = 0;; ++k) {
        const double s0 = k * h;
        const double s1 = std::min((k + 1) * h, len);
        double A[3] = {0, 0, 0}, B[3] = {0, 0, 0};
        A[x] = ray.P[x] + dir[0] * s0;
        A[y] = ray.P[y] + dir[1] * s0;
        B[x] = s1 >= len ? ray.Q[x] : ray.P[x] + dir[0] * s1;
        B[y] = s1 >= len ? ray.Q[y] : ray.P[y] + dir[1] * s1;
        CellsNearSegment(A, B, margin, [&](std::size_t cell) {
            for (int gid : cells[cell]) {
                const std::size_t g = static_cast<std::size_t>(gid);
                if (edgeOwner[g] != owner || edgeWalkStamp[g] == walkStamp) continue;
                edgeWalkStamp[g] = walkStamp;
                gathered.push_back(gid);
                RayEdgeOffer offer;
                OfferOfEdge(ray, edgePtr[g], &offer);
                for (int j = 0; j < offer.n; ++j) offers.push_back(offer.d[j]);
            }
        });
        if (s1 >= len) break;
        // Every offer nearer than s1 has been gathered.
        if (!offers.empty() && ClusterEnd(offers) + kLinkClusterGap <= s1) break;
    }
    // The plain walk over the gathered edges, from the last to the first.
    std::sort(gathered.begin(), gathered.end(), [&](int a, int b) {
        return edgePos[static_cast<std::size_t>(a)] > edgePos[static_cast<std::size_t>(b)];
    });
    r.hit.Reset();
    double best = -1.0;
    for (int gid : gathered) RayWalkStep(ray, edgePtr[static_cast<std::size_t>(gid)], &r.hit, &best);
    r.t = RayWalkFinish(ray, &r.hit, best);
}

void LinkIndex::Pass(const double* P, const double* Q, const double* R, LinkBest* best) {
    ++stamp;
    const ContourRay ray(P, Q, R, x, y);
    std::vector<int> queue;
    std::vector<int> evaluated;
    std::vector<std::pair<double, int>> hits;
    std::vector<int> cluster;
    double rho = 2.0 * h;
    for (;;) {
        // Every contour with an edge that offers a hit and lies within rho
        // of P (in the square of cells around P).
        const int cx0 = CellX(P[x] - rho), cx1 = CellX(P[x] + rho);
        const int cy0 = CellY(P[y] - rho), cy1 = CellY(P[y] + rho);
        const bool complete = cx0 == 0 && cy0 == 0 && cx1 == nx - 1 && cy1 == ny - 1;
        for (int iy = cy0; iy <= cy1; ++iy) {
            for (int ix = cx0; ix <= cx1; ++ix) {
                const std::size_t cell = static_cast<std::size_t>(iy) * nx + ix;
                if (cellStamp[cell] == stamp) continue;
                cellStamp[cell] = stamp;
                for (int gid : cells[cell]) {
                    const std::size_t g = static_cast<std::size_t>(gid);
                    if (edgeStamp[g] == stamp) continue;
                    edgeStamp[g] = stamp;
                    const int owner = edgeOwner[g];
                    if (owner == holeRecord) continue;
                    Record& rec = records[static_cast<std::size_t>(owner)];
                    if (rec.queueStamp == stamp) continue;
                    RayEdgeOffer offer;
                    OfferOfEdge(ray, edgePtr[g], &offer);
                    if (offer.n == 0) continue;
                    rec.queueStamp = stamp;
                    queue.push_back(owner);
                }
            }
        }
        for (int owner : queue) {
            Record& rec = records[static_cast<std::size_t>(owner)];
            Evaluate(rec, ray);
            if (rec.t > 0.0) hits.emplace_back(rec.t, owner);
        }
        queue.clear();
        // The first cluster of candidate hits.
        std::sort(hits.begin(), hits.end());
        cluster.clear();
        double last = 0.0;
        for (const auto& [t, owner] : hits) {
            if (!cluster.empty() && t - last >= kLinkClusterGap) break;
            if (!IsCandidate(records[static_cast<std::size_t>(owner)])) continue;
            cluster.push_back(owner);
            last = t;
        }
        // A contour not yet evaluated has no hit nearer than rho.
        if (complete || (!cluster.empty() && last + kLinkClusterGap <= rho)) break;
        // With a cluster the square only has to reach past its end (each
        // growth either finds new hits or settles); without one it doubles.
        rho = cluster.empty() ? 2.0 * rho : last + kLinkClusterGap;
    }
    // The plain rule over the cluster, in set order.
    std::sort(cluster.begin(), cluster.end(), [&](int a, int b) {
        return records[static_cast<std::size_t>(a)].order < records[static_cast<std::size_t>(b)].order;
    });
    for (int owner : cluster) {
        Record& rec = records[static_cast<std::size_t>(owner)];
        const double t = rec.t;
        if (t > 0.0 && (best->t < 0.0 || t < best->t - G3TOL_CONTOUR)) {
            best->t = t;
            best->hit.Copy(&rec.hit);
            best->contour = rec.contour;
        }
    }
}

void LinkIndex::PrepareMerge(G3EdgeList* S, G3EdgeList* other, G3Vertex* V, G3Vertex* H) {
    mergeS = mergeO = mergeIE = mergeK = -1;
    if (!usable) return;
    auto is = recordOf.find(S);
    auto io = recordOf.find(other);
    if (is == recordOf.end() || io == recordOf.end()) return;
    mergeS = is->second;
    mergeO = io->second;
    mergeFirstVertex = S->size() > 0 ? S->GetEdge(0)->GetVertex1() : nullptr;
    // The edges that the join picks, S's first edge ending at V and the
    // other's first edge beginning at H, are listed in the cells of V and H.
    mergeIE = FirstEdgeAt(V, mergeS, false);
    if (H != nullptr) mergeK = FirstEdgeAt(H, mergeO, true);
}

int LinkIndex::FirstEdgeAt(G3Vertex* v, int record, bool startsThere) const {
    const double* p = v->GetXYZ();
    int first = -1;
    for (int gid : cells[static_cast<std::size_t>(CellY(p[y])) * nx + CellX(p[x])]) {
        const std::size_t g = static_cast<std::size_t>(gid);
        if (edgeOwner[g] != record) continue;
        G3Edge* e = edgePtr[g];
        if ((startsThere ? e->GetVertex1() : e->GetVertex2()) != v) continue;
        if (first < 0 || edgePos[g] < first) first = edgePos[g];
    }
    return first;
}

void LinkIndex::CommitMerge() {
    if (mergeS < 0 || mergeIE < 0 || mergeK < 0) {
        usable = false;
        return;
    }
    Record& rs = records[static_cast<std::size_t>(mergeS)];
    Record& ro = records[static_cast<std::size_t>(mergeO)];
    G3EdgeList* S = rs.contour;
    // The records still hold the orders before the join.
    std::vector<int>& es = rs.edges;
    const std::vector<int>& eo = ro.edges;
    const int n = static_cast<int>(es.size());
    const int m = static_cast<int>(eo.size());
    const int iE = mergeIE, k = mergeK;
    const int total = n + m + 2;
    auto ptr = [&](int gid) { return edgePtr[static_cast<std::size_t>(gid)]; };
    auto otherAt = [&](bool forward, int s) {
        return eo[static_cast<std::size_t>(forward ? (k + s) % m : (k - 1 - s + 2 * m) % m)];
    };
    // The joined order: this contour up to the edge ending at V, bridge 1,
    // the other walked from its edge at H, bridge 2, the rest of this
    // contour. The ends of every block are checked; anything else leaves
    // the index unusable.
    if (S->size() != total || m < 1) {
        usable = false;
        return;
    }
    const bool forward = S->GetEdge(iE + 2) == ptr(otherAt(true, 0));
    bool ok = S->GetEdge(0) == ptr(es[0]) && S->GetEdge(iE) == ptr(es[static_cast<std::size_t>(iE)]) &&
              S->GetEdge(iE + 1 + m) == ptr(otherAt(forward, m - 1));
    if (iE + 1 < n)
        ok = ok && S->GetEdge(iE + 3 + m) == ptr(es[static_cast<std::size_t>(iE + 1)]) &&
             S->GetEdge(total - 1) == ptr(es[static_cast<std::size_t>(n - 1)]);
    if (!ok) {
        usable = false;
        return;
    }
    const int sIndex = mergeS;
    es.resize(static_cast<std::size_t>(total));
    std::copy_backward(es.begin() + iE + 1, es.begin() + n, es.end());
    es[static_cast<std::size_t>(iE + 1)] = AddEdge(S->GetEdge(iE + 1), sIndex);
    for (int s = 0; s < m; ++s) {
        const int gid = otherAt(forward, s);
        es[static_cast<std::size_t>(iE + 2 + s)] = gid;
        edgeOwner[static_cast<std::size_t>(gid)] = sIndex;
    }
    es[static_cast<std::size_t>(iE + 2 + m)] = AddEdge(S->GetEdge(iE + 2 + m), sIndex);
    for (int i = iE + 1; i < total; ++i) edgePos[static_cast<std::size_t>(es[static_cast<std::size_t>(i)])] = i;
    // Joining two closed contours gives a closed one: E ends at V, bridge 1
    // runs V->H, the other's edge k starts at H, and the orientation turns
    // every following edge whose second vertex meets its predecessor. Only a
    // turned first edge can break the prefix: then every link is checked.
    if (!(S->GetEdge(0)->GetVertex1() == mergeFirstVertex && rs.closed && ro.closed))
        ClosedCheck(rs);
    recordOf.erase(ro.contour);
    ro.contour = nullptr;
    std::vector<int>().swap(ro.edges);
    mergeS = mergeO = -1;
}

}  // namespace trelvik::detail
