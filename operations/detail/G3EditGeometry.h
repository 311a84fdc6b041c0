// Small geometric helpers of the surface editing steps and checks.
#ifndef TRELVIK_OPERATIONS_DETAIL_G3EDITGEOMETRY_H
#define TRELVIK_OPERATIONS_DETAIL_G3EDITGEOMETRY_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <trelvik/foundation/GEnvelope.h>
#include <trelvik/mesh/G3Tolerance.h>

namespace trelvik::detail {

// The first of x, y, z whose absolute component is at least the largest of
// the other two less the point tolerance.
inline int DominantAxis(const double* d) {
    const double a[3] = {std::fabs(d[0]), std::fabs(d[1]), std::fabs(d[2])};
    for (int k = 0; k < 3; ++k)
        if (a[k] >= std::max(a[(k + 1) % 3], a[(k + 2) % 3]) - G3TOL_POINT_EQUAL) return k;
    return 0;
}

// A uniform grid of boxes: each item is listed in every cell its box
// overlaps or touches, so two boxes that overlap or touch share at least the
// cell holding the minimum corner of their common part. Cells per axis grow
// with the boxes' own size, bounded by the item count.
class BoxGrid {
public:
    BoxGrid(const std::vector<GEnvelope>& boxes, const std::vector<bool>& used) {
        bool any = false;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            if (!used[i]) continue;
            if (!any) {
                lo[0] = boxes[i].m_Min[0], lo[1] = boxes[i].m_Min[1], lo[2] = boxes[i].m_Min[2];
                hi[0] = boxes[i].m_Max[0], hi[1] = boxes[i].m_Max[1], hi[2] = boxes[i].m_Max[2];
                any = true;
            }
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], boxes[i].m_Min[k]);
                hi[k] = std::max(hi[k], boxes[i].m_Max[k]);
            }
        }
        // Cells about as wide as the boxes on each axis, at most two per
        // item (a flat sheet then gets a flat grid, not a cube of cells).
        double mean[3] = {0, 0, 0};
        int items = 0;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            if (!used[i]) continue;
            ++items;
            for (int k = 0; k < 3; ++k) mean[k] += boxes[i].m_Max[k] - boxes[i].m_Min[k];
        }
        double want[3];
        for (int k = 0; k < 3; ++k) {
            const double extent = hi[k] - lo[k];
            const double width = items > 0 ? mean[k] / items : 0;
            want[k] = extent > 0 && width > 0 ? extent / width : extent > 0 ? 1024 : 1;
            want[k] = want[k] >= 1 ? std::min(want[k], 1024.0) : 1.0;  // NaN too
        }
        const double limit = 2.0 * std::max(items, 1);
        const double product = want[0] * want[1] * want[2];
        const double shrink = product > limit ? std::cbrt(limit / product) : 1.0;
        for (int k = 0; k < 3; ++k) n[k] = std::max(1, static_cast<int>(want[k] * shrink));
        // Cell lists in one array (counted, then filled), so that empty cells
        // cost one integer each.
        first.assign(static_cast<std::size_t>(n[0]) * n[1] * n[2] + 1, 0);
        if (!any) return;
        ForEachCell(boxes, used, [&](std::size_t cell, int) { ++first[cell + 1]; });
        for (std::size_t c = 1; c < first.size(); ++c) first[c] += first[c - 1];
        entries.resize(first.back());
        std::vector<std::size_t> fill(first.begin(), first.end() - 1);
        ForEachCell(boxes, used, [&](std::size_t cell, int item) { entries[fill[cell]++] = item; });
    }

    // Cell index of a coordinate on axis k; clamped in floating point first,
    // so that any value (NaN included) gives a cell of the grid.
    int Cell(int k, double v) const {
        const double w = hi[k] - lo[k];
        double c = w > 0 ? (v - lo[k]) / w * n[k] : 0.0;
        if (!(c >= 0)) c = 0;
        if (c > n[k] - 1) c = n[k] - 1;
        return static_cast<int>(c);
    }

    void Range(const GEnvelope& box, int* a, int* b) const {
        for (int k = 0; k < 3; ++k) {
            a[k] = Cell(k, box.m_Min[k]);
            b[k] = Cell(k, box.m_Max[k]);
            if (b[k] < a[k]) std::swap(a[k], b[k]);
        }
    }

    std::size_t Index(int x, int y, int z) const {
        return (static_cast<std::size_t>(x) * n[1] + y) * n[2] + z;
    }

    std::size_t CellCount() const { return first.size() - 1; }
    // The items of a cell: [Begin(c), End(c)).
    const int* Begin(std::size_t cell) const { return entries.data() + first[cell]; }
    const int* End(std::size_t cell) const { return entries.data() + first[cell + 1]; }

private:
    template <class F>
    void ForEachCell(const std::vector<GEnvelope>& boxes, const std::vector<bool>& used, F f) const {
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            if (!used[i]) continue;
            int a[3], b[3];
            Range(boxes[i], a, b);
            for (int x = a[0]; x <= b[0]; ++x)
                for (int y = a[1]; y <= b[1]; ++y)
                    for (int z = a[2]; z <= b[2]; ++z) f(Index(x, y, z), static_cast<int>(i));
        }
    }

    double lo[3] = {0, 0, 0};
    double hi[3] = {0, 0, 0};
    int n[3] = {1, 1, 1};
    std::vector<std::size_t> first;
    std::vector<int> entries;
};

}  // namespace trelvik::detail

#endif
