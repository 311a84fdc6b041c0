// Tolerances of the terrain tools of G3LandscapeHandler.
#ifndef TRELVIK_TERRAIN_G3LANDSCAPETOLERANCE_H
#define TRELVIK_TERRAIN_G3LANDSCAPETOLERANCE_H

// A contour segment whose x extent is at most this has no crossing with the
// upward ray of the point-in-contour test; the ray is also moved left by it
// so that a point straight below a contour vertex is counted once.
constexpr double G3LAND_TOL_RAY_X = 1e-12;

// Band widths of a flat region below this (either sign) apply nothing.
constexpr double G3LAND_TOL_BAND = 1e-4;

// A flat-region contour segment shorter than this is not densified.
constexpr double G3LAND_TOL_SEGMENT = 0.001;

// A summed vertex normal whose z is at most this is horizontal: the vertex
// gets the normal (0, 0, 1) and the gradient (0, 0).
constexpr double G3LAND_TOL_NORMAL_Z = 1e-12;

// A boundary vertex whose derivative record has a slope component of at
// least this keeps it: it was carried in or interpolated.
constexpr double G3LAND_TOL_KEPT_SLOPE = 1e-5;

#endif
