// The plane of a polygon by Newell's method, for the callers that gather its
// corners themselves.
#ifndef TRELVIK_MESH_DETAIL_G3NEWELLPLANE_H
#define TRELVIK_MESH_DETAIL_G3NEWELLPLANE_H

namespace trelvik {
namespace detail {

// The unit normal of the n points pts (in order round the polygon) and the
// offset through their centroid into plane; false, with plane zero, for
// fewer than three points or a normal shorter than G3TOL_AREA. This is what
// G3Math::FormPlaneEquation computes over an iterator of the same points.
bool NewellPlane(const double* const* pts, int n, double* plane);

}  // namespace detail
}  // namespace trelvik

#endif
