// Index over the facets of one list for the few long rays of a
// classification pass: cheap to make, small in memory.
#ifndef TRELVIK_OPERATIONS_DETAIL_G3RAYFACETGRID_H
#define TRELVIK_OPERATIONS_DETAIL_G3RAYFACETGRID_H

#include <cstdint>
#include <memory>
#include <vector>

class GArrayCollection;
class G3Facet;

namespace trelvik::detail {

// A coarse uniform grid in which every facet is entered once, in the cell
// of the centre of its reach (that of FacetReach: its own bounding box grown
// by the work margin, joined with its work box). Each cell keeps the union of
// its facets' reaches. A facet whose reach is wider than half a cell on
// some axis is kept apart, with its own reach. A facet whose plane was not
// formed (all zero), or that has no reach, takes part in no ray test and is
// left out.
//
// Candidates(p, q) answers the positions in the list (ascending, once each)
// of every facet whose reach the segment p-q passes through, and more: the
// facets of each cell near the segment whose union the segment meets. A ray
// test run over the candidates in that order meets every facet that can
// take part in its answer in the same order as a scan of the whole list.
//
// Why no such facet is missed: a facet kept in a cell has a reach at most
// half a cell wide, so its centre lies within a quarter cell of any point
// of its reach. The query walks the segment in steps shorter than a cell
// and visits every cell that the box of a step, grown by a quarter cell and
// a rounding pad, meets; the centre of a facet whose reach the segment
// meets lies in such a grown box.
//
// It reads every facet's loop once and keeps four bytes per facet and a
// few dozen per cell, so that a pass
// of a handful of rays touches little memory that it has not used before.
// The list and its facets must not change while the index is used; the
// index keeps no marks on the facets.
class RayFacetGrid {
public:
    explicit RayFacetGrid(GArrayCollection* facets) : RayFacetGrid(facets, false) {}
    // With workBoxesHoldLoops, a facet with a proper work box takes that box
    // as its reach, without a walk of its loop. Precondition: every such
    // box was formed from its facet's corners, grown by the work margin,
    // and no corner has left the box formed then by more than the point
    // tolerance since (as in the classification passes of a Boolean
    // operation: its records are formed from complete loops, and the only
    // corners added to old loops later are cut ends within the point
    // tolerance of the edges they split). A crossing that a walk could count
    // then lies well inside the work box, and the answers stay the same.
    RayFacetGrid(GArrayCollection* facets, bool workBoxesHoldLoops);
    RayFacetGrid(const RayFacetGrid&) = delete;
    RayFacetGrid& operator=(const RayFacetGrid&) = delete;

    GArrayCollection* List() const { return list; }
    // The size of the list when the index was made.
    int ListSize() const { return listSize; }

    // Replaces out by the candidate positions for the segment p-q.
    void Candidates(const double* p, const double* q, std::vector<int>* out);

private:
    // The cell index of a coordinate on one axis, clamped into the grid.
    int CellOf(double coordinate, int axis) const;
    // Whether the segment of the current query meets the box (minimum,
    // then maximum) grown by the rounding pad.
    bool SegmentMeets(const double* box) const;
    // Appends the facets of the cells lo .. hi not yet read in this query
    // whose union the segment meets.
    void Visit(const int* lo, const int* hi, std::vector<int>* out);

    GArrayCollection* list;
    int listSize;
    int cells[3] = {1, 1, 1};
    double lower[3] = {0, 0, 0};
    double cellSize[3] = {1, 1, 1};
    double cellScale[3] = {1, 1, 1};  // 1 / cellSize
    // The union of every reach entered, grown by the pad: no reach lies
    // outside, so a query needs only the part of its segment inside.
    double reachLower[3] = {0, 0, 0};
    double reachUpper[3] = {0, 0, 0};
    bool any = false;
    // Rounding allowance of the walk and of the box tests.
    double pad = 0.0;
    // Cell c holds items[start[c]] .. items[start[c + 1] - 1], ascending.
    std::vector<int> start;
    std::vector<int> items;
    // Per cell the union of its facets' reaches (minimum, then maximum); an
    // empty cell's is never read.
    std::unique_ptr<double[]> cellReach;
    // The facets kept apart, ascending, and their reaches (six each).
    std::vector<int> wide;
    std::vector<double> wideReach;
    // The query in which each cell was last read.
    std::vector<std::uint32_t> cellSeen;
    std::uint32_t query = 0;
    // The segment of the current query: start, direction, and 1 / direction
    // on each axis where it is not 0.
    double segmentStart[3] = {0, 0, 0};
    double segmentDirection[3] = {0, 0, 0};
    double segmentInverse[3] = {0, 0, 0};
};

// The reach of a facet, in the plain form: its own bounding box
// (G3Facet::FormEnvelope) grown by the work margin when that box is
// proper, joined with its work box when that is proper; false when neither
// is. The grid forms the same box with the loop walked in place.
bool FacetReach(G3Facet* f, double* lower, double* upper);

}  // namespace trelvik::detail

#endif
