// Named tolerances of the two-dimensional contour Boolean (the contour
// sweep and its intersector). Each constant says the scale it acts in.
#ifndef TRELVIK_OPERATIONS_G3CONTOURTOLERANCE_H
#define TRELVIK_OPERATIONS_G3CONTOURTOLERANCE_H

// Distance along the sweep axis, in model units: a segment whose ends differ
// by less than this is horizontal; segments starting or ending within this
// above an event join it.
constexpr double G3TOL_SWEEP_LEVEL = 1e-6;

// Distance on the in-plane axis, in model units: current x values closer than
// this are tied (and ordered further along the sweep); boundary positions
// closer than this are one position; pieces of edges shorter than this are
// not made.
constexpr double G3TOL_SWEEP_X = 1e-6;

// Difference of slopes (change of x per unit of sweep), dimensionless, below
// which two span boundaries run in the same direction.
constexpr double G3TOL_SWEEP_SLOPE = 1e-6;

// Value of a line equation a*x + b*y + c (in squared model units) below which
// an end point lies on the other segment's line: such a pair has no proper
// crossing.
constexpr double G3TOL_SWEEP_LINE = 1e-6;

// Distance in the sweep plane, in model units, below which two result points
// are one vertex of the result (matched on the two plane axes only).
constexpr double G3TOL_SWEEP_VERTEX = 1e-5;

// Length in model units below which a result edge is not made.
constexpr double G3TOL_SWEEP_EDGE = 1e-6;

// Difference of z values, in model units, below which a horizontal segment
// carries its first z along its whole length.
constexpr double G3TOL_SWEEP_Z = 1e-6;

// Cells per axis of the reference point hash of the result vertices.
constexpr int G3SWEEP_HASH_CELLS = 12;

// The tie-breaking position lies this many box heights beyond the current
// sweep position.
constexpr double G3SWEEP_FAR_FACTOR = 10.0;

#endif
