// Corner blending: the pyramid that cuts a corner flat, and the corner blend
// itself, which subtracts the corner's tip (a pyramid, or what a sphere
// leaves of the corner) from the solid.
#include <trelvik/operations/G3BooleanCalculator.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <unordered_map>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Math.h>
#include <trelvik/mesh/G3Point.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Tolerance.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/operations/G3OperationsTolerance.h>
#include <trelvik/operations/G3SolidsBuilder.h>

namespace {

constexpr double kPi = 3.14159265358979323846;

double Dist(const double* a, const double* b) {
    const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// out := unit(b - a); false when a and b coincide.
bool UnitFrom(const double* a, const double* b, double* out) {
    for (int k = 0; k < 3; ++k) out[k] = b[k] - a[k];
    const double l = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
    if (!(l > 0.0) || !std::isfinite(l)) return false;
    for (int k = 0; k < 3; ++k) out[k] /= l;
    return true;
}

// v->Equals(p), with the square root spared for the many vertices that lie
// farther than twice the tolerance from p along some axis: those never
// compare equal (a coordinate that does not compare fails both tests).
bool AtPoint(const G3Vertex* v, const double* p) {
    const double* x = v->GetXYZ();
    for (int k = 0; k < 3; ++k)
        if (!(std::fabs(x[k] - p[k]) <= 2.0 * G3TOL_POINT_EQUAL)) return false;
    return v->Equals(p);
}

// One collected corner edge: the edge and its end away from the corner.
struct CornerEdge {
    G3Edge* edge;
    G3Vertex* far;
};

// How far inside the true sphere the flat facets of the unit sphere with
// these divisions lie: the least distance from its centre to the mean of
// one facet's vertices, read off the built sphere.
double MeasureSphereRatio(int divisions) {
    double origin[3] = {0.0, 0.0, 0.0};
    G3Surface* unit = nullptr;
    if (!G3SolidsBuilder::BuildSphere(origin, 1.0, divisions, divisions, 0, false, &unit, false, false) ||
        unit == nullptr)
        return 1.0;
    double ratio = 1.0;
    GArrayCollection* facets = unit->GetFacetList();
    for (int i = 0; i < unit->GetFacetCount(); ++i) {
        G3Facet* f = static_cast<G3Facet*>(facets->get(i));
        double mean[3] = {0.0, 0.0, 0.0};
        int count = 0;
        G3FacetVertexIterator it(f);
        while (it.hasNext()) {
            const double* v = static_cast<G3Vertex*>(it.next())->GetXYZ();
            for (int k = 0; k < 3; ++k) mean[k] += v[k];
            ++count;
        }
        if (count == 0) continue;
        for (int k = 0; k < 3; ++k) mean[k] /= count;
        ratio = std::min(ratio, std::sqrt(mean[0] * mean[0] + mean[1] * mean[1] + mean[2] * mean[2]));
    }
    delete unit;
    return ratio;
}

// The closest two ring points of the unit sphere stand this far apart at
// least, or its facets are not worked out from the rings: the weld of the
// build then might join more than the pole points.
constexpr double kRingPointsApart = 100.0 * G3TOL_POINT_EQUAL;

// The same value from the rings alone, without building the sphere. The
// built sphere has m rings of m points each (m = divisions): the upper pole
// ring, rings 1 .. m - 2 at the polar angles t pi / (m - 1), the lower pole
// ring. Its weld joins each pole ring into one vertex, which
//   - turns the facets of the first band into triangles pole, ring 1 at j,
//     ring 1 at j + 1, in that loop order;
//   - turns those of the last but one band into triangles ring m - 2 at j,
//     pole, ring m - 2 at j + 1;
//   - leaves the last band (from the lower pole back to the upper one)
//     without area, and it goes;
// every other facet is the quadrilateral ring t at j, ring t + 1 at j,
// ring t + 1 at j + 1, ring t at j + 1. Each point is computed, and each
// mean summed, in the build's and the measurement's order, so the value is
// the same to the last bit. Answers false where rings stand too close.
bool RingSphereRatio(int divisions, double* ratio) {
    const int m = divisions;
    if (m < 3) {
        *ratio = 1.0;  // the sphere is not built
        return true;
    }
    const double dtheta = kPi / (m - 1);
    const double dphi = 2.0 * kPi / m;
    // The closest ring points: neighbours on the first ring.
    const double rho1 = std::sin(1 * dtheta);
    if (!(2.0 * rho1 * std::sin(kPi / m) >= kRingPointsApart)) return false;

    std::vector<double> cosPhi(m), sinPhi(m), rho(m), z(m);
    for (int j = 0; j < m; ++j) {
        cosPhi[j] = std::cos(j * dphi);
        sinPhi[j] = std::sin(j * dphi);
    }
    rho[0] = 0.0;
    z[0] = 0.0 + 1.0 * std::cos(0.0);
    for (int t = 1; t < m - 1; ++t) {
        const double theta = t * dtheta + 0.0;
        rho[t] = 1.0 * std::sin(theta);
        z[t] = 0.0 + 1.0 * std::cos(theta);
    }
    rho[m - 1] = 0.0;
    z[m - 1] = 0.0 + 1.0 * std::cos(kPi);
    auto point = [&](int t, int j, double* x) {
        x[0] = 0.0 + rho[t] * cosPhi[j];
        x[1] = 0.0 + rho[t] * sinPhi[j];
        x[2] = z[t];
    };

    double least = 1.0;
    for (int band = 0; band < m - 1; ++band) {
        for (int j = 0; j < m; ++j) {
            const int jn = (j + 1) % m;
            double corners[4][3];
            int count = 0;
            if (band == 0) {
                point(0, j, corners[count++]);
                point(1, j, corners[count++]);
                point(1, jn, corners[count++]);
            } else if (band == m - 2) {
                point(band, j, corners[count++]);
                point(m - 1, j, corners[count++]);
                point(band, jn, corners[count++]);
            } else {
                point(band, j, corners[count++]);
                point(band + 1, j, corners[count++]);
                point(band + 1, jn, corners[count++]);
                point(band, jn, corners[count++]);
            }
            double mean[3] = {0.0, 0.0, 0.0};
            for (int c = 0; c < count; ++c)
                for (int k = 0; k < 3; ++k) mean[k] += corners[c][k];
            for (int k = 0; k < 3; ++k) mean[k] /= count;
            least = std::min(least, std::sqrt(mean[0] * mean[0] + mean[1] * mean[1] + mean[2] * mean[2]));
        }
    }
    *ratio = least;
    return true;
}

// The order in which a sweep that walks the pool by index, removing every
// element that is not kept by moving the last element into its slot
// (and looking at that slot again), leaves the kept elements, each with the
// pool index it had before the sweep. The slot being looked at is the only
// one a move overwrites, and the element moved in always comes from beyond
// it, so the sweep is followed without a copy of the pool.
template <class T>
struct Swept {
    T* element;
    int from;
};

// kept[i] tells whether the element at pool index i is kept; only the
// kept elements are read from the pool.
template <class T>
std::vector<Swept<T>> SweptOrder(GArrayCollection* pool, int count, const std::vector<char>& kept) {
    std::vector<Swept<T>> order;
    int i = 0;
    int end = count;
    int from = 0;
    while (i < end) {
        if (kept[static_cast<std::size_t>(from)] != 0) {
            order.push_back(Swept<T>{static_cast<T*>(pool->get(from)), from});
            if (++i < end) from = i;
        } else {
            --end;
            if (i < end) from = end;
        }
    }
    return order;
}

// Puts the kept elements (in their swept order) in the first slots of the
// pool, giving each its new index as its id; the elements found there move
// to the slots the kept ones leave, so every element stays in the pool.
template <class T>
void PutInFront(GArrayCollection* pool, const std::vector<Swept<T>>& kept) {
    // Where each kept element now lies; a swap moves at most one other.
    std::unordered_map<GObj*, int> at;
    at.reserve(kept.size());
    for (const Swept<T>& k : kept) at.emplace(k.element, k.from);
    for (std::size_t j = 0; j < kept.size(); ++j) {
        T* o = kept[j].element;
        const int slot = static_cast<int>(j);
        const int from = at[o];
        if (from != slot) {
            GObj* displaced = pool->get(slot);
            pool->put(slot, o);
            pool->put(from, displaced);
            auto moved = at.find(displaced);
            if (moved != at.end()) moved->second = from;
        }
        o->SetId(slot);
    }
}

}  // namespace

double G3BooleanCalculator::CornerSphereRatio(int divisions, bool byBuild) {
    double ratio = 1.0;
    if (!byBuild && RingSphereRatio(divisions, &ratio)) return ratio;
    return MeasureSphereRatio(divisions);
}

G3Surface* G3BooleanCalculator::BuildCornerPyramid(double* apex, GArrayCollection* ring) {
    if (apex == nullptr || ring == nullptr || ring->size() < 3) return nullptr;
    const int n = ring->size();
    std::vector<const double*> kept;
    for (int i = 0; i < n; ++i) {
        const double* q = static_cast<G3Point*>(ring->get(i))->GetXYZ();
        if (i > 0 && G3Point::Equals(q, static_cast<G3Point*>(ring->get(i - 1))->GetXYZ())) continue;
        if (i == n - 1 && G3Point::Equals(q, static_cast<G3Point*>(ring->get(0))->GetXYZ())) continue;
        kept.push_back(q);
    }
    const int k = static_cast<int>(kept.size());
    if (k < 3) return nullptr;

    G3Surface* pyramid = new G3Surface();
    pyramid->SetSurface(0);
    pyramid->AddVertex(apex, 0);
    for (const double* q : kept) pyramid->AddVertex(const_cast<double*>(q), 0);
    // The fan round the apex, closed from the last kept point back to the
    // first (also when a last ring point equal to the first was skipped),
    // and the base through the ring.
    bool made = true;
    for (int j = 1; made && j <= k; ++j) {
        int ids[3] = {0, j, j == k ? 1 : j + 1};
        made = pyramid->AddFacet(3, ids, 1) != nullptr;
    }
    if (made) {
        std::vector<int> base(k);
        for (int j = 0; j < k; ++j) base[j] = j + 1;
        made = pyramid->AddFacet(k, base.data(), 1) != nullptr;
    }
    if (!made) {
        delete pyramid;
        return nullptr;
    }
    pyramid->RemoveEqualsVertex();
    pyramid->RemoveEqualsNormal();
    pyramid->RemoveNonManifoldEdges();
    pyramid->OrientNormals2(false);
    pyramid->ReallocByRealSize();
    return pyramid;
}

G3Surface* G3BooleanCalculator::CopyCornerTip(const double* p, G3Surface* cut, bool byRemoval) {
    MarkConnected(p, cut, nullptr, static_cast<int>(G3OBJ_MARK4), 0);
    const int facetsBefore = cut->GetFacetCount();
    const int edgesBefore = cut->GetEdgeCount();
    const int verticesBefore = cut->GetVertexCount();
    GArrayCollection* facets = cut->GetFacetList();
    GArrayCollection* edges = cut->GetEdgeList();
    GArrayCollection* vertices = cut->GetVertexList();

    // The removal below touches only the removed elements when the marked
    // part is a component of its own (no edge or facet of it meets an
    // unmarked one, not even at a vertex), every marked edge lies in a
    // facet and no normals, texture coordinates or poly-edges take part.
    // Then it is enough to work out where each kept element ends up and to
    // copy the kept elements alone: the removal of a large unmarked rest,
    // element by element, is what it saves.
    //
    // The marks are read once per facet and edge, in pool order; whether the
    // marked part stands apart is then told from the marked elements alone,
    // by the mesh's invariants: an edge lies in the loop of each facet it
    // names and in the ring of each of its vertices, and ids equal pool
    // indexes. So an unmarked edge naming a marked facet is one of that
    // facet's loop, and a vertex whose first edge is marked is an end of a
    // marked edge.
    bool apart = !byRemoval && cut->GetNormalCount() == 0 && cut->GetTexCooCount() == 0 &&
                 cut->GetPolyEdgeCount() == 0;
    std::vector<char> facetKept, edgeKept, vertexKept;
    std::vector<G3Facet*> markedFacets;
    std::vector<G3Edge*> markedEdges;
    if (apart) {
        facetKept.assign(static_cast<std::size_t>(facetsBefore), 0);
        edgeKept.assign(static_cast<std::size_t>(edgesBefore), 0);
        vertexKept.assign(static_cast<std::size_t>(verticesBefore), 0);
        for (int i = 0; i < facetsBefore; ++i) {
            G3Facet* f = static_cast<G3Facet*>(facets->get(i));
            if (!f->GetMark4()) continue;
            facetKept[static_cast<std::size_t>(i)] = 1;
            markedFacets.push_back(f);
        }
        for (int i = 0; i < edgesBefore; ++i) {
            G3Edge* e = static_cast<G3Edge*>(edges->get(i));
            if (!e->GetMark4()) continue;
            edgeKept[static_cast<std::size_t>(i)] = 1;
            markedEdges.push_back(e);
        }
    }
    // Every marked facet has a loop of marked edges only.
    for (std::size_t k = 0; k < markedFacets.size() && apart; ++k) {
        G3Facet* f = markedFacets[k];
        apart = f->HasEdges();
        int steps = 0;
        for (G3Edge* e = f->GetFirstEdge(); e != nullptr && apart; e = e->GetFacetLink(f))
            apart = e->GetMark4() && ++steps <= edgesBefore;
    }
    // Every marked edge lies in a facet, all its facets are marked, and so
    // is every edge at either of its vertices; those vertices are kept.
    for (std::size_t k = 0; k < markedEdges.size() && apart; ++k) {
        G3Edge* e = markedEdges[k];
        G3Facet* f1 = e->GetFacet1();
        G3Facet* f2 = e->GetFacet2();
        apart = (f1 != nullptr || f2 != nullptr) && (f1 == nullptr || f1->GetMark4()) &&
                (f2 == nullptr || f2->GetMark4());
        for (G3Vertex* v : {e->GetVertex1(), e->GetVertex2()}) {
            if (!apart) break;
            const long id = v->GetId();
            apart = id >= 0 && id < verticesBefore && vertices->get(static_cast<int>(id)) == v;
            if (!apart) break;
            vertexKept[static_cast<std::size_t>(id)] = 1;
            int steps = 0;
            for (G3Edge* o = v->GetFirstEdge(); o != nullptr && apart; o = o->GetVertexLink(v))
                apart = o->GetMark4() && ++steps <= edgesBefore;
        }
    }

    if (apart) {
        if (static_cast<int>(markedEdges.size()) == edgesBefore ||
            static_cast<int>(markedFacets.size()) == facetsBefore) {
            delete cut;  // nothing was cut off
            return nullptr;
        }
        const std::vector<Swept<G3Facet>> keptFacets = SweptOrder<G3Facet>(facets, facetsBefore, facetKept);
        const std::vector<Swept<G3Edge>> keptEdges = SweptOrder<G3Edge>(edges, edgesBefore, edgeKept);
        const std::vector<Swept<G3Vertex>> keptVertices =
            SweptOrder<G3Vertex>(vertices, verticesBefore, vertexKept);
        // Each pool as the removal leaves it, for the copy; the removed
        // elements wait behind the kept ones until the cut is deleted.
        PutInFront(facets, keptFacets);
        PutInFront(edges, keptEdges);
        PutInFront(vertices, keptVertices);
        for (const Swept<G3Facet>& k : keptFacets) k.element->ClearMark4();
        for (const Swept<G3Edge>& k : keptEdges) k.element->ClearMark4();
        facets->size(static_cast<int>(keptFacets.size()));
        edges->size(static_cast<int>(keptEdges.size()));
        vertices->size(static_cast<int>(keptVertices.size()));
        G3Surface* piece = new G3Surface();
        piece->Copy(cut);
        facets->size(facetsBefore);
        edges->size(edgesBefore);
        vertices->size(verticesBefore);
        delete cut;
        return piece;
    }

    // The removal itself: the unmarked facets, then the unmarked edges left
    // without facets, then what is left unreferenced.
    for (int i = 0; i < cut->GetFacetCount();) {
        G3Facet* f = static_cast<G3Facet*>(facets->get(i));
        if (!f->GetMark4()) {
            cut->RemoveFacet(f);  // the last facet moves into slot i
        } else {
            f->ClearMark4();
            ++i;
        }
    }
    for (int i = 0; i < cut->GetEdgeCount();) {
        G3Edge* e = static_cast<G3Edge*>(edges->get(i));
        if (!e->GetMark4() && e->GetFacet1() == nullptr && e->GetFacet2() == nullptr) {
            e->GetVertex1()->RemoveEdge(e);
            e->GetVertex2()->RemoveEdge(e);
            cut->RemoveEdge(e);
        } else {
            e->ClearMark4();
            ++i;
        }
    }
    G3Surface* piece = nullptr;
    if (cut->GetEdgeCount() < edgesBefore && cut->GetFacetCount() < facetsBefore) {
        // The vertices of the removed part would each cost the final
        // difference a ray of its own; the piece takes only the tip's.
        cut->RemoveUnused();
        piece = new G3Surface();
        piece->Copy(cut);
    }
    delete cut;
    return piece;
}

void G3BooleanCalculator::CollectCornerEdges(G3Surface* s, const double* p, std::vector<G3Edge*>* edges,
                                             double* mean, std::vector<G3Vertex*>* at, bool byScan) {
    edges->clear();
    at->clear();
    for (int a = 0; a < 3; ++a) mean[a] = 0.0;
    GArrayCollection* vertices = s->GetVertexList();
    const int vertexCount = s->GetVertexCount();
    for (int i = 0; i < vertexCount; ++i) {
        G3Vertex* v = static_cast<G3Vertex*>(vertices->get(i));
        if (AtPoint(v, p)) at->push_back(v);
    }

    // The edges with an end at p are those in the rings of the vertices at
    // p (each edge lies in the rings of both its vertices); taken in the
    // order of their pool indexes (their ids), they come as a walk of the
    // whole edge pool meets them. A ring that names an edge not ending at
    // its vertex, or an edge whose id is not its index, sends the search
    // back to that walk.
    GArrayCollection* pool = s->GetEdgeList();
    const int edgeCount = s->GetEdgeCount();
    std::vector<G3Edge*> candidates;
    bool ringsHold = !byScan;
    for (std::size_t k = 0; k < at->size() && ringsHold; ++k) {
        G3Vertex* v = (*at)[k];
        int steps = 0;
        for (G3Edge* e = v->GetFirstEdge(); e != nullptr && ringsHold; e = e->GetVertexLink(v)) {
            const long id = e->GetId();
            ringsHold = (e->GetVertex1() == v || e->GetVertex2() == v) && id >= 0 && id < edgeCount &&
                        pool->get(static_cast<int>(id)) == e && ++steps <= edgeCount;
            candidates.push_back(e);
        }
    }
    if (ringsHold) {
        std::sort(candidates.begin(), candidates.end(),
                  [](const G3Edge* a, const G3Edge* b) { return a->GetId() < b->GetId(); });
        candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    } else {
        candidates.clear();
        candidates.reserve(static_cast<std::size_t>(edgeCount));
        for (int i = 0; i < edgeCount; ++i) candidates.push_back(static_cast<G3Edge*>(pool->get(i)));
    }

    for (G3Edge* e : candidates) {
        if (!e->GetVisible()) continue;
        const bool at1 = AtPoint(e->GetVertex1(), p);
        if (!at1 && !AtPoint(e->GetVertex2(), p)) continue;
        G3Vertex* far = at1 ? e->GetVertex2() : e->GetVertex1();
        double u[3];
        if (!UnitFrom(p, far->GetXYZ(), u)) continue;
        bool repeated = false;
        for (const G3Edge* k : *edges) {
            const G3Vertex* a = k->GetVertex1();
            const G3Vertex* b = k->GetVertex2();
            repeated = repeated || (a->Equals(e->GetVertex1()) && b->Equals(e->GetVertex2())) ||
                       (a->Equals(e->GetVertex2()) && b->Equals(e->GetVertex1()));
        }
        if (repeated) continue;
        const double k = static_cast<double>(edges->size());
        for (int a = 0; a < 3; ++a) mean[a] = (mean[a] * k + p[a] + u[a]) / (k + 1.0);
        edges->push_back(e);
    }
}

G3Surface* G3BooleanCalculator::BlendCorner(G3Surface* s, double* const p, double r, int n) {
    solidConsumed = false;
    if (s == nullptr || p == nullptr || !(r > 0.0) || !std::isfinite(r)) return nullptr;
    // The sphere's 2n + 2 divisions must be a number.
    if (n > (std::numeric_limits<int>::max() - 2) / 2) return nullptr;
    const double corner[3] = {p[0], p[1], p[2]};

    // 1. The checks and the pyramid only read s (every mark they set is
    // cleared again), so they run on s itself; the work copy is made only
    // where a Boolean consumes it, and is then the same copy of s.
    first = nullptr;

    // 2. The visible edges at the corner, each vertex pair once, and the
    // mean of their unit directions.
    std::vector<G3Edge*> atCorner;
    std::vector<G3Vertex*> cornerVertices;
    double mean[3] = {0.0, 0.0, 0.0};
    CollectCornerEdges(s, corner, &atCorner, mean, &cornerVertices, false);
    std::vector<CornerEdge> cornerEdges;
    cornerEdges.reserve(atCorner.size());
    for (G3Edge* e : atCorner)
        cornerEdges.push_back(CornerEdge{e, AtPoint(e->GetVertex1(), corner) ? e->GetVertex2() : e->GetVertex1()});
    const int count = static_cast<int>(cornerEdges.size());
    // 3. A corner needs three edges.
    if (count < 3) return nullptr;

    // 4. Convex when the ray from the corner along its mean direction leaves
    // the solid an odd number of times; the facets at the corner do not
    // count (every one of them has the ray's start on its boundary).
    std::vector<G3Facet*> around;
    for (G3Vertex* v : cornerVertices)
        for (G3Edge* e = v->GetFirstEdge(); e != nullptr; e = e->GetVertexLink(v))
            for (G3Facet* f : {e->GetFacet1(), e->GetFacet2()})
                if (f != nullptr && !f->GetMark4()) {
                    f->SetMark4();
                    around.push_back(f);
                }
    double from[3] = {corner[0], corner[1], corner[2]};
    const int crossings = CountBlendCrossings(s, from, mean, nullptr, nullptr, true);
    // 5.
    for (G3Facet* f : around) f->ClearMark4();
    if (crossings % 2 == 0) return nullptr;
    double axis[3];
    if (!UnitFrom(corner, mean, axis)) return nullptr;

    // 6. The distance along the axis at which the ball (or the cutting
    // plane) meets the nearest edge.
    double w = 0.0;
    bool haveW = false;
    for (int i = count - 1; i >= 0; --i) {
        const double* q = cornerEdges[i].far->GetXYZ();
        double u[3];
        UnitFrom(corner, q, u);
        const double K = V3Angle(axis, u);
        if (std::fabs(K) < G3TOL_BLEND_ANGLE || std::fabs(K - kPi) < G3TOL_BLEND_ANGLE) return nullptr;
        double G = r / std::sin(K);
        if (n <= 2) G -= r * std::sin(K);
        if (Dist(q, corner) < r / std::tan(K)) return nullptr;
        if (!haveW || w > G) w = G;
        haveW = true;
    }

    // 7.-8.
    const double ratio = n > 2 ? CornerSphereRatio(2 * n + 2, false) : 1.0;
    double centre[3];
    for (int k = 0; k < 3; ++k) centre[k] = corner[k] + w * ratio * axis[k];

    G3Surface* piece = nullptr;
    if (n <= 2) {
        // 9. The pyramid: the corner edges met in turn around the corner,
        // each cut by the base plane.
        const double base[4] = {axis[0], axis[1], axis[2],
                                -(axis[0] * centre[0] + axis[1] * centre[1] + axis[2] * centre[2])};
        GArrayCollection ring;
        // The edges this walk marks; an edge marked before stays marked.
        std::vector<G3Edge*> walked;
        G3Facet* current = nullptr;
        bool failed = false;
        while (ring.size() < count && !failed) {
            const CornerEdge* next = nullptr;
            G3Facet* following = nullptr;
            for (const CornerEdge& k : cornerEdges) {
                G3Edge* e = k.edge;
                if (e->GetMark4()) continue;
                if (current == nullptr) {
                    next = &k;
                    following = e->GetFacet1();
                } else if (e->GetFacet1() == current) {
                    next = &k;
                    following = e->GetFacet2();
                } else if (e->GetFacet2() == current) {
                    next = &k;
                    following = e->GetFacet1();
                }
                if (next != nullptr) break;
            }
            if (next == nullptr) break;
            current = following;
            const double* a = next->edge->GetVertex1()->GetXYZ();
            const double* b = next->edge->GetVertex2()->GetXYZ();
            double x[3];
            const double length = Dist(a, b);
            if (LinePlaneIntersect(a, b, base, x) == 0 || Dist(x, a) > length || Dist(x, b) > length) {
                failed = true;
                break;
            }
            ring.add(new G3Point(x[0], x[1], x[2]));
            next->edge->SetMark4();
            walked.push_back(next->edge);
        }
        for (G3Edge* e : walked) e->ClearMark4();
        // A ring that missed an edge would give a piece open on that side.
        if (!failed && ring.size() == count) piece = BuildCornerPyramid(const_cast<double*>(corner), &ring);
        ring.clear(true);
    } else {
        // 10. What a ball about the centre leaves of the corner.
        G3Surface* sphere = nullptr;
        if (!G3SolidsBuilder::BuildSphere(centre, r, 2 * n + 2, 2 * n + 2, 0, false, &sphere, false, false) ||
            sphere == nullptr)
            return nullptr;
        sphere->ChangeEdgeFlags(static_cast<int>(G3Edge::FLAG_VISIBLE), true);
        // Pools sized for the copy, as a duplicate of s would have them:
        // growing them step by step buys nothing.
        G3Surface* work = new G3Surface(s->GetVertexCount(), s->GetNormalCount(), s->GetFacetCount());
        work->Copy(s);
        G3Surface* cut = Sub(work, sphere);
        if (cut == nullptr) return nullptr;
        piece = CopyCornerTip(corner, cut, false);
        first = nullptr;
    }

    // 11.
    if (piece == nullptr) return nullptr;
    solidConsumed = true;
    return Sub(s, piece);
}
