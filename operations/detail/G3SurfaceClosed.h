// Whether a surface is closed, as G3Surface::GetClosed answers it, without a
// vertex ring walk for every edge.
#ifndef TRELVIK_OPERATIONS_DETAIL_G3SURFACECLOSED_H
#define TRELVIK_OPERATIONS_DETAIL_G3SURFACECLOSED_H

class G3Surface;

namespace trelvik {
namespace detail {

// G3Surface::GetClosed's answer: no edge joins a pair of vertices that an
// odd number of facet sides meet at (a double-sided facet counts twice).
//
// The sides at a pair sum to an odd number only when one of the pair's
// edges has an odd number of sides of its own, and every edge with a facet
// lies in the rings of both its ends, so only such edges (and edges from a
// vertex to itself, whose ring count takes in the whole ring) need the
// ring walk. The edges are looked at from the last one made, where an open
// border usually lies.
bool IsSurfaceClosed(G3Surface* surface);

}  // namespace detail
}  // namespace trelvik

#endif
