// Cache hints for passes that walk the loops of a facet list in order.
#ifndef TRELVIK_OPERATIONS_DETAIL_G3PREFETCHLOOPS_H
#define TRELVIK_OPERATIONS_DETAIL_G3PREFETCHLOOPS_H

#include <trelvik/foundation/GCollection.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/mesh/detail/G3LoopPrefetch.h>

namespace trelvik::detail {

// Called before facet n of the first `size` of the list is worked on: the
// loops ahead, their records and corners (with cornerRecords also the first
// edge's corner records) are fetched a link at a time, as PrefetchLoopLinks
// describes. Hints only.
__attribute__((always_inline)) inline void PrefetchLoopsAhead(const GArrayCollection* facets, int n, int size,
                                                              bool cornerRecords) {
    const auto facetAt = [facets](int k) { return static_cast<const G3Facet*>(facets->get(k)); };
    PrefetchLoopLinks(facetAt, n, size, kLoopCorners | kLoopRecord | (cornerRecords ? kLoopCornerRecords : 0u));
}

}  // namespace trelvik::detail

#endif
