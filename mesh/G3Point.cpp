/*
 * Holds the mesh's coordinate elements: 3D points, normals that reuse the point pool, and 2D
 * texture coordinates, plus qsort comparators that order vertex entries along one axis.
 * Constructors that take coordinates pass each value through Sanitized, while Set, SetX and the
 * Copy methods store values unchanged. Every point equality overload ends in the static Equals,
 * which takes the Euclidean distance and accepts it only when strictly below the tolerance;
 * texture coordinates do the same in 2D.
 */
#include <trelvik/mesh/G3Point.h>

#include <cmath>

#include <trelvik/foundation/GMatrix.h>
#include <trelvik/mesh/G3Tolerance.h>

TRELVIK_DEFINE_POOL(G3Point, "G3Point", 65536);
TRELVIK_DEFINE_POOL(G3TexCoo, "G3TexCoo", 65536);
// G3Normal objects are drawn from the G3Point pool, and the static_assert keeps that sound: giving
// G3Normal a field of its own stops the build.
TRELVIK_POOL_SERVES(G3Point, G3Normal);
static_assert(sizeof(G3Normal) == sizeof(G3Point), "G3Normal shares the slots of the G3Point pool");

namespace {

// HUGE_VAL marks an unset coordinate in the host's arrays; it and anything
// unordered with it (not a number) is stored as 0.0.
double Sanitized(double v)
{
    // Example: HUGE_VAL and NaN both become 0.0, while -HUGE_VAL compares below HUGE_VAL and is
    // kept as it is.
    return (v == HUGE_VAL || std::isunordered(v, HUGE_VAL)) ? 0.0 : v;
}

// Strict: true only when the distance is below the tolerance. A distance
// that does not compare (a NaN coordinate, or two infinite ones) is never
// within it: such a point equals no point, itself included.
bool Within(double distance, double tolerance)
{
    return distance < tolerance;
}

} // namespace

// --- G3Point ----------------------------------------------------------------

G3Point::G3Point() : G3Obj(0), m_XYZ{0.0, 0.0, 0.0} {}

G3Point::G3Point(const double* xyz, unsigned long tag)
    : G3Obj(tag), m_XYZ{Sanitized(xyz[0]), Sanitized(xyz[1]), Sanitized(xyz[2])}
{
}

G3Point::G3Point(double x, double y, double z, unsigned long tag)
    : G3Obj(tag), m_XYZ{Sanitized(x), Sanitized(y), Sanitized(z)}
{
}

void G3Point::Copy(G3Obj* other)
{
    // The G3Obj part is copied for any object, but the coordinates follow only when other is a
    // G3Point or a G3Normal; otherwise they stay as they were. Set does not sanitize, so a NaN in
    // other is copied unchanged.
    G3Obj::Copy(other);
    if (G3Point* p = dynamic_cast<G3Point*>(other))
        Set(p->m_XYZ);
}

void G3Point::CopyPoint(const G3Point& other)
{
    CopyElement(other);
    Set(other.m_XYZ);
}

bool G3Point::Equals(const double* a, const double* b, double tolerance)
{
    double dx = a[0] - b[0];
    double dy = a[1] - b[1];
    double dz = a[2] - b[2];
    // Example: a = (0,0,0) and b = (3,4,0) give sqrt(25) = 5, which is not within a tolerance of 5
    // but is within 5.0001.
    return Within(std::sqrt(dx * dx + dy * dy + dz * dz), tolerance);
}

bool G3Point::Equals(const double* a, const double* b)
{
    return Equals(a, b, G3TOL_POINT_EQUAL);
}

bool G3Point::Equals(const double* xyz, double tolerance) const
{
    return Equals(m_XYZ, xyz, tolerance);
}

bool G3Point::Equals(const double* xyz) const
{
    return Equals(m_XYZ, xyz, G3TOL_POINT_EQUAL);
}

