#include "support/SampleSolids.h"

#include <trelvik/foundation/GCollection.h>
#include <trelvik/mesh/G3EdgeList.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Vertex.h>

namespace trelvik_test {

namespace {

// Adds the facets given as rows of vertex ids (each row `n` long).
void AddQuads(G3Surface* s, const int (*rows)[4], int count) {
    for (int i = 0; i < count; ++i) s->AddFacet(4, const_cast<int*>(rows[i]), 1);
}

// The eight corners of a box, numbered x + 2y + 4z over the low/high bounds.
void AddBoxVertices(G3Surface* s, double x0, double y0, double z0, double x1, double y1, double z1) {
    for (int k = 0; k < 8; ++k) s->AddVertex((k & 1) ? x1 : x0, (k & 2) ? y1 : y0, (k & 4) ? z1 : z0, 0);
}

// Indexes into the box facets below.
constexpr int kBottom = 0, kTop = 1, kFirstSide = 2, kLastSide = 5;

// Outward quads of a box whose corners start at id `o`.
void BoxFacets(int o, bool withTop, int (*out)[4], int* count) {
    const int quads[6][4] = {
        {0, 2, 3, 1},  // bottom z0
        {4, 5, 7, 6},  // top z1
        {0, 1, 5, 4},  // y0
        {2, 6, 7, 3},  // y1
        {0, 4, 6, 2},  // x0
        {1, 3, 7, 5},  // x1
    };
    *count = 0;
    for (int f = 0; f < 6; ++f) {
        if (!withTop && f == kTop) continue;
        for (int k = 0; k < 4; ++k) out[*count][k] = o + quads[f][k];
        ++*count;
    }
}

// A box whose corner k (x + 2y + 4z numbering) is the existing vertex
// shared[k], or a new vertex when shared[k] < 0 (new vertices in corner
// order), with its six outward quads.
void AddBoxSharing(G3Surface* s, double x0, double y0, double z0, double x1, double y1, double z1,
                   const int shared[8]) {
    int c[8];
    for (int k = 0; k < 8; ++k) {
        c[k] = shared[k];
        if (c[k] < 0) {
            c[k] = s->GetVertexCount();
            s->AddVertex((k & 1) ? x1 : x0, (k & 2) ? y1 : y0, (k & 4) ? z1 : z0, 0);
        }
    }
    int quads[6][4];
    int n = 0;
    BoxFacets(0, true, quads, &n);
    for (int f = 0; f < n; ++f)
        for (int k = 0; k < 4; ++k) quads[f][k] = c[quads[f][k]];
    AddQuads(s, quads, n);
}

// The unit box [0,1]^3 (ids 0..7) and a second box that shares the corners
// named in `shared`.
G3Surface* TwoBoxes(double x0, double y0, double z0, double x1, double y1, double z1, const int shared[8]) {
    G3Surface* s = new G3Surface();
    const int none[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    AddBoxSharing(s, 0, 0, 0, 1, 1, 1, none);
    AddBoxSharing(s, x0, y0, z0, x1, y1, z1, shared);
    return s;
}

// The box corners at one height in counter-clockwise order seen from above.
constexpr int kRing[4] = {0, 1, 3, 2};

G3Vertex* V(G3Surface* s, int id) { return static_cast<G3Vertex*>(s->GetVertexList()->get(id)); }

// One facet with a hole, made the way the kernel makes them: a contour for
// the outline and one for the hole (both of four vertex ids, the hole running
// the other way round), classified and bridged by RemeshContours, then
// turned into a facet by AddFacets. The bridge edges get flags 0.
void AddHoledFacetFromContours(G3Surface* s, const int outline[4], const int hole[4]) {
    int flags[4] = {1, 1, 1, 1};
    G3Vertex* a[4];
    G3Vertex* b[4];
    for (int k = 0; k < 4; ++k) {
        a[k] = V(s, outline[k]);
        b[k] = V(s, hole[k]);
    }
    G3EdgeList* outer = new G3EdgeList(4, a, flags, nullptr, nullptr, 0, s->GetSurface());
    G3EdgeList* inner = new G3EdgeList(4, b, flags, nullptr, nullptr, 0, s->GetSurface());
    // Both contours share the outline's plane and projection axes.
    outer->FormMaxPlaneCoo();
    inner->SetPlane(outer->GetPlane());
    outer->FormEnvelope();
    inner->FormEnvelope();
    GArrayCollection contours;
    contours.add(outer);
    contours.add(inner);
    G3EdgeList::RemeshContours(s, &contours, true, 0);
    s->AddFacets(&contours);
}

// One facet with a hole made by the complex-facet bracket from the four
// trapezoids between the outline (ids o + kRing[k]) and the hole (ids
// i + kRing[k]), each counter-clockwise seen from +z: adjacent trapezoids
// share a diagonal edge, which cancels when the bracket merges them.
void AddHoledFacetByBracket(G3Surface* s, int o, int i) {
    s->BeginComplexFacet();
    for (int k = 0; k < 4; ++k) {
        const int a = kRing[k], b = kRing[(k + 1) % 4];
        int q[4] = {o + a, o + b, i + b, i + a};
        s->AddFacet(4, q, 1);
    }
    s->EndComplexFacet();
}

// The walls of a square ring: the outer box's corners at ids 0..7, the inner
// box's at 8..15 (same numbering). The outer sides face out, the inner ones
// face the ring's axis.
void AddRingWalls(G3Surface* s) {
    int quads[6][4];
    int n = 0;
    BoxFacets(0, true, quads, &n);
    AddQuads(s, quads + kFirstSide, kLastSide - kFirstSide + 1);
    BoxFacets(8, true, quads, &n);
    for (int f = kFirstSide; f <= kLastSide; ++f) {
        int r[4] = {quads[f][0], quads[f][3], quads[f][2], quads[f][1]};
        s->AddFacet(4, r, 1);
    }
}

// A square ring of outer square [0,3]^2, inner [1,2]^2, height h: the
// vertices and the walls.
G3Surface* RingBody(double h) {
    G3Surface* s = new G3Surface();
    AddBoxVertices(s, 0, 0, 0, 3, 3, h);  // ids 0..7
    AddBoxVertices(s, 1, 1, 0, 2, 2, h);  // ids 8..15
    AddRingWalls(s);
    return s;
}

// The pocket box without its top: outer box ids 0..7, pocket ids 8..15.
G3Surface* PocketBoxWithoutTop() {
    G3Surface* s = new G3Surface();
    AddBoxVertices(s, 0, 0, 0, 4, 4, 2);   // ids 0..7
    AddBoxVertices(s, 1, 1, 1, 3, 3, 2);   // ids 8..15: the pocket
    int quads[6][4];
    int n = 0;
    BoxFacets(0, false, quads, &n);
    AddQuads(s, quads, n);
    // Pocket walls face inwards (towards the pocket's axis) and its bottom
    // faces up: the reverse of the pocket box's outward quads.
    BoxFacets(8, true, quads, &n);
    for (int f = 0; f < n; ++f) {
        if (f == kTop) continue;  // no pocket top: that is the hole
        int r[4] = {quads[f][0], quads[f][3], quads[f][2], quads[f][1]};
        s->AddFacet(4, r, 1);
    }
    return s;
}

}  // namespace

G3Surface* MakeBox(double x0, double y0, double z0, double x1, double y1, double z1) {
    G3Surface* s = new G3Surface();
    AddBoxVertices(s, x0, y0, z0, x1, y1, z1);
    int quads[6][4];
    int n = 0;
    BoxFacets(0, true, quads, &n);
    AddQuads(s, quads, n);
    return s;
}

G3Surface* MakeTetrahedron() {
    G3Surface* s = new G3Surface();
    s->AddVertex(0, 0, 0, 0);
    s->AddVertex(1, 0, 0, 0);
    s->AddVertex(0, 1, 0, 0);
    s->AddVertex(0, 0, 1, 0);
    int tris[4][3] = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};
    for (auto& t : tris) s->AddFacet(3, t, 1);
    return s;
}

G3Surface* MakeTwoBoxesSharingFace() {
    // The second box's x0 side reuses the first box's x1 corners (ids 1, 3,
    // 5, 7); its x1 side gets four new vertices (ids 8..11).
    const int shared[8] = {1, -1, 3, -1, 5, -1, 7, -1};
    return TwoBoxes(1, 0, 0, 2, 1, 1, shared);
}

G3Surface* MakeTwoBoxesSharingEdge() {
    // The second box's corners 0 and 4 are the first box's 3 and 7.
    const int shared[8] = {3, -1, -1, -1, 7, -1, -1, -1};
    return TwoBoxes(1, 1, 0, 2, 2, 1, shared);
}

G3Surface* MakeTwoBoxesSharingVertex() {
    // The second box's corner 0 is the first box's 7.
    const int shared[8] = {7, -1, -1, -1, -1, -1, -1, -1};
    return TwoBoxes(1, 1, 1, 2, 2, 2, shared);
}

G3Surface* MakeOpenBox() {
    G3Surface* s = new G3Surface();
    AddBoxVertices(s, 0, 0, 0, 1, 1, 1);
    int quads[6][4];
    int n = 0;
    BoxFacets(0, false, quads, &n);
    AddQuads(s, quads, n);
    return s;
}

G3Surface* MakeGridSheet(int nx, int ny, double cell) {
    G3Surface* s = new G3Surface();
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i) s->AddVertex(i * cell, j * cell, 0.0, 0);
    const int row = nx + 1;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            int q[4] = {i + row * j, i + 1 + row * j, i + 1 + row * (j + 1), i + row * (j + 1)};
            s->AddFacet(4, q, 1);
        }
    return s;
}

