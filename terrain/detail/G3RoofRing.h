// Ring operations of the roof generator: circular doubly linked lists of
// G3RoofVertex reached through their head (see the invariants at
// G3RoofVertex).
#ifndef TRELVIK_TERRAIN_DETAIL_G3ROOFRING_H
#define TRELVIK_TERRAIN_DETAIL_G3ROOFRING_H

class G3Point;
class G3RoofVertex;

namespace trelvik {
namespace detail {

// When *head is null, v becomes the head; otherwise v is linked in before
// the head found from *head (at the end of the ring) and loses any head
// flag it carried. A non-null plane sets v's plane and pitch index.
void AppendToRing(G3RoofVertex** head, G3RoofVertex* v, const double* plane, int pitchIndex);
// The first vertex carrying the head flag walking forward from v (v
// first); null when none.
G3RoofVertex* FindRingHead(G3RoofVertex* v);
// Joins v's neighbours to each other; v's own links stay as they were.
void UnlinkVertex(G3RoofVertex* v);
// Links v between at's predecessor and at.
void InsertBefore(G3RoofVertex* at, G3RoofVertex* v);
// Unlinks and deletes every vertex of v's ring except v.
void DeleteRingVertices(G3RoofVertex* v);
// Deletes the whole ring of v (nothing for null).
void DeleteRing(G3RoofVertex* v);
// A new ring of copies in the same order; the copy of head is its head.
G3RoofVertex* CopyRing(G3RoofVertex* head);
// Number of vertices (0 for null).
int CountRing(const G3RoofVertex* head);
// More than n vertices, found without walking the whole ring (ring not null).
bool RingLongerThan(G3RoofVertex* ring, int n);
// The ends of v's edge: its predecessor's point and its own.
void GetEdgePoints(G3RoofVertex* v, G3Point** from, G3Point** to);
// Unit direction of v's edge; a zero vector for a degenerate edge.
void EdgeDirection(const G3RoofVertex* v, double d[3]);
// A copy of v that can join another ring: head and consumed flags cleared.
G3RoofVertex* DetachedCopy(const G3RoofVertex* v);

}  // namespace detail
}  // namespace trelvik

#endif
