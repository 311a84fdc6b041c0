// Surface repair, topology side: vertex substitution, duplicate facets,
// doubled boundary edges, closing holes, self-crossing and trivial facets.
#include <trelvik/mesh/G3Surface.h>

#include <cmath>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/foundation/GEnvelope.h>
#include <trelvik/foundation/GTrace.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3EdgeList.h>
#include <trelvik/mesh/G3EqualFacetIndex.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Math.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/mesh/detail/G3PoolAt.h>

namespace {

using trelvik::detail::At;

// The edges of v's list, in list order.
std::vector<G3Edge*> RingOf(G3Vertex* v) {
    std::vector<G3Edge*> ring;
    for (G3Edge* e = v->GetFirstEdge(); e; e = e->GetVertexLink(v)) ring.push_back(e);
    return ring;
}

// Factor of the working scale of the self-crossing repair: contour
// splitting then sees crossings at model tolerances of 1e-3 model units.
constexpr double kWorkingScale = 1000.0;

// Exactly one facet side is taken.
bool HasOneFacet(const G3Edge* e) { return (e->GetFacet1() == nullptr) != (e->GetFacet2() == nullptr); }

G3Facet* TheFacet(const G3Edge* e) { return e->GetFacet1() ? e->GetFacet1() : e->GetFacet2(); }

// A snapshot of a pool.
template <class T>
std::vector<T*> Snapshot(GArrayCollection* pool) {
    const int n = pool ? pool->size() : 0;
    std::vector<T*> out(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) out[static_cast<std::size_t>(i)] = At<T>(pool, i);
    return out;
}

}  // namespace

// --- vertex substitution ------------------------------------------------------------

bool G3Surface::ChangeVertex(G3Vertex* from, G3Vertex* to, GArrayCollection* collapsed) {
    if (collapsed) collapsed->clear();
    if (from == to) return true;
    std::vector<G3Edge*> joining;
    for (G3Edge* e : RingOf(from)) {
        if (e->GetOtherVertex(from) == to) {
            joining.push_back(e);
            if (collapsed) collapsed->add(e);
            continue;
        }
        const bool first = e->GetVertex1() == from;
        from->RemoveEdge(e);
        if (first)
            e->SetVertex1(to);
        else
            e->SetVertex2(to);
        to->AddEdge(e);
    }
    for (G3Edge* e : joining) {
        if (G3Facet* f = e->GetFacet1()) f->ChangeEdgeToVertex(e, to);
        if (G3Facet* f = e->GetFacet2()) f->ChangeEdgeToVertex(e, to);
        e->GetVertex1()->RemoveEdge(e);
        e->GetVertex2()->RemoveEdge(e);
        // `from` is deleted below: the collapsed edge, which stays in the
        // pool (in no list, without facets) until RemoveUnused, must not
        // name it. It names `to` at both ends.
        e->SetVertex1(to);
        e->SetVertex2(to);
    }
    RemoveVertex(from);
    return true;
}

bool G3Surface::ChangeVertex(G3Vertex* from, G3Vertex* to) {
    if (from == to) return true;
    const std::vector<G3Edge*> ring = RingOf(from);
    for (auto it = ring.rbegin(); it != ring.rend(); ++it) ChangeVertexInEdge(*it, from, to);
    return true;
}

void G3Surface::ChangeVertexInEdge(G3Edge* edge, G3Vertex* from, G3Vertex* to) {
    for (int side = 1; side <= 2; ++side) {
        // Read now: rebuilding the first facet clears the edge's first side
        // only.
        G3Facet* f = side == 1 ? edge->GetFacet1() : edge->GetFacet2();
        if (f == nullptr) continue;
        G3EdgeList copies(f);
        f->RemoveEdges();
        ChangeVertexInEdgeList(&copies, from, to);
        if (copies.size() > 2) AddFacetEdges(f, &copies);
    }
}

void G3Surface::ChangeVertexInEdgeList(GArrayCollection* edges, G3Vertex* from, G3Vertex* to) {
    int kept = 0;
    for (int i = 0; i < edges->size(); ++i) {
        G3Edge* e = At<G3Edge>(edges, i);
        if (e->GetVertex1() == from) e->SetVertex1(to);
        if (e->GetVertex2() == from) e->SetVertex2(to);
        if (e->GetVertex1() == e->GetVertex2()) {
            delete e;
            continue;
        }
        edges->put(kept++, e);
    }
    edges->size(kept);
}

// --- duplicate facets ---------------------------------------------------------------

void G3Surface::RemoveEqualsFacets() {
    G3EqualFacetIndex index(this);
    int removed = 0;
    for (G3Facet* f : Snapshot<G3Facet>(facetList)) {
        G3Facet* equal = index.FindEqualFacet(f);
        if (equal == nullptr) continue;
        // Two copies of one face, each seen from one side, are one face
        // seen from both: unless exactly one of them already was.
        if (f->GetDoubleSided() != equal->GetDoubleSided())
            equal->ClearDoubleSided();
        else
            equal->SetDoubleSided();
        RemoveFacet(f);
        ++removed;
    }
    if (removed > 0) RemoveUnused();
}

// --- doubled boundary edges ---------------------------------------------------------