G3Surface* MakePocketBox() {
    G3Surface* s = PocketBoxWithoutTop();
    // The top with the hole: outline 4-5-7-6 counter-clockwise from above,
    // the bridge 4-12, the hole 12-14-15-13 clockwise, the bridge back.
    int top[10] = {4, 5, 7, 6, 4, 12, 14, 15, 13, 12};
    s->AddFacet(10, top, 1);
    return s;
}

G3Surface* MakePocketBoxFromContours() {
    G3Surface* s = PocketBoxWithoutTop();
    const int outline[4] = {4, 5, 7, 6};  // counter-clockwise from above
    const int hole[4] = {12, 14, 15, 13};
    AddHoledFacetFromContours(s, outline, hole);
    return s;
}

G3Surface* MakeTunnelBox() {
    G3Surface* s = RingBody(3.0);
    // Bottom: outline clockwise seen from above (the facet faces down), the
    // hole the other way.
    const int outline[4] = {0, 2, 3, 1};
    const int hole[4] = {8, 9, 11, 10};
    AddHoledFacetFromContours(s, outline, hole);
    AddHoledFacetByBracket(s, 4, 12);
    return s;
}

G3Surface* MakeFrame() {
    G3Surface* s = RingBody(1.0);
    for (int k = 0; k < 4; ++k) {
        const int a = kRing[k], b = kRing[(k + 1) % 4];
        int top[4] = {4 + a, 4 + b, 12 + b, 12 + a};
        int bottom[4] = {8 + a, 8 + b, b, a};
        s->AddFacet(4, top, 1);
        s->AddFacet(4, bottom, 1);
    }
    return s;
}

}  // namespace trelvik_test
