/*
 * Computes planar and polygon geometry on double[3] coordinates: signed areas and turns in a
 * chosen two-axis projection, plane equations with their projection axes, point-on-segment tests,
 * and line and plane intersections. Polygon routines read their points from a GIterator once. Some
 * stream the points, while others gather the coordinate pointers into a PointList because they
 * need neighbours on both sides and indices that wrap around. Planes come from NewellPlane or
 * CalcRealSquareOfTriangle, and FormMaxPlaneCoo passes the resulting normal to GetMaxCoo to choose
 * the axes that the orientation routines take as i and j. Degenerate input is judged by the G3TOL_
 * tolerances and reported through return values.
 */
#include <trelvik/mesh/G3Math.h>

#include <cmath>

#include <trelvik/foundation/GEnvelope.h>
#include <trelvik/foundation/detail/GSmallList.h>
#include <trelvik/foundation/GMatrix.h>
#include <trelvik/foundation/GObj.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Point.h>
#include <trelvik/mesh/G3Tolerance.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/mesh/detail/G3NewellPlane.h>

namespace {

// A full turn, as the angle routines bring their results into [0, 2pi).
constexpr double G3_TWO_PI = 6.283185307179586;
// Slope given to a vertical line by Line2Intersect.
constexpr double G3_VERTICAL_SLOPE = 10000.0;

// Coordinates of the points an iterator yields, gathered for the routines
// that need neighbours on both sides. The pointers stay owned by the points.
class PointList {
public:
    // Polygons of up to 16 points (nearly every facet) are held without a
    // heap allocation.
    explicit PointList(GIterator* it) {
        while (it->hasNext()) m_Points.push_back(Coo(it->next()));
    }
    int Size() const { return m_Points.size(); }
    const double* operator[](int k) const { return m_Points[k]; }
    const double* const* Data() const { return m_Points.data(); }
    // Index k taken around the polygon.
    const double* Around(int k) const {
        const int n = Size();
        // Folds any k, negative ones included, onto 0..n-1. For n = 5 and k = -1, -1 % 5 is -1,
        // and (-1 + 5) % 5 gives 4, the last point. The list must not be empty, and its only
        // caller here reaches it with more than two points.
        return m_Points[((k % n) + n) % n];
    }

    // Each object the iterators yield is taken to be a G3Point, and the pointer refers into that
    // point's own coordinates.
    static const double* Coo(GObj* o) { return static_cast<G3Point*>(o)->GetXYZ(); }

private:
    trelvik::detail::SmallList<const double*, 16> m_Points;
};

// Sign of x with a dead band of half-width eps.
int SignWithin(double x, double eps) {
    // The band is open, so an |x| exactly equal to eps already counts as +1 or -1.
    if (std::fabs(x) < eps) return 0;
    return x > 0.0 ? 1 : -1;
}

// Keeps acos arguments in [-1, 1], since rounding in a normalised dot product can overshoot
// slightly and acos would then give NaN.
double Clamp1(double x) {
    if (x > 1.0) return 1.0;
    if (x < -1.0) return -1.0;
    return x;
}

}  // namespace

// Newell's plane of the closed polygon pts[0..n-1], relative to its first
// point, with D through the centroid.
bool trelvik::detail::NewellPlane(const double* const* pts, int n, double* plane) {
    // Zeroed first so that every failing return leaves the plane (0, 0, 0, 0).
    plane[0] = plane[1] = plane[2] = plane[3] = 0.0;
    if (n < 3) return false;
    const double* p0 = pts[0];
    double nrm[3] = {0.0, 0.0, 0.0};
    double sum[3] = {0.0, 0.0, 0.0};
    for (int k = 0; k < n; ++k) {
        const double* prev = pts[(k + n - 1) % n];
        const double* cur = pts[k];
        const double* next = pts[(k + 1) % n];
        // Each point is paired with its neighbours (prev - next). Subtracting p0 leaves the total
        // unchanged, because the prev - next differences cancel around the loop, and it keeps the
        // factors small far from the origin. For the square (0,0,0), (1,0,0), (1,1,0), (0,1,0),
        // only k = 2 and k = 3 add to nrm[2], 1 each, giving (0, 0, 2).
        nrm[0] += (prev[1] - next[1]) * (cur[2] - p0[2]);
        nrm[1] += (prev[2] - next[2]) * (cur[0] - p0[0]);
        nrm[2] += (prev[0] - next[0]) * (cur[1] - p0[1]);
        V3Add(sum, cur);
    }
    const double len = V3Length(nrm);
    // nrm is twice the vector area, so collinear or zero-area polygons fail here.
    if (len < G3TOL_AREA) return false;
    for (int k = 0; k < 3; ++k) plane[k] = nrm[k] / len;
    V3Scale(sum, 1.0 / n);
    // D puts the plane through the mean of the points. For the square above, the centroid (0.5,
    // 0.5, 0) gives D = 0.
    plane[3] = -V3Dot(sum, plane);
    return true;
}

