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

// --- Surface repair (G3Surface repair operations) -------------------------

// Absolute distance, in model units (in unit-normal components for normals,
// in texture units for texture coordinates), below which vertex, normal and
// texture-coordinate merging treats two elements as one (strict).
constexpr double G3TOL_WELD = 1e-6;

// Absolute distance, in model units, of the T-junction split: a vertex is
// taken for an edge when it lies at least this far inside the edge's span on
// the edge's main axis and at most this far from the edge's line.
constexpr double G3TOL_TJUNCTION = 1e-6;

// Length, in unit-normal components, above which a normal is scaled to unit
// length before normal merging; shorter ones are merged as they are.
constexpr double G3TOL_NORMAL_LENGTH = 1e-6;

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

// --- Planar contours (G3EdgeList) -----------------------------------------

// Absolute distance, in model units measured in a contour's projection,
// within which contour work treats two points as one, a point as lying on a
// line or an edge, and a distance as not nearer: point-in-contour tests,
// the bridge ray's sides and hits, and degenerate vertex bisectors.
constexpr double G3TOL_CONTOUR = 1e-6;

// --- Poly-edges (G3PolyEdgeDataProvider) -----------------------------------

// Absolute distance, in model units, below which the first two points of the
// poly-edge data provider's current value count as one: the value is empty
// and opened poly-edges receive no record.
constexpr double G3TOL_POLYEDGE_EMPTY = 1e-3;

// --- Polygon and plane math, vertices, edges and facets -------------------
// (G3Math and the free polygon functions, G3Vertex, G3Edge, G3Facet)

// Absolute length, in model units: segments, edge projections and point
// distances at or below it are degenerate or coincident (PtOnSegment,
// FindProjection, corner interpolation along an edge, the scan line of
// G3Facet::Interpolate, CalcDepth's vertical-facet test, the normal length of
// NormalizePlaneEquation, the two-point fallback of FormMaxPlaneCoo) and the
// default tolerance of G3Facet::PlaneEquals (on D and on 1 - cos).
constexpr double G3TOL_LENGTH = 1e-6;

// Dead band of the sign decisions SignEps, the turns of G3Math::ConvexTest
// (a doubled 2D area, in squared model units) and the silhouette test of
// G3Edge::IsEdgeVisibleForDrawing (plane components and eye dot products): a
// magnitude strictly below it has sign 0.
constexpr double G3TOL_SIGN = 1e-6;

// Doubled triangle areas, lengths of unnormalised normals and 2D
// determinants, in squared model units: strictly below it they count as 0
// (GetAreaSign, FindLineIntersection, CalculateNormal, Newell planes, the
// triangle area of CalcRealSquareOfTriangle, GetCosAngle's length product).
constexpr double G3TOL_AREA = 1e-12;

// Determinants of plane normals (dimensionless for unit normals) below which
// three planes have no single common point or two planes no usable pair of
// equations (Plane3Intersect, Plane2Intersect); also the smallest usable
// coefficient when Plane2Intersect solves for one coordinate.
constexpr double G3TOL_PLANE_DET = 1e-6;

// Coarse tolerance of the line routines used by blending and cutting
// (LinePlaneIntersect, Line3Intersect, Line2Intersect), in model units or
// their products: a direction, cross product or slope difference strictly
// below it counts as 0 (parallel), and 2D points within it coincide.
constexpr double G3TOL_LINE = 1e-4;

// Squared length, in squared model units, above which the first vector of
// V2AngleTo has a direction.
constexpr double G3TOL_DIRECTION_SQ = 1e-9;

// Distance to its own plane, in model units, up to which a facet vertex
// keeps the facet flat (G3Facet::IsFlat).
constexpr double G3TOL_FLAT = 5e-7;

// --- Contour extraction (G3EdgeListSurface, G3EdgeList splitting) --------
// Absolute distance, in model units, within which the ends of a contour's
// edges become one vertex of the edge graph (the graph's point hash).
constexpr double G3TOL_GRAPH_MERGE = 1e-6;
// Distance in the projection plane, in model units: the start vertex of an
// extraction walk must lie higher (or, at the same height, farther right) by
// more than this; a start edge is horizontal when its rise is below it.
constexpr double G3TOL_GRAPH_START = 1e-6;
// Distance in the projection plane, in model units, of each of the two side
// probes from the midpoint of a group of coincident graph edges.
constexpr double G3TOL_GRAPH_PROBE_OFFSET = 0.5e-5;
// Length in the projection plane, in model units, below which an edge of
// the graph has no side normal (both probes fall on the midpoint).
constexpr double G3TOL_GRAPH_EDGE_LENGTH = 1e-6;

// --- Normals and orientation (G3Surface orientation) ---------------------
// Dimensionless ratio |(A, B)| / |(A, B, C)| of a plane normal above which a
// facet counts as steep: vertical lines neither start at it nor hit it, and
// it is oriented only through its neighbours.
constexpr double G3TOL_ORIENT_STEEP = 0.999;
// Dot product, in the units of a unit plane normal times a sum of corner
// normals, below minus which a facet's corner normals point against its
// plane and the facet is reversed.
constexpr double G3TOL_ORIENT_NORMALS = 1e-6;
// Box share of the XY quadtree of the orientation: a facet stays in a node
// whose rectangle, times this share, is smaller than the facet's XY box.
constexpr double G3TOL_ORIENT_TREE_SHARE = 0.4;

#endif
