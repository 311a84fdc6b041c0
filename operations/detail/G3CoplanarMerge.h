// Merging of coplanar neighbouring facets for the Boolean preparation.
#ifndef TRELVIK_OPERATIONS_DETAIL_G3COPLANARMERGE_H
#define TRELVIK_OPERATIONS_DETAIL_G3COPLANARMERGE_H

class G3Surface;

namespace trelvik::detail {

// Merges every pair of neighbouring facets that lie in one plane (unit
// normals and offsets within the plane tolerance) and have the same
// double-sidedness, across any edge that is their only shared pair of
// sides, through G3Surface::UnionFacets. The edges between such pairs get
// Mark2 for the time of the merge; no edge keeps it afterwards.
void MergeCoplanarNeighbours(G3Surface* s);

}  // namespace trelvik::detail

#endif
