#include "support/SampleSolids.h"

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
        if (!withTop && f == 1) continue;
        for (int k = 0; k < 4; ++k) out[*count][k] = o + quads[f][k];
        ++*count;
    }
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
    G3Surface* s = new G3Surface();
    AddBoxVertices(s, 0, 0, 0, 1, 1, 1);
    // The second box's corners: its x0 side reuses the first box's x1 corners
    // (ids 1, 3, 5, 7); its x1 side gets four new vertices (ids 8..11).
    for (int k = 0; k < 4; ++k) s->AddVertex(2.0, (k & 1) ? 1.0 : 0.0, (k & 2) ? 1.0 : 0.0, 0);
    int quads[6][4];
    int n = 0;
    BoxFacets(0, true, quads, &n);
    AddQuads(s, quads, n);
    // Corner ids of the second box in the x + 2y + 4z numbering.
    const int c[8] = {1, 8, 3, 9, 5, 10, 7, 11};
    BoxFacets(0, true, quads, &n);
    for (int f = 0; f < n; ++f)
        for (int k = 0; k < 4; ++k) quads[f][k] = c[quads[f][k]];
    AddQuads(s, quads, n);
    return s;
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

G3Surface* MakePocketBox() {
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
        if (f == 1) continue;  // no pocket top: that is the hole
        int r[4] = {quads[f][0], quads[f][3], quads[f][2], quads[f][1]};
        s->AddFacet(4, r, 1);
    }
    // The top with the hole: outline 4-5-7-6 counter-clockwise from above,
    // the bridge 4-12, the hole 12-14-15-13 clockwise, the bridge back.
    int top[10] = {4, 5, 7, 6, 4, 12, 14, 15, 13, 12};
    s->AddFacet(10, top, 1);
    return s;
}

}  // namespace trelvik_test
