// Cache hints for passes that walk the loops of a long facet list in order.
#ifndef TRELVIK_MESH_DETAIL_G3LOOPPREFETCH_H
#define TRELVIK_MESH_DETAIL_G3LOOPPREFETCH_H

#include <trelvik/foundation/GCollection.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Vertex.h>

namespace trelvik {
namespace detail {

// What a pass reads of each loop besides its edges.
enum LoopReads : unsigned {
    kLoopEdges = 0,            // the edges only
    kLoopCorners = 1u,         // the corners' coordinates
    kLoopNeighbours = 2u,      // the facet across each edge
    kLoopRecord = 4u,          // the facet's scratch record
    kLoopCornerRecords = 8u,   // the scratch records of the first edge's ends
};

// Called before facet n of the first `size` facets of a list is worked on
// (facetAt(k) answers the k-th facet, or null for an empty entry). A list
// much larger than the cache is read from memory, and a loop is walked one
// link after another: walked cold, each link waits on memory in turn. The
// loops ahead are brought in a step at a time instead, each step reading
// only what an earlier one fetched: the first edge (and the record) three
// steps ahead, that edge's next edge, ends and neighbour two steps ahead,
// the second edge's one step ahead, and the third edge's neighbour half a
// step ahead. The facets themselves lie in list order, which the cache
// fetches ahead unasked.
//
// Always inlined: a function made of nothing but prefetches has no effect
// the compiler must keep, so on its own it is judged free of side effects
// and every call to it is dropped; inlined, the hints stay in the caller's
// loop.
template <class FacetAt>
__attribute__((always_inline)) inline void PrefetchLoopLinks(FacetAt facetAt, int n, int size, unsigned reads) {
    constexpr int kStep = 4;
    auto ends = [reads](const G3Edge* e) {
        if ((reads & kLoopCorners) == 0) return;
        __builtin_prefetch(e->GetVertex1()->GetXYZ());
        __builtin_prefetch(e->GetVertex2()->GetXYZ());
    };
    // A facet's plane lies past the first cache line of the facet.
    auto across = [reads](const G3Edge* e, const G3Facet* f) {
        if ((reads & kLoopNeighbours) == 0) return;
        if (const G3Facet* other = e->GetOtherFacet(f)) {
            __builtin_prefetch(other);
            __builtin_prefetch(other->GetPlane());
        }
    };
    if (n + 3 * kStep < size)
        if (const G3Facet* f = facetAt(n + 3 * kStep)) {
            __builtin_prefetch(f->GetFirstEdge());
            if ((reads & kLoopRecord) != 0) __builtin_prefetch(f->GetExData());
        }
    if (n + 2 * kStep < size)
        if (const G3Facet* f = facetAt(n + 2 * kStep))
            if (const G3Edge* e = f->GetFirstEdge()) {
                __builtin_prefetch(e->GetFacetLink(f));
                ends(e);
                across(e, f);
            }
    if (n + kStep < size)
        if (const G3Facet* f = facetAt(n + kStep))
            if (const G3Edge* e = f->GetFirstEdge()) {
                if ((reads & kLoopCornerRecords) != 0) {
                    __builtin_prefetch(e->GetVertex1()->GetExData());
                    __builtin_prefetch(e->GetVertex2()->GetExData());
                }
                if (const G3Edge* next = e->GetFacetLink(f)) {
                    __builtin_prefetch(next->GetFacetLink(f));
                    ends(next);
                    across(next, f);
                }
            }
    if ((reads & kLoopNeighbours) != 0 && n + kStep / 2 < size)
        if (const G3Facet* f = facetAt(n + kStep / 2))
            if (const G3Edge* e = f->GetFirstEdge())
                if (const G3Edge* second = e->GetFacetLink(f))
                    if (const G3Edge* third = second->GetFacetLink(f)) across(third, f);
}

// G3Surface::FormPlaneEquation over the facet list (in list order), with
// the loops and corners ahead fetched as above.
inline void FormFacetPlanes(GArrayCollection* facets) {
    const int n = facets != nullptr ? facets->size() : 0;
    const auto facetAt = [facets](int k) { return static_cast<const G3Facet*>(facets->get(k)); };
    for (int i = 0; i < n; ++i) {
        PrefetchLoopLinks(facetAt, i, n, kLoopCorners);
        static_cast<G3Facet*>(facets->get(i))->FormPlaneEquation();
    }
}

}  // namespace detail
}  // namespace trelvik

#endif
