// Surface repair, welding side: merging coincident vertices, normals and
// texture coordinates, and splitting edges at the vertices that lie on them
// (T-junctions).
#include <trelvik/mesh/G3Surface.h>

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/foundation/GEnvelope.h>
#include <trelvik/foundation/GTrace.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Point.h>
#include <trelvik/mesh/G3PointHash.h>
#include <trelvik/mesh/G3Tolerance.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/mesh/detail/G3LoopPrefetch.h>
#include <trelvik/mesh/detail/G3PoolAt.h>
#include <trelvik/mesh/detail/G3WeldIndex.h>

namespace {

using trelvik::detail::At;

// The vertex that v stands for once merging has set the scratch links.
G3Vertex* Kept(G3Vertex* v) {
    GObj* link = v->GetExData();
    return link ? static_cast<G3Vertex*>(link) : v;
}

// Every vertex in pool order either finds an earlier kept vertex equal to
// it, which becomes its scratch link, or is kept itself (link cleared).
// Answers the number of vertices merged, and appends them to `merged` when
// it is given. The weld index's lookups mostly wait on memory: with it the
// cells of the vertices a little ahead are brought into the cache first
// (the slot two strides ahead, the entry it names one stride ahead).
template <class Index>
int LinkEqualVertices(GArrayCollection* vertices, Index& index, std::vector<G3Vertex*>* merged = nullptr) {
    constexpr int kStride = 8;
    int count = 0;
    const int n = vertices ? vertices->size() : 0;
    // The cell keys of the vertices ahead, each formed once: when the slot
    // is hinted, and again read when the entry is.
    std::uint64_t keys[2 * kStride] = {};
    if constexpr (std::is_same_v<Index, trelvik::detail::WeldIndex>) {
        for (int i = 0; i < 2 * kStride && i < n; ++i) {
            keys[i] = index.CellKey(At<G3Vertex>(vertices, i)->GetXYZ());
            if (i >= kStride) index.PrefetchSlot(keys[i]);
        }
    }
    for (int i = 0; i < n; ++i) {
        if constexpr (std::is_same_v<Index, trelvik::detail::WeldIndex>) {
            // keys[i % (2 * kStride)] is vertex i's; it now takes vertex
            // i + 2 * kStride's.
            std::uint64_t& ahead = keys[i % (2 * kStride)];
            if (i + 2 * kStride < n) {
                ahead = index.CellKey(At<G3Vertex>(vertices, i + 2 * kStride)->GetXYZ());
                index.PrefetchSlot(ahead);
            }
            if (i + kStride < n) index.PrefetchEntry(keys[(i + kStride) % (2 * kStride)]);
        }
        G3Vertex* v = At<G3Vertex>(vertices, i);
        G3Point* found = index.Add(v);
        v->SetExData(found);
        if (found) {
            ++count;
            if (merged) merged->push_back(v);
        }
    }
    return count;
}

// The element an equal normal or texture coordinate was merged into, or
// the element itself (null stays null).
template <class T>
T* KeptElement(T* x) {
    if (x == nullptr) return nullptr;
    GObj* link = x->GetExData();
    return link ? static_cast<T*>(link) : x;
}

// Points every corner of e at the kept normals and texture coordinates.
void RepointCorners(G3Edge* e) {
    if (!e->HasGeometry()) return;
    G3TexCoo* t = nullptr;
    G3Normal* n = e->GetFacet1V1(&t);
    if (KeptElement(n) != n || KeptElement(t) != t) e->SetFacet1V1(KeptElement(n), KeptElement(t));
    n = e->GetFacet1V2(&t);
    if (KeptElement(n) != n || KeptElement(t) != t) e->SetFacet1V2(KeptElement(n), KeptElement(t));
    n = e->GetFacet2V1(&t);
    if (KeptElement(n) != n || KeptElement(t) != t) e->SetFacet2V1(KeptElement(n), KeptElement(t));
    n = e->GetFacet2V2(&t);
    if (KeptElement(n) != n || KeptElement(t) != t) e->SetFacet2V2(KeptElement(n), KeptElement(t));
}

// Whether some edge at v has f (not null) on one of its sides.
bool TouchesFacet(G3Vertex* v, G3Facet* f) {
    if (f == nullptr) return false;
    for (G3Edge* e = v->GetFirstEdge(); e; e = e->GetVertexLink(v))
        if (e->GetFacet1() == f || e->GetFacet2() == f) return true;
    return false;
}

// DivideEdgesByVertex with the candidates of each edge read from the weld
// index (the kept vertices near the edge) instead of from hash cells: a
// split takes only vertices within the tolerance of the edge, all of which
// the index lists, so the splits are the same.
int DivideEdgesThroughIndex(G3Surface* s, const trelvik::detail::WeldIndex& index) {
    GArrayCollection* pool = s->GetEdgeList();
    const int n = pool->size();
    std::vector<G3Edge*> snapshot(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) snapshot[static_cast<std::size_t>(i)] = At<G3Edge>(pool, i);
    std::vector<G3Obj*> near;
    GArrayCollection candidates(16, 64);
    int divided = 0;
    for (G3Edge* e : snapshot) {
        near.clear();
        index.CollectNearSegment(e->GetVertex1()->GetXYZ(), e->GetVertex2()->GetXYZ(), 2.0 * G3TOL_TJUNCTION, near);
        candidates.clear();
        for (G3Obj* v : near) candidates.add(v);
        GEnvelope box;
        e->FormEnvelope(&box);
        if (s->DivideEdgeByVertex(e, &box, &candidates)) ++divided;
    }
    return divided;
}

// Moves the end of e at `from` onto `to`: e leaves from's list and joins
// to's at the tail.
void MoveEnd(G3Edge* e, G3Vertex* from, G3Vertex* to) {
    const bool first = e->GetVertex1() == from;
    from->RemoveEdge(e);
    if (first)
        e->SetVertex1(to);
    else
        e->SetVertex2(to);
    to->AddEdge(e);
}

// Moves each end of e that stands for a merged vertex onto the vertex kept
// for it, the first end first.
void MoveEndsToKept(G3Edge* e) {
    G3Vertex* a = e->GetVertex1();
    G3Vertex* b = e->GetVertex2();
    if (a->GetExData()) MoveEnd(e, a, Kept(a));
    if (b->GetExData()) MoveEnd(e, b, Kept(b));
}

// Whether RemoveSmallEdges leaves f as it is when none of its vertices is
// merged: at least three edges, none from a vertex to itself.
bool KeepsItsLoop(const G3Facet* f) {
    int n = 0;
    for (const G3Edge* e = f->GetFirstEdge(); e; e = e->GetFacetLink(f)) {
        if (e->GetVertex1() == e->GetVertex2()) return false;
        ++n;
    }
    return n > 2;
}

// Marks at their pool index (their id) the edges around the merged vertices
// and the facets on them; false when an id is not its element's index.
bool MarkNearMerged(const std::vector<G3Vertex*>& merged, GArrayCollection* facets, GArrayCollection* edges,
                    std::vector<char>* facetNear, std::vector<char>* edgeNear) {
    auto mark = [](GArrayCollection* pool, G3Obj* x, std::vector<char>* near) {
        const long id = x->GetId();
        if (id < 0 || id >= pool->size() || pool->get(static_cast<int>(id)) != x) return false;
        (*near)[static_cast<std::size_t>(id)] = 1;
        return true;
    };
    for (G3Vertex* v : merged)
        for (G3Edge* e = v->GetFirstEdge(); e; e = e->GetVertexLink(v)) {
            if (!mark(edges, e, edgeNear)) return false;
            if (e->GetFacet1() && !mark(facets, e->GetFacet1(), facetNear)) return false;
            if (e->GetFacet2() && !mark(facets, e->GetFacet2(), facetNear)) return false;
        }
    return true;
}

// Drops entry i of a per-index table as the pool drops the element at i:
// the last entry moves into its place.
void RemoveMovingLast(std::vector<char>* table, int i) {
    (*table)[static_cast<std::size_t>(i)] = table->back();
    table->pop_back();
}

// The loops of RemoveEqualsVertex2 over s. Facets first: an edge whose ends
// stand for one vertex leaves every loop, so that no edge is left joining a
// vertex to itself (invariant 5 of the winged structure) once the ends move.
// With the near tables (one flag per facet and per edge, kept in step as the
// pools move their last element into a freed place) a facet or edge that no
// merged vertex reaches is only looked at for what the loops would remove
// anyway: facets of fewer than three edges, edges without facets. Without
// them every element is near.
// The loops read elements wherever the pools put them: those a few places
// ahead are brought into the cache first (hints only): every facet's loop
// is walked, an edge's ends only when a merged vertex is near it.
void SweepMerged(G3Surface* s, std::vector<char>* facetNear, std::vector<char>* edgeNear) {
    constexpr int kAhead = 8;
    GArrayCollection* facets = s->GetFacetList();
    GArrayCollection* edges = s->GetEdgeList();
    const auto facetAt = [facets](int k) { return static_cast<const G3Facet*>(facets->get(k)); };
    int facetsRemoved = 0;
    for (int i = 0; i < s->GetFacetCount();) {
        trelvik::detail::PrefetchLoopLinks(facetAt, i, s->GetFacetCount(), trelvik::detail::kLoopEdges);
        G3Facet* f = At<G3Facet>(facets, i);
        const bool near = facetNear == nullptr || (*facetNear)[static_cast<std::size_t>(i)];
        if ((near || !KeepsItsLoop(f)) && f->RemoveSmallEdges()) {
            s->RemoveFacet(f);  // the last facet moves to index i
            if (facetNear != nullptr) RemoveMovingLast(facetNear, i);
            ++facetsRemoved;
        } else {
            ++i;
        }
    }
    int edgesRemoved = 0;
    for (int i = 0; i < s->GetEdgeCount();) {
        // (The near table moves as edges go; an entry read ahead may be
        // stale, which a hint allows.)
        if (i + kAhead < s->GetEdgeCount() &&
            (edgeNear == nullptr || (static_cast<std::size_t>(i + kAhead) < edgeNear->size() &&
                                     (*edgeNear)[static_cast<std::size_t>(i + kAhead)]))) {
            const G3Edge* ahead = At<G3Edge>(edges, i + kAhead);
            __builtin_prefetch(ahead->GetVertex1());
            __builtin_prefetch(ahead->GetVertex2());
        }
        G3Edge* e = At<G3Edge>(edges, i);
        if (e->GetFacet1() == nullptr && e->GetFacet2() == nullptr) {
            s->RemoveEdge(e);  // the last edge moves to index i
            if (edgeNear != nullptr) RemoveMovingLast(edgeNear, i);
            ++edgesRemoved;
            continue;
        }
        if (edgeNear == nullptr || (*edgeNear)[static_cast<std::size_t>(i)]) MoveEndsToKept(e);
        ++i;
    }
    GTrace("qF=%d  qE=%d", facetsRemoved, edgesRemoved);
}

// RemoveEqualsVertex's weld of s through index, without the clean-up of
// unused elements: coincident vertices linked, then the sweeps.
void WeldThrough(G3Surface* s, trelvik::detail::WeldIndex& index) {
    const int merged = LinkEqualVertices(s->GetVertexList(), index);
    s->RemoveEqualsVertex2(nullptr);
    GTrace("qV=%d", merged);
}

}  // namespace

