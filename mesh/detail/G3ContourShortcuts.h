// The shortcuts of contour splitting for the simple cases of a cut facet.
#ifndef TRELVIK_MESH_DETAIL_G3CONTOURSHORTCUTS_H
#define TRELVIK_MESH_DETAIL_G3CONTOURSHORTCUTS_H

namespace trelvik::detail {

// Whether the contour splitting takes its shortcuts (on by default):
// G3EdgeList::FindSelfIntersections tests a few edges pair by pair and sets
// no sweep up when none can cross, and RemoveSelfIntersections, under pair
// replacement, reads a graph that is one simple loop, or one loop with a
// doubled chain across it, straight from the contour's edges instead of
// building the graph and walking it. Each gives
// what the long way gives; the long way is kept as the reference that the
// tests compare with. One caller at a time.
bool& ContourShortcuts();

}  // namespace trelvik::detail

#endif
