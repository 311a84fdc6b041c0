// The corners of a facet walked straight through its loop, in the order of
// G3FacetVertexIterator (the first edge's free end, then the end each edge
// shares with the next), for the loops that visit every facet of a large
// surface.
#ifndef TRELVIK_MESH_DETAIL_G3FACETCORNERS_H
#define TRELVIK_MESH_DETAIL_G3FACETCORNERS_H

#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Vertex.h>

namespace trelvik {
namespace detail {

// Calls visit(G3Vertex*) for each corner of f in turn until it returns
// false.
template <class Visit>
void ForEachCorner(const G3Facet* f, Visit&& visit) {
    const G3Edge* e = f->GetFirstEdge();
    if (e == nullptr) return;
    const G3Edge* next = e->GetFacetLink(f);
    const bool v1Shared = next != nullptr && next->HasVertex(e->GetVertex1());
    if (!visit(v1Shared ? e->GetVertex2() : e->GetVertex1())) return;
    while (next != nullptr) {
        if (!visit(next->HasVertex(e->GetVertex1()) ? e->GetVertex1() : e->GetVertex2())) return;
        e = next;
        next = e->GetFacetLink(f);
    }
}

}  // namespace detail
}  // namespace trelvik

#endif
