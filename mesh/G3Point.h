// Coordinate elements of the mesh: points, normals and texture coordinates,
// and the comparators that order vertices along an axis.
//
// The constructors that take coordinates store a value equal to HUGE_VAL, or
// unordered with it (not a number), as 0.0. The () constructors start at zero
// coordinates. Two points are equal when their distance is strictly below the
// tolerance (G3TOL_POINT_EQUAL unless one is passed).
#ifndef TRELVIK_MESH_G3POINT_H
#define TRELVIK_MESH_G3POINT_H

#include <cstddef>

#include <trelvik/foundation/GHeap.h>
#include <trelvik/foundation/TrelvikExport.h>
#include <trelvik/mesh/G3Obj.h>

class GMemoryAllocator;

// Point (x, y, z). Objects made with `new` come from the "G3Point" pool;
// `new (arena) G3Point(...)` places one in an arena.
class TRELVIK_API G3Point : public G3Obj {
    TRELVIK_POOLED_CLASS(G3Point)
public:
    G3Point();
    explicit G3Point(const double* xyz, unsigned long tag = 0);
    G3Point(double x, double y, double z, unsigned long tag = 0);

    // The G3Obj copy, then the three coordinates of other (when other is a
    // point).
    using G3Obj::Copy;
    virtual void Copy(G3Obj* other);
    // The same copy from a point known to be one, without the run-time tests
    // of its kind.
    void CopyPoint(const G3Point& other);

    // Distance of a and b strictly below tolerance.
    static bool Equals(const double* a, const double* b, double tolerance);
    static bool Equals(const double* a, const double* b);
    virtual bool Equals(const double* xyz, double tolerance) const;
    virtual bool Equals(const double* xyz) const;
    // false when point is not a G3Point.
    virtual bool Equals(const GObj* point, double tolerance) const;
    virtual bool Equals(const GObj* point) const;

    // Writable pointer to the three coordinates.
    double* GetXYZ() { return m_XYZ; }
    const double* GetXYZ() const { return m_XYZ; }
    // Coordinate i (0, 1 or 2; not tested).
    double GetXYZ(int i) const { return m_XYZ[i]; }
    double* GetCoo() { return m_XYZ; }
    const double* GetCoo() const { return m_XYZ; }
    double GetX() const { return m_XYZ[0]; }
    double GetY() const { return m_XYZ[1]; }
    double GetZ() const { return m_XYZ[2]; }
    void SetX(double x) { m_XYZ[0] = x; }
    void SetY(double y) { m_XYZ[1] = y; }
    void SetZ(double z) { m_XYZ[2] = z; }
    // Copies three doubles.
    void Set(const double* xyz);
    void Negate();

protected:
    double m_XYZ[3];
};

// Direction vector. Shares the "G3Point" pool, so it adds no fields.
class TRELVIK_API G3Normal : public G3Point {
public:
    G3Normal();
    explicit G3Normal(const double* xyz, unsigned long tag = 0);
    G3Normal(double x, double y, double z, unsigned long tag = 0);

    using G3Point::Copy;
    void Copy(G3Obj* other) override;

    // Moves the normal as a direction: only rows 0 to 2 of matrix act (the
    // vector is transformed as a point, then the translation row is
    // subtracted). The result is not renormalised.
    void RealTransformation(double matrix[4][4]);
};

// Texture coordinate (u, v). Objects made with `new` come from the
// "G3TexCoo" pool; arena form as for points.
class TRELVIK_API G3TexCoo : public G3Obj {
    TRELVIK_POOLED_CLASS(G3TexCoo)
public:
    G3TexCoo();
    explicit G3TexCoo(const double* uv);
    G3TexCoo(double u, double v);

    using G3Obj::Copy;
    // The G3Obj copy, then u and v (when other is a texture coordinate).
    virtual void Copy(G3Obj* other);

    // 2D distance strictly below tolerance (G3TOL_TEXCOO_EQUAL by default).
    bool Equals(const G3TexCoo* other, double tolerance) const;
    bool Equals(const G3TexCoo* other) const;

    double GetU() const { return m_UV[0]; }
    double GetV() const { return m_UV[1]; }
    void SetU(double u) { m_UV[0] = u; }
    void SetV(double v) { m_UV[1] = v; }
    // Copies two doubles.
    void Set(const double* uv);
    double* GetUV() { return m_UV; }
    const double* GetUV() const { return m_UV; }
    // Value i (only 0 and 1 are meaningful; not tested).
    double GetUV(int i) const { return m_UV[i]; }

protected:
    double m_UV[2];
};

// Comparators for GArrayCollection::qsort over a collection of vertices (or
// any points): a and b point at two entries; -1, 0 or 1 as the first item's
// coordinate is smaller than, equal to or larger than the second's.
TRELVIK_API int CompareVertexX(const void* a, const void* b);
TRELVIK_API int CompareVertexY(const void* a, const void* b);
TRELVIK_API int CompareVertexZ(const void* a, const void* b);

#endif
