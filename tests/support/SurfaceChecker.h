// The surface checker shared by the test programs: it walks every link of a
// surface's winged-edge structure and reports the first inconsistency, and
// measures the surface from its structure alone (closedness, manifoldness,
// orientation, Euler characteristic, signed volume, area), without asking
// the surface's own queries.
#ifndef TRELVIK_TESTS_SUPPORT_SURFACECHECKER_H
#define TRELVIK_TESTS_SUPPORT_SURFACECHECKER_H

#include <gtest/gtest.h>

#include <string>

class G3Surface;

namespace trelvik_test {

// Default absolute tolerance of the volume and area comparisons.
constexpr double kMeasureTolerance = 1e-9;

struct CheckOptions {
    // Accept vertices without edges, edges without facets, and normals or
    // texture coordinates that no corner names.
    bool allowUnreferenced = false;
};

// Empty when consistent, else a description of the first fault found:
//  - every element's id equals its index in its pool;
//  - every facet's loop ends at its last edge, holds at least three edges,
//    each of which has the facet on exactly one side and is passed once, and
//    walks head to tail: each edge starts where the previous one ended and
//    the last ends where the first started, no two consecutive edges join
//    the same two vertices (a loop running back along the edge it came by
//    lies on both sides of it), and the vertex iterator yields the vertex
//    at which the loop enters each edge, so none twice in a row; its parent
//    is the surface;
//  - every vertex's edge list ends at its last edge and holds only edges
//    that end at the vertex, each once;
//  - every edge joins two distinct vertices of the pool, is in both their
//    lists, appears in the loop of each facet on its sides, has no loop link
//    on a side without facet, and names only pool elements;
//  - no element is unreferenced (unless allowed): every vertex is on an edge
//    or a poly-edge, every edge has a facet, every facet has edges, every
//    normal and texture coordinate is named by a corner.
// Lists that do not end are reported, not followed for ever.
std::string CheckTopology(G3Surface* s, const CheckOptions& options = CheckOptions());

// Empty when every facet's stored plane has a unit normal, passes within
// `tolerance` of each of its vertices, and points the way its loop turns
// (the loop's vector area); else the first facet that fails. Facets whose
// loop has no area are only checked for distance.
std::string CheckPlanes(G3Surface* s, double tolerance = kMeasureTolerance);

// V - E + F.
int EulerCharacteristic(G3Surface* s);

// Signed volume by the divergence theorem, summed over the facets' loops
// (positive for a solid whose loops run counter-clockwise seen from
// outside). Loops through bridge edges count correctly: a bridge is passed
// once in each direction.
double SignedVolume(G3Surface* s);

// Sum of the facets' areas (loop shoelace in 3D).
double SurfaceArea(G3Surface* s);

// What the structure of a surface adds up to. A "pair" is an unordered pair
// of vertices joined by at least one edge; its sides are the facet sides on
// all edges joining it, a double-sided facet counting 2 (as the kernel's
// closedness test counts them).
struct SurfaceMeasures {
    int vertices = 0;
    int edges = 0;
    int facets = 0;
    int vertexPairs = 0;
    // Edge sides without a facet.
    int freeSides = 0;
    // Pairs with an odd number of sides: the boundary of an open surface.
    int openPairs = 0;
    // Pairs on which more than two facet sides lie (each counted once, so a
    // sheet of double-sided facets is manifold).
    int nonManifoldPairs = 0;
    // Vertices whose facets fall into more than one fan, a fan being the
    // facets joined through edges at the vertex that carry two facets.
    int nonManifoldVertices = 0;
    // Pairs that are not open but whose single-sided facets do not pass
    // them as often in one direction as in the other.
    int misorientedPairs = 0;
    // Groups of vertices joined through edges (a vertex without edges is a
    // group of its own).
    int components = 0;
    // V - E + F.
    int euler = 0;
    // V - vertexPairs + F: for a closed connected manifold 2 - 2 * genus,
    // also when facets carry holes through pairs of bridge edges.
    int pairEuler = 0;
    double volume = 0.0;
    double area = 0.0;
    bool Closed() const { return openPairs == 0; }
};

// The measures of a surface that passes CheckTopology (its lists must end).
SurfaceMeasures Measure(G3Surface* s);

// CheckTopology succeeds.
::testing::AssertionResult IsConsistent(G3Surface* s, const CheckOptions& options = CheckOptions());

// Consistent, closed (G3Surface::GetClosed), V - E + F equal to `euler`,
// and the signed volume within `tolerance` of `volume`.
::testing::AssertionResult IsClosedSolid(G3Surface* s, double volume, int euler,
                                         double tolerance = kMeasureTolerance);

// Consistent, closed by the checker's own count and by G3Surface::GetClosed,
// manifold (no pair with more than two facet sides, no vertex with two fans),
// consistently oriented, one component, V - P + F = 2 - 2 * genus, and the
// signed volume within `tolerance` of `volume`.
::testing::AssertionResult IsClosedManifold(G3Surface* s, int genus, double volume,
                                            double tolerance = kMeasureTolerance);

}  // namespace trelvik_test

#endif
