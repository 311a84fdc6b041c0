// The last step of both loaders of a contour's crossings: an edge replaced
// by its pieces through the new vertices on it.
#ifndef TRELVIK_MESH_DETAIL_G3SPLITALONGEDGE_H
#define TRELVIK_MESH_DETAIL_G3SPLITALONGEDGE_H

#include <algorithm>
#include <cmath>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3EdgeList.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/mesh/detail/G3StableSort.h>

namespace trelvik::detail {

// Up to this many points on one edge are ordered by insertion.
constexpr std::ptrdiff_t kInsertionSortPoints = 16;

// Orders `vertices` (new vertices of surface lying on edge) along the edge's
// dominant axis among x and y, from its first vertex towards its second,
// splits edge through them, appends the pieces to result in order and
// deletes edge. Stable: points at one position keep the order they were
// reported in. `split` is working space of the caller.
inline void SplitAlongEdge(G3Surface* surface, G3Edge* edge, std::vector<G3Vertex*>& vertices, int x, int y,
                           std::vector<G3Edge*>& split, GArrayCollection& result)
{
    const double* p1 = edge->GetVertex1()->GetXYZ();
    const double* p2 = edge->GetVertex2()->GetXYZ();
    const int axis = std::fabs(p2[x] - p1[x]) > std::fabs(p2[y] - p1[y]) ? x : y;
    const bool ascending = p2[axis] >= p1[axis];
    auto before = [axis, ascending](G3Vertex* a, G3Vertex* b) {
        return ascending ? a->GetXYZ(axis) < b->GetXYZ(axis) : a->GetXYZ(axis) > b->GetXYZ(axis);
    };
    // An edge mostly carries one or two points.
    StableSort(vertices.begin(), vertices.end(), before, kInsertionSortPoints);
    split.resize(vertices.size() + 1);
    G3EdgeList::SplitEdge(surface, edge, static_cast<int>(vertices.size()), vertices.data(), split.data());
    for (G3Edge* piece : split) result.add(piece);
    delete edge;
}

}  // namespace trelvik::detail

#endif