// --- Orientation in a projection ---------------------------------------------

double G3Math::GetArea2(const double* a, const double* b, const double* c, int i, int j) {
    // Cross product of b - a and c - a in the chosen axes. With i = 0, j = 1, a = (0,0), b = (1,0)
    // and c = (0,1) give 1.
    return (b[i] - a[i]) * (c[j] - a[j]) - (c[i] - a[i]) * (b[j] - a[j]);
}

int G3Math::GetAreaSign(const double* a, const double* b, const double* c, int i, int j) {
    // Nearly collinear triples answer 0, which IsCollinear and PointInTriangle rely on.
    return SignWithin(GetArea2(a, b, c, i, j), G3TOL_AREA);
}

bool G3Math::IsCollinear(const double* a, const double* b, const double* c, int i, int j) {
    return GetAreaSign(a, b, c, i, j) == 0;
}

double G3Math::CalcSquare(double a, double b, double c, double d, double e, double f) {
    // Cross product of (a, b) - (c, d) with (e, f) - (c, d), that is, the turn at the middle
    // point, as ConvexTest uses it.
    return (a - c) * (f - d) - (b - d) * (e - c);
}

double G3Math::CalcSquare(double a, double b, double c, double d) { return a * d - b * c; }

void G3Math::CalcSquare(GIterator* polygon, double* area) {
    V3Zero(area);
    const double* first = nullptr;
    const double* s = nullptr;
    // Adds the Newell terms of one edge s0 -> t; each component multiplies a difference in one
    // axis by a sum in another.
    auto add = [area](const double* s0, const double* t) {
        area[0] += (s0[1] - t[1]) * (s0[2] + t[2]);
        area[1] += (s0[2] - t[2]) * (s0[0] + t[0]);
        area[2] += (s0[0] - t[0]) * (s0[1] + t[1]);
    };
    while (polygon->hasNext()) {
        const double* t = PointList::Coo(polygon->next());
        if (!first) first = t;
        else add(s, t);
        s = t;
    }
    // Closes the loop with the edge from the last point back to the first. Empty input leaves the
    // zero vector, and a single point adds a zero edge from itself to itself.
    if (first) add(s, first);
}

bool G3Math::PointInTriangle(const double* p, const double* a, const double* b, const double* c, int i,
                             int j) {
    const int s1 = GetAreaSign(a, b, p, i, j);
    const int s2 = GetAreaSign(b, c, p, i, j);
    const int s3 = GetAreaSign(c, a, p, i, j);
    // Zero signs pass both tests, so points on an edge or vertex count as inside, and either
    // winding of a, b, c works.
    return (s1 >= 0 && s2 >= 0 && s3 >= 0) || (s1 <= 0 && s2 <= 0 && s3 <= 0);
}

bool G3Math::PointInTriangle(const double* p, G3Vertex* a, G3Vertex* b, G3Vertex* c, int i, int j) {
    return PointInTriangle(p, a->GetXYZ(), b->GetXYZ(), c->GetXYZ(), i, j);
}

