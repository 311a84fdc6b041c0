// Triangles and constraint edges of the triangulation kernel.
#ifndef TRELVIK_TERRAIN_DETAIL_G3TTRIANGLE_H
#define TRELVIK_TERRAIN_DETAIL_G3TTRIANGLE_H

#include <cstdint>

#include <trelvik/terrain/detail/G3THandle.h>
#include <trelvik/terrain/detail/G3TVertex.h>

namespace trelvik::detail {

// Handles are stored inside the elements as one word: the element's address
// with the orientation in its low bits (elements are at least 8-aligned).
// That halves the size of the six handles of a triangle, which is most of
// the memory of a large triangulation; the accessors hand out ordinary
// G3TTriHandle / G3TEdgeHandle values.
namespace g3t_packing {
inline std::uintptr_t Pack(const G3TTriHandle& h)
{
    return reinterpret_cast<std::uintptr_t>(h.GetTriangle()) | (static_cast<std::uintptr_t>(h.GetOrientation()) & 3u);
}
inline G3TTriHandle UnpackTri(std::uintptr_t w)
{
    return G3TTriHandle(reinterpret_cast<G3TTriangle*>(w & ~std::uintptr_t(3)), static_cast<int>(w & 3u));
}
inline std::uintptr_t Pack(const G3TEdgeHandle& h)
{
    return reinterpret_cast<std::uintptr_t>(h.GetEdge()) | (static_cast<std::uintptr_t>(h.GetOrientation()) & 1u);
}
inline G3TEdgeHandle UnpackEdge(std::uintptr_t w)
{
    return G3TEdgeHandle(reinterpret_cast<G3TEdge*>(w & ~std::uintptr_t(1)), static_cast<int>(w & 1u));
}
} // namespace g3t_packing

// Side i of a triangle is the side opposite vertex[i]; edge[i] is the
// constraint edge on side i (or the mesh's dummy edge) and neighbour[i] the
// triangle across it (or the mesh's dummy triangle on the outer boundary),
// oriented so that the neighbour's origin is this side's destination. The
// neighbour relation is symmetric.
//
// A triangle with a null vertex is an outer triangle: it exists only while
// the Delaunay construction runs, around the current convex hull.
class G3TTriangle final {
public:
    // A triangle of no mesh: null vertices and handles.
    G3TTriangle() = default;
    // The form the mesh uses, for orientation 0: vertex[1] = origin,
    // vertex[2] = destination, vertex[0] = apex; every neighbour is
    // (dummy triangle, 0) and every edge (dummy edge, 0) of mesh.
    inline G3TTriangle(G3TMesh* mesh, ::G3TVertex* origin, ::G3TVertex* destination, ::G3TVertex* apex);
    // Copying copies the vertices, the handles, the mesh and the flag; the
    // copy's mark starts at 0.
    G3TTriangle(const G3TTriangle& other) { Assign(other); }
    G3TTriangle& operator=(const G3TTriangle& other)
    {
        Assign(other);
        return *this;
    }
    ~G3TTriangle() { delete Record(); }

