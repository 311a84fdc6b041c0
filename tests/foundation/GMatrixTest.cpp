// Vector, plane and transform functions: the row-vector conventions, the
// degenerate cases and the decomposition round trip.
#include <trelvik/foundation/GMatrix.h>
#include <trelvik/foundation/GTolerance.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

// Pi to double precision, used for quarter and half turns and for the angle range in AngleDiff.
constexpr double kPi = 3.14159265358979323846;
constexpr double kEps = 1e-12;

using Mat = double[4][4];

// Inline point and plane arguments.
struct P3 {
    double v[3];
    // The conversion lets a braced temporary such as P3{{0, 0, 1}} stand where a const double* is
    // taken; the temporary lives until the end of the full expression.
    operator const double*() const { return v; }
};
struct P4 {
    double v[4];
    operator const double*() const { return v; }
};

// Compares only the first three components, so it also works on a plane array whose D is ignored.
void ExpectVec(const double* expected, const double* actual, double tol = kEps) {
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(expected[k], actual[k], tol) << "component " << k;
}

void ExpectMat(const double A[4][4], const double B[4][4], double tol = kEps) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(A[i][j], B[i][j], tol) << "entry " << i << "," << j;
}

// out = A x B in the usual row-by-column order; out must not alias A or B, because each entry is
// zeroed and summed while the inputs are still being read.
void Multiply(const double A[4][4], const double B[4][4], double out[4][4]) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            out[i][j] = 0.0;
            for (int k = 0; k < 4; ++k) out[i][j] += A[i][k] * B[k][j];
        }
}

void Fill(double M[4][4], double v) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) M[i][j] = v;
}

// Image of p under M with the row-vector convention.
void Apply(const double M[4][4], const double* p, double* out) { M4TransformPoint(out, p, M); }

// Difference of two angles reduced to (-pi, pi].
double AngleDiff(double a, double b) {
    // fmod keeps the sign of a - b, so d starts in (-2pi, 2pi) and the two steps fold it: a - b =
    // 7 gives about 0.717, and a - b = -4 gives -4 + 2pi, about 2.283.
    double d = std::fmod(a - b, 2.0 * kPi);
    if (d > kPi) d -= 2.0 * kPi;
    if (d <= -kPi) d += 2.0 * kPi;
    return d;
}

// Entries are uniform in [-2, 2); each caller seeds its own generator, so every run draws the same
// matrices.
void RandomMatrix(std::mt19937& rng, double M[4][4]) {
    std::uniform_real_distribution<double> u(-2.0, 2.0);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) M[i][j] = u(rng);
}

// ---------------------------------------------------------------------------
// 3-vectors

TEST(GMatrixVector, ArithmeticAllowsTheDocumentedAliasing) {
    const double a[3] = {1.0, 2.0, 3.0};
    const double b[3] = {-4.0, 0.5, 2.0};

    double d[3] = {1.0, 2.0, 3.0};
    // V3Diff(a, b, out) gives a - b: 1 - (-4) = 5, 2 - 0.5 = 1.5, 3 - 2 = 1, written over its own
    // first input.
    V3Diff(d, b, d);  // out == a
    const double diff[3] = {5.0, 1.5, 1.0};
    ExpectVec(diff, d, 0.0);
    double s[3] = {-4.0, 0.5, 2.0};
    V3Sum(a, s, s);  // out == b
    const double sum[3] = {-3.0, 2.5, 5.0};
    ExpectVec(sum, s, 0.0);

    double cross[3];
    V3Cross(a, b, cross);
    // a x b = (a1 b2 - a2 b1, a2 b0 - a0 b2, a0 b1 - a1 b0) = (2.5, -14, 8.5).
    const double expected[3] = {2.0 * 2.0 - 3.0 * 0.5, 3.0 * -4.0 - 1.0 * 2.0, 1.0 * 0.5 - 2.0 * -4.0};
    ExpectVec(expected, cross, 0.0);
    double inA[3] = {1.0, 2.0, 3.0};
    // V3OrtoVector gives the same cross product. It must read both inputs before writing, because
    // out aliases a here and b below.
    V3OrtoVector(inA, b, inA);
    ExpectVec(expected, inA, 0.0);
    double inB[3] = {-4.0, 0.5, 2.0};
    V3OrtoVector(a, inB, inB);
    ExpectVec(expected, inB, 0.0);
}

