// Named tolerances of the mesh model. Each constant says the scale it acts
// in; mesh code uses these names instead of bare literals. Helpers of the
// mesh model append their constants here, grouped by the class they serve.
#ifndef TRELVIK_MESH_G3TOLERANCE_H
#define TRELVIK_MESH_G3TOLERANCE_H

// --- Points, normals and texture coordinates ----------------------------

// Absolute distance, in model units, below which two points (or normals)
// are equal when no tolerance is passed. The comparison is strict: points
// exactly this far apart differ.
constexpr double G3TOL_POINT_EQUAL = 1e-6;

// Absolute distance in the (u, v) plane, in texture units, below which two
// texture coordinates are equal when no tolerance is passed (strict).
constexpr double G3TOL_TEXCOO_EQUAL = 1e-6;

// --- Intervals along a cut line (G3Interval, G3IntervalList) -------------

// Distance along the main coordinate, in model units: sort keys closer than
// this are equal (strict), pieces of a union or intersection must be longer
// than this to be kept, and two ranges farther apart than this do not meet.
constexpr double G3TOL_INTERVAL = 1e-6;

// --- Segment intersector (G3LineSegmentIntersector) ----------------------

// Distance in the projection plane, in model units: segments must be longer
// than this; starts within this of an event join its batch; sides of a line
// are 0 strictly below it; end points must lie strictly more than this inside
// the other segment; boxes overlap within it.
constexpr double G3TOL_SWEEP = 1e-6;

// --- Facet point and plane queries (G3Facet) -----------------------------

// Distance in the projection plane (or to a plane), in model units: the
// default tolerance of PointInFacet and the side tolerance (0 strictly below
// it) of the plane cut, the segment cut and the edge-side query.
constexpr double G3TOL_FACET_QUERY = 1e-6;

// --- Plane hash (G3FacetPlaneHash) ---------------------------------------

// Absolute difference of a unit-normal component: a facet is listed in every
// cell within this of its normal's components.
constexpr double G3TOL_PLANE_HASH_COMPONENT = 1e-6;

// Range of a unit-normal component's magnitude covered by the n cells of an
// axis (slightly above 1, so that a component of exactly 1 falls in cell n-1).
constexpr double G3TOL_PLANE_HASH_RANGE = 1.000003;

#endif
