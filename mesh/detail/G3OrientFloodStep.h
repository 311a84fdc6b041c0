// One step of the orientation flood, with the side count at an edge's pair
// of vertices left to the caller.
#ifndef TRELVIK_MESH_DETAIL_G3ORIENTFLOODSTEP_H
#define TRELVIK_MESH_DETAIL_G3ORIENTFLOODSTEP_H

#include <trelvik/foundation/GCollection.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Facet.h>

namespace trelvik::detail {

// Turns every unmarked neighbour of facet (of the same kind, single- or
// double-sided) to agree with it, marks it and appends it to front; an edge
// where moreThanTwoSides(e) holds (more than two facet sides join its pair
// of vertices) is not crossed. The test is asked last: it is the dear one,
// and an edge is met from its second facet once that is marked.
template <typename MoreThanTwoSides>
void OrientFloodStep(G3Facet* facet, GArrayCollection* front, MoreThanTwoSides&& moreThanTwoSides) {
    // The neighbours are collected first: reversing one changes no link of
    // this facet's loop, but the walk reads the loop through the facet sides.
    for (G3Edge* e = facet->GetFirstEdge(); e != nullptr; e = e->GetFacetLink(facet)) {
        G3Facet* other = e->GetOtherFacet(facet);
        if (other == nullptr || other == facet || other->GetMark()) continue;
        if (other->GetDoubleSided() != facet->GetDoubleSided()) continue;
        if (moreThanTwoSides(e)) continue;
        // Two consistently oriented neighbours pass their shared edge in
        // opposite directions.
        if (other->GetMoveDirection(e) == facet->GetMoveDirection(e)) other->NegPlane();
        other->SetMark();
        front->add(other);
    }
}

}  // namespace trelvik::detail

#endif
