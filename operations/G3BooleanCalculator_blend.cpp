// Edge blending: the arc points of a rolling-ball section, the closed wedge
// piece between an edge and its arcs, the facets around an end of the edge,
// the ray parity that tells a convex edge from a concave one, and the blend
// itself, which subtracts or adds the piece with the Boolean operations.
#include <trelvik/operations/G3BooleanCalculator.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <unordered_map>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/foundation/GEnvelope.h>
#include <trelvik/foundation/GMatrix.h>
#include <trelvik/mesh/CExData.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Math.h>
#include <trelvik/mesh/G3Point.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Tolerance.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/mesh/detail/G3CrossingTest.h>
#include <trelvik/operations/G3OperationsTolerance.h>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;

G3Point* PointAt(GArrayCollection* list, int i) { return static_cast<G3Point*>(list->get(i)); }
G3Facet* FacetAt(GArrayCollection* list, int i) { return static_cast<G3Facet*>(list->get(i)); }

double Dist(const double* a, const double* b) {
    const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

double Len(const double* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// v := v / |v|; false (v unchanged) for a vector without direction.
bool Unit(double* v) {
    const double l = Len(v);
    if (!(l > 0.0) || !std::isfinite(l)) return false;
    for (int k = 0; k < 3; ++k) v[k] /= l;
    return true;
}

// Rotation of the arc's plane onto the XY plane: about z by alpha, then
// about x by beta.
struct ArcFrame {
    double ca, sa, cb, sb;

    void Forward(const double* p, double* out) const {
        const double x = p[0] * ca - p[1] * sa;
        const double y1 = p[0] * sa + p[1] * ca;
        out[0] = x;
        out[1] = y1 * cb - p[2] * sb;
        out[2] = y1 * sb + p[2] * cb;
    }
    void Back(double* p) const {
        const double y1 = p[1] * cb + p[2] * sb;
        const double z = -p[1] * sb + p[2] * cb;
        const double x = p[0] * ca + y1 * sa;
        const double y = -p[0] * sa + y1 * ca;
        p[0] = x;
        p[1] = y;
        p[2] = z;
    }
};

using VertexPair = std::pair<G3Vertex*, G3Vertex*>;

// Loops of up to this many edges are walked edge by edge.
constexpr std::size_t kSmallLoop = 32;

// Whether the contours that the facet's edges form are exactly the loops
// of its edges once the pairs along the same two vertices cancel (an odd
// number of edges between two vertices leaves one): every coordinate a
// number, no edge from a vertex to itself, no two vertices within twice the
// merge tolerance of each other (so no two are joined), and every vertex
// left with no edge or with two. Such loops are simple and apart, and each
// becomes one contour. `kept` receives the edges that stay, as vertex pairs.
bool FormsSeparateSimpleLoops(G3Facet* f, std::vector<VertexPair>* kept) {
    const std::less<G3Vertex*> less;
    std::vector<G3Vertex*> vertices;
    std::vector<VertexPair> pairs;
    const std::size_t edges = static_cast<std::size_t>(std::max(f->GetEdgeCount(), 0));
    vertices.reserve(2 * edges);
    pairs.reserve(edges);
    for (G3Edge* e = f->GetFirstEdge(); e != nullptr; e = e->GetFacetLink(f)) {
        G3Vertex* a = e->GetVertex1();
        G3Vertex* b = e->GetVertex2();
        if (a == b) return false;
        if (less(b, a)) std::swap(a, b);
        pairs.emplace_back(a, b);
        vertices.push_back(a);
        vertices.push_back(b);
    }
    std::sort(vertices.begin(), vertices.end(), less);
    vertices.erase(std::unique(vertices.begin(), vertices.end()), vertices.end());
    for (G3Vertex* v : vertices)
        for (int k = 0; k < 3; ++k)
            if (!std::isfinite(v->GetXYZ()[k])) return false;
    const double near = 2.0 * G3TOL_GRAPH_MERGE;
    std::sort(vertices.begin(), vertices.end(),
              [](G3Vertex* a, G3Vertex* b) { return a->GetXYZ()[0] < b->GetXYZ()[0]; });
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        const double* p = vertices[i]->GetXYZ();
        for (std::size_t j = i + 1; j < vertices.size(); ++j) {
            const double* q = vertices[j]->GetXYZ();
            if (q[0] - p[0] > near) break;
            if (std::fabs(q[1] - p[1]) <= near && std::fabs(q[2] - p[2]) <= near) return false;
        }
    }
    std::sort(pairs.begin(), pairs.end(), [&less](const VertexPair& x, const VertexPair& y) {
        return less(x.first, y.first) || (x.first == y.first && less(x.second, y.second));
    });
    kept->clear();
    kept->reserve(pairs.size());
    std::vector<G3Vertex*> ends;
    ends.reserve(2 * pairs.size());
    for (std::size_t i = 0; i < pairs.size();) {
        std::size_t j = i;
        while (j < pairs.size() && pairs[j] == pairs[i]) ++j;
        if ((j - i) % 2 == 1) {
            kept->push_back(pairs[i]);
            ends.push_back(pairs[i].first);
            ends.push_back(pairs[i].second);
        }
        i = j;
    }
    std::sort(ends.begin(), ends.end(), less);
    for (std::size_t i = 0; i < ends.size();) {
        std::size_t j = i;
        while (j < ends.size() && ends[j] == ends[i]) ++j;
        if (j - i != 2) return false;
        i = j;
    }
    return true;
}

// Whether the vertices lie at r and s, in either order (the edge that a
// facet test passes over).
bool AtEdge(G3Vertex* a, G3Vertex* b, const double* r, const double* s) {
    auto at = [](G3Vertex* v, const double* p) { return G3Point::Equals(v->GetXYZ(), p, G3TOL_POINT_EQUAL); };
    return (at(a, r) && at(b, s)) || (at(a, s) && at(b, r));
}

// GetPlaneIntersect's code, with a point in a hole answered as 3, read
// from the loops of FormsSeparateSimpleLoops where the facet has them:
// those loops are its contours. The crossing rule is symmetric in the two
// ends of an edge and both ends of every edge are tested, so without a
// vertex or edge at the point the count over the kept edges does not depend
// on their order or on how they are grouped into contours: each loop adds
// an odd number exactly when it holds the point. A vertex or edge at the
// point is found by the contour it belongs to, which makes the code 2,
// unless that contour may report the passed-over edge e1-e2 first: then,
// and where the facet has no such loops, the contours are formed.
int FacetCodeForParity(G3Facet* f, double* from, double* through, double* hit, double* e1, double* e2) {
    auto formed = [&]() {
        const int code = f->GetPlaneIntersect(from, through, hit, e1, e2);
        return code == -1 ? 3 : code;
    };
    const double* plane = f->GetPlane();
    if (plane[0] == 0.0 && plane[1] == 0.0 && plane[2] == 0.0) return formed();
    if (LinePlaneIntersect(from, through, plane, hit) == 0) return 0;
    std::vector<VertexPair> kept;
    if (!FormsSeparateSimpleLoops(f, &kept)) return formed();
    int i = 0;
    int j = 1;
    f->GetMaxCoo(&i, &j);
    using trelvik::detail::CrossingProbe;
    using trelvik::detail::CrossingResult;
    int count = 0;
    bool vertexTouched = false;
    std::size_t edgesTouched = 0;
    std::size_t lastTouched = 0;
    for (std::size_t k = 0; k < kept.size(); ++k) {
        const CrossingProbe P =
            trelvik::detail::MakeCrossingProbe(kept[k].first->GetXYZ(), i, j, hit, G3TOL_FACET_QUERY);
        const CrossingProbe Q =
            trelvik::detail::MakeCrossingProbe(kept[k].second->GetXYZ(), i, j, hit, G3TOL_FACET_QUERY);
        if (P.sx == 0 && P.sy == 0) {
            vertexTouched = true;
            continue;
        }
        switch (trelvik::detail::TestCrossing(P, Q, G3TOL_FACET_QUERY)) {
        case CrossingResult::VertexHit:
            vertexTouched = true;
            break;
        case CrossingResult::EdgeHit:
            ++edgesTouched;
            lastTouched = k;
            break;
        case CrossingResult::Count:
            ++count;
            break;
        case CrossingResult::Nothing:
            break;
        }
    }
    if (!vertexTouched && edgesTouched == 0) return count % 2 == 1 ? 1 : 3;
    if (e1 == nullptr || e2 == nullptr) return 2;
    std::size_t passed = kept.size();
    for (std::size_t k = 0; k < kept.size() && passed == kept.size(); ++k)
        if (AtEdge(kept[k].first, kept[k].second, e1, e2)) passed = k;
    if (passed == kept.size()) return 2;
    // The point lies on the passed-over edge and nowhere else on the
    // boundary: that edge's contour reports it and is passed over. When
    // that contour is the only one, nothing else counts.
    if (!vertexTouched && edgesTouched == 1 && lastTouched == passed && kept.size() <= kSmallLoop) {
        G3Vertex* at = kept[passed].second;
        std::size_t edge = passed;
        std::size_t steps = 1;
        while (at != kept[passed].first && steps <= kept.size()) {
            std::size_t next = kept.size();
            for (std::size_t k = 0; k < kept.size() && next == kept.size(); ++k)
                if (k != edge && (kept[k].first == at || kept[k].second == at)) next = k;
            if (next == kept.size()) break;
            at = kept[next].first == at ? kept[next].second : kept[next].first;
            edge = next;
            ++steps;
        }
        if (at == kept[passed].first && steps == kept.size()) return 3;
    }
    return formed();
}

// The test of one facet by the blend's ray parity: 1 for a hit inside the
// facet, 2 for a boundary hit (hit receives the point), 0 for no hit that
// counts. Only hits on the ray from `from` towards `through` count: those
// within 1 of both points, and those nearer to `through` than to `from`.
int BlendRayHit(G3Facet* f, double* from, double* through, double* e1, double* e2, double* hit) {
    const int code = FacetCodeForParity(f, from, through, hit, e1, e2);
    if (code != 1 && code != 2) return 0;
    const double dFrom = Dist(hit, from);
    const double dThrough = Dist(hit, through);
    const bool onRay = (dFrom <= 1.0 && dThrough <= 1.0) || dFrom > dThrough;
    return onRay ? code : 0;
}

// Adds one facet's answer to the running parity count; boundary points
// shared by neighbouring facets count once.
void AddBlendHit(int code, const double* hit, std::vector<std::array<double, 3>>* boundary, int* count) {
    if (code == 1) {
        ++*count;
    } else if (code == 2) {
        for (const std::array<double, 3>& b : *boundary)
            if (G3Point::Equals(b.data(), hit)) return;
        boundary->push_back({hit[0], hit[1], hit[2]});
        ++*count;
    }
}

// The parameter range [t0, t1] of the segment a + t (b - a), 0 <= t <= 1,
// that lies in the box lo..hi (slab test); false when none does.
bool ClipSegmentToBox(const double* a, const double* b, const double* lo, const double* hi, double* t0,
                      double* t1) {
    *t0 = 0.0;
    *t1 = 1.0;
    for (int k = 0; k < 3; ++k) {
        const double d = b[k] - a[k];
        if (d == 0.0) {
            if (a[k] < lo[k] || a[k] > hi[k]) return false;
            continue;
        }
        double u0 = (lo[k] - a[k]) / d;
        double u1 = (hi[k] - a[k]) / d;
        if (u0 > u1) std::swap(u0, u1);
        *t0 = std::max(*t0, u0);
        *t1 = std::min(*t1, u1);
        if (*t0 > *t1) return false;
    }
    return true;
}

// Whether the segment a-b meets the box lo..hi.
bool SegmentMeetsBox(const double* a, const double* b, const double* lo, const double* hi) {
    double t0, t1;
    return ClipSegmentToBox(a, b, lo, hi, &t0, &t1);
}

// The box of the facet's vertices (the ends of the edges of its loop),
// grown by margin; false for a facet without edges.
bool FacetBox(G3Facet* f, double margin, double* lo, double* hi) {
    G3Edge* e = f->GetFirstEdge();
    if (e == nullptr) return false;
    const double* first = e->GetVertex1()->GetXYZ();
    for (int k = 0; k < 3; ++k) lo[k] = hi[k] = first[k];
    for (; e != nullptr; e = e->GetFacetLink(f)) {
        for (const G3Vertex* v : {e->GetVertex1(), e->GetVertex2()}) {
            const double* x = v->GetXYZ();
            for (int k = 0; k < 3; ++k) {
                if (x[k] < lo[k]) lo[k] = x[k];
                if (x[k] > hi[k]) hi[k] = x[k];
            }
        }
    }
    for (int k = 0; k < 3; ++k) {
        lo[k] -= margin;
        hi[k] += margin;
    }
    return true;
}

// Growth of the facet boxes of the searches over a solid of this box.
double SearchMargin(const GEnvelope& all) {
    const double extent = std::max({all.GetMaxX() - all.GetMinX(), all.GetMaxY() - all.GetMinY(),
                                    all.GetMaxZ() - all.GetMinZ(), 0.0});
    return G3TOL_BLEND_BOX + G3TOL_BLEND_BOX_RELATIVE * extent;
}

// The facet's vertices in loop order.
std::vector<G3Vertex*> LoopVertices(G3Facet* f) {
    std::vector<G3Vertex*> out;
    if (!f->HasEdges()) return out;
    G3FacetVertexIterator it(f);
    while (it.hasNext()) out.push_back(static_cast<G3Vertex*>(it.next()));
    return out;
}

bool InAnyPlane(G3Facet* g, const double* a, const double* b) {
    const double na[4] = {-a[0], -a[1], -a[2], -a[3]};
    const double nb[4] = {-b[0], -b[1], -b[2], -b[3]};
    return g->PlaneEquals(a) || g->PlaneEquals(b) || g->PlaneEquals(na) || g->PlaneEquals(nb);
}

// Whether g has a vertex w at the position of a vertex of `of` with
// |w - p| <= radius.
bool SharesNearVertex(const std::vector<G3Vertex*>& of, G3Facet* g, const double* p, double radius) {
    for (G3Vertex* w : LoopVertices(g)) {
        if (!(Dist(w->GetXYZ(), p) <= radius)) continue;
        for (G3Vertex* v : of)
            if (v->Equals(w->GetXYZ())) return true;
    }
    return false;
}

void CollectByScanFrom(double* p, G3Surface* s, G3Facet* start, double radius, GArrayCollection* out) {
    out->add(start);
    start->SetMark4();
    const std::vector<G3Vertex*> own = LoopVertices(start);
    GArrayCollection* facets = s->GetFacetList();
    for (int i = 0; i < s->GetFacetCount(); ++i) {
        G3Facet* g = FacetAt(facets, i);
        if (g->GetMark4()) continue;
        if (SharesNearVertex(own, g, p, radius)) CollectByScanFrom(p, s, g, radius, out);
    }
}

// Cell key of a position in the vertex hash of the neighbour search; equal
// points (below the point tolerance) fall into the same or a neighbouring
// cell.
struct CellKey {
    std::int64_t x, y, z;
    bool operator==(const CellKey& o) const { return x == o.x && y == o.y && z == o.z; }
};
struct CellKeyHash {
    std::size_t operator()(const CellKey& k) const {
        std::uint64_t h = static_cast<std::uint64_t>(k.x) * 0x9E3779B97F4A7C15ULL;
        h ^= static_cast<std::uint64_t>(k.y) + 0x7F4A7C159E3779B9ULL + (h << 6) + (h >> 2);
        h ^= static_cast<std::uint64_t>(k.z) + 0x165667B19E3779F9ULL + (h << 6) + (h >> 2);
        return static_cast<std::size_t>(h);
    }
};
constexpr double kCell = 4.0 * G3TOL_POINT_EQUAL;

CellKey KeyOf(const double* x) {
    return CellKey{static_cast<std::int64_t>(std::floor(x[0] / kCell)),
                   static_cast<std::int64_t>(std::floor(x[1] / kCell)),
                   static_cast<std::int64_t>(std::floor(x[2] / kCell))};
}

// Counts the ray's crossings over the facets of s that `mayMeet` lets
// through (skipping those with Mark4 when asked), in facet pool order.
template <class MayMeet>
int CountHitsOver(G3Surface* s, double* from, double* through, double* e1, double* e2, bool skipMark4,
                  MayMeet mayMeet) {
    std::vector<std::array<double, 3>> boundary;
    int count = 0;
    GArrayCollection* facets = s->GetFacetList();
    const int facetCount = s->GetFacetCount();
    for (int i = 0; i < facetCount; ++i) {
        G3Facet* f = FacetAt(facets, i);
        if (skipMark4 && f->GetMark4()) continue;
        if (!mayMeet(f)) continue;
        double hit[3];
        AddBlendHit(BlendRayHit(f, from, through, e1, e2, hit), hit, &boundary, &count);
    }
    return count;
}

}  // namespace

