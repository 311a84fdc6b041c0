// Named tolerances of the hole maker; each says the scale it acts in.
#ifndef TRELVIK_TERRAIN_DETAIL_G3HOLEMAKERTOLERANCE_H
#define TRELVIK_TERRAIN_DETAIL_G3HOLEMAKERTOLERANCE_H

// Absolute distance along a ray, in model units: two hits closer than this
// are one hit, so the next facet must lie farther by more than it.
constexpr double G3HOLE_TOL_HIT_DISTANCE = 1e-6;

// Start value of the nearest-hit search: farther than any hit.
constexpr double G3HOLE_FAR_DISTANCE = 1e38;

// Fewest hole points a contour must give (its first point only selects the
// two facets): fewer make no area.
constexpr int G3HOLE_MIN_HOLE_POINTS = 3;

// Absolute margin, in model units, by which the ray index widens every
// facet's box (and its own): well beyond the ray test's own tolerances.
constexpr double G3HOLE_TOL_INDEX_MARGIN = 1e-5;

// Upper bound of the ray index's cells per axis (its cell array holds the
// cube of this).
constexpr int G3HOLE_MAX_INDEX_CELLS = 96;

#endif
