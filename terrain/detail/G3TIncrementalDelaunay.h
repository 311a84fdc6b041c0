// The two elementary edits of a finished triangulation: attaching a
// constraint edge to a triangle side, and flipping the diagonal of two
// triangles.
#ifndef TRELVIK_TERRAIN_DETAIL_G3TINCREMENTALDELAUNAY_H
#define TRELVIK_TERRAIN_DETAIL_G3TINCREMENTALDELAUNAY_H

#include <trelvik/terrain/detail/G3TMesh.h>

namespace trelvik::detail {

// Holds the mesh it edits (not owned).
class G3TIncrementalDelaunay {
public:
    explicit G3TIncrementalDelaunay(G3TMesh* mesh) : m_pMesh(mesh) {}
    virtual ~G3TIncrementalDelaunay() = default;
    G3TIncrementalDelaunay(const G3TIncrementalDelaunay&) = delete;
    G3TIncrementalDelaunay& operator=(const G3TIncrementalDelaunay&) = delete;

    // Makes the side of h a constraint. Both end vertices get mark 1 when
    // theirs is 0. A side without a constraint edge gets a new edge of the
    // mesh running from the side's destination to its origin, attached as
    // (e, 0) to h and as (e, 1) to the neighbour across the side (on the
    // hull the dummy triangle is left alone and the edge's second triangle
    // stays the dummy); the new edge takes `mark`. A side that already
    // carries an edge only has that edge's mark raised from 0 to 1.
    void AttachConstraint(const G3TTriHandle& h, unsigned char mark);

    // Replaces the side of h (the diagonal of the quadrilateral of h's
    // triangle and its neighbour) by the other diagonal; constraint edges on
    // the four outer sides move with their sides. The two triangles are
    // reused: afterwards h's triangle runs (f, b, r) and the neighbour's
    // (b, f, l), so h denotes the new diagonal from f to b.
    //
    //              f                          f
    //            /   \                      / | \ .
    //          /  top  \                  /   |   \ .
    //        l --------- r      ==>     l  top|h   r
    //          \   h   /                  \   |   /
    //            \   /                      \ | /
    //              b                          b
    //
    // Refused (false, nothing changed, h moved to its next side) when the
    // side lies on the hull or carries a constraint edge: a constraint is
    // never flipped away. The quadrilateral need not be convex; callers that
    // dig through a polygon rely on that and repair inverted triangles
    // afterwards.
    bool Flip(G3TTriHandle& h);

    G3TMesh* GetMesh() const { return m_pMesh; }

private:
    G3TMesh* m_pMesh;
};

} // namespace trelvik::detail

#endif
