// Surface repair, topology side: vertex substitution, duplicate facets,
// doubled boundary edges, closing holes, self-crossing and trivial facets,
// and splitting a surface into its connected components.
#include <trelvik/mesh/G3Surface.h>

#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/foundation/GTrace.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3EdgeList.h>
#include <trelvik/mesh/G3Facet.h>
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
