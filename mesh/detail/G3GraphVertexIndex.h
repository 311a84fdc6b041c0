// Vertex index of the planar edge graph of contour extraction: finds the
// graph vertex that an end point of a contour edge joins.
#ifndef TRELVIK_MESH_DETAIL_G3GRAPHVERTEXINDEX_H
#define TRELVIK_MESH_DETAIL_G3GRAPHVERTEXINDEX_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <trelvik/foundation/GEnvelope.h>
#include <trelvik/mesh/G3Vertex.h>

namespace trelvik::detail {

// Answers as a G3PointHash of the contour's box would: the most recently
// added vertex that equals the point within the tolerance. A hash lists a
// vertex in every cell that its tolerance box meets, so the cell of the
// point lists every stored vertex equal to it; here the cells are sized to
// the density of the points, so that a lookup scans a bounded number of
// vertices however long the contour.
//
// Few points (up to `linearPoints` contour edges) are not hashed at all:
// every stored vertex, scanned from the most recent, gives the same answer
// for less work than the cells. The cells keep their entries in one array,
// chained from the most recent entry of each bucket, so that adding a vertex
// allocates nothing but the array's growth.
class GraphVertexIndex {
public:
    static constexpr int kLinearPoints = 24;

    GraphVertexIndex(const GEnvelope& box, int points, double tolerance, int linearPoints = kLinearPoints)
        : m_Tolerance(tolerance), m_Linear(points <= linearPoints) {
        m_All.reserve(2 * static_cast<std::size_t>(std::max(points, 0)));
        if (m_Linear) return;
        double extent[3];
        for (int k = 0; k < 3; ++k) {
            m_Origin[k] = box.GetMin()[k] - 2.0 * tolerance;
            extent[k] = std::max(0.0, box.GetMax()[k] - box.GetMin()[k]);
        }
        std::sort(extent, extent + 3);
        const double n = std::max(1, points);
        // Planar points: about one point per cell of the two larger extents.
        double cell = extent[1] > 0.0 ? std::sqrt(extent[2] * extent[1] / n) : extent[2] / n;
        cell = std::max(cell, extent[2] / kMaxCellsPerAxis);
        m_Cell = std::max(cell, 2.0 * tolerance);
        m_InvCell = 1.0 / m_Cell;
        const std::size_t expected = static_cast<std::size_t>(std::max(points, 0));
        std::size_t buckets = 16;
        while (buckets < 4 * expected) buckets *= 2;
        m_Heads.assign(buckets, -1);
        m_Entries.reserve(2 * expected + 16);
    }

    G3Vertex* Find(const double* p) const {
        const int order = FindOrder(p);
        return order >= 0 ? VertexAt(order) : nullptr;
    }

    // The place in the order of Add of the vertex that Find answers, or -1.
    int FindOrder(const double* p) const {
        if (m_Linear) {
            // A vertex farther than twice the tolerance along an axis is
            // never equal to p.
            const double slack = 2.0 * m_Tolerance;
            for (std::size_t k = m_All.size(); k-- > 0;) {
                const double* q = m_All[k]->GetXYZ();
                if (std::fabs(q[0] - p[0]) > slack || std::fabs(q[1] - p[1]) > slack ||
                    std::fabs(q[2] - p[2]) > slack)
                    continue;
                if (m_All[k]->Equals(p, m_Tolerance)) return static_cast<int>(k);
            }
            return -1;
        }
        const std::uint64_t key = Key(Cell(p[0], 0), Cell(p[1], 1), Cell(p[2], 2));
        for (std::int64_t k = m_Heads[Bucket(key)]; k >= 0; k = m_Entries[static_cast<std::size_t>(k)].next) {
            const Entry& e = m_Entries[static_cast<std::size_t>(k)];
            if (e.key == key && e.vertex->Equals(p, m_Tolerance)) return e.order;
        }
        return -1;
    }

    // Listed in every cell that the tolerance box of the vertex meets.
    void Add(G3Vertex* v) {
        m_All.push_back(v);
        if (m_Linear) return;
        const int order = static_cast<int>(m_All.size()) - 1;
        const double* p = v->GetXYZ();
        const double t = m_Tolerance;
        // The cell range of each axis is taken once: the loops visit the
        // same cells in the same order as bounds read on every step would.
        const std::int64_t i0 = Cell(p[0] - t, 0), i1 = Cell(p[0] + t, 0);
        const std::int64_t j0 = Cell(p[1] - t, 1), j1 = Cell(p[1] + t, 1);
        const std::int64_t k0 = Cell(p[2] - t, 2), k1 = Cell(p[2] + t, 2);
        for (std::int64_t k = k0; k <= k1; ++k)
            for (std::int64_t j = j0; j <= j1; ++j)
                for (std::int64_t i = i0; i <= i1; ++i) {
                    const std::uint64_t key = Key(i, j, k);
                    std::int64_t& head = m_Heads[Bucket(key)];
                    m_Entries.push_back(Entry{key, v, head, order});
                    head = static_cast<std::int64_t>(m_Entries.size()) - 1;
                }
    }

private:
    static constexpr double kMaxCellsPerAxis = 1 << 20;

    struct Entry {
        std::uint64_t key;
        G3Vertex* vertex;
        std::int64_t next;  // the bucket's previous entry, -1 at its end
        int order;          // the vertex's place in the order of Add
    };
    G3Vertex* VertexAt(int order) const { return m_All[static_cast<std::size_t>(order)]; }

    std::int64_t Cell(double c, int axis) const {
        // Any cell function that never decreases as the coordinate grows
        // keeps every vertex equal to a point listed in the point's cell;
        // scaling by the inverse size and truncating is one. Clamped before
        // the conversion, a coordinate that does not compare (NaN)
        // included: it falls into the first cell.
        const double i = (c - m_Origin[axis]) * m_InvCell;
        if (!(i >= 1.0)) return 0;
        return static_cast<std::int64_t>(std::min(i, kMaxCellsPerAxis + 4.0));
    }
    static std::uint64_t Key(std::int64_t i, std::int64_t j, std::int64_t k) {
        return static_cast<std::uint64_t>(i) | (static_cast<std::uint64_t>(j) << 21) |
               (static_cast<std::uint64_t>(k) << 42);
    }
    std::size_t Bucket(std::uint64_t key) const {
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> 32) & (m_Heads.size() - 1);
    }

    double m_Tolerance;
    bool m_Linear;
    double m_Origin[3] = {0.0, 0.0, 0.0};
    double m_Cell = 0.0;
    double m_InvCell = 0.0;
    std::vector<G3Vertex*> m_All;
    std::vector<std::int64_t> m_Heads;
    std::vector<Entry> m_Entries;
};

}  // namespace trelvik::detail

#endif
