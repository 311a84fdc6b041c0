// Vector, plane and 4x4 transform functions (row-vector convention; see
// GMatrix.h for the invariants every caller relies on).
#include <trelvik/foundation/GMatrix.h>

#include <algorithm>
#include <cmath>

#include <trelvik/foundation/GTolerance.h>

namespace {

// Internal forms of the exported helpers. The library is built as
// position-independent code, where calls to exported functions are not
// inlined (they could be interposed); the functions of this file call these.
inline double Det2(double a, double b, double c, double d) { return a * d - b * c; }

inline double Det3(double a1, double a2, double a3, double b1, double b2, double b3, double c1,
                   double c2, double c3) {
    return a1 * Det2(b2, b3, c2, c3) - b1 * Det2(a2, a3, c2, c3) + c1 * Det2(a2, a3, b2, b3);
}

// Indices left when one of 0..3 is removed.
constexpr int kOthers[4][3] = {{1, 2, 3}, {0, 2, 3}, {0, 1, 3}, {0, 1, 2}};

// 3x3 minor of M without row r and column c. Det3 takes columns; the
// determinant of the transpose is the same, so the rows of the minor are
// passed as its columns.
inline double Minor(const double M[4][4], int r, int c) {
    const int* ri = kOthers[r];
    const int* ci = kOthers[c];
    return Det3(M[ri[0]][ci[0]], M[ri[0]][ci[1]], M[ri[0]][ci[2]],
                M[ri[1]][ci[0]], M[ri[1]][ci[1]], M[ri[1]][ci[2]],
                M[ri[2]][ci[0]], M[ri[2]][ci[1]], M[ri[2]][ci[2]]);
}

// Cofactor expansion along row 0.
inline double Det4(const double M[4][4]) {
    return M[0][0] * Minor(M, 0, 0) - M[0][1] * Minor(M, 0, 1) + M[0][2] * Minor(M, 0, 2) -
           M[0][3] * Minor(M, 0, 3);
}

inline double Length(const double* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

inline double Dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

inline void Diff(const double* a, const double* b, double* out) {
    out[0] = a[0] - b[0];
    out[1] = a[1] - b[1];
    out[2] = a[2] - b[2];
}

// Precondition: out is neither a nor b.
inline void Cross(const double* a, const double* b, double* out) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// Precondition: dst is not src.
inline void TransformPoint(double* dst, const double* src, const double M[4][4]) {
    for (int j = 0; j < 3; ++j)
        dst[j] = src[0] * M[0][j] + src[1] * M[1][j] + src[2] * M[2][j] + M[3][j];
}

inline void Identity(double M[4][4]) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) M[i][j] = (i == j) ? 1.0 : 0.0;
}

// |x| strictly below the matrix-entry margin: the decomposition's stand-in
// for an exact comparison with zero.
inline bool NearZero(double x) { return std::fabs(x) < GTOL_MATRIX_ENTRY; }

// Scales v to unit length when it is longer than the degenerate length;
// a shorter one is left as it is.
void NormalizeIfLong(double* v) {
    const double len = Length(v);
    if (len > GTOL_VECTOR_LENGTH) {
        v[0] /= len;
        v[1] /= len;
        v[2] /= len;
    }
}

// Scales v to unit length unless its length is exactly zero.
void NormalizeIfNonZero(double* v) {
    const double len = Length(v);
    if (len != 0.0) {
        v[0] /= len;
        v[1] /= len;
        v[2] /= len;
    }
}

}  // namespace

// --- 3-vectors ---------------------------------------------------------------

void V3Copy(double* dst, const double* src) {
    dst[0] = src[0];
    dst[1] = src[1];
    dst[2] = src[2];
}

void V4Copy(double* dst, const double* src) {
    dst[0] = src[0];
    dst[1] = src[1];
    dst[2] = src[2];
    dst[3] = src[3];
}

void V3Zero(double* v) { v[0] = v[1] = v[2] = 0.0; }

void V3Swap(double* a, double* b) {
    for (int i = 0; i < 3; ++i) std::swap(a[i], b[i]);
}

void V3Diff(const double* a, const double* b, double* out) { Diff(a, b, out); }

void V3Sum(const double* a, const double* b, double* out) {
    out[0] = a[0] + b[0];
    out[1] = a[1] + b[1];
    out[2] = a[2] + b[2];
}

void V3Add(double* a, const double* b) {
    a[0] += b[0];
    a[1] += b[1];
    a[2] += b[2];
}

