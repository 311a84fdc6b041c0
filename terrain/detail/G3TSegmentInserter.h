// Constraint segments: makes the segment between two vertices of a finished
// triangulation a chain of constrained triangle sides.
#ifndef TRELVIK_TERRAIN_DETAIL_G3TSEGMENTINSERTER_H
#define TRELVIK_TERRAIN_DETAIL_G3TSEGMENTINSERTER_H

#include <vector>

#include <trelvik/terrain/detail/G3TIncrementalDelaunay.h>
#include <trelvik/terrain/detail/G3TLocator.h>
#include <trelvik/terrain/detail/G3TMesh.h>

namespace trelvik::detail {

// Answers of G3TSegmentInserter::TurnTowards.
enum G3TDirection : int {
    kDirectionWithin = 0,        // strictly between the destination and the apex
    kDirectionAlongApex = 1,     // along the side from the origin to the apex
    kDirectionAlongDestination = 2, // along the side from the origin to the destination
};

// Inserts segments into a finished triangulation without inserting vertices.
// A segment that runs along existing sides is only marked; otherwise the
// sides crossing it are flipped away one by one (digging a channel from the
// start towards the end) and the Delaunay property is restored in the
// polygons on both sides of the new constraint, which acts as a wall. A
// segment passing exactly through another vertex continues from there.
//
// Guarantees after every InsertSegment, whatever the input:
//  1. The mesh stays a triangulation of the same vertices with the same
//     triangle count; only flips change it.
//  2. A constraint edge is attached only to sides whose two ends are the
//     edge's two vertices, and a constrained side is never flipped.
//  3. A segment that would cross an earlier constraint (or leave the hull)
//     between two of its vertices is not forced there: that piece is left
//     unconstrained and the mesh is not changed for it. Pieces before it
//     (up to a vertex on the segment) stay constrained.
//
// The inserter is made after the construction, once for all segments of one
// triangulation: the constructor links every vertex to a triangle.
class G3TSegmentInserter {
public:
    explicit G3TSegmentInserter(G3TMesh* mesh);
    virtual ~G3TSegmentInserter();
    G3TSegmentInserter(const G3TSegmentInserter&) = delete;
    G3TSegmentInserter& operator=(const G3TSegmentInserter&) = delete;

    // Inserts the segment from start to end. 1 when the segment is in place
    // or there is nothing to do (an empty mesh, both ends on one vertex);
    // 0 for an unusable start triangle; otherwise the location code of an
    // end that is not on a vertex of the triangulation (nothing is done).
    // An end that was dropped as a duplicate is located on the vertex that
    // represents its position.
    int InsertSegment(::G3TVertex* start, ::G3TVertex* end, unsigned char mark);

    // Turns h about its origin until the direction to target lies between
    // its destination and its apex, or along one of them; the answer is a
    // G3TDirection. h is left dummy when the turn runs off the hull.
    int TurnTowards(G3TTriHandle& h, const ::G3TVertex* target);
    // Walks from h's origin towards endpoint while the way runs along
    // existing sides, constraining each. True when the walk ended (at the
    // endpoint, or it cannot go on); false when the segment leaves h's
    // triangle through the side opposite h's origin and must be forced
    // from h.
    bool FollowSegment(G3TTriHandle& h, ::G3TVertex* endpoint, unsigned char mark);
    // Forces the segment from h's origin to endpoint; precondition: it
    // leaves h's triangle through the side opposite the origin. Runs on
    // through vertices met on the segment. 1 when constrained up to the
    // endpoint; 0 when a piece had to be left out (guarantee 3).
    int ForceSegment(G3TTriHandle& h, ::G3TVertex* endpoint, unsigned char mark);
    // Re-establishes the Delaunay property in the fan on one side of a
    // forced segment, never flipping a constraint edge; flips inverted
    // triangles that the forcing left. fix is moved back one side for each
    // flip made on its own chain (callers continue from it).
    void RestoreDelaunay(G3TTriHandle& fix, bool leftside);

    G3TLocator& GetLocator() { return *m_pLocator; }
    G3TIncrementalDelaunay& GetDelaunay() { return *m_pDelaunay; }

private:
    // Whether forcing from h to endpoint meets only unconstrained interior
    // sides before it reaches endpoint or a vertex on the segment. Walks the
    // triangles that the segment crosses without changing them.
    bool CanForce(const G3TTriHandle& h, const ::G3TVertex* endpoint) const;
    // One chain of RestoreDelaunay: the flips along fix; the far handles
    // that each flip opens are pushed to m_Pending.
    void RestoreChain(G3TTriHandle& fix, bool leftside);

    G3TMesh* m_pMesh;
    G3TLocator* m_pLocator;
    G3TIncrementalDelaunay* m_pDelaunay;
    std::vector<G3TTriHandle> m_Pending;
};

} // namespace trelvik::detail

#endif