TEST(GMatrixVector, LengthsNormalisationAndPlaneNegation) {
    const double v[3] = {3.0, 4.0, 12.0};
    EXPECT_DOUBLE_EQ(169.0, V3LengthSq(v));
    EXPECT_DOUBLE_EQ(13.0, V3Length(v));
    EXPECT_EQ(V3Length(v), V3Norm(v));
    const double w[3] = {0.0, 0.0, 0.0};
    EXPECT_DOUBLE_EQ(13.0, V3Distance(v, w));
    // 3*2 + 4*1 + 12*1 = 22.
    EXPECT_DOUBLE_EQ(22.0, V3Dot(v, P3{{2.0, 1.0, 1.0}}));

    double n[3] = {3.0, 4.0, 12.0};
    V3Normalize(n);
    const double unit[3] = {3.0 / 13.0, 4.0 / 13.0, 12.0 / 13.0};
    ExpectVec(unit, n);
    double z[3] = {0.0, 0.0, 0.0};
    V3Normalize(z);  // stays zero, no NaN
    ExpectVec(w, z, 0.0);

    double plane[4] = {0.0, 0.0, 1.0, -5.0};
    // Only the first three entries flip, so the normal (0, 0, 1) becomes (0, 0, -1).
    V3Negate(plane);
    EXPECT_EQ(-1.0, plane[2]);
    EXPECT_EQ(-5.0, plane[3]);  // D is kept

    double a[3] = {1, 2, 3}, b[3] = {4, 5, 6};
    V3Swap(a, b);
    EXPECT_EQ(4.0, a[0]);
    EXPECT_EQ(3.0, b[2]);
    // After the swap a = (4, 5, 6) and b = (1, 2, 3); adding gives (5, 7, 9), and doubling gives
    // (10, 14, 18).
    V3Add(a, b);
    V3Scale(a, 2.0);
    const double as[3] = {10.0, 14.0, 18.0};
    ExpectVec(as, a, 0.0);
    double p4[4];
    V4Copy(p4, plane);
    EXPECT_EQ(-5.0, p4[3]);
    // V3Zero clears three entries, so the copied D of -5 survives in p4[3].
    V3Zero(p4);
    EXPECT_EQ(0.0, p4[0] + p4[1] + p4[2]);
    EXPECT_EQ(-5.0, p4[3]);
}

TEST(GMatrixVector, TransformUsesRowVectorsAndIsSafeInPlace) {
    // Translation in row 3; column 3 is ignored and nothing is divided.
    Mat M = {{0, 1, 0, 7}, {-1, 0, 0, 7}, {0, 0, 2, 7}, {10, 20, 30, 7}};
    const double p[3] = {1.0, 2.0, 3.0};
    double out[3];
    M4TransformPoint(out, p, M);
    // Each output is x*M[0][k] + y*M[1][k] + z*M[2][k] + M[3][k], e.g. x' = 1*0 + 2*(-1) + 3*0 +
    // 10 = 8.
    const double expected[3] = {1 * 0 + 2 * -1 + 10.0, 1 * 1 + 2 * 0 + 20.0, 3 * 2 + 30.0};
    ExpectVec(expected, out, 0.0);
    double q[3] = {1.0, 2.0, 3.0};
    V3Transform(q, M);
    ExpectVec(expected, q, 0.0);
}

// ---------------------------------------------------------------------------
// Determinants and inverse

