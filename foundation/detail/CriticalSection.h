// The kernel's critical section: a re-entrant lock for the pools.
#ifndef TRELVIK_FOUNDATION_DETAIL_CRITICALSECTION_H
#define TRELVIK_FOUNDATION_DETAIL_CRITICALSECTION_H

#include <mutex>

namespace trelvik {
namespace detail {

// Re-entrant for the thread that holds it: a thread may enter again and must
// leave once per entry.
class CriticalSection {
public:
    CriticalSection() = default;
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void Enter() { m_mutex.lock(); }
    void Leave() { m_mutex.unlock(); }

private:
    std::recursive_mutex m_mutex;
};

}  // namespace detail
}  // namespace trelvik

#endif
