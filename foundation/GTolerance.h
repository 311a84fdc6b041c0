// Named tolerances of the foundation. Each constant says the scale it acts in;
// code elsewhere in the foundation uses these names instead of bare literals.
#ifndef TRELVIK_FOUNDATION_GTOLERANCE_H
#define TRELVIK_FOUNDATION_GTOLERANCE_H

// --- Vectors and matrices -------------------------------------------------

// Absolute length, in model units, below which an axis, a plane normal, a
// frame edge or a row of a linear part counts as degenerate (zero).
constexpr double GTOL_VECTOR_LENGTH = 1e-6;

// Dimensionless margin for matrix entries: how far an entry may stray from
// 0 or 1 and still count as that value (identity test, perspective column,
// homogeneous weight, cos/sin tests of the decomposition).
constexpr double GTOL_MATRIX_ENTRY = 1e-6;

// Absolute bound on a 4x4 determinant below which a matrix is singular. The
// literal is the stored double just below 1e-18 (not the double nearest to
// 1e-18); stored transforms were classified with exactly this value.
constexpr double GTOL_DETERMINANT = 9.999999999999999e-19;

// --- Boxes ---------------------------------------------------------------

// Absolute margin, in model units, of the tolerant box overlap tests and the
// default widening of a box.
constexpr double GTOL_BOX_MARGIN = 1e-6;

// --- Path clipping and display scaling -----------------------------------

// Absolute distance, in the units of the clipped path, within which a polygon
// vertex counts as lying on the line of a clipped segment; also the least
// advance along the segment's sorting axis, measured from the segment's
// start, that a visible interval must reach to be reported.
constexpr double GTOL_CLIP_LINE = 1e-6;

// Dimensionless display scale below which GPress does not divide by the
// scale (it then counts as 1).
constexpr double GTOL_PRESS_SCALE = 1e-6;

#endif
