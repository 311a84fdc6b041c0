// Cache hints for passes that walk the loops of a facet list in order.
#ifndef TRELVIK_OPERATIONS_DETAIL_G3PREFETCHLOOPS_H
#define TRELVIK_OPERATIONS_DETAIL_G3PREFETCHLOOPS_H

#include <trelvik/foundation/GCollection.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Vertex.h>

namespace trelvik::detail {

// Called before facet n of the first `size` of the list is worked on. The
// facets, their records, edges and corners lie wherever the pools put them,
// and a loop is walked one link after another, so the loops ahead are
// brought into the cache a step at a time, each step reading only what an
// earlier one fetched: the facet four strides ahead, its record and first
// edge three ahead, that edge's corners and the next edge two ahead, the
// rest of a triangle's loop one ahead (with cornerRecords also the first
// edge's corner records). Hints only.
inline void PrefetchLoopsAhead(const GArrayCollection* facets, int n, int size, bool cornerRecords) {
    constexpr int kStride = 4;
    auto facetAt = [facets](int k) { return static_cast<const G3Facet*>(facets->get(k)); };
    auto corners = [](const G3Edge* e) {
        __builtin_prefetch(e->GetVertex1()->GetXYZ());
        __builtin_prefetch(e->GetVertex2()->GetXYZ());
    };
    if (n + 4 * kStride < size) __builtin_prefetch(facetAt(n + 4 * kStride));
    if (n + 3 * kStride < size) {
        const G3Facet* ahead = facetAt(n + 3 * kStride);
        __builtin_prefetch(ahead->GetExData());
        __builtin_prefetch(ahead->GetFirstEdge());
    }
    if (n + 2 * kStride < size) {
        const G3Facet* ahead = facetAt(n + 2 * kStride);
        if (const G3Edge* e = ahead->GetFirstEdge()) {
            corners(e);
            __builtin_prefetch(e->GetFacetLink(ahead));
        }
    }
    if (n + kStride < size) {
        const G3Facet* ahead = facetAt(n + kStride);
        if (const G3Edge* e = ahead->GetFirstEdge()) {
            if (cornerRecords) {
                __builtin_prefetch(e->GetVertex1()->GetExData());
                __builtin_prefetch(e->GetVertex2()->GetExData());
            }
            if (const G3Edge* next = e->GetFacetLink(ahead)) {
                corners(next);
                __builtin_prefetch(next->GetFacetLink(ahead));
            }
        }
    }
}

}  // namespace trelvik::detail

#endif