// ---------------------------------------------------------------------------
// Arc points
// ---------------------------------------------------------------------------

int G3BooleanCalculator::BlendArcPoints(GArrayCollection* in, int n, GArrayCollection* out) {
    if (in == nullptr || out == nullptr || in->size() < 4 || n < 1) return 0;
    const int first = out->size();
    for (int k = 0; k <= n; ++k) out->add(new G3Point());

    G3Point* P[4] = {PointAt(in, 0), PointAt(in, 1), PointAt(in, 2), PointAt(in, 3)};
    const bool fullTurn = Dist(P[1]->GetXYZ(), P[2]->GetXYZ()) <= G3TOL_POINT_EQUAL;
    if (fullTurn) P[2]->Set(P[3]->GetXYZ());
    double plane[4];
    CALC_PLANE_EQUATION(P[0]->GetXYZ(), P[1]->GetXYZ(), P[2]->GetXYZ(), plane);

    const double alpha = std::fabs(plane[1]) >= G3TOL_BLEND_ROTATION ? std::atan(plane[0] / plane[1]) : kPi / 2;
    const double rotatedB = plane[0] * std::sin(alpha) + plane[1] * std::cos(alpha);
    const double beta = std::fabs(plane[2]) >= G3TOL_BLEND_ROTATION ? std::atan(rotatedB / plane[2]) : kPi / 2;
    const ArcFrame frame{std::cos(alpha), std::sin(alpha), std::cos(beta), std::sin(beta)};
    double R[4][3];
    for (int k = 0; k < 4; ++k) frame.Forward(P[k]->GetXYZ(), R[k]);

    double sweep = kTwoPi;
    if (!fullTurn) {
        double x = 0.0, y = 0.0;
        Line2Intersect(R[1], R[2], R[0], R[3], &x, &y);
        const bool onChord = std::min(R[1][0], R[2][0]) <= x && x <= std::max(R[1][0], R[2][0]) &&
                             std::min(R[1][1], R[2][1]) <= y && y <= std::max(R[1][1], R[2][1]);
        const double u[2] = {R[1][0] - R[0][0], R[1][1] - R[0][1]};
        const double v[2] = {R[2][0] - R[0][0], R[2][1] - R[0][1]};
        const double F = V2AngleTo(u, v);
        if ((onChord && F > kPi) || (!onChord && F < kPi)) {
            for (int k = 0; k < 3; ++k) std::swap(R[1][k], R[2][k]);
            sweep = kTwoPi - F;
        } else {
            sweep = F;
        }
    }

    const double step = sweep / n;
    const double rho = Dist(P[1]->GetXYZ(), P[0]->GetXYZ());
    PointAt(out, first)->Set(R[1]);
    double v[2] = {R[1][0] - R[0][0], R[1][1] - R[0][1]};
    const double cs = std::cos(step), sn = std::sin(step);
    for (int k = 1; k <= n; ++k) {
        const double x = v[0] * cs - v[1] * sn;
        const double y = v[0] * sn + v[1] * cs;
        v[0] = x;
        v[1] = y;
        const double l = std::sqrt(x * x + y * y);
        const double q[3] = {R[0][0] + rho * (l > 0.0 ? x / l : 0.0), R[0][1] + rho * (l > 0.0 ? y / l : 0.0),
                             R[0][2]};
        PointAt(out, first + k)->Set(q);
    }
    for (int k = 0; k <= n; ++k) frame.Back(PointAt(out, first + k)->GetXYZ());
    return n + 1;
}

