// Vertex of the triangulation kernel.
#ifndef TRELVIK_TERRAIN_DETAIL_G3TVERTEX_H
#define TRELVIK_TERRAIN_DETAIL_G3TVERTEX_H

#include <cstdint>

#include <trelvik/terrain/detail/G3THandle.h>
#include <trelvik/terrain/detail/G3TReal.h>

class G3Vertex;

// A point of the triangulation. It lives at global scope because the
// exported triangulation facade hands it to the host as an opaque pointer;
// everything else of the kernel is in trelvik::detail. z is carried along
// and never enters a decision.
class G3TVertex {
public:
    using Real = trelvik::detail::G3TReal;
    using TriHandle = trelvik::detail::G3TTriHandle;

    G3TVertex() = default;
    G3TVertex(Real x, Real y, unsigned char mark) : m_X(x), m_Y(y), m_Mark(mark) {}
    // Copies the coordinates, the triangle handle and the mark; the surface
    // link and the user data of the copy start null.
    G3TVertex(const G3TVertex& other)
        : m_X(other.m_X), m_Y(other.m_Y), m_Z(other.m_Z), m_Triangle(other.m_Triangle), m_Mark(other.m_Mark)
    {
    }
    // Assignment copies the same fields and keeps this vertex's own link and
    // user data.
    G3TVertex& operator=(const G3TVertex& other)
    {
        m_X = other.m_X;
        m_Y = other.m_Y;
        m_Z = other.m_Z;
        m_Triangle = other.m_Triangle;
        m_Mark = other.m_Mark;
        return *this;
    }
    ~G3TVertex() = default;

    Real GetX() const { return m_X; }
    Real GetY() const { return m_Y; }
    Real GetZ() const { return m_Z; }
    void SetZ(Real z) { m_Z = z; }
    unsigned char GetMark() const { return m_Mark; }
    void SetMark(unsigned char mark) { m_Mark = mark; }
    // A handle of some triangle whose origin is this vertex; null until the
    // point locator links the vertices.
    TriHandle GetTriangle() const
    {
        return TriHandle(reinterpret_cast<trelvik::detail::G3TTriangle*>(m_Triangle & ~std::uintptr_t(3)),
            static_cast<int>(m_Triangle & 3u));
    }
    void SetTriangle(const TriHandle& h)
    {
        m_Triangle = reinterpret_cast<std::uintptr_t>(h.GetTriangle()) |
            (static_cast<std::uintptr_t>(h.GetOrientation()) & 3u);
    }
    // The surface vertex made for this one when the result is taken out.
    G3Vertex* GetG3Vertex() const { return m_pG3Vertex; }
    void SetG3Vertex(G3Vertex* v) { m_pG3Vertex = v; }
    void* GetUserData() const { return m_pUserData; }
    void SetUserData(void* data) { m_pUserData = data; }

    // Tolerant equality of x and of y.
    bool operator==(const G3TVertex& o) const { return m_X == o.m_X && m_Y == o.m_Y; }
    bool operator!=(const G3TVertex& o) const { return !(*this == o); }

    // a before b: a.x < b.x, or a.x == b.x and a.y < b.y (tolerant).
    static bool CompareXY(const G3TVertex* a, const G3TVertex* b)
    {
        return trelvik::detail::LessXY(a->m_X.Value(), a->m_Y.Value(), b->m_X.Value(), b->m_Y.Value());
    }
    // The same with y first.
    static bool CompareYX(const G3TVertex* a, const G3TVertex* b)
    {
        return trelvik::detail::LessYX(a->m_X.Value(), a->m_Y.Value(), b->m_X.Value(), b->m_Y.Value());
    }

private:
    Real m_X;
    Real m_Y;
    Real m_Z;
    // The triangle handle, packed as the triangle's address with the side
    // in its two low bits (triangles are 8-aligned), as inside triangles.
    std::uintptr_t m_Triangle = 0;
    unsigned char m_Mark = 0;
    G3Vertex* m_pG3Vertex = nullptr;
    void* m_pUserData = nullptr;
};

#endif