int G3Math::ConvexTest(GIterator* polygon, int i, int j) {
    PointList pts(polygon);
    const int n = pts.Size();
    // Two points also yield no turn and answer 0, because neither the loop nor the closing turns
    // run.
    if (n < 2) return 0;
    int negative = 0, positive = 0;
    auto turn = [&](const double* q, const double* p, const double* r) {
        // Uses G3TOL_SIGN, not the area tolerance of GetAreaSign. Straight vertices fall in the
        // band and count as neither kind of turn.
        const int s = SignWithin(CalcSquare(q[i], q[j], p[i], p[j], r[i], r[j]), G3TOL_SIGN);
        if (s < 0) ++negative;
        else if (s > 0) ++positive;
    };
    // Turns at points 1 to n-2. The two closing calls add the last and the first point, so each
    // vertex is tested once.
    for (int k = 2; k < n; ++k) turn(pts[k - 2], pts[k - 1], pts[k]);
    if (n >= 3) {
        turn(pts[n - 2], pts[n - 1], pts[0]);  // the turn at the last point
        turn(pts[n - 1], pts[0], pts[1]);      // and at the first point
    }
    if (negative && positive) return 2;
    if (negative || positive) return 1;
    return 0;
}

double G3Math::CalcAngle(const double* a, const double* b, double start, int i, int j) {
    // atan2 answers in (-pi, pi]; adding 2pi to a negative result moves it into [0, 2pi).
    double angle = std::atan2(b[j] - a[j], b[i] - a[i]);
    if (angle < 0.0) angle += G3_TWO_PI;
    angle -= start;
    // fmod keeps the sign of its dividend, so when start exceeds the angle the result is negative
    // and the next line lifts it. For a = (0,0), b = (0,-1) and start = pi, -pi/2 becomes 3pi/2,
    // and subtracting pi leaves pi/2.
    angle = std::fmod(angle, G3_TWO_PI);
    if (angle < 0.0) angle += G3_TWO_PI;
    // A tiny negative value plus 2pi can round to exactly 2pi, and this line keeps the result
    // below it.
    if (angle >= G3_TWO_PI) angle -= G3_TWO_PI;
    return angle;
}

double G3Math::CalcAngle(G3Vertex* a, G3Vertex* b, double start, int i, int j) {
    return CalcAngle(a->GetXYZ(), b->GetXYZ(), start, i, j);
}

int G3Math::FindLineIntersection(const double* a, const double* b, const double* c, const double* d, int i,
                                 int j, double* out, double* t) {
    // 2D cross product of the two directions; it vanishes for lines that are parallel in the
    // projection.
    const double den = (b[i] - a[i]) * (d[j] - c[j]) - (b[j] - a[j]) * (d[i] - c[i]);
    if (std::fabs(den) < G3TOL_AREA) return 0;
    // s is the parameter along a-b. For a = (0,0), b = (2,0), c = (1,-1) and d = (1,1), den = 4, s
    // = 0.5 and out = (1, 0).
    const double s = ((a[j] - c[j]) * (d[i] - c[i]) - (a[i] - c[i]) * (d[j] - c[j])) / den;
    // All three coordinates follow a-b, so the third axis of out comes from line a-b alone.
    for (int k = 0; k < 3; ++k) out[k] = a[k] + s * (b[k] - a[k]);
    if (t) *t = s;
    return 1;
}

// --- Axes and planes ------------------------------------------------------------

void G3Math::GetMaxCoo(const double* normal, int* i, int* j) {
    const double a = std::fabs(normal[0]);
    const double b = std::fabs(normal[1]);
    const double c = std::fabs(normal[2]);
    // Dropping the axis where the normal is largest keeps the most area in the projection. The
    // normal (0.1, -0.9, 0.3) drops y, giving i = 0 and j = 2.
    if (a >= b && a >= c) {
        *i = 1;
        *j = 2;
    } else if (b >= c) {
        *i = 0;
        *j = 2;
    } else {
        *i = 0;
        *j = 1;
    }
}

bool G3Math::FormPlaneEquation(GIterator* polygon, double* plane) {
    PointList pts(polygon);
    return trelvik::detail::NewellPlane(pts.Data(), pts.Size(), plane);
}

bool G3Math::CalculateNormal(const double* a, const double* b, const double* c, double* normal) {
    double u[3], w[3];
    V3Diff(b, a, u);
    V3Diff(c, a, w);
    V3Cross(u, w, normal);
    const double len = V3Length(normal);
    if (len < G3TOL_AREA) {
        V3Zero(normal);
        return false;
    }
    V3Scale(normal, 1.0 / len);
    return true;
}

