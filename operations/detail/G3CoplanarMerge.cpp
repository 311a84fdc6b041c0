/*
 * Marks with Mark2 each edge between two distinct facets of equal double-sidedness that lie in one
 * non-zero plane, merges across those edges through UnionFacets, then clears Mark2 on the edge
 * list.
 */
#include <trelvik/operations/detail/G3CoplanarMerge.h>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Obj.h>
#include <trelvik/mesh/G3Surface.h>

namespace trelvik::detail {

void MergeCoplanarNeighbours(G3Surface* s) {
    if (s == nullptr) return;
    GArrayCollection* edges = s->GetEdgeList();
    bool any = false;
    for (int n = 0; n < edges->size(); ++n) {
        G3Edge* e = static_cast<G3Edge*>(edges->get(n));
        G3Facet* f1 = e->GetFacet1();
        G3Facet* f2 = e->GetFacet2();
        // Skips border edges, where one facet is missing, and edges with the same facet on both
        // sides.
        if (f1 == nullptr || f2 == nullptr || f1 == f2) continue;
        if (f1->GetDoubleSided() != f2->GetDoubleSided()) continue;
        if (f1->IsPlaneZero() || !f1->PlaneEquals(f2->GetPlane())) continue;
        e->SetMark2();
        any = true;
    }
    // With no marked edge, the union and the clearing pass are skipped.
    if (!any) return;
    s->UnionFacets(static_cast<int>(G3OBJ_MARK2));
    for (int n = 0; n < edges->size(); ++n) static_cast<G3Edge*>(edges->get(n))->ClearMark2();
}

}  // namespace trelvik::detail