TEST(GMatrixDeterminant, KnownValues) {
    // 1*4 - 2*3 = -2.
    EXPECT_EQ(-2.0, Det2x2(1, 2, 3, 4));
    // Columns a = (1, 0, 0), b = (2, 3, 0), c = (4, 5, 6): upper triangular.
    EXPECT_DOUBLE_EQ(18.0, Det3x3(1, 0, 0, 2, 3, 0, 4, 5, 6));
    // A column exchange flips the sign.
    EXPECT_DOUBLE_EQ(-18.0, Det3x3(2, 3, 0, 1, 0, 0, 4, 5, 6));

    Mat T = {{2, 1, 3, 4}, {0, 3, 5, 6}, {0, 0, 5, 7}, {0, 0, 0, 7}};
    // Upper triangular, so the determinant is the diagonal product 2*3*5*7 = 210.
    EXPECT_DOUBLE_EQ(210.0, Det4x4(T));
    Mat P = {{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    // The identity with rows 0 and 1 swapped.
    EXPECT_DOUBLE_EQ(-1.0, Det4x4(P));
    Mat S = {{1, 2, 3, 4}, {2, 4, 6, 8}, {0, 1, 0, 1}, {5, 1, 2, 0}};
    // Row 1 is twice row 0, so the matrix is singular.
    EXPECT_DOUBLE_EQ(0.0, Det4x4(S));
}

TEST(GMatrixDeterminant, IsMultiplicative) {
    std::mt19937 rng(11);
    for (int n = 0; n < 20; ++n) {
        Mat A, B, AB;
        RandomMatrix(rng, A);
        RandomMatrix(rng, B);
        Multiply(A, B, AB);
        // det(AB) = det(A) det(B) checks Det4x4 against products rather than against fixed values.
        EXPECT_NEAR(Det4x4(A) * Det4x4(B), Det4x4(AB), 1e-9);
    }
}

TEST(GMatrixInverse, RandomMatricesInvert) {
    std::mt19937 rng(7);
    Mat I;
    M4Identity(I);
    for (int n = 0; n < 20; ++n) {
        Mat A, inv, prod;
        RandomMatrix(rng, A);
        ASSERT_TRUE(M4Inverse(A, inv));
        Multiply(A, inv, prod);
        ExpectMat(I, prod, 1e-9);
    }
    Mat out;
    ASSERT_TRUE(M4Inverse(I, out));
    ExpectMat(I, out, 0.0);
}

TEST(GMatrixInverse, ThresholdIsTheStoredLiteral) {
    struct Case {
        double det;
        bool expected;
    };
    // The determinant boundary of M4Inverse. A value equal to it inverts, and the next double
    // toward zero does not, for both signs of the determinant.
    const double threshold = 9.999999999999999e-19;
    const Case cases[] = {
        {1e-19, false},
        {std::nextafter(threshold, 0.0), false},
        {threshold, true},  // the comparison is strict
        {1e-18, true},      // the double nearest 1e-18 lies above the literal
        {-1e-19, false},
        {-1e-18, true},
    };
    for (const Case& c : cases) {
        Mat M;
        M4Identity(M);
        // With the identity elsewhere the determinant is exactly M[2][2], so each case sets it
        // directly.
        M[2][2] = c.det;
        Mat out;
        EXPECT_EQ(c.expected, M4Inverse(M, out)) << "det " << c.det;
        if (!c.expected) {
            // The undivided adjoint stays in out: det times the inverse.
            Mat adj;
            M4Identity(adj);
            // The adjoint of diag(1, 1, det, 1): each diagonal cofactor is the product of the
            // other three entries, giving det in three places and 1 at [2][2].
            adj[0][0] = adj[1][1] = adj[3][3] = c.det;
            adj[2][2] = 1.0;
            ExpectMat(adj, out, 0.0);
        } else {
            // Above the threshold the entry becomes 1/det, e.g. 1e18 for det 1e-18.
            EXPECT_DOUBLE_EQ(1.0 / c.det, out[2][2]);
        }
    }
}

TEST(GMatrixIdentity, StrictToleranceOnEveryEntry) {
    struct Case {
        int i, j;
        double value;
        bool expected;
    };
    // Entries off from the identity by 5e-7 pass, while 1e-6 and 2e-6 fail, both on and off the
    // diagonal; a NaN entry fails too.
    const Case cases[] = {
        {0, 0, 0.9999995, true},  {0, 0, 0.999999, false}, {3, 3, 1.0000005, true},
        {2, 2, 1.000002, false},  {0, 3, 5e-7, true},      {3, 0, -1e-6, false},
        {1, 2, std::numeric_limits<double>::quiet_NaN(), false},
    };
    for (const Case& c : cases) {
        Mat M;
        M4Identity(M);
        M[c.i][c.j] = c.value;
        EXPECT_EQ(c.expected, M4IsIdentity(M)) << c.i << "," << c.j << " = " << c.value;
    }
}

TEST(GMatrixTypes, QueriesAnswerGeneral) {
    Mat M;
    M4Identity(M);
    M4Translate(M, 1, 2, 3);
    // Even a pure translation is reported as general, with projection type 0 and no translation
    // match.
    EXPECT_EQ(GMATRIX_GENERAL, M4GetModelMatrixType(M));
    EXPECT_EQ(0, M4GetProjMatrixType(M));
    EXPECT_FALSE(M4IsTranslation(M));
}

// ---------------------------------------------------------------------------
// Rotations, scaling and translation of transforms

TEST(GMatrixRotate, RightHandedForRowVectors) {
    struct Case {
        void (*rotate)(double[4][4], double);
        double in[3];
        double a;
        double out[3];
    };
    const double c = std::cos(0.3), s = std::sin(0.3);
    // With row vectors each rotation is right-handed: RotateZ by pi/2 takes x to y, RotateX takes
    // z to -y, and RotateY takes x to -z.
    const Case cases[] = {
        {M4RotateZ, {1, 0, 0}, kPi / 2, {0, 1, 0}},
        {M4RotateZ, {1, 0, 0}, 0.3, {c, s, 0}},
        {M4RotateX, {0, 1, 0}, 0.3, {0, c, s}},
        {M4RotateX, {0, 0, 1}, kPi / 2, {0, -1, 0}},
        {M4RotateY, {0, 0, 1}, 0.3, {s, 0, c}},
        {M4RotateY, {1, 0, 0}, kPi / 2, {0, 0, -1}},
    };
    for (const Case& k : cases) {
        Mat M;
        M4Identity(M);
        k.rotate(M, k.a);
        double p[3] = {k.in[0], k.in[1], k.in[2]};
        V3Transform(p, M);
        ExpectVec(k.out, p);
    }
}

TEST(GMatrixRotate, NewOperationsActAfterTheExistingOnes) {
    const double origin[3] = {0, 0, 0};
    double p[3];

    Mat M;
    M4Identity(M);
    M4Translate(M, 1, 0, 0);
    // Row vectors compose left to right, so the newest call acts last: the origin goes to (1, 0,
    // 0), then turns to (0, 1, 0).
    M4RotateZ(M, kPi / 2);  // translate, then turn
    Apply(M, origin, p);
    const double turned[3] = {0, 1, 0};
    ExpectVec(turned, p);

    M4Identity(M);
    M4RotateZ(M, kPi / 2);
    M4Translate(M, 1, 0, 0);  // turn, then translate
    Apply(M, origin, p);
    const double moved[3] = {1, 0, 0};
    ExpectVec(moved, p);

    // Scaling after a translation scales the translation too.
    M4Identity(M);
    M4Translate(M, 1, 2, 3);
    // A uniform scale of 2 after translate (1, 2, 3) multiplies the translation row too, sending
    // the origin to (2, 4, 6).
    M4Scale(M, 2.0);
    Apply(M, origin, p);
    const double scaled[3] = {2, 4, 6};
    ExpectVec(scaled, p, 0.0);
    M4Scale(M, 1.0, -1.0, 0.5);
    const double q[3] = {1, 1, 1};
    Apply(M, q, p);
    const double scaled2[3] = {2 + 2, -2 - 4, 1 + 3};  // diag(2, -2, 1), row 3 (2, -4, 3)
    ExpectVec(scaled2, p);
}

TEST(GMatrixRotationMatrix, AxisAngleTurnsByTheNegatedAngle) {
    Mat R;
    // The axis-angle form turns by -a: a quarter turn about +z sends x to -y, the opposite of
    // M4RotateZ.
    ASSERT_TRUE(M4RotationMatrix(kPi / 2, 0, 0, 1, R));
    const double x[3] = {1, 0, 0};
    double p[3];
    Apply(R, x, p);
    const double expected[3] = {0, -1, 0};
    ExpectVec(expected, p);

    // Against the right-handed rotations by -a, for each axis and a skew one.
    struct Case {
        double x, y, z;
        void (*rotate)(double[4][4], double);
    };
    // Axis lengths 3, 0.5 and 2 give the same matrix as unit axes, so the axis is normalised
    // before use.
    const Case cases[] = {{3, 0, 0, M4RotateX}, {0, 0.5, 0, M4RotateY}, {0, 0, 2, M4RotateZ}};
    for (const Case& c : cases) {
        Mat A, B;
        ASSERT_TRUE(M4RotationMatrix(0.7, c.x, c.y, c.z, A));
        M4Identity(B);
        c.rotate(B, -0.7);
        ExpectMat(B, A);
    }

    // A skew axis stays fixed and the matrix is a proper rotation.
    Mat S;
    ASSERT_TRUE(M4RotationMatrix(1.1, 1, 2, 2, S));
    // (1, 2, 2) has length 3, so this is its unit vector, which the rotation must leave in place.
    const double axis[3] = {1.0 / 3, 2.0 / 3, 2.0 / 3};
    Apply(S, axis, p);
    ExpectVec(axis, p);
    Mat St, prod, I;
    // S times its transpose gives the identity, and with a determinant of +1 this makes S
    // orthonormal without a reflection.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) St[i][j] = S[j][i];
    Multiply(S, St, prod);
    M4Identity(I);
    ExpectMat(I, prod);
    EXPECT_NEAR(1.0, Det4x4(S), kEps);
}

TEST(GMatrixRotationMatrix, ShortAxisGivesIdentityAndFalse) {
    // Axis lengths 0 and 9e-7 are rejected, yet the output is still overwritten with the identity,
    // unlike the plane overload below.
    for (double len : {0.0, 9e-7}) {
        Mat M;
        Fill(M, 42.0);
        EXPECT_FALSE(M4RotationMatrix(0.5, 0, len, 0, M));
        Mat I;
        M4Identity(I);
        ExpectMat(I, M, 0.0);
    }
}

TEST(GMatrixRotationMatrix, PlaneFrame) {
    // D is not divided by the normal's length: origin at 6 * (0, 0, 1).
    Mat M;
    // The normal (0, 0, 2) is scaled to unit length but D = 6 is used as is, so the origin lands
    // at 6 along z rather than at 3.
    ASSERT_TRUE(M4RotationMatrix(P4{{0, 0, 2, 6}}, M));
    Mat expected;
    M4Identity(expected);
    expected[3][2] = 6.0;
    ExpectMat(expected, M);

    // A normal along -Z: a half turn about x.
    ASSERT_TRUE(M4RotationMatrix(P4{{0, 0, -1, 0}}, M));
    const double y[3] = {0, 1, 0}, z[3] = {0, 0, 1}, x[3] = {1, 0, 0};
    double p[3];
    Apply(M, y, p);
    ExpectVec(P3{{0, -1, 0}}, p);
    Apply(M, z, p);
    ExpectVec(P3{{0, 0, -1}}, p);
    Apply(M, x, p);
    ExpectVec(x, p);

    // A general plane: +Z goes to the unit normal, the origin to D * n.
    const double plane[4] = {1, -2, 2, 4};  // |n| = 3
    ASSERT_TRUE(M4RotationMatrix(plane, M));
    const double n[3] = {1.0 / 3, -2.0 / 3, 2.0 / 3};
    // Row 2 is the image of +z, which must equal the unit normal (1, -2, 2)/3.
    double dir[3] = {M[2][0], M[2][1], M[2][2]};
    ExpectVec(n, dir);
    const double origin[3] = {0, 0, 0};
    Apply(M, origin, p);
    // The origin maps to D * n = 4 * (1, -2, 2)/3.
    ExpectVec(P3{{4.0 / 3, -8.0 / 3, 8.0 / 3}}, p);
    // The xy-plane of the frame lies parallel to the plane.
    Apply(M, x, p);
    double d[3];
    V3Diff(p, P3{{4.0 / 3, -8.0 / 3, 8.0 / 3}}, d);
    EXPECT_NEAR(0.0, V3Dot(d, n), kEps);

    Fill(M, 42.0);
    // A normal of length 5e-7 is rejected, and M keeps its 42s.
    EXPECT_FALSE(M4RotationMatrix(P4{{0, 5e-7, 0, 1}}, M));
    EXPECT_EQ(42.0, M[0][0]);  // left unchanged
    EXPECT_EQ(42.0, M[3][3]);
}

TEST(GMatrixPlane, ThroughThreePoints) {
    double plane[4];
    // Counter-clockwise points seen from +z give the unit normal +z and D = 0.
    ASSERT_TRUE(CALC_PLANE_EQUATION(P3{{0, 0, 0}}, P3{{1, 0, 0}},
                                    P3{{0, 1, 0}}, plane));
    EXPECT_EQ(0.0, plane[0]);
    EXPECT_EQ(0.0, plane[1]);
    EXPECT_EQ(1.0, plane[2]);
    EXPECT_EQ(0.0, plane[3]);

    // Clockwise seen from +z gives -z; D = -(n . p1).
    const double a[3] = {0, 0, 5}, b[3] = {0, 2, 5}, c[3] = {2, 0, 5};
    ASSERT_TRUE(CALC_PLANE_EQUATION(a, b, c, plane));
    EXPECT_DOUBLE_EQ(-1.0, plane[2]);
    // The normal is -z, and D = -((0, 0, -1) . (0, 0, 5)) = 5.
    EXPECT_DOUBLE_EQ(5.0, plane[3]);

    // A tilted plane holds all three points.
    const double p[3] = {1, 2, 3}, q[3] = {-2, 0.5, 4}, r[3] = {3, -1, 0};
    ASSERT_TRUE(CALC_PLANE_EQUATION(p, q, r, plane));
    // The normal comes back with unit length, and each point satisfies n . p + D = 0.
    EXPECT_NEAR(1.0, V3Length(plane), kEps);
    for (const double* pt : {p, q, r}) EXPECT_NEAR(0.0, V3Dot(plane, pt) + plane[3], kEps);

    // Collinear points, both exactly on the line through the first two and 1e-7 off it, fail and
    // zero all four outputs.
    for (const double* far : {P3{{2, 2, 2}}, P3{{1 + 1e-7, 1, 1}}}) {
        double bad[4] = {9, 9, 9, 9};
        EXPECT_FALSE(CALC_PLANE_EQUATION(P3{{0, 0, 0}}, P3{{1, 1, 1}}, far,
                                         bad));
        for (double v : bad) EXPECT_EQ(0.0, v);
    }
}

TEST(GMatrixLookAt, EyeAtOriginLookingDownMinusZ) {
    const double eye[3] = {3, 4, 5}, target[3] = {1, 1, 1}, up[3] = {0, 0, 1};
    Mat M;
    M4LookAtMatrix(eye, target, up, M);
    double p[3];
    Apply(M, eye, p);
    ExpectVec(P3{{0, 0, 0}}, p);
    Apply(M, target, p);
    // The target lies sqrt(4 + 9 + 16) = sqrt(29) from the eye, and it must land that far down -z.
    ExpectVec(P3{{0, 0, -V3Distance(eye, target)}}, p);
    // Up stays in the upper half of the view.
    const double above[3] = {eye[0], eye[1], eye[2] + 1};
    // A point one unit along up from the eye maps to x = 0 with y above zero.
    Apply(M, above, p);
    EXPECT_GT(p[1], 0.0);
    EXPECT_NEAR(0.0, p[0], kEps);
    // The 3x3 part is orthonormal; column 3 is (0, 0, 0, 1).
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) {
            // Dot products of the columns of the upper 3x3 block.
            const double dot = M[0][a] * M[0][b] + M[1][a] * M[1][b] + M[2][a] * M[2][b];
            EXPECT_NEAR(a == b ? 1.0 : 0.0, dot, kEps);
        }
    EXPECT_EQ(0.0, M[0][3]);
    EXPECT_EQ(1.0, M[3][3]);

    // Up parallel to the view line: s vanishes and is left unnormalised.
    M4LookAtMatrix(P3{{0, 0, 5}}, P3{{0, 0, 0}}, P3{{0, 0, 1}}, M);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(0.0, M[k][0]);
        EXPECT_EQ(0.0, M[k][1]);
        EXPECT_FALSE(std::isnan(M[k][2]));
    }
}