    void SetTriangle(int index, G3TTriHandle h)
    {
        m_Neighbour[index] = (m_Neighbour[index] & kHighBits) | g3t_packing::Pack(h);
    }
    void SetVertex(int index, ::G3TVertex* v)
    {
        m_Vertex[index] = (m_Vertex[index] & kHighBits) | reinterpret_cast<std::uintptr_t>(v);
    }
    void SetEdge(int index, G3TEdgeHandle h)
    {
        const std::uintptr_t w = g3t_packing::Pack(h);
        EdgeRecord* r = Record();
        if (!r) {
            const std::uintptr_t none = NoEdgeWord();
            if (w == none)
                return;
            r = new EdgeRecord{GetMesh(), {none, none, none}};
            SetPointerPart(reinterpret_cast<std::uintptr_t>(r) | kRecordBit);
        }
        r->edge[index] = w;
    }
    void SetMesh(G3TMesh* mesh)
    {
        if (EdgeRecord* r = Record())
            r->mesh = mesh;
        else
            SetPointerPart(reinterpret_cast<std::uintptr_t>(mesh));
    }
    void SetMark(unsigned char mark)
    {
        m_Neighbour[0] = (m_Neighbour[0] & ~kMarkBits) | (static_cast<std::uintptr_t>(mark) << kMarkShift);
    }
    void SetFlag(int flag) { m_Neighbour[0] = flag ? (m_Neighbour[0] | kFlagBit) : (m_Neighbour[0] & ~kFlagBit); }
    G3TTriHandle GetTriangle(int index) const { return g3t_packing::UnpackTri(m_Neighbour[index] & kLowBits); }
    ::G3TVertex* GetVertex(int index) const
    {
        return reinterpret_cast<::G3TVertex*>(m_Vertex[index] & kLowBits);
    }
    G3TEdgeHandle GetEdge(int index) const
    {
        const EdgeRecord* r = Record();
        return g3t_packing::UnpackEdge(r ? r->edge[index] : NoEdgeWord());
    }
    G3TMesh* GetMesh() const
    {
        const EdgeRecord* r = Record();
        return r ? r->mesh : reinterpret_cast<G3TMesh*>(PointerPart());
    }
    unsigned char GetMark() const { return static_cast<unsigned char>(m_Neighbour[0] >> kMarkShift); }
    bool GetFlag() const { return (m_Neighbour[0] & kFlagBit) != 0; }
    void Print() const {}
    void Assign(const G3TTriangle& other)
    {
        if (this == &other)
            return;
        for (int i = 0; i < 3; ++i) {
            SetVertex(i, other.GetVertex(i));
            m_Neighbour[i] = (m_Neighbour[i] & kHighBits) | (other.m_Neighbour[i] & kLowBits);
        }
        if (const EdgeRecord* o = other.Record()) {
            EdgeRecord* r = Record();
            if (!r) {
                r = new EdgeRecord(*o);
                SetPointerPart(reinterpret_cast<std::uintptr_t>(r) | kRecordBit);
            } else {
                *r = *o;
            }
        } else {
            delete Record();
            SetPointerPart(other.PointerPart());
        }
        SetFlag(other.GetFlag());
    }

    // True for an outer triangle (one of its vertices is null).
    bool IsOuter() const { return !GetVertex(0) || !GetVertex(1) || !GetVertex(2); }

private:
    // The constraint edges of the three sides. Constraint edges are rare
    // (break lines only), so a triangle keeps them in a small record of its
    // own, made on the first side that gets one; without a record every
    // side carries the mesh's dummy edge. The record also holds the mesh,
    // so that one word of the triangle serves both: the mesh pointer itself
    // (low bit clear) or the record's address with the low bit set.
    struct EdgeRecord {
        G3TMesh* mesh;
        std::uintptr_t edge[3];
    };
    // The mesh word also carries the mark (top byte) and the flag (the bit
    // below it): user-space addresses on the 64-bit targets stay below
    // 2^47, so those bits of a mesh or record address are always clear.
    static constexpr std::uintptr_t kRecordBit = 1;
    static constexpr int kLowWidth = 48;
    static constexpr std::uintptr_t kLowBits = (std::uintptr_t(1) << kLowWidth) - 1;
    static constexpr std::uintptr_t kHighBits = ~kLowBits;
    static constexpr int kMarkShift = 56;
    static constexpr std::uintptr_t kMarkBits = std::uintptr_t(0xFF) << kMarkShift;
    static constexpr std::uintptr_t kFlagBit = std::uintptr_t(1) << 55;
    std::uintptr_t PointerPart() const
    {
        return (m_Vertex[0] >> kLowWidth) | ((m_Vertex[1] >> kLowWidth) << 16) | ((m_Vertex[2] >> kLowWidth) << 32);
    }
    void SetPointerPart(std::uintptr_t p)
    {
        m_Vertex[0] = (m_Vertex[0] & kLowBits) | (p << kLowWidth);
        m_Vertex[1] = (m_Vertex[1] & kLowBits) | (((p >> 16) & 0xFFFFu) << kLowWidth);
        m_Vertex[2] = (m_Vertex[2] & kLowBits) | (((p >> 32) & 0xFFFFu) << kLowWidth);
    }
    EdgeRecord* Record() const
    {
        const std::uintptr_t p = PointerPart();
        return (p & kRecordBit) ? reinterpret_cast<EdgeRecord*>(p & ~kRecordBit) : nullptr;
    }

    // The packed (dummy edge, 0) of this triangle's mesh; 0 (null) without
    // a mesh.
    inline std::uintptr_t NoEdgeWord() const;

