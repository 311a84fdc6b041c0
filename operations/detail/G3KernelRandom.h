// The kernel's own random numbers for the random rays of the solid
// operations.
#ifndef TRELVIK_OPERATIONS_DETAIL_G3KERNELRANDOM_H
#define TRELVIK_OPERATIONS_DETAIL_G3KERNELRANDOM_H

namespace trelvik::detail {

// Largest value of KernelRand.
constexpr int kKernelRandMax = 32767;

// The next value, 0 to kKernelRandMax, of one process-wide linear
// congruential sequence (state * 214013 + 2531011, 32-bit wrap, bits 16 to
// 30 of the state), which starts from state 1 when the library is loaded:
// 41, 18467, 6334, 26500, ... Nothing seeds it, and the host's srand does
// not reach it, so a run of the kernel draws the same rays every time.
// One caller at a time.
int KernelRand();

}  // namespace trelvik::detail

#endif
