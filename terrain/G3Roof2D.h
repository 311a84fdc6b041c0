// Two-dimensional helpers of the roof generator, shared with the rest of the
// terrain code: segment crossing, line intersection, turn direction, slope
// planes and the self-crossing test of a roof ring. Everything works in x
// and y unless stated; the outline points may carry a z.
#ifndef TRELVIK_TERRAIN_G3ROOF2D_H
#define TRELVIK_TERRAIN_G3ROOF2D_H

#include <trelvik/foundation/TrelvikExport.h>

class G3Point;
class G3RoofVertex;

// Do segment p1-p2 and segment p3-p4 touch or cross? True when an end of
// one lies on the other (in three dimensions, within G3ROOF_TOL_LENGTH), or
// when in x-y they cross strictly inside both (parameters within
// (G3ROOF_TOL_PARAMETER, 1 - G3ROOF_TOL_PARAMETER)); parallel segments that
// do not touch at an end are false.
TRELVIK_API bool SegmentsCross(G3Point* p1, G3Point* p2, G3Point* p3, G3Point* p4);

// Intersection of the line through p and q with the line through r and s,
// in x-y: the point q + t (p - q) = s + u (r - s). False for parallel lines
// (t and u then untouched); t and u are not limited to [0, 1].
TRELVIK_API bool LinesIntersect2D(G3Point* p, G3Point* q, G3Point* r, G3Point* s, double* t, double* u);

// Turn at b of the path a, b, c: 1 clockwise, -1 counter-clockwise, 0 none
// (straight, reversed or degenerate).
TRELVIK_API int TurnDirection(G3Point* a, G3Point* b, G3Point* c);

// Does direction c->d turn clockwise from direction a->b, or run against it
// when the two are parallel?
TRELVIK_API bool TurnsClockwise(G3Point* a, G3Point* b, G3Point* c, G3Point* d);

// The four coefficients differ by less than G3ROOF_TOL_PLANE (Euclidean).
TRELVIK_API bool PlanesEqual(const double* e, const double* f);

// Slope plane of the edge p -> q: contains the edge and rises at the slope
// angle towards its right (the inside of a clockwise outline). False, with
// a zero plane, for a degenerate edge.
TRELVIK_API bool CalcPitchPlane(G3Point* p, G3Point* q, double angle, double plane[4]);

// True when two edges of the ring that share no vertex object touch or
// cross (SegmentsCross); a vertex on a non-adjacent edge counts.
TRELVIK_API bool IsSelfCrossing(G3RoofVertex* head);

#endif