// ---------------------------------------------------------------------------
// Facets around an end of the edge
// ---------------------------------------------------------------------------

void G3BooleanCalculator::CollectBlendNeighboursByScan(double* p, G3Surface* s, G3Facet* start, G3Facet* other,
                                                      double radius, GArrayCollection* out) {
    if (p == nullptr || s == nullptr || start == nullptr || out == nullptr) return;
    GArrayCollection* facets = s->GetFacetList();
    if (other != nullptr) {
        other->SetMark4();
        for (int i = 0; i < s->GetFacetCount(); ++i) {
            G3Facet* g = FacetAt(facets, i);
            if (InAnyPlane(g, start->GetPlane(), other->GetPlane())) g->SetMark4();
        }
    }
    start->SetMark4();
    const std::vector<G3Vertex*> own = LoopVertices(start);
    for (int i = 0; i < s->GetFacetCount(); ++i) {
        G3Facet* g = FacetAt(facets, i);
        if (g->GetMark4()) continue;
        if (SharesNearVertex(own, g, p, radius)) CollectByScanFrom(p, s, g, radius, out);
    }
    if (other != nullptr) s->ChangeFacetFlags(static_cast<int>(G3OBJ_MARK4), false);
}

void G3BooleanCalculator::CollectBlendNeighbours(double* p, G3Surface* s, G3Facet* start, G3Facet* other,
                                                double radius, GArrayCollection* out) {
    if (p == nullptr || s == nullptr || start == nullptr || out == nullptr) return;
    if (other == nullptr) {
        // Only the top-level call knows its ball; a lone start is the scan.
        CollectBlendNeighboursByScan(p, s, start, other, radius, out);
        return;
    }
    // A facet can be collected only through a vertex within the radius of
    // p: those vertices, hashed by position, and their facets are all the
    // search needs to look at.
    std::unordered_map<CellKey, std::vector<G3Vertex*>, CellKeyHash> near;
    std::vector<G3Facet*> touched;
    GArrayCollection* vertices = s->GetVertexList();
    const int vertexCount = s->GetVertexCount();
    // A vertex farther than twice the radius along an axis lies outside the
    // ball; the distance decides for the others.
    const double reach = 2.0 * radius;
    for (int i = 0; i < vertexCount; ++i) {
        G3Vertex* w = static_cast<G3Vertex*>(vertices->get(i));
        const double* x = w->GetXYZ();
        if (std::fabs(x[0] - p[0]) > reach || std::fabs(x[1] - p[1]) > reach || std::fabs(x[2] - p[2]) > reach)
            continue;
        if (!(Dist(x, p) <= radius)) continue;
        near[KeyOf(x)].push_back(w);
    }

    // The facets of s that have a vertex equal to v within the ball, in
    // pool order.
    auto matching = [&near](const std::vector<G3Vertex*>& own) {
        std::vector<G3Facet*> found;
        for (G3Vertex* v : own) {
            const CellKey c = KeyOf(v->GetXYZ());
            for (std::int64_t dx = -1; dx <= 1; ++dx)
                for (std::int64_t dy = -1; dy <= 1; ++dy)
                    for (std::int64_t dz = -1; dz <= 1; ++dz) {
                        auto it = near.find(CellKey{c.x + dx, c.y + dy, c.z + dz});
                        if (it == near.end()) continue;
                        for (G3Vertex* w : it->second) {
                            if (!v->Equals(w->GetXYZ())) continue;
                            for (G3Edge* e = w->GetFirstEdge(); e != nullptr; e = e->GetVertexLink(w)) {
                                if (e->GetFacet1() != nullptr) found.push_back(e->GetFacet1());
                                if (e->GetFacet2() != nullptr) found.push_back(e->GetFacet2());
                            }
                        }
                    }
        }
        std::sort(found.begin(), found.end(),
                  [](const G3Facet* a, const G3Facet* b) { return a->GetId() < b->GetId(); });
        found.erase(std::unique(found.begin(), found.end()), found.end());
        return found;
    };

    auto mark = [&touched](G3Facet* f) {
        if (!f->GetMark4()) {
            f->SetMark4();
            touched.push_back(f);
        }
    };
    mark(other);
    for (auto& cell : near)
        for (G3Vertex* w : cell.second)
            for (G3Edge* e = w->GetFirstEdge(); e != nullptr; e = e->GetVertexLink(w))
                for (G3Facet* g : {e->GetFacet1(), e->GetFacet2()})
                    if (g != nullptr && InAnyPlane(g, start->GetPlane(), other->GetPlane())) mark(g);
    mark(start);

    // The depth-first walk of the scan, with an explicit stack: each frame
    // holds its facet's matches in pool order and the next one to try.
    struct Frame {
        std::vector<G3Facet*> next;
        std::size_t at;
    };
    std::vector<Frame> stack;
    stack.push_back(Frame{matching(LoopVertices(start)), 0});
    while (!stack.empty()) {
        Frame& top = stack.back();
        while (top.at < top.next.size() && top.next[top.at]->GetMark4()) ++top.at;
        if (top.at == top.next.size()) {
            stack.pop_back();
            continue;
        }
        G3Facet* g = top.next[top.at++];
        out->add(g);
        mark(g);
        stack.push_back(Frame{matching(LoopVertices(g)), 0});
    }
    for (G3Facet* f : touched) f->ClearMark4();
}

