// Named tolerances of the roof generator and of the two-dimensional helpers
// it shares with the rest of the terrain code. Each constant says the scale
// it acts in; roof code uses these names instead of bare literals.
#ifndef TRELVIK_TERRAIN_G3ROOFTOLERANCE_H
#define TRELVIK_TERRAIN_G3ROOFTOLERANCE_H

// Absolute length, in model units: points closer than this coincide, a
// point this near a segment lies on it, and two event heights or two vertex
// heights closer than this are one level.
constexpr double G3ROOF_TOL_LENGTH = 1e-6;

// Height, in model units: an event height this close above a level is that
// level's own event found again through another triple of planes. Used
// only when the next level found is not sound (an edge runs backwards, or
// two edges pass through each other), where events less than
// G3ROOF_TOL_LENGTH above the level must still be told apart.
constexpr double G3ROOF_TOL_LEVEL_GAP = 1e-10;

// Dimensionless margin of the crossing parameters of SegmentsCross: a
// crossing counts only strictly inside (margin, 1 - margin) of both
// segments; the ends are taken in by the point-on-segment tests instead.
constexpr double G3ROOF_TOL_PARAMETER = 1e-6;

// Two-dimensional determinants (squared model units) strictly below this
// make two lines parallel.
constexpr double G3ROOF_TOL_DET = 1e-6;

// Dead band of the turn tests (the z of the cross product of two unit
// directions, dimensionless): a magnitude strictly below it is no turn.
constexpr double G3ROOF_TOL_TURN = 1e-6;

// Dimensionless margin of the parallel-edge test | |d1 . d2| - 1 | of two
// unit edge directions, and of the plane distance of PlanesEqual.
constexpr double G3ROOF_TOL_PARALLEL = 1e-6;
constexpr double G3ROOF_TOL_PLANE = 1e-6;

// Slope angles, in radians, whose magnitude is below this are no slope.
constexpr double G3ROOF_TOL_ANGLE = 1e-6;

// Roof thickness, in model units, above which a roof is thick.
constexpr double G3ROOF_TOL_THICKNESS = 1e-6;

// Distance, in model units, ahead of a pitch's first base edge from which
// the pitch's polygons are sorted by distance.
constexpr double G3ROOF_SORT_REFERENCE_DISTANCE = 100000.0;

// Sweep budget: ExtractSection gives up after this many steps per squared
// ring vertex count (a level whose touching points send the walk round in
// circles has no section).
constexpr long G3ROOF_SECTION_STEP_FACTOR = 4;

#endif