double G3Facet::CalcRealSquareOfTriangle(const double* a, const double* b, const double* c, double* plane) {
    double u[3], w[3], n[3];
    V3Diff(b, a, u);
    V3Diff(c, a, w);
    V3Cross(u, w, n);
    const double len = V3Length(n);
    if (len < G3TOL_AREA) {
        plane[0] = plane[1] = plane[2] = plane[3] = 0.0;
        return 0.0;
    }
    for (int k = 0; k < 3; ++k) plane[k] = n[k] / len;
    double centroid[3];
    for (int k = 0; k < 3; ++k) centroid[k] = (a[k] + b[k] + c[k]) / 3.0;
    plane[3] = -V3Dot(plane, centroid);
    // |n| is twice the area. Unit legs along x and y give len = 1, an area of 0.5 and the plane z
    // = 0 through the centroid.
    return len / 2.0;
}

bool G3Math::FormMaxPlane(GIterator* polygon, double* plane) {
    plane[0] = plane[1] = plane[2] = plane[3] = 0.0;
    PointList pts(polygon);
    const int n = pts.Size();
    // Two points form no fan triangle, so best stays 0 and the call fails below.
    if (n < 2) return false;
    double best = 0.0;
    double bestPlane[4] = {0.0, 0.0, 0.0, 0.0};
    // Fan triangles (0, k-1, k). The largest triangle's normal is the least disturbed by
    // near-collinear triples, and its plane passes through that triangle's centroid rather than
    // the polygon's.
    for (int k = 2; k < n; ++k) {
        double tri[4];
        const double area = G3Facet::CalcRealSquareOfTriangle(pts[0], pts[k - 1], pts[k], tri);
        if (area > best) {
            best = area;
            V4Copy(bestPlane, tri);
        }
    }
    if (best < G3TOL_AREA) return false;
    V4Copy(plane, bestPlane);
    return true;
}

bool G3Math::FormMaxPlaneCoo(GIterator* points, int* i, int* j, double* plane) {
    PointList pts(points);
    const int n = pts.Size();
    const double* u = nullptr;
    const double* w = nullptr;

    if (n > 2) {
        double acc[4] = {0.0, 0.0, 0.0, 0.0};
        int formed = 0;
        for (int k = 0; k < n; ++k) {
            // Each point together with its wrapped predecessor and successor, so every corner
            // contributes.
            const double* tri[3] = {pts.Around(k - 1), pts[k], pts.Around(k + 1)};
            double p[4];
            if (!trelvik::detail::NewellPlane(tri, 3, p)) continue;
            // Normals of corners that turn the other way are flipped to agree with the running sum
            // instead of cancelling it. The first normal meets a zero sum, so its dot is 0 and it
            // is kept as it is.
            const double s = V3Dot(acc, p) >= 0.0 ? 1.0 : -1.0;
            for (int m = 0; m < 4; ++m) acc[m] += s * p[m];
            ++formed;
        }
        if (formed > 0) {
            // Every accumulated normal is a unit vector turned towards the sum,
            // so the sum is at least 1 long. Dividing D by the same length
            // keeps the plane through the points even when some triangles
            // were collinear and did not contribute.
            const double len = V3Length(acc);
            for (int m = 0; m < 4; ++m) plane[m] = acc[m] / len;
            GetMaxCoo(plane, i, j);
            return true;
        }
        // All points collinear: the farthest consecutive pair spans the line.
        double best = -1.0;
        for (int k = 0; k < n; ++k) {
            // The pairs include the closing one, from the last point back to the first.
            const double d = V3Distance(pts[k], pts.Around(k + 1));
            if (d > best) {
                best = d;
                u = pts[k];
                w = pts.Around(k + 1);
            }
        }
    } else if (n == 2) {
        u = pts[0];
        w = pts[1];
    } else {
        *i = 0;
        *j = 1;
        plane[0] = plane[1] = 0.0;
        plane[2] = 1.0;
        // With no points the plane is z = 0; with one point it is the horizontal plane through
        // that point, D = -z.
        plane[3] = n == 1 ? -pts[0][2] : 0.0;
        return false;
    }

    // When u and w are too close to give a direction, the z axis serves as the normal.
    if (V3Distance(u, w) >= G3TOL_LENGTH) {
        V3OrtoVector(u, w, plane);
        V3Normalize(plane);
    } else {
        plane[0] = plane[1] = 0.0;
        plane[2] = 1.0;
    }
    plane[3] = -V3Dot(u, plane);
    GetMaxCoo(plane, i, j);
    // Returns false even though plane, i and j are set, because this plane comes from a line or
    // from fewer than three points.
    return false;
}