TEST(GMatrixBasisTo, MapsIntoTheScaledFrame) {
    const double o[3] = {1, 2, 3};
    const double ex[3] = {2, 0, 0}, ey[3] = {1, 1, 0}, ez[3] = {0, 1, 3};
    double px[3], py[3], pz[3];
    V3Sum(o, ex, px);
    V3Sum(o, ey, py);
    V3Sum(o, ez, pz);
    Mat M;
    // o maps to the origin, and o + a ex + b ey + c ez maps to (a|ex|, b|ey|, c|ez|).
    ASSERT_TRUE(M4BasisTo(o, px, py, pz, M));
    const double a = 0.5, b = -2.0, c = 1.5;
    double p[3];
    for (int k = 0; k < 3; ++k) p[k] = o[k] + a * ex[k] + b * ey[k] + c * ez[k];
    double image[3];
    Apply(M, p, image);
    // |ex| = 2, |ey| = sqrt(2) and |ez| = sqrt(10), so the image is (1, -2 sqrt(2), 1.5 sqrt(10)).
    ExpectVec(P3{{a * V3Length(ex), b * V3Length(ey), c * V3Length(ez)}}, image);
    EXPECT_EQ(0.0, M[0][3]);
    EXPECT_EQ(1.0, M[3][3]);
}

