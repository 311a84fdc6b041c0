// The ray-parity orientation (G3Surface::OrientNormals2) reads facet boxes
// for its point queries and counts the facet sides at each edge its flood
// crosses. By default it forms each box where it is read and walks a vertex
// ring only at pairs of vertices that may have more than one edge. The
// switch below selects the plain form, which the default must match (kept
// for tests): the Boolean work records attached and the boxes read from
// them, and a ring walk at every edge.
#ifndef TRELVIK_OPERATIONS_DETAIL_G3ORIENTBOXES_H
#define TRELVIK_OPERATIONS_DETAIL_G3ORIENTBOXES_H

namespace trelvik {
namespace detail {

// Sets whether OrientNormals2 runs in the plain form; returns the previous
// setting (default false).
bool SetOrientByRecords(bool on);

// --- a closing facet on an oriented surface -----------------------------------
// A caller that orients an open surface, adds one facet that closes it and
// orients it again (the terrain cover) may let the second orientation skip
// its flood when the first one proved the surface connected and
// consistently oriented: the second then turns every facet or none, as its
// flood would. The first orientation of the scope records what it proved;
// the second is told which facet was added; whatever else changes the
// surface in between voids the proof only through the counts of facets and
// edges, so the scope must hold nothing but the two orientations, the
// closing facet and changes of flags.
class OrientClosingScope {
public:
    OrientClosingScope();
    ~OrientClosingScope();
    OrientClosingScope(const OrientClosingScope&) = delete;
    OrientClosingScope& operator=(const OrientClosingScope&) = delete;

    // The next orientation of surface may count on the proof when facet is
    // its last facet and the only one added since the proof.
    static void ClosedBy(const void* surface, const void* facet);
};

// Whether OrientClosingScope is heeded (default true); returns the
// previous setting. Off, every orientation floods (the plain form, kept
// for tests).
bool SetOrientClosingShortcut(bool on);
// How many orientations of this thread took the shortcut so far.
int GetOrientClosingShortcuts();

}  // namespace detail
}  // namespace trelvik

#endif
