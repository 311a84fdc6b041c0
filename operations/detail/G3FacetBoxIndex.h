// Index over the boxes of a facet list, for ray tests that would otherwise
// look at every facet of the list for every ray.
#ifndef TRELVIK_OPERATIONS_DETAIL_G3FACETBOXINDEX_H
#define TRELVIK_OPERATIONS_DETAIL_G3FACETBOXINDEX_H

#include <cstdint>
#include <memory>
#include <vector>

class GArrayCollection;
class G3Facet;

namespace trelvik::detail {

// A uniform grid, about one cell per facet, over the boxes of the facets of
// one list. Each facet is entered under its reach: its own bounding box
// grown by the work margin, joined with its work box when it has a work
// record. A facet whose plane was not formed (all zero) takes part in no ray
// test and is left out.
//
// Candidates(p, q) answers the positions in the list (ascending, once each)
// of every facet whose reach the segment p-q passes through, and possibly a
// few more. A ray test run over the candidates in that order therefore
// meets every facet that can take part in its answer in the same order as a
// scan of the whole list: a crossing point, a start point lying in a facet
// and a segment grazing a facet all lie inside the facet's reach.
//
// The index reads the list and the facets' boxes when it is made: the list
// and the facets must not change while it is used. It keeps no marks on
// the facets.
class FacetBoxIndex {
public:
    explicit FacetBoxIndex(GArrayCollection* facets);
    FacetBoxIndex(const FacetBoxIndex&) = delete;
    FacetBoxIndex& operator=(const FacetBoxIndex&) = delete;

    GArrayCollection* List() const { return list; }
    // The size of the list when the index was made.
    int ListSize() const { return listSize; }

    // Replaces out by the candidate positions for the segment p-q.
    void Candidates(const double* p, const double* q, std::vector<int>* out);

    // False only when the point lies off the own box of the facet at the
    // position (the box of its vertices when the index was made) by more
    // than twice the tolerance on axis i or j: the facet point query with
    // that tolerance on those axes then answers that the point is not in
    // the facet. True for a position the index did not enter, or whose
    // facet had no box of its own.
    bool MayHold(int position, const double* point, int i, int j, double tolerance) const;

private:
    // The cell index of a coordinate on one axis, clamped into the grid.
    int CellOf(double coordinate, int axis) const;
    // Appends the unseen facets of the cells of the index box whose reach
    // the query segment meets.
    void Visit(const int* a, const int* b, std::vector<int>* out);
    // Whether the query segment passes through the kept reach at the
    // position, grown by the rounding pad.
    bool SegmentMeetsReach(int position) const;

    GArrayCollection* list;
    int listSize;
    int cells[3];
    double lower[3];
    double upper[3];
    double cellSize[3];
    // Cell c lists items[start[c]] .. items[start[c + 1] - 1].
    std::vector<int> start;
    std::vector<int> items;
    // The reach (minimum, then maximum) of the facet at each entered
    // position, in single precision rounded outward: a box that holds the
    // exact one only adds a candidate now and then. The reach holds the
    // facet's own box, so MayHold tests against it too: the allowance only
    // lets MayHold answer true a little more often, never false where the
    // own box would answer true. One table serves the placing, the
    // candidate test and MayHold, so that a pass touches as little fresh
    // memory as it can.
    std::unique_ptr<float[]> reach;
    // Per position: kNotEntered, kEntered (no own box: only a work box),
    // kEnteredWithOwnBox.
    std::vector<unsigned char> kind;
    // Rounding allowance of the grid walk, the candidate test and MayHold.
    double pad = 0.0;
    // The segment of the current query: start and direction.
    double segmentStart[3] = {0, 0, 0};
    double segmentDirection[3] = {0, 0, 0};
    // 1 / direction on each axis where it is not 0.
    double segmentInverse[3] = {0, 0, 0};
    // The query in which each facet position was last reported.
    std::vector<std::uint32_t> seen;
    // The query in which each cell was last read.
    std::vector<std::uint32_t> cellSeen;
    std::uint32_t query;
};

// The reach of a facet as the index enters it (see FacetBoxIndex); false
// when the facet has neither edges nor a work record.
bool FacetReach(G3Facet* f, double* lower, double* upper);

// The largest float at most x, and the smallest float at least x (an
// infinity where no finite float is); x is not NaN. The index keeps its
// reaches rounded outward by these.
float FloatDown(double x);
float FloatUp(double x);

}  // namespace trelvik::detail

#endif
