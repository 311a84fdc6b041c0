#pragma once
// Side decisions of the ray tests: which side of a facet's plane a point
// lies on, with the same dead band everywhere a ray is counted.
#include <cmath>

#include <trelvik/mesh/G3Facet.h>
#include <trelvik/operations/G3OperationsTolerance.h>

namespace trelvik {
namespace detail {

inline double PlaneValue(const double* plane, const double* p) {
    return plane[0] * p[0] + plane[1] * p[1] + plane[2] * p[2] + plane[3];
}

// -1, 0 or 1: below, within G3TOL_RAY_SIDE of, or above the plane value 0.
inline int Side(double value) {
    if (std::fabs(value) < G3TOL_RAY_SIDE) return 0;
    return value < 0 ? -1 : 1;
}

// A facet whose plane was never formed (all four coefficients 0).
inline bool PlaneIsZero(const G3Facet* f) {
    const double* pl = f->GetPlane();
    return pl[0] == 0 && pl[1] == 0 && pl[2] == 0 && pl[3] == 0;
}

}  // namespace detail
}  // namespace trelvik
