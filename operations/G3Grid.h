// Uniform grid of facet lists over a box: the candidate search of the
// Boolean engine and of the point queries.
#ifndef TRELVIK_OPERATIONS_G3GRID_H
#define TRELVIK_OPERATIONS_G3GRID_H

#include <trelvik/foundation/TrelvikExport.h>

class GArrayCollection;
class GCollection;
class GEnvelope;
class GObj;
class G3Facet;

// n x n x n cells over a box, each with a list of the facets entered into
// it. Cell (i, j, k) is entry i + (j + k * n) * n of the cell array; its
// list is made on the first insertion (capacity 32, growth step 64) and
// stays null while the cell is empty. The grid owns the cell lists and the
// cell array, not the facets.
//
// Queries report each facet once: they set the facet's Mark as they report
// it and clear Mark on their output before returning (OutFacets, the step
// they share, leaves clearing to its caller). A facet's Mark is cleared when
// it enters the grid.
//
// Index rule: a coordinate maps to (coordinate - minimum) / cell size
// truncated toward zero, clamped to 0 .. n - 1. The clamp is taken on the
// floating-point value before it is converted, so coordinates far outside
// the box (or not numbers, which map to 0) land on border cells without an
// out-of-range conversion.
//
// Not copyable: the grid owns its cell lists.
class TRELVIK_API G3Grid {
public:
    // Copies the box, grows it by G3TOL_GRID_MARGIN on every side, sets the
    // cell sizes (extent / n per axis) and makes n^3 empty cells. n below 1
    // counts as 1.
    G3Grid(GEnvelope* box, int n);
    G3Grid(const G3Grid&) = delete;
    G3Grid& operator=(const G3Grid&) = delete;
    // Deletes every cell list (not the facets in them) and the cell array.
    ~G3Grid();

    int GetSize() const { return n; }
    const double* GetMin() const { return minimum; }
    const double* GetMax() const { return maximum; }
    const double* GetCellSize() const { return cellSize; }

    // --- cells (indexes are the caller's to keep within 0 .. n - 1) ---
    GArrayCollection* Get(int i, int j, int k);
    // Stores a list pointer into the cell; a previous list is not deleted.
    void set(int i, int j, int k, GArrayCollection* list);
    // Appends object to the cell, making the cell's list first when needed.
    void Add(int i, int j, int k, GObj* object);

    // --- indexes ---
    // The value divided by the cell size of the axis, truncated toward zero:
    // no offset by the minimum corner and no clamp to the grid (only to the
    // range of int).
    int GetIndexX(double value) const;
    int GetIndexY(double value) const;
    int GetIndexZ(double value) const;
    // Each output receives two indexes, of the box's minimum and of its
    // maximum on that axis, by the index rule.
    void GetIndexes(GEnvelope* box, int* i, int* j, int* k) const;
    // The same for one point: one index per output.
    void GetIndexes(const double* p, int* i, int* j, int* k) const;

    // --- filling and queries ---
    // Clears the facet's Mark and adds it to every cell of the box's index
    // ranges.
    void AddFacet(G3Facet* facet, GEnvelope* box);
    // Orders each pair (smaller first), clamps them into the grid and
    // appends every object of the inclusive index box that has no Mark,
    // setting its Mark. The marks stay set: the caller clears them.
    void OutFacets(int i0, int i1, int j0, int j1, int k0, int k1, GCollection* out);
    // Appends to out, once each, every facet listed in a cell that the
    // segment p-q passes through; nothing when the segment misses the grid
    // box. out is not emptied first; Mark is cleared on all of out before
    // returning.
    void GetFacetByLine(const double* p, const double* q, GArrayCollection* out);
    // Empties out, then appends, once each, every facet that has edges and is
    // listed in a cell of the box's index ranges; Mark is cleared on all of
    // out before returning. The facet argument is not read: a facet in the
    // grid finds itself.
    void GetFacetsByFacet(G3Facet* facet, GEnvelope* box, GArrayCollection* out);

protected:
    // Outcode against the grid box: 1 x below, 2 x above, 4 y below, 8 y
    // above, 0x10 z below, 0x20 z above; bounds count as inside.
    int WCode(const double* p) const;
    // Clips the segment to the grid box in place (Cohen-Sutherland); the two
    // points may come back exchanged. False when it lies outside.
    bool Clip(double* p, double* q) const;

private:
    // The index rule on one axis.
    int IndexOf(double coordinate, int axis) const;

    int n;
    double cellSize[3];
    GArrayCollection** cells;
    double minimum[3];
    double maximum[3];
};

#endif