bool G3Math::FormEnvelope(GIterator* points, GEnvelope* box) {
    bool any = false;
    while (points->hasNext()) {
        const double* p = PointList::Coo(points->next());
        // The first point initialises the box and each later point extends it.
        if (any) box->Add(p);
        else box->Init(p);
        any = true;
    }
    if (!any) GEnvelope::InitDefault(box);
    return any;
}

// --- Free functions ---------------------------------------------------------------

int GetThirdCoo(int i, int j) { return 3 - i - j; }

bool PtOnSegment(G3Point* p, G3Point* a, G3Point* b) {
    double d[3];
    V3Diff(b->GetXYZ(), a->GetXYZ(), d);
    V3Normalize(d);
    const double sp = V3Dot(p->GetXYZ(), d);
    const double sa = V3Dot(a->GetXYZ(), d);
    const double sb = V3Dot(b->GetXYZ(), d);
    // The direction is normalised, so sa, sb and sp are positions along a-b; a segment of
    // near-zero length fails here.
    if (std::fabs(sa - sb) < G3TOL_LENGTH) return false;
    // t is 1 at a and 0 at b. For a = (0,0,0), b = (2,0,0) and p = (1,0,0), t = (1 - 2) / (0 - 2)
    // = 0.5.
    const double t = (sp - sb) / (sa - sb);
    if (!(t > -G3TOL_LENGTH && t < 1.0 + G3TOL_LENGTH)) return false;
    double q[3];
    for (int k = 0; k < 3; ++k) q[k] = t * a->GetXYZ()[k] + (1.0 - t) * b->GetXYZ()[k];
    // The point at t must also lie near p, which rejects points beside the segment whose
    // projections fall inside it.
    return V3Distance(q, p->GetXYZ()) < G3TOL_LENGTH;
}

int SignEps(double x) { return SignWithin(x, G3TOL_SIGN); }

bool NormalizePlaneEquation(const double* plane, double* out) {
    int s = SignEps(plane[0]);
    // The first component outside the sign band sets the sign. (0, -2, 0, 4) takes s = -1 from B
    // and becomes (0, 2, 0, -4), then (0, 1, 0, -2) after dividing by the length 2.
    if (s == 0) s = SignEps(plane[1]);
    if (s == 0) s = SignEps(plane[2]);
    if (s == 0) return false;
    for (int k = 0; k < 4; ++k) out[k] = s * plane[k];
    const double len = V3Length(out);
    // The negated comparison also rejects a NaN length.
    if (!(len > G3TOL_LENGTH)) return false;
    for (int k = 0; k < 4; ++k) out[k] /= len;
    return true;
}

bool Plane3Intersect(const double* p1, const double* p2, const double* p3, G3Point* out) {
    const double det = Det3x3(p1[0], p2[0], p3[0], p1[1], p2[1], p3[1], p1[2], p2[2], p3[2]);
    if (std::fabs(det) < G3TOL_PLANE_DET) return false;
    double* xyz = out->GetXYZ();
    // Cramer's rule for Ax + By + Cz = -D: each coordinate replaces its column with the D values,
    // and the leading minus moves D to the right-hand side.
    xyz[0] = -Det3x3(p1[3], p2[3], p3[3], p1[1], p2[1], p3[1], p1[2], p2[2], p3[2]) / det;
    xyz[1] = -Det3x3(p1[0], p2[0], p3[0], p1[3], p2[3], p3[3], p1[2], p2[2], p3[2]) / det;
    xyz[2] = -Det3x3(p1[0], p2[0], p3[0], p1[1], p2[1], p3[1], p1[3], p2[3], p3[3]) / det;
    return true;
}

