// Oriented handles of the triangulation kernel: a side of a triangle, an end
// of a constraint edge.
#ifndef TRELVIK_TERRAIN_DETAIL_G3THANDLE_H
#define TRELVIK_TERRAIN_DETAIL_G3THANDLE_H

class G3TVertex;

namespace trelvik::detail {

class G3TTriangle;
class G3TEdge;
class G3TMesh;
class G3TEdgeHandle;

// Rotation tables of the three sides of a triangle.
constexpr int kPlus1Mod3[3] = {1, 2, 0};
constexpr int kMinus1Mod3[3] = {2, 0, 1};

// (t, o) denotes side o of triangle t, directed: its origin is
// t.vertex[(o+1) mod 3], its destination t.vertex[(o+2) mod 3] and its apex
// t.vertex[o]. In a finished triangulation origin, destination and apex run
// counter-clockwise.
//
// Navigation comes in two forms: h.Sym() changes h in place, h.Sym(g) sets h
// to Sym of g. Neither returns a value, so that a navigation can never be
// mistaken for a query that leaves h alone.
//
//              apex
//              /  \ .
//    Prev side/    \ Next side
//            /  h   \ .
//      origin ------> destination
//                 |
//                Sym: the same side seen from the neighbour, whose origin
//                     is this side's destination.
//
// The algebra is defined inline at the end of G3TMesh.h (it needs the
// complete element and mesh classes); include that header to use it.
class G3TTriHandle {
public:
    G3TTriHandle() = default;
    G3TTriHandle(G3TTriangle* triangle, int orientation) : m_Orientation(orientation), m_pTriangle(triangle) {}

    G3TTriangle* GetTriangle() const { return m_pTriangle; }
    int GetOrientation() const { return m_Orientation; }
    void SetTriangle(G3TTriangle* triangle) { m_pTriangle = triangle; }
    void SetOrientation(int orientation) { m_Orientation = orientation; }

    inline void Sym();
    inline void Sym(const G3TTriHandle& from);
    void Next() { m_Orientation = kPlus1Mod3[m_Orientation]; }
    void Next(const G3TTriHandle& from) { m_pTriangle = from.m_pTriangle; m_Orientation = kPlus1Mod3[from.m_Orientation]; }
    void Prev() { m_Orientation = kMinus1Mod3[m_Orientation]; }
    void Prev(const G3TTriHandle& from) { m_pTriangle = from.m_pTriangle; m_Orientation = kMinus1Mod3[from.m_Orientation]; }
    // Next side counter-clockwise around the origin: Prev, then Sym.
    inline void OrgNext();
    inline void OrgNext(const G3TTriHandle& from);
    // Next side clockwise around the origin: Sym, then Next.
    inline void OrgPrev();
    inline void OrgPrev(const G3TTriHandle& from);
    // Sym, then Prev: the next side counter-clockwise around the destination.
    inline void DestNext();
    inline void DestNext(const G3TTriHandle& from);
    // Next, then Sym: the next side clockwise around the destination.
    inline void DestPrev();
    inline void DestPrev(const G3TTriHandle& from);
    // Sym, Next, Sym and Sym, Prev, Sym: along the right-hand triangle.
    inline void RightNext();
    inline void RightNext(const G3TTriHandle& from);
    inline void RightPrev();
    inline void RightPrev(const G3TTriHandle& from);

    inline ::G3TVertex* Org() const;
    inline ::G3TVertex* Dest() const;
    inline ::G3TVertex* Apex() const;
    inline void SetOrg(::G3TVertex* v) const;
    inline void SetDest(::G3TVertex* v) const;
    inline void SetApex(::G3TVertex* v) const;
    inline void SetVertices(::G3TVertex* origin, ::G3TVertex* destination, ::G3TVertex* apex) const;

    // This side's neighbour becomes other, and other's neighbour this side.
    inline void Bond(const G3TTriHandle& other) const;
    // This side faces the mesh's dummy triangle (the outer boundary).
    inline void Dissolve() const;
    // The constraint edge eh lies on this side; eh's triangle becomes this.
    inline void AttachEdge(const G3TEdgeHandle& eh) const;
    inline void DetachEdge() const;
    inline G3TEdgeHandle EdgeOnSide() const;
    // Sets this handle to the triangle side that edge handle eh records.
    inline void TriangleOnSide(const G3TEdgeHandle& eh);

    // Dummy: the triangle is its mesh's dummy triangle. Null: no triangle.
    inline bool IsDummy() const;
    bool IsNull() const { return m_pTriangle == nullptr; }

    bool operator==(const G3TTriHandle& o) const { return m_pTriangle == o.m_pTriangle && m_Orientation == o.m_Orientation; }
    bool operator!=(const G3TTriHandle& o) const { return !(*this == o); }

private:
    int m_Orientation = 0;
    G3TTriangle* m_pTriangle = nullptr;
};

// (e, o) runs from e.vertex[o] to e.vertex[1 - o].
class G3TEdgeHandle {
public:
    G3TEdgeHandle() = default;
    G3TEdgeHandle(G3TEdge* edge, int orientation) : m_Orientation(orientation), m_pEdge(edge) {}

    G3TEdge* GetEdge() const { return m_pEdge; }
    int GetOrientation() const { return m_Orientation; }
    void SetEdge(G3TEdge* edge) { m_pEdge = edge; }
    void SetOrientation(int orientation) { m_Orientation = orientation; }

    void Sym() { m_Orientation = 1 - m_Orientation; }
    void Sym(const G3TEdgeHandle& from) { m_pEdge = from.m_pEdge; m_Orientation = 1 - from.m_Orientation; }
    inline ::G3TVertex* Org() const;
    inline ::G3TVertex* Dest() const;
    inline void SetOrg(::G3TVertex* v) const;
    inline void SetDest(::G3TVertex* v) const;
    // The constraint edge continuing this one at its origin (e.edge[o]) ...
    inline void Pivot();
    inline void Pivot(const G3TEdgeHandle& from);
    // ... and at its destination (e.edge[1 - o]).
    inline void Next();
    inline void Next(const G3TEdgeHandle& from);
    inline void Bond(const G3TEdgeHandle& other) const;
    inline void Dissolve() const;
    inline void DetachTriangle() const;

    inline bool IsDummy() const;
    bool IsNull() const { return m_pEdge == nullptr; }

    bool operator==(const G3TEdgeHandle& o) const { return m_pEdge == o.m_pEdge && m_Orientation == o.m_Orientation; }
    bool operator!=(const G3TEdgeHandle& o) const { return !(*this == o); }

private:
    int m_Orientation = 0;
    G3TEdge* m_pEdge = nullptr;
};

} // namespace trelvik::detail

#endif
