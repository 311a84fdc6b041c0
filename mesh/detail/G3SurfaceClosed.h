// The plain form of G3Surface::GetClosed, kept as its reference.
#ifndef TRELVIK_MESH_DETAIL_G3SURFACECLOSED_H
#define TRELVIK_MESH_DETAIL_G3SURFACECLOSED_H

class G3Surface;

namespace trelvik::detail {

// Whether no edge joins a pair of vertices that an odd number of facet sides
// meet at, walking the vertex ring of every edge in pool order.
bool IsClosedByRingWalk(G3Surface* surface);

}  // namespace trelvik::detail

#endif
