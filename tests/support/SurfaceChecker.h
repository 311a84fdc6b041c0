// The surface checker shared by the test programs: it walks every link of a
// surface's winged-edge structure and reports the first inconsistency, and
// measures the surface (closedness, Euler characteristic, signed volume).
#ifndef TRELVIK_TESTS_SUPPORT_SURFACECHECKER_H
#define TRELVIK_TESTS_SUPPORT_SURFACECHECKER_H

#include <gtest/gtest.h>

#include <string>

class G3Surface;

namespace trelvik_test {

struct CheckOptions {
    // Accept vertices without edges, edges without facets, and normals or
    // texture coordinates that no corner names.
    bool allowUnreferenced = false;
};

// Empty when consistent, else a description of the first fault found:
//  - every element's id equals its index in its pool;
//  - every facet's loop ends at its last edge, holds at least three edges,
//    each of which has the facet on exactly one side, and closes (each edge
//    shares a vertex with the next, the last with the first); its parent is
//    the surface;
//  - every vertex's edge list ends at its last edge and holds only edges
//    that end at the vertex, each once;
//  - every edge joins two distinct vertices of the pool, is in both their
//    lists, appears in the loop of each facet on its sides, has no loop link
//    on a side without facet, and names only pool elements;
//  - no element is unreferenced (unless allowed).
std::string CheckTopology(G3Surface* s, const CheckOptions& options = CheckOptions());

// V - E + F.
int EulerCharacteristic(G3Surface* s);

// Signed volume by the divergence theorem, summed over the facets' loops
// (positive for a solid whose loops run counter-clockwise seen from
// outside). Loops through bridge edges count correctly: a bridge is passed
// once in each direction.
double SignedVolume(G3Surface* s);

// Sum of the facets' areas (loop shoelace in 3D).
double SurfaceArea(G3Surface* s);

// CheckTopology succeeds.
::testing::AssertionResult IsConsistent(G3Surface* s, const CheckOptions& options = CheckOptions());

// Consistent, closed (G3Surface::GetClosed), V - E + F equal to `euler`,
// and the signed volume within `tolerance` of `volume`.
::testing::AssertionResult IsClosedSolid(G3Surface* s, double volume, int euler, double tolerance = 1e-9);

}  // namespace trelvik_test

#endif