bool Plane2Intersect(const double* p1, const double* p2, double* dir) {
    const double A1 = p1[0], B1 = p1[1], C1 = p1[2], D1 = p1[3];
    const double A2 = p2[0], B2 = p2[1], C2 = p2[2], D2 = p2[3];
    const double eps = G3TOL_PLANE_DET;
    V3Zero(dir);
    double q[2][3];
    // x from whichever plane has a usable A, for known y and z.
    auto solveX = [&](double y, double z, double* x) {
        if (std::fabs(A1) > eps) *x = -(B1 * y + C1 * z + D1) / A1;
        else if (std::fabs(A2) > eps) *x = -(B2 * y + C2 * z + D2) / A2;
        else return false;
        return true;
    };
    // Each branch takes a 2x2 minor that does not vanish, sets the free coordinate to 0 and then
    // to 1, and solves for the other two. For the planes z = 0 and y = 0, only dBC = 1 is
    // non-zero, giving the points (0,0,0) and (1,0,0).
    const double dAB = A1 * B2 - A2 * B1;
    const double dAC = A1 * C2 - A2 * C1;
    const double dBC = B2 * C1 - B1 * C2;
    if (std::fabs(dAB) > eps) {
        for (int k = 0; k < 2; ++k) {
            const double z = k;
            const double y = (A2 * (C1 * z + D1) - A1 * (C2 * z + D2)) / dAB;
            if (!solveX(y, z, &q[k][0])) return false;
            q[k][1] = y;
            q[k][2] = z;
        }
    } else if (std::fabs(dAC) > eps) {
        for (int k = 0; k < 2; ++k) {
            const double y = k;
            const double z = (A2 * (B1 * y + D1) - A1 * (B2 * y + D2)) / dAC;
            if (!solveX(y, z, &q[k][0])) return false;
            q[k][1] = y;
            q[k][2] = z;
        }
    } else if (std::fabs(dBC) > eps) {
        for (int k = 0; k < 2; ++k) {
            const double x = k;
            const double z = (B1 * (A2 * x + D2) - B2 * (A1 * x + D1)) / dBC;
            double y;
            if (std::fabs(B1) > eps) y = -(A1 * x + C1 * z + D1) / B1;
            else if (std::fabs(B2) > eps) y = -(A2 * x + C2 * z + D2) / B2;
            else return false;
            q[k][0] = x;
            q[k][1] = y;
            q[k][2] = z;
        }
    } else {
        return false;
    }
    // dir is q[0] - q[1], so its length and sign depend on the branch taken; in the example above
    // it is (-1, 0, 0).
    V3Diff(q[0], q[1], dir);
    return true;
}

int LinePlaneIntersect(const double* a, const double* b, const double* plane, double* out) {
    double d[3];
    V3Diff(b, a, d);
    const double den = V3Dot(plane, d);
    if (std::fabs(den) < G3TOL_LINE) return 0;
    // out = a - s(b - a) lies on the plane. For a = (0,0,1), b = (0,0,3) and the plane z = 0, den
    // = 2, s = 0.5 and out is the origin.
    const double s = (V3Dot(plane, a) + plane[3]) / den;
    for (int k = 0; k < 3; ++k) out[k] = a[k] - d[k] * s;
    return 3;
}

int Line3Intersect(const double* a1, const double* a2, const double* b1, const double* b2, double* x,
                   double* y, double* z) {
    const double eps = G3TOL_LINE;
    double d1[3], d2[3], w[3], c12[3], c1w[3], c2w[3];
    V3Diff(a2, a1, d1);
    V3Diff(b2, b1, d2);
    V3Diff(b1, a1, w);
    V3Cross(d1, d2, c12);
    V3Cross(d1, w, c1w);
    V3Cross(d2, w, c2w);
    const double H = std::fabs(c12[0]) + std::fabs(c12[1]) + std::fabs(c12[2]);
    const double I = std::fabs(c1w[0]) + std::fabs(c1w[1]) + std::fabs(c1w[2]);
    const double J = std::fabs(V3Dot(d1, c2w));
    if (H < eps) return I >= eps ? 0 : 2;
    if (J >= eps) return 3;

    // The coordinate planes xy, yz, xz in this order, as (first, second) axes.
    static const int planes[3][2] = {{0, 1}, {1, 2}, {0, 2}};
    for (const auto& pl : planes) {
        const int p = pl[0], q = pl[1];
        const double cross = d1[p] * d2[q] - d1[q] * d2[p];
        // Uses the first coordinate plane in which the projected directions are not parallel to
        // find s along line a.
        if (std::fabs(cross) <= eps) continue;
        const double s = (w[p] * d2[q] - w[q] * d2[p]) / cross;
        const double xp = a1[p] + s * d1[p];
        double out[3];
        // When d1 barely moves along p, the point is rebuilt from line b instead. Because the
        // projected cross is non-zero, d2[p] cannot vanish then.
        if (std::fabs(d1[p]) > eps) {
            const double t = (xp - a1[p]) / d1[p];
            for (int k = 0; k < 3; ++k) out[k] = a1[k] + t * d1[k];
        } else {
            const double t = (xp - b1[p]) / d2[p];
            for (int k = 0; k < 3; ++k) out[k] = b1[k] + t * d2[k];
        }
        out[p] = xp;
        *x = out[0];
        *y = out[1];
        *z = out[2];
        return 1;
    }
    // Reached only when H passes the tolerance but no single projected cross product does.
    return 3;
}