void V3Scale(double* v, double s) {
    v[0] *= s;
    v[1] *= s;
    v[2] *= s;
}

void V3Negate(double* v) {
    v[0] = -v[0];
    v[1] = -v[1];
    v[2] = -v[2];
}

double V3Dot(const double* a, const double* b) { return Dot(a, b); }

void V3Cross(const double* a, const double* b, double* out) { Cross(a, b, out); }

void V3OrtoVector(const double* a, const double* b, double* out) {
    const double ax = a[0], ay = a[1], az = a[2];
    const double bx = b[0], by = b[1], bz = b[2];
    out[0] = ay * bz - az * by;
    out[1] = az * bx - ax * bz;
    out[2] = ax * by - ay * bx;
}

double V3LengthSq(const double* v) { return v[0] * v[0] + v[1] * v[1] + v[2] * v[2]; }

double V3Length(const double* v) { return Length(v); }

double V3Norm(const double* v) { return std::sqrt(V3LengthSq(v)); }

double V3Distance(const double* a, const double* b) {
    double d[3];
    Diff(a, b, d);
    return Length(d);
}

void V3Normalize(double* v) {
    const double len = Length(v);
    if (len > 0.0) {
        v[0] /= len;
        v[1] /= len;
        v[2] /= len;
    }
}

void V3Transform(double* p, const double M[4][4]) {
    double r[3];
    TransformPoint(r, p, M);
    V3Copy(p, r);
}

void M4TransformPoint(double* dst, const double* src, const double M[4][4]) {
    TransformPoint(dst, src, M);
}

// --- Determinants --------------------------------------------------------------

double Det2x2(double a, double b, double c, double d) { return Det2(a, b, c, d); }

double Det3x3(double a1, double a2, double a3, double b1, double b2, double b3, double c1,
              double c2, double c3) {
    return Det3(a1, a2, a3, b1, b2, b3, c1, c2, c3);
}

double Det4x4(const double M[4][4]) { return Det4(M); }

// --- 4x4 transforms --------------------------------------------------------------

bool M4Inverse(const double M[4][4], double out[4][4]) {
    // Adjoint: out[i][j] is the cofactor of M at (j, i).
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            const double minor = Minor(M, j, i);
            out[i][j] = ((i + j) % 2 == 0) ? minor : -minor;
        }
    const double det = Det4(M);
    if (std::fabs(det) < GTOL_DETERMINANT) return false;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) out[i][j] /= det;
    return true;
}

void M4Identity(double M[4][4]) { Identity(M); }

bool M4IsIdentity(const double M[4][4]) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            const double expected = (i == j) ? 1.0 : 0.0;
            if (!(std::fabs(M[i][j] - expected) < GTOL_MATRIX_ENTRY)) return false;
        }
    return true;
}

void M4RotateX(double M[4][4], double a) {
    const double c = std::cos(a), s = std::sin(a);
    for (int i = 0; i < 4; ++i) {
        const double y = M[i][1], z = M[i][2];
        M[i][1] = y * c - z * s;
        M[i][2] = y * s + z * c;
    }
}

void M4RotateY(double M[4][4], double a) {
    const double c = std::cos(a), s = std::sin(a);
    for (int i = 0; i < 4; ++i) {
        const double x = M[i][0], z = M[i][2];
        M[i][0] = x * c + z * s;
        M[i][2] = z * c - x * s;
    }
}

void M4RotateZ(double M[4][4], double a) {
    const double c = std::cos(a), s = std::sin(a);
    for (int i = 0; i < 4; ++i) {
        const double x = M[i][0], y = M[i][1];
        M[i][0] = x * c - y * s;
        M[i][1] = x * s + y * c;
    }
}

void M4Scale(double M[4][4], double sx, double sy, double sz) {
    for (int i = 0; i < 4; ++i) {
        M[i][0] *= sx;
        M[i][1] *= sy;
        M[i][2] *= sz;
    }
}

void M4Scale(double M[4][4], double s) { M4Scale(M, s, s, s); }

void M4Translate(double M[4][4], double tx, double ty, double tz) {
    for (int i = 0; i < 4; ++i) {
        M[i][0] += M[i][3] * tx;
        M[i][1] += M[i][3] * ty;
        M[i][2] += M[i][3] * tz;
    }
}

