/*
 * Steps one shared linear congruential state per call and answers fifteen of its bits.
 */
#include <trelvik/operations/detail/G3KernelRandom.h>

#include <cstdint>

namespace trelvik::detail {

namespace {
// Unsigned, so the multiply and add wrap modulo 2^32 without undefined overflow.
std::uint32_t state = 1;
}

int KernelRand() {
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7FFFu);
}

}  // namespace trelvik::detail
