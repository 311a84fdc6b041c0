#include <trelvik/mesh/detail/G3WeldIndex.h>

#include <algorithm>
#include <cmath>

namespace trelvik::detail {

WeldIndex::WeldIndex(const GEnvelope& box, int points, double tolerance) : m_Tolerance(tolerance) {
    double extent[3];
    for (int k = 0; k < 3; ++k) {
        const double lo = box.GetMin()[k];
        const double hi = box.GetMax()[k];
        m_Origin[k] = std::isfinite(lo) ? lo - 2.0 * tolerance : 0.0;
        const double e = hi - lo;
        extent[k] = std::isfinite(e) && e > 0.0 ? e : 0.0;
    }
    std::sort(extent, extent + 3);
    const double n = static_cast<double>(std::max(1, points));
    // Meshes put their vertices on surfaces: about one point per cell of the
    // two larger extents. Smaller cells only cost more (empty) neighbours,
    // never a wrong answer; they are kept wider than the tolerance so that a
    // query almost always reads one cell.
    double cell = extent[1] > 0.0 ? std::sqrt(extent[2] * extent[1] / n) : extent[2] / n;
    cell = std::max(cell, extent[2] / kMaxCellsPerAxis);
    m_Cell = std::max(cell, 4.0 * tolerance);
    if (!(m_Cell > 0.0)) m_Cell = 1.0;
    m_Entries.reserve(static_cast<std::size_t>(std::max(0, points)));
    m_Heads.reserve(static_cast<std::size_t>(std::max(0, points)));
}

std::int64_t WeldIndex::Cell(double c, int axis) const {
    // Clamped before the conversion; a coordinate that does not compare
    // falls into the first cell.
    const double i = std::floor((c - m_Origin[axis]) / m_Cell);
    if (!(i > 0.0)) return 0;
    return static_cast<std::int64_t>(std::min(i, kMaxCellsPerAxis + 4.0));
}

std::uint64_t WeldIndex::Key(std::int64_t i, std::int64_t j, std::int64_t k) {
    return static_cast<std::uint64_t>(i) | (static_cast<std::uint64_t>(j) << kKeyBits) |
           (static_cast<std::uint64_t>(k) << (2 * kKeyBits));
}

G3Point* WeldIndex::Find(const double* p) const {
    const double t = m_Tolerance;
    std::int32_t best = -1;
    const std::int64_t i1 = Cell(p[0] + t, 0), j1 = Cell(p[1] + t, 1), k1 = Cell(p[2] + t, 2);
    for (std::int64_t k = Cell(p[2] - t, 2); k <= k1; ++k) {
        for (std::int64_t j = Cell(p[1] - t, 1); j <= j1; ++j) {
            for (std::int64_t i = Cell(p[0] - t, 0); i <= i1; ++i) {
                auto it = m_Heads.find(Key(i, j, k));
                if (it == m_Heads.end()) continue;
                // Entries of a cell run from the last stored: the first
                // equal one is the cell's latest.
                for (std::int32_t e = it->second; e > best; e = m_Entries[static_cast<std::size_t>(e)].next) {
                    if (G3Point::Equals(m_Entries[static_cast<std::size_t>(e)].point->GetXYZ(), p, t)) {
                        best = e;
                        break;
                    }
                }
            }
        }
    }
    return best >= 0 ? m_Entries[static_cast<std::size_t>(best)].point : nullptr;
}

G3Point* WeldIndex::Add(G3Point* point) {
    const double* p = point->GetXYZ();
    if (G3Point* found = Find(p)) return found;
    const std::uint64_t key = Key(Cell(p[0], 0), Cell(p[1], 1), Cell(p[2], 2));
    const std::int32_t id = static_cast<std::int32_t>(m_Entries.size());
    auto ins = m_Heads.emplace(key, id);
    std::int32_t previous = -1;
    if (!ins.second) {
        previous = ins.first->second;
        ins.first->second = id;
    }
    m_Entries.push_back({point, previous});
    return nullptr;
}

}  // namespace trelvik::detail
