// The outline walk of the terrain cover: the boundary edges left open after
// the skirts were hung are chained, end to end, into the vertex loop of the
// cover facet.
#ifndef TRELVIK_TERRAIN_DETAIL_G3LANDSCAPEOUTLINE_H
#define TRELVIK_TERRAIN_DETAIL_G3LANDSCAPEOUTLINE_H

#include <vector>

class G3Edge;
class G3Vertex;

namespace trelvik {
namespace detail {

// The chain that starts with edges[0] (its vertex 1, then its vertex 2) and
// goes on, again and again, with the first remaining edge in the given order
// that has an end equal (G3Point::Equals) to the chain's last vertex: its
// vertex 1 is tried first, and its other end is appended. The walk stops when
// no remaining edge meets the last vertex, so a closed loop ends with its
// first vertex again; edges of other loops are not used. Empty for no edges.
// End points are found through a hash of their positions: the cost is linear
// in the number of edges for a boundary without clusters of coincident ends.
std::vector<G3Vertex*> WalkOutline(const std::vector<G3Edge*>& edges);

// The same walk by rescanning the remaining edges from the first for every
// step (quadratic): the reference of WalkOutline.
std::vector<G3Vertex*> WalkOutlineByScan(const std::vector<G3Edge*>& edges);

}  // namespace detail
}  // namespace trelvik

#endif
