// Pyramid of grids over the boxes of a set of contours (see
// G3ContourBoxIndex.h for why a box query finds every contour that can
// contain a point).
#include <trelvik/mesh/detail/G3ContourBoxIndex.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Tolerance.h>
#include <trelvik/mesh/G3Vertex.h>

namespace trelvik::detail {

namespace {

// Widening of every box, in units of the tolerance, plus a share of the
// set's extent for the rounding of far coordinates.
constexpr double kBoxMarginTolerances = 16.0;
constexpr double kBoxMarginRelative = 1e-9;
// The finest level has about this many cells per contour, and at most this
// many levels are made.
constexpr double kBoxCellsPerContour = 4.0;
constexpr int kBoxMaxLevels = 12;

}  // namespace

ContourBoxIndex::ContourBoxIndex(GArrayCollection* contours, int ax, int ay) : x(ax), y(ay) {
    const int n = contours->size();
    if (x < 0 || y < 0 || x > 2 || y > 2 || x == y) {
        usable = false;
        return;
    }
    const double big = std::numeric_limits<double>::max();
    double lo[2] = {big, big}, hi[2] = {-big, -big};
    boxes.resize(static_cast<std::size_t>(n));
    std::vector<char> empty(static_cast<std::size_t>(n), 0);
    for (int i = 0; i < n; ++i) {
        G3EdgeList* c = static_cast<G3EdgeList*>(contours->get(i));
        if (c->GetXCoo() != x || c->GetYCoo() != y) {
            usable = false;
            return;
        }
        Box& b = boxes[static_cast<std::size_t>(i)];
        b.lo[0] = b.lo[1] = big;
        b.hi[0] = b.hi[1] = -big;
        for (int k = 0; k < c->size(); ++k) {
            const double* p = c->GetEdge(k)->GetVertex1()->GetXYZ();
            if (!std::isfinite(p[x]) || !std::isfinite(p[y])) {
                usable = false;
                return;
            }
            b.lo[0] = std::min(b.lo[0], p[x]);
            b.lo[1] = std::min(b.lo[1], p[y]);
            b.hi[0] = std::max(b.hi[0], p[x]);
            b.hi[1] = std::max(b.hi[1], p[y]);
        }
        if (c->size() == 0) {
            empty[static_cast<std::size_t>(i)] = 1;
            continue;
        }
        for (int k = 0; k < 2; ++k) {
            lo[k] = std::min(lo[k], b.lo[k]);
            hi[k] = std::max(hi[k], b.hi[k]);
        }
    }
    seen.assign(static_cast<std::size_t>(n), 0);
    if (!(lo[0] <= hi[0])) return;  // no contour has edges: nothing to find
    const double ext = std::max(hi[0] - lo[0], hi[1] - lo[1]);
    if (!std::isfinite(ext)) {
        usable = false;
        return;
    }
    const double margin = kBoxMarginTolerances * G3TOL_CONTOUR + kBoxMarginRelative * ext;
    minX = lo[0] - margin;
    minY = lo[1] - margin;
    const double side = ext + 2.0 * margin;
    int depth = 0;
    while (depth + 1 < kBoxMaxLevels && std::pow(4.0, depth) < kBoxCellsPerContour * n) ++depth;
    levels.resize(static_cast<std::size_t>(depth) + 1);
    for (int l = 0; l <= depth; ++l) {
        Level& level = levels[static_cast<std::size_t>(l)];
        level.n = 1 << l;
        level.size = side / level.n;
        level.cells.resize(static_cast<std::size_t>(level.n) * static_cast<std::size_t>(level.n));
    }
    for (int i = 0; i < n; ++i) {
        if (empty[static_cast<std::size_t>(i)]) continue;
        Box& b = boxes[static_cast<std::size_t>(i)];
        for (int k = 0; k < 2; ++k) {
            b.lo[k] -= margin;
            b.hi[k] += margin;
        }
        // The finest level whose cells are no smaller than the box.
        const double w = std::max(b.hi[0] - b.lo[0], b.hi[1] - b.lo[1]);
        int l = depth;
        while (l > 0 && levels[static_cast<std::size_t>(l)].size < w) --l;
        Level& level = levels[static_cast<std::size_t>(l)];
        const int x0 = Column(level, b.lo[0]), x1 = Column(level, b.hi[0]);
        const int y0 = Row(level, b.lo[1]), y1 = Row(level, b.hi[1]);
        for (int iy = y0; iy <= y1; ++iy)
            for (int ix = x0; ix <= x1; ++ix) level.cells[static_cast<std::size_t>(iy) * level.n + ix].push_back(i);
    }
}

}  // namespace trelvik::detail
