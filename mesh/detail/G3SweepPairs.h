// Candidate pairs of the segment intersector: the pairs of segments that
// may come within a given reach of each other, found by an ordered sweep
// instead of a test of every pair.
#ifndef TRELVIK_MESH_DETAIL_G3SWEEPPAIRS_H
#define TRELVIK_MESH_DETAIL_G3SWEEPPAIRS_H

#include <cstdint>
#include <vector>

namespace trelvik::detail {

// Relative rounding of the intersector's line equations: the value of a
// point in a line's equation is exact to within this times the largest
// coordinate (a few units in the last place, with a wide margin).
constexpr double G3TOL_SWEEP_ROUNDING = 1e-12;

// Below this many segments the intersector tests every pair: the sweep's
// set-up costs more than it saves.
constexpr int G3SWEEP_INDEXED_FROM = 48;

// The intersector keeps to its plain scan of the active list where that
// scan makes at most this many pair tests per segment: a pair test costs
// a few nanoseconds, the ordered sweep some microseconds per segment.
constexpr std::int64_t G3SWEEP_PLAIN_TESTS_PER_SEGMENT = 1024;

// A segment in the plane of the projection.
struct SweepSegment {
    double x1, y1, x2, y2;
};

// Lists, as (i, j) with i < j, every pair of segments whose distance is at
// most reach, and possibly more pairs; each pair once, in no given order.
// Answers false (and lists nothing) when a coordinate is not finite or the
// input defeats the sweep's numeric assumptions; the caller then has to
// test every pair itself.
//
// How the pairs are found. Two segments within reach of each other either
// cross, or an end of one lies within reach of the other. So:
//  1. Each distinct end point gets a small cross of two diagonal probe
//     segments of half-length about 3.5 x reach. A segment that passes
//     within reach of the point, with both its own ends more than 4 x reach
//     away, crosses one of the probes well inside both.
//  2. Ends closer than 4 x reach to each other are paired through a hash
//     grid of that cell size.
//  3. The segments and probes are swept in a frame turned off the axes
//     (so that no segment of axis-parallel input lies across the sweep),
//     kept in a skip list ordered along the sweep line; neighbours swap
//     where they cross. Every pair that is ever adjacent in the list, and
//     every pair whose starts nearly coincide on the sweep line, is listed.
//     Segments that cross are adjacent just before they cross, so each
//     crossing pair is listed; a probe pair stands for the segments ending
//     at its point.
// The sweep costs O((n + k) log n) for n segments and k crossings.
bool FindSweepPairs(const std::vector<SweepSegment>& segments, double reach, std::vector<std::uint64_t>* pairs);

// Packs and unpacks a pair (i < j).
inline std::uint64_t PackSweepPair(std::uint32_t i, std::uint32_t j)
{
    return i < j ? (static_cast<std::uint64_t>(i) << 32) | j : (static_cast<std::uint64_t>(j) << 32) | i;
}

} // namespace trelvik::detail

#endif
