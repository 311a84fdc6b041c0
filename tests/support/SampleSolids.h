// Sample surfaces shared by the test programs. Each function returns a new
// surface owned by the caller. Solids are oriented outwards: every facet's
// loop runs counter-clockwise seen from outside, so the signed volume is
// positive. Every facet has its plane formed.
//
// The counts quoted below are those of the kernel's structure. A facet that
// carries a hole through a bridge passes the bridge's vertex pair twice and
// so holds two edges for it (each with one free side); V - E + F then falls
// short by one per bridge, while V - P + F with P the number of joined vertex
// pairs (SurfaceMeasures::pairEuler) is the Euler characteristic of the
// solid, 2 - 2 * genus.
#ifndef TRELVIK_TESTS_SUPPORT_SAMPLESOLIDS_H
#define TRELVIK_TESTS_SUPPORT_SAMPLESOLIDS_H

class G3Surface;

namespace trelvik_test {

// Axis-aligned box [x0,x1] x [y0,y1] x [z0,z1]: 8 vertices, 12 edges, 6 quads.
// Corner k sits at the high bound on x when k & 1, on y when k & 2, on z when
// k & 4. Facets in the order bottom (z0), top, y0, y1, x0, x1.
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

// The unit box [0,1]^3 and the box [1,2]x[1,2]x[0,1], touching along the
// segment x = y = 1, 0 <= z <= 1. Its two vertices are shared and its vertex
// pair carries two edges, one per box. 14 vertices, 24 edges, 12 facets,
// volume 2.
G3Surface* MakeTwoBoxesSharingEdge();

// The unit box [0,1]^3 and the box [1,2]^3, touching only at the vertex
// (1,1,1), which both use. 15 vertices, 24 edges, 12 facets, volume 2.
G3Surface* MakeTwoBoxesSharingVertex();

// The unit box without its top facet: 8 vertices, 12 edges, 5 quads; the
// four top edges have a free side.
G3Surface* MakeOpenBox();

// An open sheet of nx by ny square cells of side `cell` in the plane z = 0,
// [0, nx * cell] x [0, ny * cell], facing +z. Vertex i + (nx + 1) * j sits at
// (i * cell, j * cell, 0). (nx+1)(ny+1) vertices, nx(ny+1) + ny(nx+1) edges,
// nx * ny quads; the 2(nx + ny) outline edges have a free side. nx, ny >= 1.
G3Surface* MakeGridSheet(int nx, int ny, double cell = 1.0);

// The box [0,4] x [0,4] x [0,2] with a square pocket [1,3] x [1,3] x [1,2]
// cut into its top. The top facet is a facet with a hole: its loop runs
// round the outline, along a bridge edge to the hole, round the hole the
// other way and back along a second bridge edge. 16 vertices, 26 edges, 11
// facets, volume 28. The two bridge edges bound no area between them, so
// V - E + F is 1 for this genus-0 solid. The loop is given by hand as one
// vertex cycle (vertices 4 and 12 carry the bridge); the top is the last
// facet.
G3Surface* MakePocketBox();

// The same solid as MakePocketBox, its top made by the kernel from two
// contours (the outline and the hole, G3EdgeList), bridged by
// G3EdgeList::RemeshContours and turned into a facet by
// G3Surface::AddFacets. 16 vertices, 26 edges, 11 facets, volume 28; the
// top is the last facet, with 10 edges; its bridge edges are invisible.
G3Surface* MakePocketBoxFromContours();

// The cube [0,3]^3 with the square tunnel [1,2] x [1,2] running through it
// along z: a solid of genus 1. Its top (z = 3) and bottom (z = 0) are facets
// with a hole. The top is made by the complex-facet bracket from four
// trapezoids around the hole (G3Surface::BeginComplexFacet and
// EndComplexFacet), the bottom from an outline and a hole contour through
// RemeshContours and AddFacets. 16 vertices, 28 edges (two per bridge), 10
// facets, V - E + F = -2, V - P + F = 0; volume 24, area 64.
G3Surface* MakeTunnelBox();

// A square frame of genus 1 made of quads only: the ring between the
// squares [0,3]^2 and [1,2]^2, 0 <= z <= 1. Top and bottom are four
// trapezoids each. 16 vertices, 32 edges, 16 quads, V - E + F = 0; volume 8,
// area 32.
G3Surface* MakeFrame();

}  // namespace trelvik_test

#endif
