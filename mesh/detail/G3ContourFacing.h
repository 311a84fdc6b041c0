// Turning a rebuilt contour to face along its facet's plane.
#ifndef TRELVIK_MESH_DETAIL_G3CONTOURFACING_H
#define TRELVIK_MESH_DETAIL_G3CONTOURFACING_H

#include <trelvik/mesh/G3EdgeList.h>
#include <trelvik/mesh/G3Math.h>

namespace trelvik::detail {

// Forms the contour's own plane from its vertices and reverses the contour
// (then normalises it) when that plane faces against `plane`.
inline void FaceAlongPlane(G3EdgeList* contour, const double* plane)
{
    double formed[4] = {0.0, 0.0, 0.0, 0.0};
    G3EdgeListVertexIterator it(contour);
    G3Math::FormPlaneEquation(&it, formed);
    if (formed[0] * plane[0] + formed[1] * plane[1] + formed[2] * plane[2] < 0.0) {
        contour->Rotate();
        contour->Normalize();
    }
}

}  // namespace trelvik::detail

#endif
