// Point index of vertex welding: finds, for a point, the stored point that a
// G3PointHash over the same points would find, with cells sized to the
// density of the points instead of a fixed count per axis.
#ifndef TRELVIK_MESH_DETAIL_G3WELDINDEX_H
#define TRELVIK_MESH_DETAIL_G3WELDINDEX_H

#include <cstdint>
#include <unordered_map>
#include <vector>

#include <trelvik/foundation/GEnvelope.h>
#include <trelvik/mesh/G3Point.h>

namespace trelvik::detail {

// Same answers as G2PointHash::Add on a G3PointHash:
//  1. The hash lists a stored point in every cell that its tolerance box
//     meets and scans the one cell of the query from the most recently
//     stored entry, so it answers the most recently stored point whose
//     distance to the query is below the tolerance (G3Point::Equals).
//  2. Here a stored point is listed once, in the cell of its position; a
//     query scans the cells that its own tolerance box meets (one in the
//     common case, as cells are far wider than the tolerance) and keeps,
//     of the equal points found, the one stored last. Every point within
//     the tolerance lies in one of those cells, so the answer is the same.
//  3. A lookup scans a bounded number of points whatever the input size:
//     the cells of the two larger extents of the box hold about one point
//     each for points spread over a surface, and fewer for points spread
//     over a volume (only occupied cells are kept).
// A point with a coordinate that does not compare (NaN) or is infinite is
// equal to nothing; it falls into a border cell and is never answered.
class WeldIndex {
public:
    // box: the box of all points that will be added; points: their number
    // (an estimate is enough, it only sizes the cells).
    WeldIndex(const GEnvelope& box, int points, double tolerance);

    // A stored point equal to `point` (the most recently stored one), or
    // null after storing `point`.
    G3Point* Add(G3Point* point);
    // The stored point equal to p that Add would answer, or null.
    G3Point* Find(const double* p) const;

private:
    static constexpr int kKeyBits = 21;
    static constexpr double kMaxCellsPerAxis = static_cast<double>(1 << 20);

    std::int64_t Cell(double c, int axis) const;
    static std::uint64_t Key(std::int64_t i, std::int64_t j, std::int64_t k);

    struct Entry {
        G3Point* point;
        std::int32_t next;  // previous entry of the same cell, -1 at the end
    };

    double m_Tolerance;
    double m_Origin[3];
    double m_Cell;
    std::vector<Entry> m_Entries;                          // in the order stored
    std::unordered_map<std::uint64_t, std::int32_t> m_Heads;  // cell -> last entry
};

}  // namespace trelvik::detail

#endif
