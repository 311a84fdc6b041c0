// Triangle and polygon soups: surfaces whose facets share no vertex, as a
// host hands them over before repair. Each function returns a new surface
// owned by the caller, facets with their planes formed.
#ifndef TRELVIK_TESTS_SUPPORT_SOUPFIXTURES_H
#define TRELVIK_TESTS_SUPPORT_SOUPFIXTURES_H

class G3Surface;

namespace trelvik_test {

// Every facet of `source`, in pool order and loop order, as a facet with its
// own copies of its vertices (one new vertex per corner, appended in loop
// order). No corner data.
G3Surface* MakeSoup(G3Surface* source);

// The same, each vertex copy moved by a pseudo-random offset whose length is
// below `jitter` (deterministic for a seed): welding with a tolerance above
// 2 * jitter gives back the source's vertices.
G3Surface* MakeJitteredSoup(G3Surface* source, double jitter, unsigned seed);

}  // namespace trelvik_test

#endif
