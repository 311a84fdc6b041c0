// The containment test of a large closed contour answered from the contours
// it absorbed, and the questions about touching contours, for the spatial
// index of one hole-bridging run.
#include <trelvik/mesh/detail/G3LinkIndex.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include <trelvik/mesh/G3Tolerance.h>
#include <trelvik/mesh/detail/G3CrossingTest.h>

namespace trelvik::detail {

namespace {

// The finest grid of the boxes of the contours has about this many cells
// per contour, and at most 4^kLinkPartMaxLevel.
constexpr double kLinkPartCellsPerContour = 4.0;
constexpr int kLinkPartMaxLevel = 12;
// A part with more edges than this is tested by walking the grid row of the
// point over its edges instead of every one of them.
constexpr int kLinkPartsScanAll = 64;

}  // namespace

bool LinkIndex::VertexOfSeveralContours(const G3Vertex* v) const {
    if (cells.head.empty()) return false;
    const double* p = v->GetXYZ();
    const std::size_t cell = static_cast<std::size_t>(CellY(p[y])) * nx + CellX(p[x]);
    int owner = -1;
    for (int k = cells.Begin(cell); k < cells.End(cell); ++k) {
        const std::size_t g = static_cast<std::size_t>(cells.packed[static_cast<std::size_t>(k)]);
        if (originEnds[g].first != v && originEnds[g].second != v) continue;
        if (owner >= 0 && edgeOwner[g] != owner) return true;
        owner = edgeOwner[g];
    }
    return false;
}

bool LinkIndex::VertexCoincidingAcrossContours(const G3Vertex* v) const {
    if (cells.head.empty()) return false;
    const double* p = v->GetXYZ();
    const std::size_t cell = static_cast<std::size_t>(CellY(p[y])) * nx + CellX(p[x]);
    const int begin = cells.Begin(cell), end = cells.End(cell);
    for (int k = begin; k < end; ++k) {
        const std::size_t e = static_cast<std::size_t>(cells.packed[static_cast<std::size_t>(k)]);
        if (originEnds[e].first != v) continue;
        for (int j = begin; j < end; ++j) {
            const std::size_t f = static_cast<std::size_t>(cells.packed[static_cast<std::size_t>(j)]);
            const G3Vertex* w = originEnds[f].first;
            if (edgeOwner[f] == edgeOwner[e] || w == v) continue;
            if (RayDistance2(p, w->GetXYZ(), x, y) < G3TOL_CONTOUR) return true;
        }
    }
    return false;
}

void (*LinkIndex::containmentAudit)(LinkIndex* index, G3EdgeList* c) = nullptr;

int LinkIndex::CrossingTest(const double* p, G3EdgeList* c, bool byParts) {
    const int record = RecordOf(c);
    if (!usable || record < 0) return -1;
    Record& C = records[static_cast<std::size_t>(record)];
    if (!C.closed || C.size == 0) return -1;
    if (!byParts) return PointInByRow(p, C);
    return partsUsable ? PointInByParts(p, C) : -1;
}

int LinkIndex::PointIn(const double* p, Record& C) {
    return partsUsable ? PointInByParts(p, C) : PointInByRow(p, C);
}

int LinkIndex::PointInByParts(const double* p, Record& C) {
    const int owner = static_cast<int>(&C - records.data());
    // On the boundary: only an edge that passes within the tolerance of p
    // can report it, and every such edge is listed in the cells round p.
    // C is closed, so a vertex of C at p ends one of its edges whichever way
    // they run, and the edge tests that do not involve a vertex at p do not
    // depend on the direction of the edge.
    ++walkStamp;
    const int r0 = CellY(p[y] - margin), r1 = CellY(p[y] + margin);
    const int c0 = CellX(p[x] - margin), c1 = CellX(p[x] + margin);
    bool touched = false;
    for (int iy = r0; iy <= r1 && !touched; ++iy) {
        for (int ix = c0; ix <= c1 && !touched; ++ix) {
            cells.ForEachAll(static_cast<std::size_t>(iy) * nx + ix, [&](int gid) {
                const std::size_t g = static_cast<std::size_t>(gid);
                if (touched || edgeWalkStamp[g] == walkStamp) return;
                edgeWalkStamp[g] = walkStamp;
                double A[3] = {0.0, 0.0, 0.0}, B[3] = {0.0, 0.0, 0.0};
                if (OwnerAndEnds(gid, A, B) != owner) return;
                const CrossingProbe P = MakeCrossingProbe(A, x, y, p, G3TOL_CONTOUR);
                const CrossingProbe Q = MakeCrossingProbe(B, x, y, p, G3TOL_CONTOUR);
                const CrossingResult result = TestCrossing(P, Q, G3TOL_CONTOUR);
                if ((P.sx == 0 && P.sy == 0) || result == CrossingResult::VertexHit ||
                    result == CrossingResult::EdgeHit)
                    touched = true;
            });
        }
    }
    if (touched) return 2;
    // Off the boundary every edge of C counts alike in either direction: C's
    // edges are those of the contours it absorbed and the bridges, which
    // come in pairs between the same two vertices and cancel. A closed
    // contour whose widened box does not hold p lies beyond p by more than
    // twice the tolerance on one axis: all its edges are on one side of the
    // ray's line, or wholly left of p, or wholly right of p where each edge
    // counts when exactly one of its ends lies above the line, and those
    // ends pair up round the closed walk.
    int parity = 0;
    bool onBoundary = false;
    ForEachPartHolding(p, [&](int j) {
        if (onBoundary || Root(j) != owner) return;
        const int part = OriginalParity(p, j);
        if (part == 2) {
            onBoundary = true;
        } else {
            parity ^= part;
        }
    });
    if (onBoundary) return 2;
    return parity;
}

void LinkIndex::BuildPartBoxes() {
    const int n = static_cast<int>(records.size());
    const double ext = std::max(maxX - minX, maxY - minY);
    partX = minX - margin;
    partY = minY - margin;
    partSide = ext + 2.0 * margin;
    // The finest level has about kLinkPartCellsPerContour cells per contour.
    partLevels = 0;
    while (partLevels < kLinkPartMaxLevel &&
           std::ldexp(1.0, 2 * partLevels) < kLinkPartCellsPerContour * static_cast<double>(n))
        ++partLevels;
    partBox.assign(static_cast<std::size_t>(n), PartBox{});
    partCells.clear();
    for (int i = 0; i < n; ++i) {
        const auto [begin, end] = originRange[static_cast<std::size_t>(i)];
        if (begin == end) continue;
        PartBox& b = partBox[static_cast<std::size_t>(i)];
        b.lo[0] = b.hi[0] = segment[static_cast<std::size_t>(begin)].ax;
        b.lo[1] = b.hi[1] = segment[static_cast<std::size_t>(begin)].ay;
        for (int g = begin; g < end; ++g) {
            const Segment& sg = segment[static_cast<std::size_t>(g)];
            b.lo[0] = std::min({b.lo[0], sg.ax, sg.bx});
            b.hi[0] = std::max({b.hi[0], sg.ax, sg.bx});
            b.lo[1] = std::min({b.lo[1], sg.ay, sg.by});
            b.hi[1] = std::max({b.hi[1], sg.ay, sg.by});
        }
        for (int k = 0; k < 2; ++k) {
            b.lo[k] -= margin;
            b.hi[k] += margin;
        }
        const double w = std::max(b.hi[0] - b.lo[0], b.hi[1] - b.lo[1]);
        int level = partLevels;
        while (level > 0 && std::ldexp(partSide, -level) < w) --level;
        const std::uint64_t lo = PartCell(level, b.lo[0], b.lo[1]);
        const std::uint64_t hi = PartCell(level, b.hi[0], b.hi[1]);
        const std::uint64_t mask = (std::uint64_t(1) << 29) - 1;
        for (std::uint64_t iy = (lo >> 29) & mask; iy <= ((hi >> 29) & mask); ++iy)
            for (std::uint64_t ix = lo & mask; ix <= (hi & mask); ++ix)
                partCells.push_back({(lo & ~((mask << 29) | mask)) | (iy << 29) | ix, i});
    }
    std::sort(partCells.begin(), partCells.end());
}

std::uint64_t LinkIndex::PartCell(int level, double px, double py) const {
    const int cellsPerAxis = 1 << level;
    const double side = std::ldexp(partSide, -level);
    auto clamp = [&](double d) {
        if (!(d > 0.0)) return std::uint64_t(0);
        return d >= cellsPerAxis ? std::uint64_t(cellsPerAxis - 1) : static_cast<std::uint64_t>(d);
    };
    return (static_cast<std::uint64_t>(level) << 58) | (clamp((py - partY) / side) << 29) |
           clamp((px - partX) / side);
}

template <class F>
void LinkIndex::ForEachPartHolding(const double* p, F&& f) const {
    const double px = p[x], py = p[y];
    for (int level = 0; level <= partLevels; ++level) {
        const std::uint64_t key = PartCell(level, px, py);
        auto it = std::lower_bound(partCells.begin(), partCells.end(), std::make_pair(key, -1));
        for (; it != partCells.end() && it->first == key; ++it) {
            const PartBox& b = partBox[static_cast<std::size_t>(it->second)];
            if (px >= b.lo[0] && px <= b.hi[0] && py >= b.lo[1] && py <= b.hi[1]) f(it->second);
        }
    }
}

int LinkIndex::OriginalParity(const double* p, int record) {
    const int begin = originRange[static_cast<std::size_t>(record)].first;
    const int end = originRange[static_cast<std::size_t>(record)].second;
    auto probe = [&](double ax, double ay) {
        double v[3] = {0.0, 0.0, 0.0};
        v[x] = ax;
        v[y] = ay;
        return MakeCrossingProbe(v, x, y, p, G3TOL_CONTOUR);
    };
    // An edge reached only here does not touch p (the cells round p said
    // so), but a touch is reported all the same rather than counted.
    auto count = [&](int gid, int* parity) {
        const Segment& g = segment[static_cast<std::size_t>(gid)];
        const CrossingProbe P = probe(g.ax, g.ay);
        const CrossingProbe Q = probe(g.bx, g.by);
        if (P.sx == 0 && P.sy == 0) return false;
        switch (TestCrossing(P, Q, G3TOL_CONTOUR)) {
        case CrossingResult::VertexHit:
        case CrossingResult::EdgeHit: return false;
        case CrossingResult::Count: *parity ^= 1; break;
        case CrossingResult::Nothing: break;
        }
        return true;
    };
    int parity = 0;
    if (end - begin <= kLinkPartsScanAll) {
        for (int gid = begin; gid < end; ++gid)
            if (!count(gid, &parity)) return 2;
        return parity;
    }
    EnsureRows();
    // A large part: its edges in the rows round p, on the side of p with
    // fewer cells (a closed walk that does not touch p crosses the line as
    // often left of p as right of it, in parity; the mirrored offsets count
    // the crossings left of p).
    ++walkStamp;
    const int r0 = CellY(p[y] - margin), r1 = CellY(p[y] + margin);
    const int c0 = CellX(p[x] - margin), c1 = CellX(p[x] + margin);
    const bool left = c1 + 1 < nx - c0;
    const int from = left ? 0 : c0, to = left ? c1 : nx - 1;
    for (int iy = r0; iy <= r1; ++iy) {
        const std::vector<RowEntry>& row = rowEntries[static_cast<std::size_t>(iy)];
        auto it = std::lower_bound(row.begin(), row.end(), from,
                                   [](const RowEntry& e, int column) { return e.column < column; });
        for (; it != row.end() && it->column <= to; ++it) {
            const int gid = it->gid;
            if (gid < begin || gid >= end) continue;
            if (ToleranceSign(it->lo - p[y], G3TOL_CONTOUR) == 1 || ToleranceSign(it->hi - p[y], G3TOL_CONTOUR) == -1)
                continue;
            const std::size_t g = static_cast<std::size_t>(gid);
            if (edgeWalkStamp[g] == walkStamp) continue;
            edgeWalkStamp[g] = walkStamp;
            const Segment& s = segment[g];
            CrossingProbe P = probe(s.ax, s.ay);
            CrossingProbe Q = probe(s.bx, s.by);
            if (left) {
                P.dx = -P.dx;
                P.sx = -P.sx;
                Q.dx = -Q.dx;
                Q.sx = -Q.sx;
            }
            if (P.sx == 0 && P.sy == 0) return 2;
            switch (TestCrossing(P, Q, G3TOL_CONTOUR)) {
            case CrossingResult::VertexHit:
            case CrossingResult::EdgeHit: return 2;
            case CrossingResult::Count: parity ^= 1; break;
            case CrossingResult::Nothing: break;
            }
        }
    }
    return parity;
}

}  // namespace trelvik::detail
