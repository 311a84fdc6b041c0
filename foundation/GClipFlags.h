// Clip flags shared by the boxes, the rectangles and the path clipper.
#ifndef TRELVIK_FOUNDATION_GCLIPFLAGS_H
#define TRELVIK_FOUNDATION_GCLIPFLAGS_H

#include <cstdint>

// A clip test answers either GCLIP_OUTSIDE (disjoint, or outside) or a set of
// bits naming the bounds of the other range that lie strictly inside this
// one. A minimum bound on axis k is (GCLIP_MIN_X << k), a maximum bound is
// (GCLIP_MAX_X << k). For rectangles, x is left/right and y is top/bottom.
constexpr std::uint32_t GCLIP_MIN_X = 0x1;
constexpr std::uint32_t GCLIP_MIN_Y = 0x2;
constexpr std::uint32_t GCLIP_MIN_Z = 0x4;
constexpr std::uint32_t GCLIP_MAX_X = 0x10000;
constexpr std::uint32_t GCLIP_MAX_Y = 0x20000;
constexpr std::uint32_t GCLIP_MAX_Z = 0x40000;
constexpr std::uint32_t GCLIP_OUTSIDE = 0x80000000u;

#endif
