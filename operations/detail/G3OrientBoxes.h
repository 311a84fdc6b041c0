// The ray-parity orientation (G3Surface::OrientNormals2) reads facet boxes
// for its point queries and counts the facet sides at each edge its flood
// crosses. By default it forms each box where it is read and walks a vertex
// ring only at pairs of vertices that may have more than one edge. The
// switch below selects the plain form, which the default must match (kept
// for tests): the Boolean work records attached and the boxes read from
// them, and a ring walk at every edge.
#ifndef TRELVIK_OPERATIONS_DETAIL_G3ORIENTBOXES_H
#define TRELVIK_OPERATIONS_DETAIL_G3ORIENTBOXES_H

namespace trelvik {
namespace detail {

// Sets whether OrientNormals2 runs in the plain form; returns the previous
// setting (default false).
bool SetOrientByRecords(bool on);

}  // namespace detail
}  // namespace trelvik

#endif
