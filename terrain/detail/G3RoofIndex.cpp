/*
 * Finds where a closed ring of roof vertices touches itself or another ring, each vertex standing
 * for the edge from its predecessor to it. Crossing edge pairs come either from a plain double
 * loop or from a sweep over x of edge boxes widened by kBoxMargin; the sweep reports each crossing
 * pair in both orders, sorted as the loop lists them. FirstCommonPoint finds the first vertices of
 * two rings that coincide within G3ROOF_TOL_LENGTH, through a spatial hash once both rings are
 * long. RoofLevelIndex buckets one ring's edges and points into a uniform grid once, setting each
 * vertex's id to its ring position, and then answers near-edge and candidate queries for vertices
 * of that ring only.
 */
#include <trelvik/terrain/detail/G3RoofIndex.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include <trelvik/mesh/G3Math.h>
#include <trelvik/terrain/G3Roof2D.h>
#include <trelvik/terrain/G3RoofTolerance.h>
#include <trelvik/terrain/G3RoofVertex.h>
#include <trelvik/terrain/detail/G3RoofRing.h>

namespace trelvik {
namespace detail {

namespace {

// Boxes are widened by twice the point tolerance: the tests work in three
// dimensions, and a point within the tolerance in 3D is within it in x-y.
constexpr double kBoxMargin = 2.0 * G3ROOF_TOL_LENGTH;

// Widened x-y box of the edge ending at v; position is v's place in ring order from the head, used
// to order results.
struct EdgeBox {
    double x0, y0, x1, y1;
    int position;
    G3RoofVertex* v;
};

// The edge runs from v's predecessor to v, so the box spans both ends plus kBoxMargin on every
// side.
EdgeBox BoxOf(G3RoofVertex* v, int position) {
    const G3Point& a = v->GetPrev()->GetPoint();
    const G3Point& b = v->GetPoint();
    return {std::fmin(a.GetX(), b.GetX()) - kBoxMargin, std::fmin(a.GetY(), b.GetY()) - kBoxMargin,
            std::fmax(a.GetX(), b.GetX()) + kBoxMargin, std::fmax(a.GetY(), b.GetY()) + kBoxMargin, position, v};
}

// Edges p and q share no vertex object.
bool Disjoint(G3RoofVertex* p, G3RoofVertex* q) {
    // Edge p runs prev(p) to p, so q == next(p) means q's edge starts at p, and p == next(q) means
    // p's edge starts at q.
    return p != q && q != p->GetNext() && p != q->GetNext();
}

// Tests the two edges as segments, each from its vertex's predecessor to the vertex.
bool Touch(G3RoofVertex* p, G3RoofVertex* q) {
    return SegmentsCross(&p->GetPrev()->GetPoint(), &p->GetPoint(), &q->GetPrev()->GetPoint(), &q->GetPoint());
}

// Each unordered pair of edges whose boxes overlap, once, by a sweep over x.
template <class F> bool SweepPairs(G3RoofVertex* ring, F f) {
    std::vector<EdgeBox> boxes;
    G3RoofVertex* v = ring;
    int position = 0;
    do {
        boxes.push_back(BoxOf(v, position++));
        v = v->GetNext();
    } while (v != ring);
    // Ties on x0 are broken by position, so the visiting order, and with it which pair stops a
    // search, does not depend on the sort.
    std::sort(boxes.begin(), boxes.end(), [](const EdgeBox& a, const EdgeBox& b) {
        return a.x0 < b.x0 || (a.x0 == b.x0 && a.position < b.position);
    });
    std::vector<const EdgeBox*> active;
    for (const EdgeBox& box : boxes) {
        // Boxes are sorted by x0, so an active box with x1 below this box's x0 cannot overlap this
        // or any later box and is dropped.
        std::size_t keep = 0;
        for (const EdgeBox* other : active)
            if (other->x1 >= box.x0) active[keep++] = other;
        active.resize(keep);
        for (const EdgeBox* other : active)
            if (other->y0 <= box.y1 && box.y0 <= other->y1)
                if (f(*other, box)) return true;
        // Added only after the tests, so a box is never paired with itself and each pair is seen
        // once.
        active.push_back(&box);
    }
    return false;
}

bool SamePoint(const G3RoofVertex* a, const G3RoofVertex* b) {
    return G3Point::Equals(a->GetPoint().GetXYZ(), b->GetPoint().GetXYZ(), G3ROOF_TOL_LENGTH);
}

}  // namespace

// Every ordered pair is tested, so each crossing appears twice, as (p, q) and (q, p), p in ring
// order and q in ring order for each p.
void CrossingEdgePairsPlain(G3RoofVertex* ring, RoofEdgePairs* out) {
    out->clear();
    if (ring == nullptr) return;
    G3RoofVertex* p = ring;
    do {
        G3RoofVertex* q = ring;
        do {
            if (Disjoint(p, q) && Touch(p, q)) out->emplace_back(p, q);
            q = q->GetNext();
        } while (q != ring);
        p = p->GetNext();
    } while (p != ring);
}

// byPosition maps a sweep position back to its vertex; the ring is walked from the same head as in
// SweepPairs, so positions agree.
void CrossingEdgePairs(G3RoofVertex* ring, RoofEdgePairs* out) {
    out->clear();
    if (ring == nullptr) return;
    std::vector<std::pair<int, int>> found;
    std::vector<G3RoofVertex*> byPosition;
    for (G3RoofVertex* v = ring;;) {
        byPosition.push_back(v);
        v = v->GetNext();
        if (v == ring) break;
    }
    // The callback always returns false so the sweep visits every overlapping pair.
    SweepPairs(ring, [&](const EdgeBox& a, const EdgeBox& b) {
        if (Disjoint(a.v, b.v) && Touch(a.v, b.v)) {
            // Both orders are stored so that, once sorted by (first, second) position, the list
            // matches the order CrossingEdgePairsPlain produces.
            found.emplace_back(a.position, b.position);
            found.emplace_back(b.position, a.position);
        }
        return false;
    });
    std::sort(found.begin(), found.end());
    for (const auto& pq : found) out->emplace_back(byPosition[pq.first], byPosition[pq.second]);
}

// Stops at the first crossing pair found; null ring has none.
bool AnyCrossingEdgePair(G3RoofVertex* ring) {
    if (ring == nullptr) return false;
    return SweepPairs(ring, [](const EdgeBox& a, const EdgeBox& b) { return Disjoint(a.v, b.v) && Touch(a.v, b.v); });
}

// Outer loop over a, inner over b: the result is the first r of a that has any match, and for it
// the first s of b.
bool FirstCommonPointPlain(G3RoofVertex* a, G3RoofVertex* b, G3RoofVertex** ra, G3RoofVertex** sb) {
    G3RoofVertex* r = a;
    do {
        G3RoofVertex* s = b;
        do {
            if (SamePoint(r, s)) {
                *ra = r;
                *sb = s;
                return true;
            }
            s = s->GetNext();
        } while (s != b);
        r = r->GetNext();
    } while (r != a);
    return false;
}

// The first pair (r of a, s of b, both in ring order from the heads, a
// first) whose points are equal; false when none. Small rings are compared
// pair by pair; larger ones through a hash of b's points on cells wider
// than twice the tolerance, so that equal points lie in neighbouring cells.
bool FirstCommonPoint(G3RoofVertex* a, G3RoofVertex* b, G3RoofVertex** ra, G3RoofVertex** sb) {
    constexpr int kPlain = 64;
    // Pair by pair unless both rings pass RingLongerThan with 64.
    if (!RingLongerThan(a, kPlain) || !RingLongerThan(b, kPlain)) return FirstCommonPointPlain(a, b, ra, sb);
    // A cell of four tolerances is wider than the match distance, so two equal points lie in the
    // same or an adjacent cell on each axis.
    const double cell = 4.0 * G3ROOF_TOL_LENGTH;
    auto key = [cell](const G3Point& p, int dx, int dy, int dz) {
        const long long i = static_cast<long long>(std::floor(p.GetX() / cell)) + dx;
        const long long j = static_cast<long long>(std::floor(p.GetY() / cell)) + dy;
        const long long k = static_cast<long long>(std::floor(p.GetZ() / cell)) + dz;
        // Combines the three cell indices into one hash key; keys of different cells may collide,
        // which only puts more entries in a bucket since SamePoint decides each match.
        return static_cast<std::size_t>(i * 73856093LL ^ j * 19349663LL ^ k * 83492791LL);
    };
    std::unordered_multimap<std::size_t, std::pair<int, G3RoofVertex*>> cells;
    // Two buckets per point of b keeps the buckets short.
    cells.reserve(static_cast<std::size_t>(CountRing(b)) * 2);
    int position = 0;
    G3RoofVertex* s = b;
    do {
        cells.emplace(key(s->GetPoint(), 0, 0, 0), std::make_pair(position++, s));
        s = s->GetNext();
    } while (s != b);
    G3RoofVertex* r = a;
    do {
        // Among all matches of r in the 27 cells, the lowest position in b wins, so sb is the same
        // vertex the plain search picks for this r.
        int best = -1;
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dz = -1; dz <= 1; ++dz) {
                    auto range = cells.equal_range(key(r->GetPoint(), dx, dy, dz));
                    for (auto it = range.first; it != range.second; ++it)
                        if ((best == -1 || it->second.first < best) &&
                            SamePoint(r, it->second.second)) {
                            best = it->second.first;
                            *sb = it->second.second;
                        }
                }
        if (best != -1) {
            *ra = r;
            return true;
        }
        r = r->GetNext();
    } while (r != a);
    return false;
}


// Null ring leaves the grid empty. Each vertex's id is overwritten with its ring position, which
// Candidates uses to index stamp and to sort.
RoofLevelIndex::RoofLevelIndex(G3RoofVertex* ring) {
    if (ring == nullptr) return;
    G3RoofVertex* v = ring;
    double maxX = ring->GetX(), maxY = ring->GetY();
    minX = maxX;
    minY = maxY;
    do {
        v->SetId(static_cast<long>(vertices.size()));
        vertices.push_back(v);
        minX = std::fmin(minX, v->GetX());
        minY = std::fmin(minY, v->GetY());
        maxX = std::fmax(maxX, v->GetX());
        maxY = std::fmax(maxY, v->GetY());
        v = v->GetNext();
    } while (v != ring);
    const double n = static_cast<double>(vertices.size());
    const double w = maxX - minX, h = maxY - minY;
    // About one cell per vertex, square cells.
    cell = std::sqrt(w * h / n);
    cell = std::fmax(cell, std::fmax(w, h) / n);
    // Floor of 16 margins keeps a widened box or point within a few cells.
    cell = std::fmax(cell, 16.0 * kBoxMargin);
    minX -= kBoxMargin;
    minY -= kBoxMargin;
    // The grid spans the bounding box widened by kBoxMargin on each side; the + 1 covers the
    // remainder of the division.
    nx = static_cast<int>((w + 2 * kBoxMargin) / cell) + 1;
    ny = static_cast<int>((h + 2 * kBoxMargin) / cell) + 1;
    edgeCells.assign(static_cast<std::size_t>(nx) * ny, {});
    pointCells.assign(static_cast<std::size_t>(nx) * ny, {});
    stamp.assign(vertices.size(), 0);
    for (std::size_t k = 0; k < vertices.size(); ++k) {
        const EdgeBox b = BoxOf(vertices[k], static_cast<int>(k));
        int i0, j0, i1, j1;
        CellRange(b.x0, b.y0, b.x1, b.y1, &i0, &j0, &i1, &j1);
        for (int j = j0; j <= j1; ++j)
            for (int i = i0; i <= i1; ++i) edgeCells[static_cast<std::size_t>(j) * nx + i].push_back(b.position);
        const double x = vertices[k]->GetX(), y = vertices[k]->GetY();
        // A point is listed in every cell its margin square meets.
        CellRange(x - kBoxMargin, y - kBoxMargin, x + kBoxMargin, y + kBoxMargin, &i0, &j0, &i1, &j1);
        for (int j = j0; j <= j1; ++j)
            for (int i = i0; i <= i1; ++i) pointCells[static_cast<std::size_t>(j) * nx + i].push_back(b.position);
    }
}

void RoofLevelIndex::CellRange(double x0, double y0, double x1, double y1, int* i0, int* j0, int* i1,
                               int* j1) const {
    auto clampCell = [](double t, int n) {
        // Negative or NaN offsets go to cell 0, offsets past the grid to the last cell, so any
        // query box maps inside the grid.
        if (!(t > 0)) return 0;
        if (t >= n - 1) return n - 1;
        return static_cast<int>(t);
    };
    *i0 = clampCell((x0 - minX) / cell, nx);
    *i1 = clampCell((x1 - minX) / cell, nx);
    *j0 = clampCell((y0 - minY) / cell, ny);
    *j1 = clampCell((y1 - minY) / cell, ny);
}

// Visits each edge listed in the cells around (x, y) within kBoxMargin; an edge in several cells
// is visited once per cell. Stops when f returns true.
template <class F> void RoofLevelIndex::VisitEdgesNear(double x, double y, F f) {
    int i0, j0, i1, j1;
    CellRange(x - kBoxMargin, y - kBoxMargin, x + kBoxMargin, y + kBoxMargin, &i0, &j0, &i1, &j1);
    for (int j = j0; j <= j1; ++j)
        for (int i = i0; i <= i1; ++i)
            for (int k : edgeCells[static_cast<std::size_t>(j) * nx + i])
                if (f(vertices[k])) return;
}

// Skips the two edges that have p as an end (q == p ends at p, next(p) starts at p); true as soon
// as p lies on another nearby edge.
bool RoofLevelIndex::PointOnOtherEdge(G3RoofVertex* p) {
    bool on = false;
    VisitEdgesNear(p->GetX(), p->GetY(), [&](G3RoofVertex* q) {
        if (q == p || q == p->GetNext()) return false;
        on = PtOnSegment(&p->GetPoint(), &q->GetPrev()->GetPoint(), &q->GetPoint());
        return on;
    });
    return on;
}

void RoofLevelIndex::Candidates(G3RoofVertex* cur, std::vector<G3RoofVertex*>* out) {
    out->clear();
    // stamp marks vertices already taken in this call; when the counter wraps to 0 every mark is
    // cleared so old marks cannot read as current.
    if (++stampValue == 0) {
        std::fill(stamp.begin(), stamp.end(), 0u);
        stampValue = 1;
    }
    auto take = [&](G3RoofVertex* q) {
        const long k = q->GetId();
        // cur and its two neighbours are never candidates, as in CandidatesPlain.
        if (q == cur || q == cur->GetPrev() || q == cur->GetNext() || stamp[k] == stampValue) return;
        stamp[k] = stampValue;
        out->push_back(q);
    };
    // Points near cur's edge.
    const EdgeBox b = BoxOf(cur, 0);
    int i0, j0, i1, j1;
    CellRange(b.x0, b.y0, b.x1, b.y1, &i0, &j0, &i1, &j1);
    for (int j = j0; j <= j1; ++j)
        for (int i = i0; i <= i1; ++i)
            for (int k : pointCells[static_cast<std::size_t>(j) * nx + i]) {
                const G3RoofVertex* q = vertices[k];
                // A point is listed in whole cells, so its x-y must still be checked against cur's
                // widened edge box.
                if (q->GetX() >= b.x0 && q->GetX() <= b.x1 && q->GetY() >= b.y0 && q->GetY() <= b.y1)
                    take(vertices[k]);
            }
    // Edges near cur's point.
    VisitEdgesNear(cur->GetX(), cur->GetY(), [&](G3RoofVertex* q) {
        take(q);
        return false;
    });
    // Sorted by id, i.e. ring position from the head the index was built with, so the candidates
    // come in the order CandidatesPlain lists them from that head.
    std::sort(out->begin(), out->end(),
              [](const G3RoofVertex* a, const G3RoofVertex* c) { return a->GetId() < c->GetId(); });
}

// Every vertex of the ring except cur and its two neighbours, in ring order from ring.
void RoofLevelIndex::CandidatesPlain(G3RoofVertex* ring, G3RoofVertex* cur, std::vector<G3RoofVertex*>* out) {
    out->clear();
    G3RoofVertex* q = ring;
    do {
        if (q != cur && q != cur->GetPrev() && q != cur->GetNext()) out->push_back(q);
        q = q->GetNext();
    } while (q != ring);
}

}  // namespace detail
}  // namespace trelvik
