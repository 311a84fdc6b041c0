// The tag that a result edge of the contour sweep carries in its flags word.
#ifndef TRELVIK_OPERATIONS_DETAIL_G3SWEEPEDGETAG_H
#define TRELVIK_OPERATIONS_DETAIL_G3SWEEPEDGETAG_H

#include <cstdint>

namespace trelvik {
namespace detail {

// A result edge carries the loading index of the segment it was cut from,
// not the caller's datum: contour extraction strips its two marks (bits 26
// and 27) from the flags it copies, and the datum must come back whole. The
// low 26 bits of the index stay in place, the next four move to bits 28 to
// 31, so indices below 2^30 pass unchanged.
constexpr std::uint32_t kSweepTagLowBits = 0x03FFFFFFu;

inline std::int32_t EncodeSweepTag(std::int32_t index) {
    const std::uint32_t u = static_cast<std::uint32_t>(index);
    return static_cast<std::int32_t>((u & kSweepTagLowBits) | (((u >> 26) & 0xFu) << 28));
}

inline std::int32_t DecodeSweepTag(long flags) {
    const std::uint32_t u = static_cast<std::uint32_t>(flags);
    return static_cast<std::int32_t>((u & kSweepTagLowBits) | (((u >> 28) & 0xFu) << 26));
}

}  // namespace detail
}  // namespace trelvik

#endif