bool M4RotationMatrix(double a, double x, double y, double z, double out[4][4]) {
    Identity(out);
    const double len = std::sqrt(x * x + y * y + z * z);
    if (len < GTOL_VECTOR_LENGTH) return false;
    x /= len;
    y /= len;
    z /= len;
    const double c = std::cos(a), s = std::sin(a), t = 1.0 - c;
    // This is the column-vector rotation by +a; applied to row vectors it
    // turns by -a, which the plane frame below and its callers build on.
    out[0][0] = c + t * x * x;
    out[0][1] = t * x * y - z * s;
    out[0][2] = t * x * z + y * s;
    out[1][0] = t * x * y + z * s;
    out[1][1] = c + t * y * y;
    out[1][2] = t * y * z - x * s;
    out[2][0] = t * x * z - y * s;
    out[2][1] = t * y * z + x * s;
    out[2][2] = c + t * z * z;
    return true;
}

bool M4RotationMatrix(const double* plane, double out[4][4]) {
    const double len = Length(plane);
    if (len < GTOL_VECTOR_LENGTH) return false;
    double n[4];
    for (int i = 0; i < 4; ++i) n[i] = plane[i] / len;
    // |n.z| <= 1 holds in floating point, since len >= |plane[2]|.
    const double angle = std::acos(n[2]);
    static const double kZ[3] = {0.0, 0.0, 1.0};
    double axis[3];
    Cross(n, kZ, axis);
    if (!(Length(axis) > GTOL_VECTOR_LENGTH)) {
        axis[0] = 1.0;
        axis[1] = 0.0;
        axis[2] = 0.0;
    }
    M4RotationMatrix(angle, axis[0], axis[1], axis[2], out);
    // D as passed, not divided: the origin goes to D times the unit normal.
    const double d = plane[3];
    out[3][0] = n[0] * d;
    out[3][1] = n[1] * d;
    out[3][2] = n[2] * d;
    return true;
}

bool CALC_PLANE_EQUATION(const double* p1, const double* p2, const double* p3, double* plane) {
    double u[3], v[3], n[3];
    Diff(p2, p1, u);
    Diff(p3, p1, v);
    Cross(u, v, n);
    const double len = Length(n);
    if (!(len >= GTOL_VECTOR_LENGTH)) {
        plane[0] = plane[1] = plane[2] = plane[3] = 0.0;
        return false;
    }
    n[0] /= len;
    n[1] /= len;
    n[2] /= len;
    plane[0] = n[0];
    plane[1] = n[1];
    plane[2] = n[2];
    plane[3] = -Dot(n, p1);
    return true;
}

void M4LookAtMatrix(const double* eye, const double* target, const double* up, double out[4][4]) {
    double f[3], s[3], u[3];
    Diff(eye, target, f);
    NormalizeIfNonZero(f);
    Cross(up, f, s);
    // u is formed from s before s is normalised.
    Cross(f, s, u);
    NormalizeIfNonZero(s);
    NormalizeIfNonZero(u);
    for (int k = 0; k < 3; ++k) {
        out[k][0] = s[k];
        out[k][1] = u[k];
        out[k][2] = f[k];
        out[k][3] = 0.0;
    }
    for (int j = 0; j < 3; ++j)
        out[3][j] = -(eye[0] * out[0][j] + eye[1] * out[1][j] + eye[2] * out[2][j]);
    out[3][3] = 1.0;
}

bool M4BasisTo(const double* origin, const double* px, const double* py, const double* pz,
               double out[4][4]) {
    double e[3][3];
    Diff(px, origin, e[0]);
    Diff(py, origin, e[1]);
    Diff(pz, origin, e[2]);
    double l[3] = {Length(e[0]), Length(e[1]), Length(e[2])};
    Identity(out);

    int vanished = 0;
    for (int i = 0; i < 3; ++i)
        if (l[i] < GTOL_VECTOR_LENGTH) ++vanished;
    if (vanished >= 2) return false;

    // At most one axis vanished: replace it by the cross product of the other
    // two, in the cyclic order that keeps the frame right-handed.
    for (int i = 0; i < 3; ++i) {
        if (l[i] < GTOL_VECTOR_LENGTH) {
            Cross(e[(i + 1) % 3], e[(i + 2) % 3], e[i]);
            l[i] = Length(e[i]);
        }
    }

    double c12[3], c20[3], c01[3];
    Cross(e[1], e[2], c12);
    Cross(e[2], e[0], c20);
    Cross(e[0], e[1], c01);
    const double det = Dot(e[0], c12);
    if (det == 0.0) return false;

    // With A the matrix of rows e0, e1, e2, the columns of adj(A) are
    // e1 x e2, e2 x e0 and e0 x e1.
    const double* adjCol[3] = {c12, c20, c01};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) out[i][j] = adjCol[j][i] / det * l[j];
    for (int j = 0; j < 3; ++j)
        out[3][j] = -(origin[0] * out[0][j] + origin[1] * out[1][j] + origin[2] * out[2][j]);
    return true;
}