double V3Angle(const double* u, const double* v) {
    return std::acos(Clamp1(V3Dot(u, v) / (V3Length(v) * V3Length(u))));
}

double V2AngleTo(const double* u, const double* v) {
    double alpha = 0.0, beta = 0.0;
    const double uu = u[0] * u[0] + u[1] * u[1];
    // When u is below the direction tolerance, both angles stay 0 and the result is 0.
    if (uu > G3TOL_DIRECTION_SQ) {
        const double vv = std::sqrt(v[0] * v[0] + v[1] * v[1]);
        // acos gives an angle in [0, pi] from +x, and a negative y reflects it to 2pi minus that
        // angle. For u = (1,0) and v = (0,-1), alpha = 0, beta = 3pi/2, and the result is 3pi/2,
        // measured counter-clockwise.
        alpha = std::acos(Clamp1(u[0] / std::sqrt(uu)));
        beta = std::acos(Clamp1(v[0] / vv));
        if (u[1] < 0.0) alpha = G3_TWO_PI - alpha;
        if (v[1] < 0.0) beta = G3_TWO_PI - beta;
    }
    double r = beta - alpha;
    if (r < 0.0) r += G3_TWO_PI;
    return r;
}

void Line2Intersect(const double* a1, const double* a2, const double* b1, const double* b2, double* x,
                    double* y) {
    const double eps = G3TOL_LINE;
    struct Line {
        double k, c;
        bool vertical;
    };
    auto form = [eps](const double* p, const double* q) {
        Line l;
        const double dx = q[0] - p[0];
        // A near-vertical line stores its x in c and takes the sentinel slope, and the flag routes
        // it to the vertical branches below.
        if (std::fabs(dx) >= eps) {
            l.k = (q[1] - p[1]) / dx;
            l.c = p[1] - l.k * p[0];
            l.vertical = false;
        } else {
            l.k = G3_VERTICAL_SLOPE;
            l.c = p[0];
            l.vertical = true;
        }
        return l;
    };
    const Line l1 = form(a1, a2);
    const Line l2 = form(b1, b2);
    *x = 0.0;
    *y = 0.0;
    // Equal slopes, two vertical lines included, fall through to the endpoint choice at the end.
    if (std::fabs(l1.k - l2.k) >= eps) {
        if (l1.vertical) {
            *x = l1.c;
            *y = l2.c + l2.k * *x;
        } else if (l2.vertical) {
            *x = l2.c;
            *y = l1.c + l1.k * *x;
        } else {
            *x = (l2.c - l1.c) / (l1.k - l2.k);
            *y = std::fabs(l1.k) >= std::fabs(l2.k) ? l2.c + l2.k * *x : l1.c + l1.k * *x;
        }
        return;
    }
    auto near2 = [eps](const double* p, const double* q) {
        return std::fabs(p[0] - q[0]) < eps && std::fabs(p[1] - q[1]) < eps;
    };
    // Chooses a1 when it coincides with b1 or b2, and a2 otherwise.
    const double* r = (near2(a1, b1) || near2(a1, b2)) ? a1 : a2;
    *x = r[0];
    *y = r[1];
}

void V3Sub(double* a, const double* b) {
    a[0] -= b[0];
    a[1] -= b[1];
    a[2] -= b[2];
}
