#include <trelvik/operations/detail/G3SweepVertexIndex.h>

#include <algorithm>
#include <cmath>

#include <trelvik/mesh/G3Vertex.h>

namespace trelvik {
namespace detail {

namespace {
// Cell indices stay far inside the 32 bits of each half of a key.
constexpr double kMaxCellsPerAxis = 1 << 24;
}  // namespace

bool SweepPointsMatch(const double* p, const double* q, int x, int y, double tol) {
    const double dx = p[x] - q[x];
    const double dy = p[y] - q[y];
    return dx * dx + dy * dy < tol * tol;
}

G3SweepVertexIndex::G3SweepVertexIndex(const GEnvelope& box, int x, int y, int expected,
                                       double tolerance)
    : m_X(x), m_Y(y), m_Tolerance(tolerance) {
    const double w = std::max(0.0, box.GetMax()[x] - box.GetMin()[x]);
    const double h = std::max(0.0, box.GetMax()[y] - box.GetMin()[y]);
    m_Origin[0] = box.GetMin()[x] - 2.0 * tolerance;
    m_Origin[1] = box.GetMin()[y] - 2.0 * tolerance;
    const double n = std::max(1, expected);
    // About one point per cell over the box.
    double cell = std::sqrt(std::max(w * h, 0.0) / n);
    cell = std::max(cell, std::max(w, h) / kMaxCellsPerAxis);
    m_Cell = std::max(cell, 2.0 * tolerance);
    m_Cells.reserve(static_cast<std::size_t>(expected) + 16);
}

std::int64_t G3SweepVertexIndex::Cell(double c, int k) const {
    const double i = std::floor((c - m_Origin[k]) / m_Cell);
    // A coordinate that does not compare (NaN) falls into the first cell.
    if (!(i > 0.0)) return 0;
    return static_cast<std::int64_t>(std::min(i, kMaxCellsPerAxis + 4.0));
}

G3Vertex* G3SweepVertexIndex::Find(const double* p) const {
    auto it = m_Cells.find(Key(Cell(p[m_X], 0), Cell(p[m_Y], 1)));
    if (it == m_Cells.end()) return nullptr;
    // The chain is in the order of storing: the first match is the oldest.
    for (G3Vertex* v : it->second)
        if (SweepPointsMatch(v->GetXYZ(), p, m_X, m_Y, m_Tolerance)) return v;
    return nullptr;
}

void G3SweepVertexIndex::Add(G3Vertex* v) {
    const double* p = v->GetXYZ();
    const double t = m_Tolerance;
    for (std::int64_t j = Cell(p[m_Y] - t, 1); j <= Cell(p[m_Y] + t, 1); ++j)
        for (std::int64_t i = Cell(p[m_X] - t, 0); i <= Cell(p[m_X] + t, 0); ++i)
            m_Cells[Key(i, j)].push_back(v);
}

}  // namespace detail
}  // namespace trelvik