TEST(GMatrixBasisTo, OneVanishedAxisIsReplacedByACrossProduct) {
    const double o[3] = {0, 0, 0};
    const double px[3] = {2, 0, 0}, py[3] = {0, 3, 0};
    Mat M;
    ASSERT_TRUE(M4BasisTo(o, px, py, o, M));  // ez := ex x ey = (0, 0, 6)
    double image[3];
    Apply(M, P3{{0, 0, 6}}, image);
    ExpectVec(P3{{0, 0, 6}}, image);  // c = 1, lz = 6
    Apply(M, P3{{1, 0, 0}}, image);
    // (1, 0, 0) is half of ex, and |ex| = 2, so its image is 0.5 * 2 = 1 along x.
    ExpectVec(P3{{1, 0, 0}}, image);

    // ex vanishing: ex := ey x ez.
    ASSERT_TRUE(M4BasisTo(o, o, P3{{0, 1, 0}}, P3{{0, 0, 1}}, M));
    Apply(M, P3{{1, 0, 0}}, image);
    ExpectVec(P3{{1, 0, 0}}, image);
}

TEST(GMatrixBasisTo, DegenerateFramesGiveIdentityAndFalse) {
    const double o[3] = {1, 1, 1};
    struct Case {
        double px[3], py[3], pz[3];
    };
    const Case cases[] = {
        {{2, 1, 1}, {1, 1, 1}, {1, 1, 1}},            // two axes vanish
        {{1, 1, 1}, {1, 1 + 5e-7, 1}, {1, 1, 2}},     // two below the length tolerance
        {{2, 1, 1}, {1, 2, 1}, {2, 2, 1}},            // flat: det exactly 0
    };
    for (const Case& c : cases) {
        Mat M;
        Fill(M, 42.0);
        // Each degenerate frame returns false and writes the identity over the prefilled 42s.
        EXPECT_FALSE(M4BasisTo(o, c.px, c.py, c.pz, M));
        Mat I;
        M4Identity(I);
        ExpectMat(I, M, 0.0);
    }
}

