// Candidate facets of the hole maker's first ray per contour: a uniform
// grid of the surface's facets sized to their number, so that each contour
// tests only the facets listed in the cells its ray passes instead of the
// whole surface.
#ifndef TRELVIK_TERRAIN_DETAIL_G3HOLEMAKERINDEX_H
#define TRELVIK_TERRAIN_DETAIL_G3HOLEMAKERINDEX_H

#include <memory>

class GArrayCollection;
class G3Grid;
class G3Surface;

namespace trelvik {
namespace detail {

// Valid while the surface's facets neither change nor move.
class HoleRayIndex {
public:
    explicit HoleRayIndex(G3Surface* surface);
    ~HoleRayIndex();
    HoleRayIndex(const HoleRayIndex&) = delete;
    HoleRayIndex& operator=(const HoleRayIndex&) = delete;

    // Empties out, then appends every facet that the segment p-q may meet,
    // in pool order: the facets the segment meets are exactly those of the
    // whole pool, reported in the same relative order. Leaves no Mark set.
    void Candidates(const double* p, const double* q, GArrayCollection* out) const;

    // Cells per axis for a surface of `facets` facets.
    static int CellsFor(int facets);

private:
    std::unique_ptr<G3Grid> grid;
};

}  // namespace detail
}  // namespace trelvik

#endif
