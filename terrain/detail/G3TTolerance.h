// Named tolerances of the terrain triangulation kernel.
#ifndef TRELVIK_TERRAIN_DETAIL_G3TTOLERANCE_H
#define TRELVIK_TERRAIN_DETAIL_G3TTOLERANCE_H

namespace trelvik::detail {

// Absolute tolerance of every comparison of the triangulation kernel
// (coordinates, squared distances and the values of the orientation and
// in-circle predicates alike). It acts in the units of the triangulation
// facade's frame, that is the host's units: the kernel does not rescale, so
// for coordinates around 1 a predicate value below 1e-8 (a triangle of
// area 5e-9) already counts as zero.
constexpr double kTriangulationTolerance = 1e-8;

} // namespace trelvik::detail

#endif
