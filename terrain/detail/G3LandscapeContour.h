// Contour helpers of the terrain tools: ownership, orientation, the
// self-crossing and point-in-contour tests, segment offsets, and the open
// boundary of a surface.
#ifndef TRELVIK_TERRAIN_DETAIL_G3LANDSCAPECONTOUR_H
#define TRELVIK_TERRAIN_DETAIL_G3LANDSCAPECONTOUR_H

#include <vector>

class GArrayCollection;
class G3Edge;
class G3Point;
class G3Surface;

namespace trelvik {
namespace detail {

// Deletes every object of the collection, then clears it.
void DeleteItems(GArrayCollection* items);
// Reverses the order of the collection's items in place.
void ReverseContour(GArrayCollection* contour);
// Does a segment of the closed contour touch or cross a segment that is not
// its neighbour? The first and the last segment meet at the closing point
// and are not tested against each other.
bool IsContourSelfIntersecting(GArrayCollection* contour);
// Even-odd count of the contour's crossings with the upward ray from (x, y).
bool PointInContour2D(GArrayCollection* contour, double x, double y);
// Segment a-b moved sideways by width (to its left for a positive width),
// each end keeping its z. False, with nothing written, when a equals b.
bool OffsetSegment(const G3Point* a, const G3Point* b, double width, double* aOut, double* bOut);
// The edges of surface with no facet on a side, each once, ordered by id.
std::vector<G3Edge*> CollectBoundaryEdges(G3Surface* surface);
// The same set gathered from every vertex's edge ring (each edge is met
// twice, then sorted): the reference of CollectBoundaryEdges.
std::vector<G3Edge*> CollectBoundaryEdgesByRings(G3Surface* surface);

}  // namespace detail
}  // namespace trelvik

#endif
