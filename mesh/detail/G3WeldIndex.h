// Point index of welding: finds, for a position, the stored element that a
// G3PointHash (or G3TexCooHash) over the same elements would find, with
// cells sized to the density of the elements instead of a fixed count per
// axis; and lists the stored elements near a segment, a superset of those
// a T-junction split can take.
#ifndef TRELVIK_MESH_DETAIL_G3WELDINDEX_H
#define TRELVIK_MESH_DETAIL_G3WELDINDEX_H

#include <cstdint>
#include <vector>

#include <trelvik/foundation/GEnvelope.h>
#include <trelvik/mesh/G3Obj.h>
#include <trelvik/mesh/G3Point.h>

class G3Surface;

namespace trelvik::detail {

// Same answers as the Add of the point hashes:
//  1. A hash lists a stored element in every cell that its tolerance box
//     meets and scans the one cell of the query from the most recently
//     stored entry, so it answers the most recently stored element whose
//     distance to the query is strictly below the tolerance.
//  2. Here an element is listed once, in the cell of its position; a query
//     scans the cells that its own tolerance box meets (one in the common
//     case, as cells are far wider than the tolerance) and keeps, of the
//     equal elements found, the one stored last. Every element within the
//     tolerance lies in one of those cells, so the answer is the same.
//  3. A lookup scans a bounded number of entries whatever the input size:
//     the cells of the two larger extents of the box hold about one element
//     each for elements spread over a surface, fewer for elements spread
//     over a volume (only occupied cells are kept).
// Positions are copied when stored (three coordinates; texture coordinates
// as (u, v, 0), whose distance is that of the (u, v) plane).
//
// A position with a NaN coordinate is equal to nothing here, as under
// G3Point::Equals: Add answers null without storing it and Find answers
// null. An infinite coordinate falls into a border cell, where the equal
// points of G3Point::Equals are as well.
class WeldIndex {
public:
    // box: the box of all positions that will be added; count: their number
    // (an estimate is enough, it only sizes the cells and the storage).
    WeldIndex(const GEnvelope& box, int count, double tolerance);
    // Room for `count` positions as above, but cells of side `cell`, kept
    // at least 4 x tolerance wide and within the cell count per axis: for
    // positions that crowd into a small part of the box, where cells sized
    // to the mean density would each hold many. Answers do not depend on
    // the cell size.
    static WeldIndex WithCell(const GEnvelope& box, int count, double cell, double tolerance);

    // The stored element equal to xyz (the most recently stored one), or
    // null after storing `element` at xyz.
    G3Obj* Add(G3Obj* element, const double* xyz);
    G3Point* Add(G3Point* point) { return static_cast<G3Point*>(Add(point, point->GetXYZ())); }
    // The stored element that Add would answer for xyz, or null.
    G3Obj* Find(const double* xyz) const;

    // Hints that a lookup of xyz follows soon: the slot of its cell is
    // brought into the cache, and with `deep` also the cell's last entry
    // when the slot is already at hand. Changes nothing; answers do not
    // depend on it.
    void Prefetch(const double* xyz, bool deep) const;
    // The same hints in two steps: the key of the cell of xyz (kNoKey for a
    // position with a NaN coordinate), then the slot of that cell, or the
    // cell's last entry when its slot is already at hand.
    static constexpr std::uint64_t kNoKey = ~std::uint64_t{0};
    std::uint64_t CellKey(const double* xyz) const;
    void PrefetchSlot(std::uint64_t key) const;
    void PrefetchEntry(std::uint64_t key) const;

    // Appends to `out`, once each, every stored element whose position lies
    // within `margin` of the segment a-b (and possibly a few farther ones).
    void CollectNearSegment(const double* a, const double* b, double margin, std::vector<G3Obj*>& out) const;

private:
    static constexpr int kKeyBits = 21;
    static constexpr double kMaxCellsPerAxis = static_cast<double>(1 << 20);

    std::int64_t Cell(double c, int axis) const;
    static std::uint64_t Key(std::int64_t i, std::int64_t j, std::int64_t k);
    // Appends every element listed in the cells i0..i1 x j0..j1 x k0..k1.
    void CollectCells(const std::int64_t lo[3], const std::int64_t hi[3], std::vector<G3Obj*>& out) const;

    struct Entry {
        double xyz[3];
        G3Obj* element;
        std::uint64_t key;  // the cell the entry is listed in
        std::int32_t next;  // previous entry of the same cell, -1 at the end
    };

    // Occupied cells: an open-addressing table of the last entry of each
    // cell, linear probing, at most half full; the cell's key is read from
    // that entry, which a lookup reads next anyway. Four bytes a slot keep
    // the table, made afresh for every weld, small. kFree marks a free slot.
    static constexpr std::int32_t kFree = -1;
    using Slot = std::int32_t;
    // The first slot that linear probing for key looks at.
    std::size_t HomeSlot(std::uint64_t key) const;
    // The slot of key: where it is, or the free slot where it belongs.
    std::size_t SlotOf(std::uint64_t key) const;
    // The last entry of the cell, or -1.
    std::int32_t Head(std::uint64_t key) const;
    void Grow();

    double m_Tolerance;
    double m_Origin[3];
    double m_Cell;
    std::vector<Entry> m_Entries;  // in the order stored
    std::vector<Slot> m_Slots;     // size a power of two
    std::size_t m_Used = 0;
};

// G3Surface::RemoveEqualsVertex for a surface whose winged links are
// consistent (every edge on a facet is listed at both its vertices, every
// element's id is its pool index), as the Boolean engine's merged operands
// are: the same vertices merge and the same facets and edges go, in the
// same order, but the loops and edges that no merged vertex reaches are
// passed over without reading their vertices.
void RemoveEqualsVertexOfConsistentSurface(G3Surface* s);

}  // namespace trelvik::detail

#endif