// ---------------------------------------------------------------------------
// Decomposition

struct Decomposed {
    double scale[3];
    double shear[3];  // xy, xz, yz
    double rot[3];
    double trans[3];
};

// Scale, then shear, then rotations about x, y and z, then translation, in
// the row-vector order the decomposition assumes.
void Compose(const Decomposed& d, double M[4][4]) {
    M4Identity(M);
    M4Scale(M, d.scale[0], d.scale[1], d.scale[2]);
    Mat H, tmp;
    M4Identity(H);
    // Shear terms sit below the diagonal, so a row vector gets x' = x + xy*y + xz*z and y' = y +
    // yz*z.
    H[1][0] = d.shear[0];
    H[2][0] = d.shear[1];
    H[2][1] = d.shear[2];
    // Multiply cannot write into M, so the product passes through tmp.
    Multiply(M, H, tmp);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) M[i][j] = tmp[i][j];
    M4RotateX(M, d.rot[0]);
    M4RotateY(M, d.rot[1]);
    M4RotateZ(M, d.rot[2]);
    M4Translate(M, d.trans[0], d.trans[1], d.trans[2]);
}

TEST(GMatrixUnMatrix, RoundTripOfComposedTransforms) {
    const Decomposed cases[] = {
        {{1, 1, 1}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        {{2, 3, 0.5}, {0, 0, 0}, {0.3, -0.4, 1.2}, {1, -2, 3}},
        {{1.5, 0.7, 2.5}, {0.2, -0.1, 0.4}, {-2.5, 0.9, -3.0}, {-5, 0, 7}},
        {{0.01, 100, 1}, {1.5, 0, -0.3}, {3.0, -1.4, 0.1}, {0, 0, 0}},
    };
    for (const Decomposed& d : cases) {
        Mat M;
        Compose(d, M);
        // Slots 0-2 hold the scale, 3-5 the shear, 6-8 the angles, 9-11 the translation and 12-15
        // the perspective, as read back below.
        double t[16];
        ASSERT_TRUE(UnMatrix(M, t));
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(d.scale[k], t[k], 1e-9);
            EXPECT_NEAR(d.shear[k], t[3 + k], 1e-9);
            // Angles go through AngleDiff because values 2pi apart describe the same turn.
            EXPECT_NEAR(0.0, AngleDiff(d.rot[k], t[6 + k]), 1e-9) << "angle " << k;
            EXPECT_NEAR(d.trans[k], t[9 + k], 1e-9);
        }
        // Without perspective, the last four slots are all zero.
        for (int k = 12; k < 16; ++k) EXPECT_EQ(0.0, t[k]);
    }
}

