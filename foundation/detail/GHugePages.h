// Fresh memory mapped on a huge page boundary and offered to the system as
// transparent huge pages: one fault then brings in 2 MiB instead of 4 KiB,
// which matters most under a hypervisor, where a fault costs far more than
// the work done on the page.
#ifndef TRELVIK_FOUNDATION_DETAIL_GHUGEPAGES_H
#define TRELVIK_FOUNDATION_DETAIL_GHUGEPAGES_H

#include <cstddef>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace trelvik {
namespace detail {

constexpr std::size_t kHugePageBytes = std::size_t(2) << 20;
// The ordinary page of the x86-64 targets, the unit in which a mapping is
// trimmed.
constexpr std::size_t kPageBytes = 4096;

#if defined(__linux__) && defined(MAP_ANONYMOUS)
constexpr bool kCanMapHugeAligned = true;

// Maps `bytes` (rounded up to whole pages) of zeroed memory of its own,
// starting on a huge page boundary, and offers its first `hugeBytes` (whole
// huge pages) as transparent huge pages. Null when the system gives none.
// Give it back with UnmapHugeAligned and the same size.
inline void* MapHugeAligned(std::size_t bytes, std::size_t hugeBytes)
{
    // A huge page more than asked, so that an aligned start lies inside;
    // the rest goes back at once.
    const std::size_t mapped = bytes + kHugePageBytes;
    void* m = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED)
        return nullptr;
    const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(m);
    const std::uintptr_t aligned = (begin + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
    const std::uintptr_t end = (aligned + bytes + kPageBytes - 1) / kPageBytes * kPageBytes;
    if (aligned > begin)
        ::munmap(m, aligned - begin);
    if (begin + mapped > end)
        ::munmap(reinterpret_cast<void*>(end), begin + mapped - end);
    void* p = reinterpret_cast<void*>(aligned);
#if defined(MADV_HUGEPAGE)
    if (hugeBytes > 0)
        ::madvise(p, hugeBytes, MADV_HUGEPAGE);
#else
    (void)hugeBytes;
#endif
    return p;
}

inline void UnmapHugeAligned(void* p, std::size_t bytes) { ::munmap(p, bytes); }
#else
constexpr bool kCanMapHugeAligned = false;
inline void* MapHugeAligned(std::size_t, std::size_t) { return nullptr; }
inline void UnmapHugeAligned(void*, std::size_t) {}
#endif

}  // namespace detail
}  // namespace trelvik

#endif