    // The triangle is six words, 48 bytes, the size that decides the memory
    // of a large triangulation: three vertex addresses and three packed
    // neighbour handles in the low 48 bits of each word (user-space
    // addresses of the 64-bit targets stay below 2^47), and the mesh word
    // (the mesh or record address, the flag and the mark, as above) cut
    // into four 16-bit pieces that ride in the top bits of the three vertex
    // words and of neighbour word 0. The mark and the flag are in that last
    // piece, where they stand at their own bit positions, so reading or
    // setting them touches one word; the address part (bits 0-47) is in
    // the vertex words.
    std::uintptr_t m_Vertex[3] = {0, 0, 0};
    std::uintptr_t m_Neighbour[3] = {0, 0, 0};
};

// A constraint edge. (e, o) runs from vertex[o] to vertex[1 - o];
// triangle[o] is the triangle side on which (e, o) lies, oriented on this
// edge; edge[0] and edge[1] would link constraint edges continuing this one
// at each end and stay the dummy edge.
//
// An edge made without a mesh (a break-line record of the facade) has null
// handles; only its vertices are meaningful then.
class G3TEdge final {
public:
    G3TEdge() = default;
    // The form the mesh uses: both edge handles (dummy edge, 0), both
    // triangle handles (dummy triangle, 0) of mesh; null handles when mesh is
    // null.
    inline G3TEdge(G3TMesh* mesh, ::G3TVertex* first, ::G3TVertex* second);
    // Copying copies the vertices, the handles, the mesh and the flag; the
    // copy's mark starts at 0.
    G3TEdge(const G3TEdge& other) { Assign(other); }
    G3TEdge& operator=(const G3TEdge& other)
    {
        Assign(other);
        return *this;
    }
    ~G3TEdge() = default;

    void SetTriangle(int index, G3TTriHandle h) { m_Triangle[index] = g3t_packing::Pack(h); }
    void SetVertex(int index, ::G3TVertex* v) { m_Vertex[index] = v; }
    void SetEdge(int index, G3TEdgeHandle h) { m_Edge[index] = g3t_packing::Pack(h); }
    void SetMesh(G3TMesh* mesh) { m_pMesh = mesh; }
    void SetMark(unsigned char mark) { m_Mark = mark; }
    void SetFlag(int flag) { m_Flag = flag; }
    G3TTriHandle GetTriangle(int index) const { return g3t_packing::UnpackTri(m_Triangle[index]); }
    ::G3TVertex* GetVertex(int index) const { return m_Vertex[index]; }
    G3TEdgeHandle GetEdge(int index) const { return g3t_packing::UnpackEdge(m_Edge[index]); }
    G3TMesh* GetMesh() const { return m_pMesh; }
    unsigned char GetMark() const { return m_Mark; }
    bool GetFlag() const { return m_Flag != 0; }
    void Print() const {}
    void Assign(const G3TEdge& other)
    {
        for (int i = 0; i < 2; ++i) {
            m_Vertex[i] = other.m_Vertex[i];
            m_Edge[i] = other.m_Edge[i];
            m_Triangle[i] = other.m_Triangle[i];
        }
        m_pMesh = other.m_pMesh;
        m_Flag = other.m_Flag;
    }

private:
    ::G3TVertex* m_Vertex[2] = {nullptr, nullptr};
    std::uintptr_t m_Edge[2] = {0, 0};
    std::uintptr_t m_Triangle[2] = {0, 0};
    G3TMesh* m_pMesh = nullptr;
    unsigned char m_Mark = 0;
    int m_Flag = 0;
};

static_assert(alignof(G3TTriangle) >= 4, "two low address bits carry a side");
static_assert(alignof(G3TEdge) >= 2, "the low address bit carries an end");
static_assert(alignof(G3TMesh*) >= 2, "the low bit of the mesh word tells a record from the mesh");
static_assert(sizeof(std::uintptr_t) == 8, "the mesh word keeps the mark in its top byte");
static_assert(sizeof(G3TTriangle) == 48, "a triangle is six words");

} // namespace trelvik::detail

// The members that need the mesh's sentinels (the constructors of the
// mesh's form, the dummy-edge default) are defined with the mesh.
#include <trelvik/terrain/detail/G3TMesh.h>

#endif