TEST(GMatrixUnMatrix, RandomRotationsRecomposeWithoutNaN) {
    // Includes the gimbal case (rotation about y by +-pi/2), where the angles
    // are not unique but must still rebuild the matrix.
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-kPi, kPi);
    for (int n = 0; n < 200; ++n) {
        Decomposed d = {{1, 1, 1}, {0, 0, 0}, {u(rng), u(rng), u(rng)}, {0, 0, 0}};
        // Every fourth case pins the y angle, alternating between +pi/2 and -pi/2.
        if (n % 4 == 0) d.rot[1] = (n % 8 == 0) ? kPi / 2 : -kPi / 2;
        Mat M, back;
        Compose(d, M);
        double t[16];
        ASSERT_TRUE(UnMatrix(M, t));
        for (double v : t) ASSERT_FALSE(std::isnan(v));
        const Decomposed r = {{t[0], t[1], t[2]}, {t[3], t[4], t[5]}, {t[6], t[7], t[8]}, {t[9], t[10], t[11]}};
        Compose(r, back);
        // Only the rebuilt matrix is compared, within 1e-6, because at gimbal lock the angles
        // themselves can differ.
        ExpectMat(M, back, 1e-6);
    }
}

TEST(GMatrixUnMatrix, HomogeneousWeightAndPerspective) {
    // Weight 2, translation row (2, 4, 6, 2): translation (1, 2, 3).
    Mat M;
    M4Identity(M);
    M[3][0] = 2;
    M[3][1] = 4;
    M[3][2] = 6;
    M[3][3] = 2;
    M[0][0] = M[1][1] = M[2][2] = 2;
    double t[16];
    // Every entry is divided by the weight 2 first, so the scale is 2/2 = 1 and the translation
    // (2, 4, 6)/2 = (1, 2, 3).
    ASSERT_TRUE(UnMatrix(M, t));
    EXPECT_DOUBLE_EQ(1.0, t[9]);
    EXPECT_DOUBLE_EQ(2.0, t[10]);
    EXPECT_DOUBLE_EQ(3.0, t[11]);
    for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(1.0, t[k]);
    for (int k = 12; k < 16; ++k) EXPECT_EQ(0.0, t[k]);

    // A perspective column q applied after a linear part A: M = A x Q with Q
    // the identity carrying q in column 3; the decomposition gives q back.
    Mat A, Q, AQ;
    const Decomposed d = {{2, 1, 0.5}, {0, 0, 0}, {0.2, 0.3, -0.4}, {0, 0, 0}};
    Compose(d, A);
    M4Identity(Q);
    Q[0][3] = 0.1;
    Q[1][3] = -0.2;
    Q[2][3] = 0.3;
    // A x Q places A times q in column 3. The decomposition recovers q there and reports 1 as the
    // fourth perspective entry.
    Multiply(A, Q, AQ);
    ASSERT_TRUE(UnMatrix(AQ, t));
    EXPECT_NEAR(0.1, t[12], kEps);
    EXPECT_NEAR(-0.2, t[13], kEps);
    EXPECT_NEAR(0.3, t[14], kEps);
    EXPECT_NEAR(1.0, t[15], kEps);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(d.scale[k], t[k], 1e-9);
        EXPECT_NEAR(0.0, AngleDiff(d.rot[k], t[6 + k]), 1e-9);
    }
}

