// Sign decisions shared by the interval, facet and sweep queries.
#ifndef TRELVIK_MESH_DETAIL_G3QUERYSIGN_H
#define TRELVIK_MESH_DETAIL_G3QUERYSIGN_H

#include <cmath>

namespace trelvik::detail {

// 0 when |v| is strictly below the tolerance, otherwise -1 or 1 by the sign.
// A value that does not compare (NaN) counts as positive.
inline int ToleranceSign(double v, double tolerance)
{
    if (std::fabs(v) < tolerance)
        return 0;
    return v < 0.0 ? -1 : 1;
}

// The tolerant three-way order of two keys: 0 when they are closer than the
// tolerance, otherwise 1 when a >= b and -1 when not. It is not a strict weak
// ordering, so it may only drive QSortEx.
inline int ToleranceCompare(double a, double b, double tolerance)
{
    const double d = a - b;
    if (std::fabs(d) < tolerance)
        return 0;
    return d >= 0.0 ? 1 : -1;
}

// Exact three-way order of two keys.
inline int ExactCompare(double a, double b)
{
    if (a > b)
        return 1;
    if (a < b)
        return -1;
    return 0;
}

} // namespace trelvik::detail

#endif
