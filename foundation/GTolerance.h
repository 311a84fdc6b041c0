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

#endif