// --- vertex welding ---------------------------------------------------------------

void trelvik::detail::RemoveEqualsVertexOfConsistentSurface(G3Surface* s) {
    GEnvelope box;
    s->FormEnvelope(&box);
    WeldIndex index(box, s->GetVertexCount(), G3TOL_WELD);
    std::vector<G3Vertex*> merged;
    const int count = LinkEqualVertices(s->GetVertexList(), index, &merged);

    // RemoveEqualsVertex2: a facet or edge that no merged vertex reaches
    // loses nothing to the merge and moves no end, so it is only looked at
    // for what the loops would remove anyway (facets of fewer than three
    // edges, edges without facets).
    GArrayCollection* facets = s->GetFacetList();
    GArrayCollection* edges = s->GetEdgeList();
    std::vector<char> facetNear(static_cast<std::size_t>(facets->size()), 0);
    std::vector<char> edgeNear(static_cast<std::size_t>(edges->size()), 0);
    if (!MarkNearMerged(merged, facets, edges, &facetNear, &edgeNear)) {
        s->RemoveEqualsVertex2(nullptr);
    } else {
        SweepMerged(s, &facetNear, &edgeNear);
    }
    GTrace("qV=%d", count);
    // The sweeps leave no edge without facets and no facet of fewer than
    // three edges: RemoveUnused's edge and facet sweeps would find nothing,
    // so only its vertex, normal and texture-coordinate sweeps run, in its
    // order. A host's surface class runs its own RemoveUnused whole.
    if (typeid(*s) == typeid(G3Surface)) {
        s->G3Shell::RemoveUnusedVertex();
        s->G3Shell::RemoveUnusedNormal();
        s->G3Shell::RemoveUnusedTexCoo();
    } else {
        s->RemoveUnused();
    }
}

