// Boxes of the contours of one set in their common projection, arranged so
// that the contours whose box holds a point (or meets a box) are found
// without looking at every contour: the classification of a set counts, for
// each contour, only the contours that can contain it.
#ifndef TRELVIK_MESH_DETAIL_G3CONTOURBOXINDEX_H
#define TRELVIK_MESH_DETAIL_G3CONTOURBOXINDEX_H

#include <cstdint>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/mesh/G3EdgeList.h>

namespace trelvik::detail {

// The box of a contour is that of the first vertices of its edges (the
// points that the point-in-contour test walks), widened by a margin of
// several tolerances. A point that lies farther than the tolerance outside
// that polygon's box is outside it for the crossing test: every vertex lies
// beyond the point on one axis, so no edge is hit and the crossings of a
// closed walk cancel. A contour that contains another (IsIn) therefore has
// a widened box that holds the other's first vertex.
//
// The boxes sit in a pyramid of square grids over the set: each box in the
// finest level whose cells are at least as large as the box, so it meets at
// most 2 x 2 cells there. A point query looks at one cell per level.
class ContourBoxIndex {
public:
    // All contours of the set must use the axes (x, y); the index is not
    // usable (the caller compares every pair) when they do not, or when a
    // coordinate is not finite.
    ContourBoxIndex(GArrayCollection* contours, int x, int y);

    bool Usable() const { return usable; }

    // Calls f(i) once for every contour i with edges whose widened box holds
    // p on the axes, in no particular order.
    template <class F>
    void ForEachHolding(const double* p, F&& f) const {
        const double px = p[x], py = p[y];
        for (std::size_t l = 0; l < levels.size(); ++l) {
            const Level& level = levels[l];
            const std::vector<int>& list = level.cells[Cell(level, px, py)];
            for (int i : list) {
                const Box& b = boxes[static_cast<std::size_t>(i)];
                if (px >= b.lo[0] && px <= b.hi[0] && py >= b.lo[1] && py <= b.hi[1]) f(i);
            }
        }
    }

    // Calls f(i) once for every contour i with edges whose widened box meets
    // the box [lo, hi] on the axes (lo and hi hold the two coordinates).
    template <class F>
    void ForEachOverlapping(const double* lo, const double* hi, F&& f) {
        if (++stamp == 0) {
            seen.assign(seen.size(), 0);
            stamp = 1;
        }
        for (std::size_t l = 0; l < levels.size(); ++l) {
            const Level& level = levels[l];
            const int x0 = Column(level, lo[0]), x1 = Column(level, hi[0]);
            const int y0 = Row(level, lo[1]), y1 = Row(level, hi[1]);
            for (int iy = y0; iy <= y1; ++iy)
                for (int ix = x0; ix <= x1; ++ix)
                    for (int i : level.cells[static_cast<std::size_t>(iy) * level.n + ix]) {
                        const Box& b = boxes[static_cast<std::size_t>(i)];
                        if (seen[static_cast<std::size_t>(i)] == stamp) continue;
                        seen[static_cast<std::size_t>(i)] = stamp;
                        if (lo[0] <= b.hi[0] && hi[0] >= b.lo[0] && lo[1] <= b.hi[1] && hi[1] >= b.lo[1])
                            f(i);
                    }
        }
    }

private:
    struct Box {
        double lo[2], hi[2];
    };
    struct Level {
        int n = 1;          // cells per axis
        double size = 1.0;  // side of a cell
        std::vector<std::vector<int>> cells;
    };

    int Column(const Level& level, double v) const { return Clamp(level, (v - minX) / level.size); }
    int Row(const Level& level, double v) const { return Clamp(level, (v - minY) / level.size); }
    std::size_t Cell(const Level& level, double px, double py) const {
        return static_cast<std::size_t>(Row(level, py)) * level.n + Column(level, px);
    }
    static int Clamp(const Level& level, double d) {
        if (!(d > 0.0)) return 0;
        return d >= level.n ? level.n - 1 : static_cast<int>(d);
    }

    bool usable = true;
    int x, y;
    double minX = 0.0, minY = 0.0;
    std::vector<Box> boxes;
    std::vector<Level> levels;
    std::vector<std::uint32_t> seen;
    std::uint32_t stamp = 0;
};

}  // namespace trelvik::detail

#endif
