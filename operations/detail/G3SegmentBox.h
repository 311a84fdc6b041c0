// Small box tests shared by the facet indices of the ray passes.
#ifndef TRELVIK_OPERATIONS_DETAIL_G3SEGMENTBOX_H
#define TRELVIK_OPERATIONS_DETAIL_G3SEGMENTBOX_H

#include <algorithm>
#include <utility>

#include <trelvik/mesh/G3Facet.h>

namespace trelvik::detail {

// Whether the facet's plane is all zeros (never formed, or degenerate).
inline bool PlaneIsZero(const G3Facet* f) {
    const double* pl = f->GetPlane();
    return pl[0] == 0 && pl[1] == 0 && pl[2] == 0 && pl[3] == 0;
}

// The parameter range [t0, t1] of p + t (q - p), 0 <= t <= 1, inside the
// box; false when the segment misses it (or a coordinate does not compare).
inline bool ClipToBox(const double* p, const double* q, const double* lo, const double* hi, double* t0,
                      double* t1) {
    double a = 0.0, b = 1.0;
    for (int k = 0; k < 3; ++k) {
        const double d = q[k] - p[k];
        if (d == 0.0) {
            if (p[k] < lo[k] || p[k] > hi[k]) return false;
            continue;
        }
        double u = (lo[k] - p[k]) / d, v = (hi[k] - p[k]) / d;
        if (u > v) std::swap(u, v);
        a = std::max(a, u);
        b = std::min(b, v);
        if (!(a <= b)) return false;
    }
    *t0 = a;
    *t1 = b;
    return true;
}

}  // namespace trelvik::detail

#endif