void G3Surface::RemoveNonManifoldEdges() {
    GArrayCollection joining(8, 16);
    for (int i = 0; i < GetEdgeCount(); ++i) {
        G3Edge* e = At<G3Edge>(edgeList, i);
        if (!HasOneFacet(e)) continue;
        G3Facet* f = TheFacet(e);
        e->GetVertex1()->GetEdges(e->GetVertex2(), &joining);
        for (int k = 0; k < joining.size(); ++k) {
            G3Edge* s = At<G3Edge>(&joining, k);
            if (s == e || !HasOneFacet(s)) continue;
            G3Facet* g = TheFacet(s);
            if (g == f) {
                // A facet of two edges doubling one pair bounds nothing: it
                // leaves both edges, which leave their vertices' lists.
                // (Two edges exactly: a walk of three links, not of the
                // loop, which a facet with many holes makes long.)
                G3Edge* second = f->GetFirstEdge() ? f->GetFirstEdge()->GetFacetLink(f) : nullptr;
                if (second != nullptr && second->GetFacetLink(f) == nullptr) {
                    f->RemoveEdges();
                    break;
                }
                continue;
            }
            if (g->ChangeEdges(s, e)) {
                s->GetVertex1()->RemoveEdge(s);
                s->GetVertex2()->RemoveEdge(s);
                break;
            }
        }
    }
    RemoveUnused();
}

// --- holes --------------------------------------------------------------------------

bool G3Surface::EncloseHoles() {
    bool added = false;
    // The count is read on every step: the triangles' new edges are visited.
    for (int i = 0; i < GetEdgeCount(); ++i) {
        G3Edge* e = At<G3Edge>(edgeList, i);
        if (e->GetFacet1() != nullptr && e->GetFacet2() != nullptr) continue;
        if (e->GetVertex1()->GetEdgeCount2(e->GetVertex2()) % 2 == 0) continue;
        G3Edge* partner = FindNearestEdge(e);
        if (partner == nullptr) continue;
        G3Vertex* v[3] = {nullptr, nullptr, nullptr};
        G3Edge::GetTriangleVertex(e, partner, &v[0], &v[1], &v[2]);
        if (v[0] == nullptr || v[0] == v[2]) continue;  // the two edges join one pair
        if (AddFacet(3, v, 1, nullptr, nullptr)) added = true;
    }
    return added;
}

G3Edge* G3Surface::FindNearestEdge(G3Edge* edge) {
    G3Facet* f = TheFacet(edge);
    G3Edge* best = nullptr;
    double bestArea = 0.0;
    for (G3Vertex* v : {edge->GetVertex1(), edge->GetVertex2()}) {
        for (G3Edge* c = v->GetFirstEdge(); c; c = c->GetVertexLink(v)) {
            if (c == edge || (c->GetFacet1() != nullptr && c->GetFacet2() != nullptr)) continue;
            if (TheFacet(c) == f) continue;
            const double area = std::fabs(G3Edge::CalcRealSquareOfTriangle(edge, c));
            if (best == nullptr || area < bestArea) {
                best = c;
                bestArea = area;
            }
        }
    }
    return best;
}

void G3Surface::FindEdgeOrientation(G3Edge* a, G3Edge* b, bool* aRising, bool* bRising) {
    GEnvelope box, other;
    a->FormEnvelope(&box);
    b->FormEnvelope(&other);
    box.Add(&other);
    const int axis = box.GetMaxCoo();
    *aRising = a->GetVertex2()->GetXYZ(axis) > a->GetVertex1()->GetXYZ(axis);
    *bRising = b->GetVertex2()->GetXYZ(axis) > b->GetVertex1()->GetXYZ(axis);
}

// --- self-crossing and trivial facets -----------------------------------------------

bool G3Surface::RemoveSelfIntersections() {
    GTrace("RemoveSelfIntersections");
    RemoveEqualsVertex();
    ScaleCoo(kWorkingScale);
    for (int i = 0; i < GetFacetCount(); ++i) {
        G3Facet* f = At<G3Facet>(facetList, i);
        G3FacetVertexIterator it(f);
        int x = 0, y = 0;
        G3Math::FormMaxPlaneCoo(&it, &x, &y, f->GetPlane());
    }
    bool replaced = false;
    GArrayCollection pieces(4, 16);
    for (G3Facet* f : Snapshot<G3Facet>(facetList)) {
        G3EdgeList contour(f);
        if (!contour.TestSelfIntersections()) continue;
        replaced = true;
        // The pieces take the facet's provider data and named data.
        ProviderSetExData(f);
        const CExData saved = extendedDataFacetDefault;
        extendedDataFacetDefault = f->GetExtendedData();
        RemoveFacet(f);
        contour.RemoveSelfIntersections(&pieces, this, true, UNION_EDGE_CANCEL_PAIR, 0);
        AddFacets(&pieces);
        ProviderSetExData(nullptr);
        extendedDataFacetDefault = saved;
    }
    RemoveNonManifoldEdges();
    RemoveEqualsNormal();
    RemoveUnused();
    ScaleCoo(1.0 / kWorkingScale);
    FormPlaneEquation();
    GTrace("RemoveSelfIntersections Ok");
    return replaced;
}

bool G3Surface::RemoveTrivialFacets() {
    bool removed = false;
    for (int i = 0; i < GetFacetCount();) {
        G3Facet* f = At<G3Facet>(facetList, i);
        if (f->IsTrivial() || f->GetEdgeCount() < 3) {
            RemoveFacet(f);  // the last facet moves to index i
            removed = true;
        } else {
            ++i;
        }
    }
    if (removed) RemoveUnused();
    return removed;
}
