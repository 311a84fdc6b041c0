// Free functions on 3-vectors, planes and 4x4 transforms.
//
// Conventions every caller relies on:
//  1. A point or vector is double[3]; a plane is double[4] (A, B, C, D) with
//     Ax + By + Cz + D = 0.
//  2. A transform is double[4][4] indexed [row][column] and applied to ROW
//     vectors: p' = (x, y, z, 1) x M. Rows 0-2 hold the linear part, row 3 the
//     translation. The point functions ignore column 3 and never divide by a
//     homogeneous coordinate; only UnMatrix reads the perspective column.
//  3. The functions that modify a transform multiply it on the RIGHT
//     (M becomes M x R): the new operation acts after those already in M.
//  4. M4RotateX/Y/Z are right-handed for row vectors (M4RotateZ by a takes
//     (1,0,0) to (cos a, sin a, 0)). The axis-angle M4RotationMatrix turns
//     points by the NEGATED angle; the plane form builds on that.
// Angles are radians. Nothing here allocates, keeps state or throws.
#ifndef TRELVIK_FOUNDATION_GMATRIX_H
#define TRELVIK_FOUNDATION_GMATRIX_H

#include <trelvik/foundation/TrelvikExport.h>

// Result of the matrix type queries; every matrix is reported as general.
enum GMATRIX_TYPE : int {
    GMATRIX_GENERAL = 0
};

// --- 3-vectors --------------------------------------------------------------

TRELVIK_API void V3Copy(double* dst, const double* src);
// Copies four doubles (a plane).
TRELVIK_API void V4Copy(double* dst, const double* src);
TRELVIK_API void V3Zero(double* v);
TRELVIK_API void V3Swap(double* a, double* b);
// out = a - b; out may be a or b.
TRELVIK_API void V3Diff(const double* a, const double* b, double* out);
// out = a + b; out may be a or b.
TRELVIK_API void V3Sum(const double* a, const double* b, double* out);
// a += b.
TRELVIK_API void V3Add(double* a, const double* b);
// v *= s.
TRELVIK_API void V3Scale(double* v, double s);
// Negates the first three components only: the D of a plane is kept.
TRELVIK_API void V3Negate(double* v);
TRELVIK_API double V3Dot(const double* a, const double* b);
// out = a x b, written component by component.
// Precondition: out is neither a nor b (use V3OrtoVector for that).
TRELVIK_API void V3Cross(const double* a, const double* b, double* out);
// out = a x b; all inputs are read first, so out may be a or b.
TRELVIK_API void V3OrtoVector(const double* a, const double* b, double* out);
TRELVIK_API double V3LengthSq(const double* v);
TRELVIK_API double V3Length(const double* v);
// Same value as V3Length, through V3LengthSq.
TRELVIK_API double V3Norm(const double* v);
TRELVIK_API double V3Distance(const double* a, const double* b);
// Scales v to unit length; a zero vector stays zero.
TRELVIK_API void V3Normalize(double* v);
// p = p x M (translation included); safe in place.
TRELVIK_API void V3Transform(double* p, const double M[4][4]);
// dst = src x M (translation included). Precondition: dst is not src.
TRELVIK_API void M4TransformPoint(double* dst, const double* src, const double M[4][4]);

// --- Determinants -----------------------------------------------------------

// a d - b c.
TRELVIK_API double Det2x2(double a, double b, double c, double d);
// Determinant of the 3x3 matrix whose COLUMNS are a, b and c.
TRELVIK_API double Det3x3(double a1, double a2, double a3,
                          double b1, double b2, double b3,
                          double c1, double c2, double c3);
// Cofactor expansion along row 0.
TRELVIK_API double Det4x4(const double M[4][4]);

// --- 4x4 transforms ---------------------------------------------------------

// out = adjoint(M) / det(M). When |det| < GTOL_DETERMINANT returns false and
// leaves the undivided adjoint in out. Precondition: out is not M.
TRELVIK_API bool M4Inverse(const double M[4][4], double out[4][4]);
TRELVIK_API void M4Identity(double M[4][4]);
// Every entry within (strictly) GTOL_MATRIX_ENTRY of the identity's.
TRELVIK_API bool M4IsIdentity(const double M[4][4]);

// M becomes M x R (R a right-handed rotation about the axis by a).
TRELVIK_API void M4RotateX(double M[4][4], double a);
TRELVIK_API void M4RotateY(double M[4][4], double a);
TRELVIK_API void M4RotateZ(double M[4][4], double a);
// M becomes M x S; the translation row is scaled too.
TRELVIK_API void M4Scale(double M[4][4], double sx, double sy, double sz);
TRELVIK_API void M4Scale(double M[4][4], double s);
// M becomes M x T, T the identity carrying (tx, ty, tz) in row 3.
TRELVIK_API void M4Translate(double M[4][4], double tx, double ty, double tz);

// Rotation about the axis (x, y, z) through the origin. For row vectors it
// turns points by -a (about +Z, (1,0,0) goes to (cos a, -sin a, 0)). An axis
// shorter than GTOL_VECTOR_LENGTH gives false with out the identity.
TRELVIK_API bool M4RotationMatrix(double a, double x, double y, double z, double out[4][4]);
// Frame of a plane: for row vectors it turns +Z into the unit normal n and
// moves the origin to D n, with D the plane's fourth value as passed (not
// divided by the normal's length). A normal shorter than GTOL_VECTOR_LENGTH
// gives false and leaves out unchanged.
TRELVIK_API bool M4RotationMatrix(const double* plane, double out[4][4]);

// Plane through three points with unit normal (p2 - p1) x (p3 - p1) and
// D = -(n . p1). When the normal is shorter than GTOL_VECTOR_LENGTH the plane
// is set to (0, 0, 0, 0) and the result is false.
TRELVIK_API bool CALC_PLANE_EQUATION(const double* p1, const double* p2, const double* p3,
                                     double* plane);

// Viewing transform: a point times out gives coordinates with the eye at the
// origin looking along -Z, up roughly +Y.
TRELVIK_API void M4LookAtMatrix(const double* eye, const double* target, const double* up,
                                double out[4][4]);

// Maps world points into the frame (origin; px, py, pz the ends of its three
// axes): p x out = (a lx, b ly, c lz) where p - origin = a ex + b ey + c ez.
// One axis of zero length is replaced by the cross product of the other two.
// False, with out the identity, when two axes vanish or the frame is flat.
TRELVIK_API bool M4BasisTo(const double* origin, const double* px, const double* py,
                           const double* pz, double out[4][4]);

// Decomposes M into sixteen values: tran[0..2] scale x, y, z; [3] shear xy;
// [4] shear xz; [5] shear yz; [6..8] rotation about x, y, z (radians);
// [9..11] translation; [12..15] perspective x, y, z, w. False for a matrix
// with a vanishing weight M[3][3] or a singular linear part (tran then
// partly written).
TRELVIK_API bool UnMatrix(const double M[4][4], double* tran);

TRELVIK_API GMATRIX_TYPE M4GetModelMatrixType(const double M[4][4]);
TRELVIK_API GMATRIX_TYPE M4GetProjMatrixType(const double M[4][4]);
// Always false: callers never take the translation-only shortcut.
TRELVIK_API bool M4IsTranslation(const double M[4][4]);

#endif
