// Storage for the large arrays of the triangulation kernel: element blocks
// and the builder's working order.
#ifndef TRELVIK_TERRAIN_DETAIL_G3TMEMORY_H
#define TRELVIK_TERRAIN_DETAIL_G3TMEMORY_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>

#include <trelvik/foundation/detail/GHugePages.h>

namespace trelvik::detail {

namespace g3t_memory {

// A triangulation of a million points touches a few hundred megabytes once.
// Faulting them in page by page is a large part of its cost (a 4 KiB fault
// costs as much as building a few triangles, and far more under a
// hypervisor), so every array of at least one huge page starts on a huge
// page boundary and its whole huge pages are offered to the kernel as
// transparent huge pages: one fault then brings in 2 MiB. A last huge page
// that the array fills at least half is taken whole and offered too; a
// smaller tail keeps ordinary pages. So an array holds at most half a huge
// page of memory it does not use.
using detail::kHugePageBytes;

// The leading part of an array of the given size that is offered as huge
// pages, and the bytes taken for it.
inline std::size_t HugeBytes(std::size_t bytes)
{
    const std::size_t whole = bytes / kHugePageBytes * kHugePageBytes;
    return (bytes - whole) * 2 >= kHugePageBytes ? whole + kHugePageBytes : whole;
}
// An array is large, and placed as above, when it has at least one huge
// page to offer.
inline bool IsLarge(std::size_t bytes) { return HugeBytes(bytes) > 0; }
inline std::size_t TakenBytes(std::size_t bytes) { return bytes > HugeBytes(bytes) ? bytes : HugeBytes(bytes); }

// Large arrays are mapped directly, past the heap allocator, so the bytes
// they hold are counted here: live now, and the peak since the last reset
// (for the memory figures of benchmarks).
struct MappedBytes {
    std::atomic<std::size_t> live{0};
    std::atomic<std::size_t> peak{0};
};
inline MappedBytes& Mapped()
{
    static MappedBytes counter;
    return counter;
}
inline void ResetMappedPeak() { Mapped().peak.store(Mapped().live.load()); }

// Raw storage of the given size, aligned for any fundamental type; large
// blocks as above. Release with Free and the same size.
inline void* Allocate(std::size_t bytes)
{
    if (!IsLarge(bytes))
        return ::operator new(bytes);
    if (bytes > std::size_t(std::numeric_limits<std::ptrdiff_t>::max()) / 2)
        throw std::bad_alloc();
    const std::size_t taken = TakenBytes(bytes);
    if (!kCanMapHugeAligned)
        return ::operator new(taken, std::align_val_t(kHugePageBytes));
    // A mapping of its own, so that the huge pages stay with this array and
    // go back to the system when it is freed.
    void* p = MapHugeAligned(taken, HugeBytes(bytes));
    if (p == nullptr)
        throw std::bad_alloc();
    const std::size_t live = Mapped().live.fetch_add(taken) + taken;
    std::size_t peak = Mapped().peak.load();
    while (live > peak && !Mapped().peak.compare_exchange_weak(peak, live)) {
    }
    return p;
}

inline void Free(void* p, std::size_t bytes)
{
    if (!p)
        return;
    if (!IsLarge(bytes))
        ::operator delete(p);
    else if (!kCanMapHugeAligned)
        ::operator delete(p, std::align_val_t(kHugePageBytes));
    else {
        UnmapHugeAligned(p, TakenBytes(bytes));
        Mapped().live.fetch_sub(TakenBytes(bytes));
    }
}

} // namespace g3t_memory

// Allocator of the kernel's large working vectors (see g3t_memory).
template <class T>
struct G3TLargeAllocator {
    using value_type = T;
    G3TLargeAllocator() = default;
    template <class U>
    G3TLargeAllocator(const G3TLargeAllocator<U>&) noexcept
    {
    }
    T* allocate(std::size_t n)
    {
        if (n > std::numeric_limits<std::size_t>::max() / sizeof(T))
            throw std::bad_alloc();
        return static_cast<T*>(g3t_memory::Allocate(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { g3t_memory::Free(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const G3TLargeAllocator<U>&) const noexcept
    {
        return true;
    }
    template <class U>
    bool operator!=(const G3TLargeAllocator<U>&) const noexcept
    {
        return false;
    }
};

} // namespace trelvik::detail

#endif
