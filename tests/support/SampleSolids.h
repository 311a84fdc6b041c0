// Sample surfaces built facet by facet with AddVertex and AddFacet, shared by
// the test programs. Each function returns a new surface owned by the caller.
// Solids are oriented outwards: every facet's loop runs counter-clockwise
// seen from outside, so the signed volume is positive.
#ifndef TRELVIK_TESTS_SUPPORT_SAMPLESOLIDS_H
#define TRELVIK_TESTS_SUPPORT_SAMPLESOLIDS_H

class G3Surface;

namespace trelvik_test {

// Axis-aligned box [x0,x1] x [y0,y1] x [z0,z1]: 8 vertices, 12 edges, 6 quads.
G3Surface* MakeBox(double x0 = 0.0, double y0 = 0.0, double z0 = 0.0, double x1 = 1.0, double y1 = 1.0,
                   double z1 = 1.0);

// Tetrahedron (0,0,0), (1,0,0), (0,1,0), (0,0,1): 4 vertices, 6 edges, 4
// triangles, volume 1/6.
G3Surface* MakeTetrahedron();

// The unit boxes [0,1]^3 and [1,2]x[0,1]x[0,1], each with its own facet on
// the plane x = 1. The four vertices of that square are shared; each of its
// four vertex pairs carries two edges (the first box takes both sides of
// one, the second box makes another). 12 vertices, 24 edges, 12 facets.
G3Surface* MakeTwoBoxesSharingFace();

// The unit box without its top facet: 8 vertices, 12 edges, 5 quads; the
// four top edges have a free side.
G3Surface* MakeOpenBox();

// The box [0,4] x [0,4] x [0,2] with a square pocket [1,3] x [1,3] x [1,2]
// cut into its top. The top facet is a facet with a hole: its loop runs
// round the outline, along a bridge edge to the hole, round the hole the
// other way and back along a second bridge edge. 16 vertices, 26 edges, 11
// facets, volume 28. The two bridge edges bound no area between them, so
// V - E + F is 1 for this genus-0 solid.
G3Surface* MakePocketBox();

}  // namespace trelvik_test

#endif
