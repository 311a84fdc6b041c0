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

// --- Ray tests (G3BooleanCalculator) ---------------------------------------
// Absolute plane value, in the working scale, below which a point counts as
// lying on a facet's plane (side 0) and within which a point lies in a facet.
constexpr double G3TOL_RAY_SIDE = 1e-6;
// Absolute plane value, in the working scale, that the end of a ray leaving
// a plane must exceed; also the growth of the box of a tested segment.
constexpr double G3TOL_RAY_ACCEPT = 1e-5;
// Tries of the random ray leaving a plane.
constexpr int G3RAY_PLANE_TRIES = 100;

// --- Solids builder (G3SolidsBuilder) ---------------------------------------
// Radius, in model units, that a sphere must exceed to be built.
constexpr double G3TOL_SPHERE_RADIUS = 1e-6;
// Dot product of an offset facet's normal with its source facet's normal
// below which the offset facet counts as turned over and is dropped.
constexpr double G3TOL_SHELL_TURNED = 1e-6;

// --- Edge and corner blending (G3BooleanCalculator::Blend, BlendCorner) ----
// Angle, in radians, within which two blended facets count as folded onto
// each other (0) or lying in one plane (pi), and a corner edge as running
// along the corner's axis.
constexpr double G3TOL_BLEND_ANGLE = 1e-6;
// Plane component, dimensionless for a unit normal, below which the arc's
// rotation onto the XY plane takes a right angle instead of the arc tangent.
constexpr double G3TOL_BLEND_ROTATION = 1e-14;
// Absolute growth, in model units, of the facet boxes that the blend's ray
// and ball searches test, so that hits within the point tolerance of a
// facet's outline are never filtered out; grows with the extent of the
// solid by G3TOL_BLEND_BOX_RELATIVE.
constexpr double G3TOL_BLEND_BOX = 1e-5;
constexpr double G3TOL_BLEND_BOX_RELATIVE = 1e-9;

// --- Cutting pass: cut ends on shared edges (G3BooleanCalculator::Divide) ---
// Absolute distance, in the working scale, within which the end of a cut
// segment lies on an edge of its facet, and within which it meets an end of
// the edge or an end of the other facet's cuts.
constexpr double G3TOL_CUT_END_ON_EDGE = 1e-6;

#endif
