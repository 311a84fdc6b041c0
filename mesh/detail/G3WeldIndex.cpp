#include <trelvik/mesh/detail/G3WeldIndex.h>

#include <algorithm>
#include <cmath>

namespace trelvik::detail {

namespace {

// The last cell index of an axis: Cell clamps into 0..kLastCell.
constexpr std::int64_t kLastCell = (1 << 20) + 4;

}  // namespace

WeldIndex::WeldIndex(const GEnvelope& box, int count, double tolerance) : m_Tolerance(tolerance) {
    double extent[3];
    for (int k = 0; k < 3; ++k) {
        const double lo = box.GetMin()[k];
        const double hi = box.GetMax()[k];
        m_Origin[k] = std::isfinite(lo) ? lo - 2.0 * tolerance : 0.0;
        const double e = hi - lo;
        extent[k] = std::isfinite(e) && e > 0.0 ? e : 0.0;
    }
    std::sort(extent, extent + 3);
    const double n = static_cast<double>(std::max(1, count));
    // Meshes put their vertices on surfaces: about one position per cell of
    // the two larger extents. Smaller cells only cost more (empty)
    // neighbours, never a wrong answer; they are kept wider than the
    // tolerance so that a query almost always reads one cell.
    double cell = extent[1] > 0.0 ? std::sqrt(extent[2] * extent[1] / n) : extent[2] / n;
    cell = std::max(cell, extent[2] / kMaxCellsPerAxis);
    m_Cell = std::max(cell, 4.0 * tolerance);
    if (!(m_Cell > 0.0) || !std::isfinite(m_Cell)) m_Cell = 1.0;
    // Sized for `count` positions in cells of their own, so that filling the
    // index neither copies its entries nor rehashes its cells again and
    // again; memory that no entry uses is never touched.
    const std::size_t expected = static_cast<std::size_t>(std::max(1, count));
    m_Entries.reserve(expected);
    std::size_t slots = 64;
    while (slots < 2 * expected) slots *= 2;
    m_Slots.assign(slots, kFree);
}

WeldIndex WeldIndex::WithCell(const GEnvelope& box, int count, double cell, double tolerance) {
    WeldIndex index(box, count, tolerance);
    double largest = 0.0;
    for (int k = 0; k < 3; ++k) {
        const double e = box.GetMax()[k] - box.GetMin()[k];
        if (std::isfinite(e) && e > largest) largest = e;
    }
    index.m_Cell = std::max(std::max(cell, largest / kMaxCellsPerAxis), 4.0 * tolerance);
    if (!(index.m_Cell > 0.0) || !std::isfinite(index.m_Cell)) index.m_Cell = 1.0;
    return index;
}

std::size_t WeldIndex::HomeSlot(std::uint64_t key) const {
    // Fibonacci hashing spreads the packed cell coordinates.
    return static_cast<std::size_t>((key * 0x9e3779b97f4a7c15ULL) >> 20) & (m_Slots.size() - 1);
}

std::size_t WeldIndex::SlotOf(std::uint64_t key) const {
    const std::size_t mask = m_Slots.size() - 1;
    std::size_t i = HomeSlot(key);
    while (m_Slots[i] != kFree && m_Entries[static_cast<std::size_t>(m_Slots[i])].key != key)
        i = (i + 1) & mask;
    return i;
}

std::int32_t WeldIndex::Head(std::uint64_t key) const {
    // A slot is either free (-1) or holds the key's last entry.
    return m_Slots[SlotOf(key)];
}

void WeldIndex::Grow() {
    std::vector<Slot> old(2 * m_Slots.size(), kFree);
    old.swap(m_Slots);
    for (const Slot slot : old)
        if (slot != kFree) m_Slots[SlotOf(m_Entries[static_cast<std::size_t>(slot)].key)] = slot;
}

std::int64_t WeldIndex::Cell(double c, int axis) const {
    // Clamped before the conversion; a coordinate that does not compare
    // falls into the first cell.
    const double i = std::floor((c - m_Origin[axis]) / m_Cell);
    if (!(i > 0.0)) return 0;
    return static_cast<std::int64_t>(std::min(i, static_cast<double>(kLastCell)));
}

std::uint64_t WeldIndex::Key(std::int64_t i, std::int64_t j, std::int64_t k) {
    return static_cast<std::uint64_t>(i) | (static_cast<std::uint64_t>(j) << kKeyBits) |
           (static_cast<std::uint64_t>(k) << (2 * kKeyBits));
}

namespace {

bool HasNaN(const double* p) { return std::isnan(p[0]) || std::isnan(p[1]) || std::isnan(p[2]); }

}  // namespace

std::uint64_t WeldIndex::CellKey(const double* p) const {
    if (HasNaN(p)) return kNoKey;
    return Key(Cell(p[0], 0), Cell(p[1], 1), Cell(p[2], 2));
}

void WeldIndex::PrefetchSlot(std::uint64_t key) const {
    if (key != kNoKey) __builtin_prefetch(&m_Slots[HomeSlot(key)]);
}

void WeldIndex::PrefetchEntry(std::uint64_t key) const {
    if (key == kNoKey) return;
    const Slot slot = m_Slots[HomeSlot(key)];
    if (slot != kFree) __builtin_prefetch(&m_Entries[static_cast<std::size_t>(slot)]);
}

void WeldIndex::Prefetch(const double* p, bool deep) const {
    const std::uint64_t key = CellKey(p);
    if (deep)
        PrefetchEntry(key);
    else
        PrefetchSlot(key);
}

G3Obj* WeldIndex::Find(const double* p) const {
    if (HasNaN(p)) return nullptr;
    const double t = m_Tolerance;
    std::int32_t best = -1;
    const std::int64_t i1 = Cell(p[0] + t, 0), j1 = Cell(p[1] + t, 1), k1 = Cell(p[2] + t, 2);
    for (std::int64_t k = Cell(p[2] - t, 2); k <= k1; ++k) {
        for (std::int64_t j = Cell(p[1] - t, 1); j <= j1; ++j) {
            for (std::int64_t i = Cell(p[0] - t, 0); i <= i1; ++i) {
                // Entries of a cell run from the last stored: the first
                // equal one is the cell's latest.
                for (std::int32_t e = Head(Key(i, j, k)); e > best; e = m_Entries[static_cast<std::size_t>(e)].next) {
                    if (G3Point::Equals(m_Entries[static_cast<std::size_t>(e)].xyz, p, t)) {
                        best = e;
                        break;
                    }
                }
            }
        }
    }
    return best >= 0 ? m_Entries[static_cast<std::size_t>(best)].element : nullptr;
}

G3Obj* WeldIndex::Add(G3Obj* element, const double* p) {
    if (HasNaN(p)) return nullptr;  // kept, and never a merge target
    const double t = m_Tolerance;
    const std::int64_t i0 = Cell(p[0] - t, 0), j0 = Cell(p[1] - t, 1), k0 = Cell(p[2] - t, 2);
    const std::int64_t i1 = Cell(p[0] + t, 0), j1 = Cell(p[1] + t, 1), k1 = Cell(p[2] + t, 2);
    std::uint64_t key;
    std::size_t at;
    if (i0 == i1 && j0 == j1 && k0 == k1) {
        // The common case: the tolerance box lies in one cell, which is the
        // cell of p as well (Cell is monotone and p - t <= p <= p + t). One
        // probe serves the lookup and the store; the cell's first equal
        // entry is its latest, as in Find.
        key = Key(i0, j0, k0);
        at = SlotOf(key);
        for (std::int32_t e = m_Slots[at]; e >= 0; e = m_Entries[static_cast<std::size_t>(e)].next)
            if (G3Point::Equals(m_Entries[static_cast<std::size_t>(e)].xyz, p, t))
                return m_Entries[static_cast<std::size_t>(e)].element;
    } else {
        if (G3Obj* found = Find(p)) return found;
        key = Key(Cell(p[0], 0), Cell(p[1], 1), Cell(p[2], 2));
        at = SlotOf(key);
    }
    const std::int32_t id = static_cast<std::int32_t>(m_Entries.size());
    if (m_Slots[at] == kFree) {
        if (2 * (m_Used + 1) > m_Slots.size()) {
            Grow();
            at = SlotOf(key);
        }
        ++m_Used;
    }
    m_Entries.push_back({{p[0], p[1], p[2]}, element, key, m_Slots[at]});
    m_Slots[at] = id;
    return nullptr;
}

void WeldIndex::CollectCells(const std::int64_t lo[3], const std::int64_t hi[3], std::vector<G3Obj*>& out) const {
    for (std::int64_t k = lo[2]; k <= hi[2]; ++k)
        for (std::int64_t j = lo[1]; j <= hi[1]; ++j)
            for (std::int64_t i = lo[0]; i <= hi[0]; ++i) {
                for (std::int32_t e = Head(Key(i, j, k)); e >= 0; e = m_Entries[static_cast<std::size_t>(e)].next)
                    out.push_back(m_Entries[static_cast<std::size_t>(e)].element);
            }
}

void WeldIndex::CollectNearSegment(const double* a, const double* b, double margin,
                                   std::vector<G3Obj*>& out) const {
    // Slabs of cells across the axis of the segment's largest extent; in
    // each slab only the cells over the part of the segment inside the slab
    // (grown by the margin) are read, so a long edge reads about as many
    // cells as it crosses instead of every cell of its box.
    double d[3];
    int m = 0;
    for (int k = 0; k < 3; ++k) {
        d[k] = b[k] - a[k];
        if (std::fabs(d[k]) > std::fabs(d[m])) m = k;
    }
    const std::int64_t s0 = Cell(std::min(a[m], b[m]) - margin, m);
    const std::int64_t s1 = Cell(std::max(a[m], b[m]) + margin, m);
    // Where a cell count along the segment would exceed the stored entries,
    // reading all entries is cheaper and as good.
    if (s1 - s0 + 1 > static_cast<std::int64_t>(m_Entries.size())) {
        for (const Entry& e : m_Entries) out.push_back(e.element);
        return;
    }
    for (std::int64_t s = s0; s <= s1; ++s) {
        std::int64_t lo[3], hi[3];
        lo[m] = hi[m] = s;
        // The segment's parameter range over the slab grown by the margin,
        // clamped to the segment (the whole segment when it does not move
        // along m). The border slabs also hold what was clamped into them.
        double t0 = 0.0, t1 = 1.0;
        if (d[m] != 0.0) {
            const double start = m_Origin[m] + static_cast<double>(s) * m_Cell;
            const double slabLo = s == 0 ? -HUGE_VAL : start - margin;
            const double slabHi = s >= kLastCell ? HUGE_VAL : start + m_Cell + margin;
            double u0 = (slabLo - a[m]) / d[m], u1 = (slabHi - a[m]) / d[m];
            if (u0 > u1) std::swap(u0, u1);
            t0 = std::min(1.0, std::max(0.0, u0));
            t1 = std::min(1.0, std::max(0.0, u1));
        }
        for (int k = 0; k < 3; ++k) {
            if (k == m) continue;
            const double p0 = a[k] + t0 * d[k], p1 = a[k] + t1 * d[k];
            lo[k] = Cell(std::min(p0, p1) - margin, k);
            hi[k] = Cell(std::max(p0, p1) + margin, k);
        }
        CollectCells(lo, hi, out);
    }
}

}  // namespace trelvik::detail