bool UnMatrix(const double M[4][4], double* tran) {
    // 1. Normalise the homogeneous weight.
    const double w = M[3][3];
    if (NearZero(w)) return false;
    double L[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) L[i][j] = M[i][j] / w;

    // 2. The perspective-free part must be regular.
    double P[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) P[i][j] = L[i][j];
    P[0][3] = P[1][3] = P[2][3] = 0.0;
    P[3][3] = 1.0;
    if (std::fabs(Det4(P)) < GTOL_DETERMINANT) return false;

    // 3. Perspective: r times the transposed inverse of P.
    if (!NearZero(L[0][3]) || !NearZero(L[1][3]) || !NearZero(L[2][3])) {
        const double r[4] = {L[0][3], L[1][3], L[2][3], L[3][3]};
        double inv[4][4];
        M4Inverse(P, inv);  // regular by step 2
        for (int j = 0; j < 4; ++j)
            tran[12 + j] = r[0] * inv[j][0] + r[1] * inv[j][1] + r[2] * inv[j][2] + r[3] * inv[j][3];
        L[0][3] = L[1][3] = L[2][3] = 0.0;
        L[3][3] = 1.0;
    } else {
        tran[12] = tran[13] = tran[14] = tran[15] = 0.0;
    }

    // 4. Translation.
    for (int i = 0; i < 3; ++i) {
        tran[9 + i] = L[3][i];
        L[3][i] = 0.0;
    }

    // 5. Rows of the linear part.
    double r0[3], r1[3], r2[3];
    V3Copy(r0, L[0]);
    V3Copy(r1, L[1]);
    V3Copy(r2, L[2]);

    // 6. Scale x.
    tran[0] = Length(r0);
    NormalizeIfLong(r0);

    // 7. Shear xy, scale y.
    tran[3] = Dot(r0, r1);
    for (int k = 0; k < 3; ++k) r1[k] -= tran[3] * r0[k];
    tran[1] = Length(r1);
    NormalizeIfLong(r1);
    tran[3] /= tran[1];

    // 8. Shears xz and yz, scale z.
    tran[4] = Dot(r0, r2);
    for (int k = 0; k < 3; ++k) r2[k] -= tran[4] * r0[k];
    tran[5] = Dot(r1, r2);
    for (int k = 0; k < 3; ++k) r2[k] -= tran[5] * r1[k];
    tran[2] = Length(r2);
    NormalizeIfLong(r2);
    tran[4] /= tran[2];
    tran[5] /= tran[2];

    // 9. A mirrored frame: all three scales change sign together.
    double c[3];
    Cross(r1, r2, c);
    if (Dot(r0, c) < 0.0) {
        for (int k = 0; k < 3; ++k) {
            tran[k] = -tran[k];
            r0[k] = -r0[k];
            r1[k] = -r1[k];
            r2[k] = -r2[k];
        }
    }

    // 10. Rotation angles. Rounding can push the sine a hair past 1 for a
    // pure rotation; clamp so that asin never yields NaN.
    tran[7] = std::asin(std::clamp(-r0[2], -1.0, 1.0));
    if (std::fabs(std::cos(tran[7])) > GTOL_MATRIX_ENTRY) {
        tran[6] = std::atan2(r1[2], r2[2]);
        tran[8] = std::atan2(r0[1], r0[0]);
    } else {
        tran[6] = std::atan2(r1[0], r1[1]);
        tran[8] = 0.0;
        if (std::fabs(std::sin(tran[7]) * std::sin(tran[6]) - r1[0]) > GTOL_MATRIX_ENTRY)
            tran[6] = -tran[6];
    }
    return true;
}

GMATRIX_TYPE M4GetModelMatrixType(const double (*)[4]) { return GMATRIX_GENERAL; }

GMATRIX_TYPE M4GetProjMatrixType(const double (*)[4]) { return GMATRIX_GENERAL; }

bool M4IsTranslation(const double (*)[4]) { return false; }
