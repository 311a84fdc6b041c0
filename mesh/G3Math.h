// Planar and polygon computations shared by facets, contours and the solid
// operations, and the free line and plane helpers that sit beside them.
//
// Conventions: points are double[3]; a projection is named by two axis indices
// i and j (0 = x, 1 = y, 2 = z) and 2D quantities take i as the first and j as
// the second coordinate; polygons are given as a GIterator yielding
// G3Point-derived objects (usually a G3FacetVertexIterator). Planes are
// A, B, C, D with Ax + By + Cz + D = 0, and a plane routine that fails leaves
// (0, 0, 0, 0).
#ifndef TRELVIK_MESH_G3MATH_H
#define TRELVIK_MESH_G3MATH_H

#include <trelvik/foundation/TrelvikExport.h>

class GIterator;
class GEnvelope;
class G3Point;
class G3Vertex;

class TRELVIK_API G3Math {
    G3Math();

public:
    // --- Orientation in a projection -------------------------------------
    // Twice the signed area of triangle a, b, c in the (i, j) plane; positive
    // when it turns counter-clockwise.
    static double GetArea2(const double* a, const double* b, const double* c, int i, int j);
    // Sign of GetArea2: 0 below the area tolerance, otherwise +1 or -1.
    static int GetAreaSign(const double* a, const double* b, const double* c, int i, int j);
    static bool IsCollinear(const double* a, const double* b, const double* c, int i, int j);

    // Twice the signed area of the 2D triangle (a, b), (c, d), (e, f) taken at
    // its second point; the opposite sign to GetArea2 (negative when the
    // points turn counter-clockwise).
    static double CalcSquare(double a, double b, double c, double d, double e, double f);
    // The 2x2 determinant a*d - b*c.
    static double CalcSquare(double a, double b, double c, double d);
    // Newell's area vector of the closed polygon (twice its vector area).
    static void CalcSquare(GIterator* polygon, double* area);

    // Points on an edge of the triangle count as inside.
    static bool PointInTriangle(const double* p, const double* a, const double* b, const double* c,
                                int i, int j);
    static bool PointInTriangle(const double* p, G3Vertex* a, G3Vertex* b, G3Vertex* c, int i, int j);

    // 0 degenerate (no turn counted), 1 convex (one kind of turn), 2 concave.
    static int ConvexTest(GIterator* polygon, int i, int j);

    // Direction of b - a in the (i, j) plane in [0, 2pi), less start, brought
    // again into [0, 2pi).
    static double CalcAngle(const double* a, const double* b, double start, int i, int j);
    static double CalcAngle(G3Vertex* a, G3Vertex* b, double start, int i, int j);

    // Intersection of the unbounded lines a-b and c-d in the (i, j)
    // projection: 0 when parallel; otherwise 1, with out the point of line
    // a-b (in 3D) and *t its parameter along a-b.
    static int FindLineIntersection(const double* a, const double* b, const double* c, const double* d,
                                    int i, int j, double* out, double* t);

    // --- Axes and planes ----------------------------------------------------
    // The two axes other than the dominant component of the normal, in
    // ascending order; ties go to x, then to y.
    static void GetMaxCoo(const double* normal, int* i, int* j);
    // Newell's plane of the polygon with D through the centroid of its points.
    static bool FormPlaneEquation(GIterator* polygon, double* plane);
    // Unit normal of (b - a) x (c - a); false with (0, 0, 0) when degenerate.
    static bool CalculateNormal(const double* a, const double* b, const double* c, double* normal);
    // Plane of the largest triangle of the fan from the first point.
    static bool FormMaxPlane(GIterator* polygon, double* plane);
    // A plane for any point set, and its projection axes. True only when the
    // plane was formed from non-degenerate triangles of the points.
    static bool FormMaxPlaneCoo(GIterator* points, int* i, int* j, double* plane);
    // Box of the points; without a point the box is set empty and false is
    // returned.
    static bool FormEnvelope(GIterator* points, GEnvelope* box);
};

// The axis of {0, 1, 2} that is neither i nor j (for i != j).
TRELVIK_API int GetThirdCoo(int i, int j);
// True when p lies on the segment a-b (within the point tolerance).
TRELVIK_API bool PtOnSegment(G3Point* p, G3Point* a, G3Point* b);
// 0 when |x| is strictly below G3TOL_SIGN, otherwise +1 or -1.
TRELVIK_API int SignEps(double x);
// Scales the plane to a unit normal whose first non-zero component is positive.
TRELVIK_API bool NormalizePlaneEquation(const double* plane, double* out);
// The point common to three planes (Cramer's rule).
TRELVIK_API bool Plane3Intersect(const double* p1, const double* p2, const double* p3, G3Point* out);
// A direction (not normalised) of the line where two planes meet.
TRELVIK_API bool Plane2Intersect(const double* p1, const double* p2, double* dir);
// 0 when the line a-b is parallel to the plane, otherwise 3 with out the
// intersection.
TRELVIK_API int LinePlaneIntersect(const double* a, const double* b, const double* plane, double* out);
// Lines a1-a2 and b1-b2: 0 parallel and distinct, 1 crossing (x, y, z set),
// 2 the same line, 3 skew or not solvable.
TRELVIK_API int Line3Intersect(const double* a1, const double* a2, const double* b1, const double* b2,
                               double* x, double* y, double* z);
// Angle between two 3D vectors (neither may vanish).
TRELVIK_API double V3Angle(const double* u, const double* v);
// Angle in [0, 2pi) from the 2D vector u to the 2D vector v.
TRELVIK_API double V2AngleTo(const double* u, const double* v);
// Intersection of two 2D lines in slope form (the blend arcs use it).
TRELVIK_API void Line2Intersect(const double* a1, const double* a2, const double* b1, const double* b2,
                                double* x, double* y);
// a := a - b.
TRELVIK_API void V3Sub(double* a, const double* b);

#endif
