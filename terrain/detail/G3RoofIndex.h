// Spatial indexes of the roof sweep. They answer the same questions as a
// scan of every vertex or every pair of edges of a level, with the same
// results in the same order, but look only at the grid cells near the
// query.
#ifndef TRELVIK_TERRAIN_DETAIL_G3ROOFINDEX_H
#define TRELVIK_TERRAIN_DETAIL_G3ROOFINDEX_H

#include <utility>
#include <vector>

class G3RoofVertex;

namespace trelvik {
namespace detail {

typedef std::vector<std::pair<G3RoofVertex*, G3RoofVertex*>> RoofEdgePairs;

// Every ordered pair (p, q) of edges of the ring (named by their end
// vertices) that share no vertex and touch or cross (SegmentsCross), sorted
// by p's position in the ring from the head, then by q's. The plain form
// tests every pair and is the reference of the indexed one.
void CrossingEdgePairs(G3RoofVertex* ring, RoofEdgePairs* out);
void CrossingEdgePairsPlain(G3RoofVertex* ring, RoofEdgePairs* out);
// Whether CrossingEdgePairs would find a pair.
bool AnyCrossingEdgePair(G3RoofVertex* ring);

// The first pair (r of a, s of b, in ring order from the heads, a first)
// whose points are equal; false when the rings share no point. The plain
// form compares every pair and is the reference of the hashed one.
bool FirstCommonPoint(G3RoofVertex* a, G3RoofVertex* b, G3RoofVertex** r, G3RoofVertex** s);
bool FirstCommonPointPlain(G3RoofVertex* a, G3RoofVertex* b, G3RoofVertex** r, G3RoofVertex** s);

// Grid over one level ring for the section walk. Each vertex's id is set to
// its position from the head, so the ring must not change while the index
// is used (flags may).
class RoofLevelIndex {
public:
    explicit RoofLevelIndex(G3RoofVertex* ring);
    RoofLevelIndex(const RoofLevelIndex&) = delete;
    RoofLevelIndex& operator=(const RoofLevelIndex&) = delete;

    // Does p's point lie on the edge of some vertex q other than p and p's
    // successor (the edges that do not end at p)?
    bool PointOnOtherEdge(G3RoofVertex* p);
    // The vertices q, other than cur and its two neighbours, whose point
    // lies near cur's edge or whose edge passes near cur's point, in ring
    // order from the head: every vertex that the section walk's tests can
    // accept, and possibly more. The plain form lists every such vertex.
    void Candidates(G3RoofVertex* cur, std::vector<G3RoofVertex*>* out);
    static void CandidatesPlain(G3RoofVertex* ring, G3RoofVertex* cur, std::vector<G3RoofVertex*>* out);

private:
    void CellRange(double x0, double y0, double x1, double y1, int* i0, int* j0, int* i1, int* j1) const;
    template <class F> void VisitEdgesNear(double x, double y, F f);

    std::vector<G3RoofVertex*> vertices;
    double minX = 0, minY = 0, cell = 1;
    int nx = 1, ny = 1;
    // Per cell: the vertices whose edge box, and those whose point box,
    // meets the cell (by position).
    std::vector<std::vector<int>> edgeCells;
    std::vector<std::vector<int>> pointCells;
    std::vector<unsigned> stamp;
    unsigned stampValue = 0;
};

}  // namespace detail
}  // namespace trelvik

#endif