// ---------------------------------------------------------------------------
// Ray parity
// ---------------------------------------------------------------------------

int G3BooleanCalculator::BlendFacetCode(G3Facet* f, double* from, double* through, double* hit, double* e1,
                                        double* e2) {
    return FacetCodeForParity(f, from, through, hit, e1, e2);
}

int G3BooleanCalculator::CountBlendCrossingsByScan(G3Surface* s, double* from, double* through, double* e1,
                                                  double* e2, bool skipMark4) {
    return CountHitsOver(s, from, through, e1, e2, skipMark4, [](G3Facet*) { return true; });
}

int G3BooleanCalculator::CountBlendCrossings(G3Surface* s, double* from, double* through, double* e1, double* e2,
                                            bool skipMark4) {
    GEnvelope all;
    s->FormEnvelope(&all);
    const double margin = SearchMargin(all);
    // Every hit that counts lies on the line from - u .. beyond the box,
    // u the unit direction (hits within 1 of both ends may lie behind
    // `from` when `through` is nearer than 1).
    double u[3] = {through[0] - from[0], through[1] - from[1], through[2] - from[2]};
    if (!Unit(u)) return CountBlendCrossingsByScan(s, from, through, e1, e2, skipMark4);
    const double corners[2][3] = {{all.GetMinX(), all.GetMinY(), all.GetMinZ()},
                                  {all.GetMaxX(), all.GetMaxY(), all.GetMaxZ()}};
    double reach = 0.0;
    for (int c = 0; c < 8; ++c) {
        const double q[3] = {corners[c & 1][0], corners[(c >> 1) & 1][1], corners[(c >> 2) & 1][2]};
        reach = std::max(reach, Dist(q, from));
    }
    reach += 1.0 + margin;
    const double back = 1.0 + margin;
    const double a[3] = {from[0] - back * u[0], from[1] - back * u[1], from[2] - back * u[2]};
    const double b[3] = {from[0] + reach * u[0], from[1] + reach * u[1], from[2] + reach * u[2]};

    // Every facet box lies in the solid's box: only the part of the segment
    // inside that box (grown by twice the margin, so that rounding of the
    // clipped ends loses nothing a grown facet box holds) can meet one.
    const double lo[3] = {all.GetMinX() - 2.0 * margin, all.GetMinY() - 2.0 * margin, all.GetMinZ() - 2.0 * margin};
    const double hi[3] = {all.GetMaxX() + 2.0 * margin, all.GetMaxY() + 2.0 * margin, all.GetMaxZ() + 2.0 * margin};
    double t0, t1;
    if (!ClipSegmentToBox(a, b, lo, hi, &t0, &t1)) return 0;
    double ca[3], cb[3];
    for (int k = 0; k < 3; ++k) {
        ca[k] = a[k] + t0 * (b[k] - a[k]);
        cb[k] = a[k] + t1 * (b[k] - a[k]);
    }

    return CountHitsOver(s, from, through, e1, e2, skipMark4, [&](G3Facet* f) {
        // A plane that both ends of the clipped segment lie strictly on one
        // side of meets the ray's line outside the solid's box, where no
        // facet lies.
        const double* pl = f->GetPlane();
        const double sa = pl[0] * ca[0] + pl[1] * ca[1] + pl[2] * ca[2] + pl[3];
        const double sb = pl[0] * cb[0] + pl[1] * cb[1] + pl[2] * cb[2] + pl[3];
        if ((sa > 0.0 && sb > 0.0) || (sa < 0.0 && sb < 0.0)) return false;
        double flo[3], fhi[3];
        return FacetBox(f, margin, flo, fhi) && SegmentMeetsBox(ca, cb, flo, fhi);
    });
}

