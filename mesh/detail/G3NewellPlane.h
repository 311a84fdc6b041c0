// The plane of a polygon by Newell's method, for the callers that gather its
// corners themselves.
#ifndef TRELVIK_MESH_DETAIL_G3NEWELLPLANE_H
#define TRELVIK_MESH_DETAIL_G3NEWELLPLANE_H

#include <cmath>

#include <trelvik/mesh/G3Tolerance.h>

namespace trelvik {
namespace detail {

// The unit normal of the n points pts (in order round the polygon) and the
// offset through their centroid into plane; false, with plane zero, for
// fewer than three points or a normal shorter than G3TOL_AREA. This is what
// G3Math::FormPlaneEquation computes over an iterator of the same points.
bool NewellPlane(const double* const* pts, int n, double* plane);

// NewellPlane compiled into the callers that form a plane for every facet
// of a large surface: the same operations in the same order, so the same
// bits, without the call, the index arithmetic round the polygon and the
// calls of the vector helpers.
inline bool NewellPlaneInline(const double* const* pts, int n, double* plane) {
    plane[0] = plane[1] = plane[2] = plane[3] = 0.0;
    if (n < 3) return false;
    const double* p0 = pts[0];
    double nrm[3] = {0.0, 0.0, 0.0};
    double sum[3] = {0.0, 0.0, 0.0};
    auto corner = [&](const double* prev, const double* cur, const double* next) {
        nrm[0] += (prev[1] - next[1]) * (cur[2] - p0[2]);
        nrm[1] += (prev[2] - next[2]) * (cur[0] - p0[0]);
        nrm[2] += (prev[0] - next[0]) * (cur[1] - p0[1]);
        sum[0] += cur[0];
        sum[1] += cur[1];
        sum[2] += cur[2];
    };
    if (n == 4) {
        // The quadrilateral, corner by corner in the same order.
        corner(pts[3], pts[0], pts[1]);
        corner(pts[0], pts[1], pts[2]);
        corner(pts[1], pts[2], pts[3]);
        corner(pts[2], pts[3], pts[0]);
    } else {
        const double* prev = pts[n - 1];
        for (int k = 0; k < n; ++k) {
            const double* cur = pts[k];
            corner(prev, cur, pts[k + 1 < n ? k + 1 : 0]);
            prev = cur;
        }
    }
    const double len = std::sqrt(nrm[0] * nrm[0] + nrm[1] * nrm[1] + nrm[2] * nrm[2]);
    if (len < G3TOL_AREA) return false;
    for (int k = 0; k < 3; ++k) plane[k] = nrm[k] / len;
    const double scale = 1.0 / n;
    for (int k = 0; k < 3; ++k) sum[k] *= scale;
    plane[3] = -(sum[0] * plane[0] + sum[1] * plane[1] + sum[2] * plane[2]);
    return true;
}

}  // namespace detail
}  // namespace trelvik

#endif
