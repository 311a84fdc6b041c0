// A latitude-longitude sphere: a closed convex solid of many facets, for the
// orientation and merging tests and benchmarks.
#ifndef TRELVIK_TESTS_SUPPORT_SPHERESOLID_H
#define TRELVIK_TESTS_SUPPORT_SPHERESOLID_H

class G3Surface;

namespace trelvik_test {

// Sphere of the given radius about the origin, cut into `around` sectors
// (>= 3) and `bands` latitude bands (>= 2): a triangle fan at each pole and
// planar trapezoids between. around * (bands - 1) + 2 vertices,
// around * bands facets, oriented outwards, planes formed. A new surface
// owned by the caller.
G3Surface* MakeSphere(int around, int bands, double radius = 1.0);

// The exact volume of that polyhedron (sum of the tetrahedra from the
// centre).
double SphereVolume(int around, int bands, double radius = 1.0);

}  // namespace trelvik_test

#endif