TEST(GMatrixUnMatrix, MirrorNegatesAllThreeScales) {
    Mat M;
    M4Identity(M);
    M[0][0] = -1;
    double t[16];
    // One mirrored axis makes the determinant -1. It comes back as three scales of -1 plus a half
    // turn about x, since diag(-1, 1, 1) = diag(-1, -1, -1) x diag(1, -1, -1).
    ASSERT_TRUE(UnMatrix(M, t));
    EXPECT_DOUBLE_EQ(-1.0, t[0]);
    EXPECT_DOUBLE_EQ(-1.0, t[1]);
    EXPECT_DOUBLE_EQ(-1.0, t[2]);
    EXPECT_NEAR(0.0, AngleDiff(kPi, t[6]), kEps);
    EXPECT_NEAR(0.0, AngleDiff(0.0, t[7]), kEps);
    EXPECT_NEAR(0.0, AngleDiff(0.0, t[8]), kEps);
}

TEST(GMatrixUnMatrix, FailsOnVanishingWeightOrSingularPart) {
    Mat M;
    M4Identity(M);
    // A weight of 5e-7 counts as vanishing.
    M[3][3] = 5e-7;
    double t[16];
    EXPECT_FALSE(UnMatrix(M, t));

    M4Identity(M);
    M[2][2] = 0.0;  // flattens z
    EXPECT_FALSE(UnMatrix(M, t));

    // A weight of -1 is legal: everything is divided by it.
    M4Identity(M);
    M[3][3] = -1;
    M[3][0] = 3;
    ASSERT_TRUE(UnMatrix(M, t));
    // The translation 3 divided by the weight -1 gives -3.
    EXPECT_DOUBLE_EQ(-3.0, t[9]);
}

}  // namespace
