#include <trelvik/operations/detail/G3SweepVertexIndex.h>

#include <algorithm>
#include <cmath>

#include <trelvik/mesh/G3Vertex.h>

namespace trelvik {
namespace detail {

namespace {
// Cell indices stay far inside the 32 bits of each half of a key.
constexpr double kMaxCellsPerAxis = 1 << 24;
// The table is grown before it is half full.
constexpr std::size_t kLoadDivisor = 2;

std::size_t PowerOfTwoAtLeast(std::size_t n) {
    std::size_t p = 16;
    while (p < n) p <<= 1;
    return p;
}
}  // namespace

bool SweepPointsMatch(const double* p, const double* q, int x, int y, double tol) {
    const double dx = p[x] - q[x];
    const double dy = p[y] - q[y];
    return dx * dx + dy * dy < tol * tol;
}

G3SweepVertexIndex::G3SweepVertexIndex(const GEnvelope& box, int x, int y, int expected, double tolerance)
    : m_X(x), m_Y(y), m_Tolerance(tolerance), m_Used(0) {
    const double w = std::max(0.0, box.GetMax()[x] - box.GetMin()[x]);
    const double h = std::max(0.0, box.GetMax()[y] - box.GetMin()[y]);
    m_Origin[0] = box.GetMin()[x] - 2.0 * tolerance;
    m_Origin[1] = box.GetMin()[y] - 2.0 * tolerance;
    const double n = std::max(1, expected);
    // About one point per cell over the box.
    double cell = std::sqrt(std::max(w * h, 0.0) / n);
    cell = std::max(cell, std::max(w, h) / kMaxCellsPerAxis);
    m_Cell = std::max(cell, 2.0 * tolerance);
    m_Slots.assign(PowerOfTwoAtLeast(kLoadDivisor * static_cast<std::size_t>(std::max(1, expected))),
                   Slot{0, -1});
    m_Entries.reserve(static_cast<std::size_t>(std::max(1, expected)));
}

std::int64_t G3SweepVertexIndex::Cell(double c, int k) const {
    const double i = std::floor((c - m_Origin[k]) / m_Cell);
    // A coordinate that does not compare (NaN) falls into the first cell.
    if (!(i > 0.0)) return 0;
    return static_cast<std::int64_t>(std::min(i, kMaxCellsPerAxis + 4.0));
}

std::size_t G3SweepVertexIndex::SlotOf(std::uint64_t key) const {
    const std::size_t mask = m_Slots.size() - 1;
    std::size_t i = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 17) & mask;
    while (m_Slots[i].head >= 0 && m_Slots[i].key != key) i = (i + 1) & mask;
    return i;
}

G3Vertex* G3SweepVertexIndex::Find(const double* p) const {
    const Slot& s = m_Slots[SlotOf(Key(Cell(p[m_X], 0), Cell(p[m_Y], 1)))];
    G3Vertex* found = nullptr;
    for (std::int32_t e = s.head; e >= 0; e = m_Entries[static_cast<std::size_t>(e)].next) {
        G3Vertex* v = m_Entries[static_cast<std::size_t>(e)].vertex;
        if (!SweepPointsMatch(v->GetXYZ(), p, m_X, m_Y, m_Tolerance)) continue;
        if (found == nullptr || v->GetId() < found->GetId()) found = v;
    }
    return found;
}

void G3SweepVertexIndex::Grow() {
    std::vector<Slot> old;
    old.swap(m_Slots);
    m_Slots.assign(old.size() * 2, Slot{0, -1});
    for (const Slot& s : old)
        if (s.head >= 0) m_Slots[SlotOf(s.key)] = s;
}

void G3SweepVertexIndex::AddToCell(std::uint64_t key, G3Vertex* v) {
    std::size_t i = SlotOf(key);
    if (m_Slots[i].head < 0) {
        if ((m_Used + 1) * kLoadDivisor > m_Slots.size()) {
            Grow();
            i = SlotOf(key);
        }
        m_Slots[i].key = key;
        ++m_Used;
    }
    m_Entries.push_back({v, m_Slots[i].head});
    m_Slots[i].head = static_cast<std::int32_t>(m_Entries.size() - 1);
}

void G3SweepVertexIndex::Add(G3Vertex* v) {
    const double* p = v->GetXYZ();
    const double t = m_Tolerance;
    for (std::int64_t j = Cell(p[m_Y] - t, 1); j <= Cell(p[m_Y] + t, 1); ++j)
        for (std::int64_t i = Cell(p[m_X] - t, 0); i <= Cell(p[m_X] + t, 0); ++i) AddToCell(Key(i, j), v);
}

}  // namespace detail
}  // namespace trelvik