void G3Surface::RemoveEqualsVertex() {
    GEnvelope box;
    FormEnvelope(&box);
    trelvik::detail::WeldIndex index(box, GetVertexCount(), G3TOL_WELD);
    WeldThrough(this, index);
    RemoveUnused();
}

void G3Surface::RemoveEqualsVertex(G3PointHash* hash) {
    const int merged = LinkEqualVertices(vertexList, *hash);
    RemoveEqualsVertex2(hash);
    GTrace("qV=%d", merged);
}

void G3Surface::RemoveEqualsVertex2(G3PointHash* /*hash*/) { SweepMerged(this, nullptr, nullptr); }

// --- T-junctions ------------------------------------------------------------------

void G3Surface::RemoveEqualsVertexAndDivideEdges() {
    GTrace("RemoveEqualsVertexAndDivideEdges");
    GEnvelope box;
    FormEnvelope(&box);
    trelvik::detail::WeldIndex index(box, GetVertexCount(), G3TOL_WELD);
    WeldThrough(this, index);
    GTrace("qDiv=%d", DivideEdgesThroughIndex(this, index));
    RemoveUnused();
    GTrace("RemoveEqualsVertexAndDivideEdges Ok");
}

void G3Surface::DivideEdgesByVertex(G3PointHash* hash) {
    const int n = GetEdgeCount();
    GArrayCollection snapshot(n > 0 ? n : 1, 1024);
    for (int i = 0; i < n; ++i) snapshot.add(edgeList->get(i));
    DivideEdgesByVertex(&snapshot, hash);
}

