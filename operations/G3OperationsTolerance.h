// Named tolerances of the solid operations. Each constant says the scale it
// acts in; code of the operations uses these names instead of bare literals.
// Helpers of the operations append their constants here, grouped by the
// class they serve.
#ifndef TRELVIK_OPERATIONS_G3OPERATIONSTOLERANCE_H
#define TRELVIK_OPERATIONS_G3OPERATIONSTOLERANCE_H

// --- Facet grid (G3Grid) --------------------------------------------------
// Absolute margin, in the grid's model units, by which the grid box is grown
// on every side, so that a box of zero extent on an axis still gives a
// positive cell size and points on the given box fall inside the grid.
constexpr double G3TOL_GRID_MARGIN = 2e-6;

// --- Boolean work records (G3BooleanFacetData) ----------------------------
// Absolute margin, in the working scale of the operation (model units times
// the Boolean scale while a Boolean runs, model units otherwise), by which a
// facet's work box is grown on every side.
constexpr double G3TOL_WORK_BOX_MARGIN = 1e-5;

#endif
