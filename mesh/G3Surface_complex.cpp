// Facets with holes: the complex-facet bracket and facets from contours.
#include <trelvik/mesh/G3Surface.h>

#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3EdgeList.h>
#include <trelvik/mesh/G3Facet.h>

namespace {

// Removes a recorded facet, and with it the edges it leaves without any
// facet: the shell would keep them in its pool outside every vertex list.
void RemoveRecordedFacet(G3Surface* surface, G3Facet* facet, std::vector<G3Edge*>& edges) {
    edges.resize(static_cast<std::size_t>(facet->GetEdgeCount()));
    const int n = edges.empty() ? 0 : facet->GetEdges(edges.data());
    edges.resize(static_cast<std::size_t>(n));
    surface->RemoveFacet(facet);
    for (G3Edge* e : edges)
        if (e->GetFacet1() == nullptr && e->GetFacet2() == nullptr) surface->RemoveEdge(e);
}

}  // namespace

void G3Surface::BeginComplexFacet() {
    // A bracket that is already open goes on collecting into its collection
    // (replacing it would lose the facets recorded so far).
    if (GetExData() != nullptr) return;
    SetExData(new GArrayCollection());
}

void G3Surface::EndComplexFacet() {
    GArrayCollection* recorded = static_cast<GArrayCollection*>(GetExData());
    if (recorded == nullptr) return;
    // Closed before any facet is made, so that the facets made from the
    // merged contours are not recorded.
    SetExData(nullptr);
    if (recorded->size() > 0) {
        std::vector<G3Edge*> edges;
        G3Facet* first = static_cast<G3Facet*>(recorded->get(0));
        G3EdgeList* contour = new G3EdgeList(first);
        RemoveRecordedFacet(this, first, edges);
        contour->FormMaxPlaneCoo();
        for (int i = 1; i < recorded->size(); ++i) {
            G3Facet* facet = static_cast<G3Facet*>(recorded->get(i));
            contour->AddEdges(facet);
            RemoveRecordedFacet(this, facet, edges);
        }
        GArrayCollection result;
        contour->RemoveSelfIntersections(&result, this, true, UNION_EDGE_CANCEL_PAIR, 0);
        delete contour;
        AddFacets(&result);
    }
    delete recorded;
}

void G3Surface::AddFacets(GArrayCollection* contours) {
    if (contours == nullptr) return;
    for (int i = 0; i < contours->size(); ++i) {
        G3EdgeList* contour = static_cast<G3EdgeList*>(contours->get(i));
        if (contour == nullptr) continue;
        AddFacet(contour, contour->GetFacetFlags(), contour->GetFacetSurface());
        delete contour;
    }
    contours->clear();
}

void G3Surface::AddFacetsEx(GArrayCollection* contours, G3Facet*, GEVENT) { AddFacets(contours); }