// ---------------------------------------------------------------------------
// The blend piece
// ---------------------------------------------------------------------------

G3Surface* G3BooleanCalculator::CreateBlendFacets(double* const p1, double* const p2, GArrayCollection* arc1,
                                                  GArrayCollection* arc2, G3Surface* s, G3Facet* f1, G3Facet* f2,
                                                  double r1, double r2, bool convex) {
    if (p1 == nullptr || p2 == nullptr || arc1 == nullptr || arc2 == nullptr || s == nullptr || f1 == nullptr ||
        f2 == nullptr)
        return nullptr;
    const int count = arc1->size();
    if (count < 2 || arc2->size() != count) return nullptr;

    if (convex) {
        // The blended edge itself, whose hits the facet tests pass over.
        G3Edge* edge = nullptr;
        for (G3FacetEdgeIterator it(f1); it.hasNext();) {
            G3Edge* e = static_cast<G3Edge*>(it.next());
            const double* a = e->GetVertex1()->GetXYZ();
            const double* b = e->GetVertex2()->GetXYZ();
            if ((G3Point::Equals(a, p1) && G3Point::Equals(b, p2)) ||
                (G3Point::Equals(a, p2) && G3Point::Equals(b, p1))) {
                edge = e;
                break;
            }
        }
        double* A[2] = {PointAt(arc1, 0)->GetXYZ(), PointAt(arc1, count - 1)->GetXYZ()};
        double* B[2] = {PointAt(arc2, 0)->GetXYZ(), PointAt(arc2, count - 1)->GetXYZ()};
        GArrayCollection n1, n2;
        CollectBlendNeighbours(p1, s, f1, f2, std::max(r1, Dist(A[1], A[0])), &n1);
        CollectBlendNeighbours(p2, s, f2, f1, std::max(r2, Dist(B[1], B[0])), &n2);

        // atP1: the end at p1 (hits measured from arc2), else the end at p2
        // (hits measured from arc1). Returns the farthest reach L, or 0 when
        // the end does not move.
        auto reachOf = [&](bool atP1, GArrayCollection* neighbours) {
            double L = 0.0;
            for (int e = 0; e < count; ++e) {
                double* a = PointAt(arc1, e)->GetXYZ();
                double* b = PointAt(arc2, e)->GetXYZ();
                const double D[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
                const double len = Len(D);
                // The reach of a hit beyond this end, or 0 when it lies
                // short of it or behind.
                auto reach = [&](const double* hit) {
                    double V[3];
                    for (int k = 0; k < 3; ++k) V[k] = atP1 ? hit[k] - b[k] : a[k] - hit[k];
                    const double lv = Len(V);
                    return lv > len && V[0] * D[0] + V[1] * D[1] + V[2] * D[2] > 0.0 ? lv : 0.0;
                };
                auto consider = [&](const double* hit) { L = std::max(L, reach(hit)); };
                auto raises = [&](const double* hit) { return reach(hit) > L; };
                G3Facet* own = e == 0 ? f1 : (e == count - 1 ? f2 : nullptr);
                if (own != nullptr) {
                    double hit[3] = {std::numeric_limits<double>::quiet_NaN(), 0.0, 0.0};
                    const int found = atP1 ? FacetLineIntersect(own, b, a, edge, hit, true)
                                           : FacetLineIntersect(own, a, b, edge, hit, true);
                    if (found > 0 && std::isfinite(hit[0])) consider(hit);
                }
                for (int i = 0; i < neighbours->size(); ++i) {
                    G3Facet* g = FacetAt(neighbours, i);
                    // The facet test starts from this same point of the
                    // line in the facet's plane: one that would not raise
                    // the reach spares the test.
                    double hit[3];
                    if (LinePlaneIntersect(a, b, g->GetPlane(), hit) == 0 || !raises(hit)) continue;
                    const int code = g->GetPlaneIntersect(a, b, hit);
                    if (code != 0 && code != 3) consider(hit);
                }
            }
            return L;
        };

        const double L1 = reachOf(true, &n1);
        if (L1 > 0.0) {
            double d[3] = {p1[0] - p2[0], p1[1] - p2[1], p1[2] - p2[2]};
            if (Unit(d))
                for (int k = 0; k < 3; ++k) p1[k] = p2[k] + L1 * d[k];
            for (int e = 0; e < count; ++e) {
                double* a = PointAt(arc1, e)->GetXYZ();
                const double* b = PointAt(arc2, e)->GetXYZ();
                double w[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
                if (Unit(w))
                    for (int k = 0; k < 3; ++k) a[k] = b[k] + L1 * w[k];
            }
        }
        const double L2 = reachOf(false, &n2);
        if (L2 > 0.0) {
            double d[3] = {p1[0] - p2[0], p1[1] - p2[1], p1[2] - p2[2]};
            if (Unit(d))
                for (int k = 0; k < 3; ++k) p2[k] = p1[k] - L2 * d[k];
            for (int e = 0; e < count; ++e) {
                const double* a = PointAt(arc1, e)->GetXYZ();
                double* b = PointAt(arc2, e)->GetXYZ();
                double w[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
                if (Unit(w))
                    for (int k = 0; k < 3; ++k) b[k] = a[k] - L2 * w[k];
            }
        }
    }

    G3Surface* piece = new G3Surface();
    piece->SetSurface(0);
    std::unique_ptr<G3Vertex[]> scratch(new G3Vertex[std::max(count + 1, 4)]);
    auto a1 = [arc1](int e) { return PointAt(arc1, e)->GetXYZ(); };
    auto a2 = [arc2](int e) { return PointAt(arc2, e)->GetXYZ(); };
    auto facet = [&](std::initializer_list<const double*> corners) {
        int k = 0;
        for (const double* c : corners) scratch[k++].Set(c);
        return piece->AddOneFacetFromVertices(scratch.get(), k) != 0;
    };
    bool made = true;
    for (int e = 0; made && e + 1 < count; ++e) made = facet({a1(e), a1(e + 1), a2(e + 1), a2(e)});
    made = made && facet({a1(0), p1, p2, a2(0)});
    made = made && facet({a1(count - 1), p1, p2, a2(count - 1)});
    for (int side = 0; made && side < 2; ++side) {
        scratch[0].Set(side == 0 ? p1 : p2);
        for (int e = 0; e < count; ++e) scratch[e + 1].Set(side == 0 ? a1(e) : a2(e));
        made = piece->AddOneFacetFromVertices(scratch.get(), count + 1) != 0;
    }
    if (!made) {
        delete piece;
        return nullptr;
    }
    // Every facet came with its own vertices: weld them, so that the piece
    // is one closed solid whose upright facets the orientation reaches
    // through their neighbours.
    piece->RemoveEqualsVertex();
    piece->RemoveNonManifoldEdges();
    if (piece->GetFacetCount() < 4 || !piece->GetClosed()) {
        delete piece;
        return nullptr;
    }
    piece->OrientNormals2(true);

    // Every facet of the piece carries the data of f1.
    OpenBoolean(piece);
    piece->GetExtendedDataFacetDefault() = s->GetExtendedDataFacetDefault();
    GArrayCollection* facets = piece->GetFacetList();
    for (int i = 0; i < piece->GetFacetCount(); ++i) {
        G3Facet* g = FacetAt(facets, i);
        const bool records = f1->IsOutExDataExist();
        if (records)
            G3Obj::ProviderSetExData(f1);
        else
            piece->LockExDataProvider();
        piece->OpenExDataFacet(g);
        g->GetExtendedData() = f1->GetExtendedData();
        g->SetExData(f1->GetExData());
        g->SetFlags(f1->GetFlags());
        if (records)
            G3Obj::ProviderSetExData(nullptr);
        else
            piece->UnLockExDataProvider();
    }
    CloseBoolean(piece);
    return piece;
}

// ---------------------------------------------------------------------------
// The blend
// ---------------------------------------------------------------------------

namespace {

// Whether xyz is the coordinate array of one of s's vertices.
bool IsVertexArray(G3Surface* s, const double* xyz) {
    GArrayCollection* vertices = s->GetVertexList();
    const int count = s->GetVertexCount();
    for (int i = 0; i < count; ++i)
        if (static_cast<G3Vertex*>(vertices->get(i))->GetXYZ() == xyz) return true;
    return false;
}

bool PositiveRadius(double r) { return r > 0.0 && std::isfinite(r); }

// The first edge of s (pool order) with an end point equal to p.
G3Edge* FirstEdgeAt(G3Surface* s, const double* p) {
    GArrayCollection* edges = s->GetEdgeList();
    for (int i = 0; i < s->GetEdgeCount(); ++i) {
        G3Edge* e = static_cast<G3Edge*>(edges->get(i));
        if (e->GetVertex1()->Equals(p) || e->GetVertex2()->Equals(p)) return e;
    }
    return nullptr;
}

}  // namespace

G3Surface* G3BooleanCalculator::Blend(G3Surface* s, double* const p1In, double* const p2In, double r1, double r2,
                                      int n) {
    solidConsumed = false;
    if (s == nullptr || p1In == nullptr || p2In == nullptr || n < 1) return nullptr;
    if (!PositiveRadius(r1) || !PositiveRadius(r2)) return nullptr;
    // The caller may pass s's own vertex coordinates: work on copies, and
    // write stretched ends back only into arrays that s does not own.
    double p1[3] = {p1In[0], p1In[1], p1In[2]};
    double p2[3] = {p2In[0], p2In[1], p2In[2]};
    const bool writeP1 = !IsVertexArray(s, p1In);
    const bool writeP2 = !IsVertexArray(s, p2In);

    // 1. The edge and its two facets.
    G3Edge* edge = nullptr;
    G3Facet* f1 = nullptr;
    G3Facet* f2 = nullptr;
    GArrayCollection* edges = s->GetEdgeList();
    for (int i = 0; i < s->GetEdgeCount() && (f1 == nullptr || f2 == nullptr); ++i) {
        G3Edge* e = static_cast<G3Edge*>(edges->get(i));
        const bool match = (e->GetVertex1()->Equals(p1) && e->GetVertex2()->Equals(p2)) ||
                           (e->GetVertex1()->Equals(p2) && e->GetVertex2()->Equals(p1));
        if (!match) continue;
        if (edge == nullptr) edge = e;
        if (f1 == nullptr) f1 = e->GetFacet1() != nullptr ? e->GetFacet1() : e->GetFacet2();
        if (f2 == nullptr) {
            if (e->GetFacet2() != nullptr)
                f2 = e->GetFacet2();
            else if (e->GetFacet1() != f1)
                f2 = e->GetFacet1();
        }
    }
    if (f1 == nullptr || f2 == nullptr || f1 == f2) return nullptr;

    // 2.-3. The directions from the edge into each facet, in the plane
    // across the edge.
    double section[4] = {p2[0] - p1[0], p2[1] - p1[1], p2[2] - p1[2], 0.0};
    section[3] = -(section[0] * p1[0] + section[1] * p1[1] + section[2] * p1[2]);
    double unitSection[4];
    if (NormalizePlaneEquation(section, unitSection))
        for (int k = 0; k < 4; ++k) section[k] = unitSection[k];
    double d1[3], d2[3];
    if (!Plane2Intersect(section, f1->GetPlane(), d1) || !Plane2Intersect(section, f2->GetPlane(), d2))
        return nullptr;
    if (!Unit(d1) || !Unit(d2)) return nullptr;
    double m[3] = {(p1[0] + p2[0]) / 2, (p1[1] + p2[1]) / 2, (p1[2] + p2[2]) / 2};
    for (int side = 0; side < 2; ++side) {
        double* d = side == 0 ? d1 : d2;
        double q[3] = {m[0] + d[0], m[1] + d[1], m[2] + d[2]};
        if (FacetLineIntersect(side == 0 ? f1 : f2, m, q, edge, nullptr, false) % 2 == 0)
            for (int k = 0; k < 3; ++k) d[k] = -d[k];
    }

    // 4.-6. The angle between the facets and the rolling ball's geometry.
    const double a = V3Angle(d1, d2);
    if (std::fabs(a) < G3TOL_BLEND_ANGLE || std::fabs(a - kPi) < G3TOL_BLEND_ANGLE) return nullptr;
    double b[3] = {d1[0] + d2[0], d1[1] + d2[1], d1[2] + d2[2]};
    if (!Unit(b)) return nullptr;
    const double t1 = r1 / std::tan(a / 2), t2 = r2 / std::tan(a / 2);
    const double c1 = r1 / std::sin(a / 2), c2 = r2 / std::sin(a / 2);
    GArrayCollection arc1, arc2;
    for (int end = 0; end < 2; ++end) {
        const double* p = end == 0 ? p1 : p2;
        const double t = end == 0 ? t1 : t2;
        const double c = end == 0 ? c1 : c2;
        GArrayCollection in;
        in.add(new G3Point(p[0] + c * b[0], p[1] + c * b[1], p[2] + c * b[2]));
        in.add(new G3Point(p[0] + t * d1[0], p[1] + t * d1[1], p[2] + t * d1[2]));
        in.add(new G3Point(p[0] + t * d2[0], p[1] + t * d2[1], p[2] + t * d2[2]));
        in.add(new G3Point(p[0], p[1], p[2]));
        BlendArcPoints(&in, n, end == 0 ? &arc1 : &arc2);
        in.clear(true);
    }

    // 8. Convex when the ray along the bisector leaves the solid an odd
    // number of times.
    double q[3] = {m[0] + b[0], m[1] + b[1], m[2] + b[2]};
    const bool convex = CountBlendCrossings(s, m, q, p1, p2, false) % 2 == 1;

    // 9.-10. The piece, and the Boolean that applies it.
    G3Surface* piece = CreateBlendFacets(p1, p2, &arc1, &arc2, s, f1, f2, r1, r2, convex);
    if (piece == nullptr) {
        arc1.clear(true);
        arc2.clear(true);
        return nullptr;
    }
    solidConsumed = true;
    G3Surface* result = convex ? Sub(s, piece) : Add(s, piece);
    arc1.clear(true);
    arc2.clear(true);

    // 11. A chamfer may leave a sliver along the old edge, cut off from the
    // solid: the parts still reaching the edge's ends go. A part that is the
    // whole solid is kept.
    if (n == 1 && convex && result != nullptr) {
        for (const double* p : {p1, p2}) {
            G3Edge* start = FirstEdgeAt(result, p);
            if (start != nullptr) MarkConnected(p, result, start, static_cast<int>(G3OBJ_MARK4), 0);
        }
        bool someUnmarked = false;
        GArrayCollection* facets = result->GetFacetList();
        for (int i = 0; i < result->GetFacetCount() && !someUnmarked; ++i)
            someUnmarked = !FacetAt(facets, i)->GetMark4();
        if (someUnmarked) {
            for (int i = result->GetFacetCount() - 1; i >= 0; --i) {
                G3Facet* f = FacetAt(facets, i);
                if (f->GetMark4()) result->RemoveFacet(f);
            }
            GArrayCollection* resultEdges = result->GetEdgeList();
            for (int i = result->GetEdgeCount() - 1; i >= 0; --i) {
                G3Edge* e = static_cast<G3Edge*>(resultEdges->get(i));
                if (!e->GetMark4()) continue;
                if (e->GetFacet1() != nullptr || e->GetFacet2() != nullptr) {
                    e->ClearMark4();
                    continue;
                }
                e->GetVertex1()->RemoveEdge(e);
                e->GetVertex2()->RemoveEdge(e);
                result->RemoveEdge(e);
            }
        } else {
            result->ChangeFacetFlags(static_cast<int>(G3OBJ_MARK4), false);
            result->ChangeEdgeFlags(static_cast<int>(G3OBJ_MARK4), false);
        }
        if (result->GetFacetCount() < 4) {
            delete result;
            result = nullptr;
            first = nullptr;
        } else {
            result->RemoveUnused();
            result->RemoveNonManifoldEdges();
            result->Update(G3Surface::CHECK_LEVEL_WELD);
        }
    }

    if (result != nullptr) {
        if (writeP1)
            for (int k = 0; k < 3; ++k) p1In[k] = p1[k];
        if (writeP2)
            for (int k = 0; k < 3; ++k) p2In[k] = p2[k];
    }
    return result;
}
