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
// and an edge is met from its second facet once that is marked. A neighbour
// is turned by turn(other), which must leave it as G3Facet::NegPlane does.
// metMarked(e, other) is told of each edge e to a neighbour other that is
// marked already.
template <typename MoreThanTwoSides, typename Turn, typename MetMarked>
void OrientFloodStep(G3Facet* facet, GArrayCollection* front, MoreThanTwoSides&& moreThanTwoSides, Turn&& turn,
                     MetMarked&& metMarked) {
    // The neighbours are collected first: reversing one changes no link of
    // this facet's loop, but the walk reads the loop through the facet sides.
    for (G3Edge* e = facet->GetFirstEdge(); e != nullptr; e = e->GetFacetLink(facet)) {
        G3Facet* other = e->GetOtherFacet(facet);
        if (other == nullptr || other == facet) continue;
        if (other->GetMark()) {
            metMarked(e, other);
            continue;
        }
        if (other->GetDoubleSided() != facet->GetDoubleSided()) continue;
        if (moreThanTwoSides(e)) continue;
        // Two consistently oriented neighbours pass their shared edge in
        // opposite directions.
        if (other->GetMoveDirection(e) == facet->GetMoveDirection(e)) turn(other);
        other->SetMark();
        front->add(other);
    }
}

template <typename MoreThanTwoSides, typename Turn>
void OrientFloodStep(G3Facet* facet, GArrayCollection* front, MoreThanTwoSides&& moreThanTwoSides, Turn&& turn) {
    OrientFloodStep(facet, front, moreThanTwoSides, turn, [](const G3Edge*, const G3Facet*) {});
}

template <typename MoreThanTwoSides>
void OrientFloodStep(G3Facet* facet, GArrayCollection* front, MoreThanTwoSides&& moreThanTwoSides) {
    OrientFloodStep(facet, front, moreThanTwoSides, [](G3Facet* f) { f->NegPlane(); });
}

}  // namespace trelvik::detail

#endif