void G3Surface::DivideEdgesByVertex(GArrayCollection* edges, G3PointHash* hash) {
    GArrayCollection candidates(16, 64);
    int divided = 0;
    const int n = edges->size();
    for (int i = 0; i < n; ++i) {
        // A split deletes only the edge it splits, which is not visited again.
        G3Edge* e = At<G3Edge>(edges, i);
        GEnvelope box;
        e->FormEnvelope(&box);
        hash->GetItems(&box, &candidates);
        if (DivideEdgeByVertex(e, &box, &candidates)) ++divided;
    }
    GTrace("qDiv=%d", divided);
}

bool G3Surface::DivideEdgeByVertex(G3Edge* edge, GEnvelope* box, GArrayCollection* candidates) {
    if (candidates == nullptr || candidates->size() == 0) return false;
    const int axis = box->GetMaxCoo();
    std::vector<G3Vertex*> sorted;
    sorted.reserve(static_cast<std::size_t>(candidates->size()));
    for (int i = 0; i < candidates->size(); ++i) {
        G3Vertex* v = At<G3Vertex>(candidates, i);
        // A coordinate that does not compare is never inside the span, and
        // would break the order of the sort.
        if (!std::isnan(v->GetXYZ(axis))) sorted.push_back(v);
    }
    // Ties on the axis by id, so that the order (and the chain that a split
    // makes) does not depend on the order in which candidates were listed.
    std::sort(sorted.begin(), sorted.end(), [axis](const G3Vertex* a, const G3Vertex* b) {
        const double ca = a->GetXYZ(axis), cb = b->GetXYZ(axis);
        if (ca != cb) return ca < cb;
        return a->GetId() < b->GetId();
    });
    G3Vertex* v1 = edge->GetVertex1();
    G3Vertex* v2 = edge->GetVertex2();
    const double a = v1->GetXYZ(axis), b = v2->GetXYZ(axis);
    const double low = std::min(a, b), high = std::max(a, b);
    const bool descending = b < a;
    const double* p1 = v1->GetXYZ();
    const double* p2 = v2->GetXYZ();
    const double d[3] = {p2[0] - p1[0], p2[1] - p1[1], p2[2] - p1[2]};
    const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);

    // The first candidate at least the tolerance above the lower end.
    const double from = low + G3TOL_TJUNCTION;
    const double to = high - G3TOL_TJUNCTION;
    auto first = std::lower_bound(sorted.begin(), sorted.end(), from,
                                  [axis](const G3Vertex* v, double c) { return v->GetXYZ(axis) < c; });
    G3Facet* f1 = edge->GetFacet1();
    G3Facet* f2 = edge->GetFacet2();
    std::vector<G3Vertex*> taken;
    for (auto it = first; it != sorted.end() && (*it)->GetXYZ(axis) <= to; ++it) {
        const double* q = (*it)->GetXYZ();
        const double w[3] = {p1[0] - q[0], p1[1] - q[1], p1[2] - q[2]};
        const double c[3] = {d[1] * w[2] - d[2] * w[1], d[2] * w[0] - d[0] * w[2], d[0] * w[1] - d[1] * w[0]};
        const double distance = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]) / length;
        if (!(distance <= G3TOL_TJUNCTION)) continue;
        // A vertex of one of the edge's facets already: splitting there
        // would make the facet pass it twice.
        if (TouchesFacet(*it, f1) || TouchesFacet(*it, f2)) continue;
        taken.push_back(*it);
    }
    if (taken.empty()) return false;
    SplitEdge(edge, static_cast<int>(taken.size()), taken.data(), descending);
    return true;
}