bool G3Point::Equals(const GObj* point, double tolerance) const
{
    const G3Point* p = dynamic_cast<const G3Point*>(point);
    // A null pointer, or any object that is not a point, is unequal; a G3Normal counts as a point.
    return p && Equals(m_XYZ, p->m_XYZ, tolerance);
}

bool G3Point::Equals(const GObj* point) const
{
    return Equals(point, G3TOL_POINT_EQUAL);
}

void G3Point::Set(const double* xyz)
{
    m_XYZ[0] = xyz[0];
    m_XYZ[1] = xyz[1];
    m_XYZ[2] = xyz[2];
}

void G3Point::Negate()
{
    m_XYZ[0] = -m_XYZ[0];
    m_XYZ[1] = -m_XYZ[1];
    m_XYZ[2] = -m_XYZ[2];
}

// --- G3Normal ---------------------------------------------------------------

G3Normal::G3Normal() = default;

G3Normal::G3Normal(const double* xyz, unsigned long tag) : G3Point(xyz, tag) {}

G3Normal::G3Normal(double x, double y, double z, unsigned long tag) : G3Point(x, y, z, tag) {}

void G3Normal::Copy(G3Obj* other)
{
    G3Point::Copy(other);
}

void G3Normal::RealTransformation(double matrix[4][4])
{
    V3Transform(m_XYZ, matrix);
    // Subtracting row 3 takes back the translation that, per the header, transforming as a point
    // adds, so a normal under a pure translation comes out unchanged.
    m_XYZ[0] -= matrix[3][0];
    m_XYZ[1] -= matrix[3][1];
    m_XYZ[2] -= matrix[3][2];
}

// --- G3TexCoo ---------------------------------------------------------------

G3TexCoo::G3TexCoo() : G3Obj(0), m_UV{0.0, 0.0} {}

G3TexCoo::G3TexCoo(const double* uv) : G3Obj(0), m_UV{Sanitized(uv[0]), Sanitized(uv[1])} {}

G3TexCoo::G3TexCoo(double u, double v) : G3Obj(0), m_UV{Sanitized(u), Sanitized(v)} {}

void G3TexCoo::Copy(G3Obj* other)
{
    G3Obj::Copy(other);
    if (G3TexCoo* t = dynamic_cast<G3TexCoo*>(other))
        Set(t->m_UV);
}

// other is dereferenced without a test and must not be null.
bool G3TexCoo::Equals(const G3TexCoo* other, double tolerance) const
{
    double du = m_UV[0] - other->m_UV[0];
    double dv = m_UV[1] - other->m_UV[1];
    return Within(std::sqrt(du * du + dv * dv), tolerance);
}

bool G3TexCoo::Equals(const G3TexCoo* other) const
{
    return Equals(other, G3TOL_TEXCOO_EQUAL);
}

void G3TexCoo::Set(const double* uv)
{
    m_UV[0] = uv[0];
    m_UV[1] = uv[1];
}

// --- Vertex comparators -----------------------------------------------------

namespace {

int CompareAlong(const void* a, const void* b, int axis)
{
    // a and b point at array entries holding GObj pointers. Each entry is cast to G3Point without
    // a check, so every entry must be a point or a normal.
    const G3Point* pa = static_cast<const G3Point*>(*static_cast<GObj* const*>(a));
    const G3Point* pb = static_cast<const G3Point*>(*static_cast<GObj* const*>(b));
    double ca = pa->GetXYZ(axis);
    double cb = pb->GetXYZ(axis);
    // A NaN coordinate is neither smaller nor larger, so it compares equal to every value.
    if (ca < cb)
        return -1;
    if (ca > cb)
        return 1;
    return 0;
}

} // namespace

int CompareVertexX(const void* a, const void* b)
{
    return CompareAlong(a, b, 0);
}

int CompareVertexY(const void* a, const void* b)
{
    return CompareAlong(a, b, 1);
}

int CompareVertexZ(const void* a, const void* b)
{
    return CompareAlong(a, b, 2);
}