// --- normals and texture coordinates ------------------------------------------------

void G3Surface::RemoveEqualsNormal() {
    if (GetNormalCount() == 0) return;
    GEnvelope unit;
    unit.Init(-1.0, -1.0, -1.0, 1.0, 1.0, 1.0);
    // Normals crowd: a terrain's lie in a small cap with a few far off, so
    // cells sized to the density over the whole cube would each hold
    // hundreds. The finest cells bound every lookup whatever the spread.
    trelvik::detail::WeldIndex normals =
        trelvik::detail::WeldIndex::WithCell(unit, GetNormalCount(), 0.0, G3TOL_WELD);
    for (int i = 0; i < GetNormalCount(); ++i) {
        G3Normal* n = At<G3Normal>(normalList, i);
        double* p = n->GetXYZ();
        const double length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        if (length > G3TOL_NORMAL_LENGTH) {
            p[0] /= length;
            p[1] /= length;
            p[2] /= length;
        }
        n->SetExData(normals.Add(n));
    }
    if (GetTexCooCount() > 0) {
        GEnvelope box;
        FormTexCooEnvelope(&box);
        trelvik::detail::WeldIndex texCoos(box, GetTexCooCount(), G3TOL_WELD);
        for (int i = 0; i < GetTexCooCount(); ++i) {
            G3TexCoo* t = At<G3TexCoo>(texCooList, i);
            const double uv[3] = {t->GetU(), t->GetV(), 0.0};
            t->SetExData(texCoos.Add(t, uv));
        }
    }
    for (int i = 0; i < GetEdgeCount(); ++i) RepointCorners(At<G3Edge>(edgeList, i));
    // Removal moves the pool's last element into the freed index, its
    // scratch link with it: that index is examined again.
    for (int i = 0; i < GetNormalCount();) {
        G3Normal* n = At<G3Normal>(normalList, i);
        if (n->GetExData())
            RemoveNormal(n);
        else
            ++i;
    }
    for (int i = 0; i < GetTexCooCount();) {
        G3TexCoo* t = At<G3TexCoo>(texCooList, i);
        if (t->GetExData())
            RemoveTexCoo(t);
        else
            ++i;
    }
}
