// The kernel's critical section: a re-entrant lock for the pools.
#ifndef TRELVIK_FOUNDATION_DETAIL_CRITICALSECTION_H
#define TRELVIK_FOUNDATION_DETAIL_CRITICALSECTION_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace trelvik {
namespace detail {

// Re-entrant for the thread that holds it: a thread may enter again and must
// leave once per entry.
//
// The lock keeps its owner and its depth itself, so that an entry without
// contention costs one atomic read-modify-write and leaving costs plain
// stores (every pool allocation and release takes the lock):
//   1. m_locked is 1 while a thread holds the lock; only the thread that
//      turns it from 0 to 1 holds it.
//   2. m_owner is the holder's token (ThreadToken) while the lock is held
//      and 0 otherwise; only the holder writes it, so a thread that reads
//      its own token holds the lock.
//   3. m_depth counts the holder's entries and is touched by the holder only.
//   4. m_sleepers counts the threads that have given up spinning.
// A thread that finds the lock held spins briefly, then counts itself a
// sleeper and waits on a condition variable; a holder that leaves while it
// sees a sleeper wakes one. The leaving holder reads the sleeper count
// without a fence, so it may miss a sleeper that arrives in the same
// instant; sleepers therefore also wake on their own after a short time
// and look again, which bounds that rare delay.
class CriticalSection {
public:
    CriticalSection() = default;
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void Enter() {
        const std::uintptr_t me = ThreadToken();
        if (m_owner.load(std::memory_order_relaxed) == me) {
            ++m_depth;
            return;
        }
        std::uint32_t expected = 0;
        if (!m_locked.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed))
            EnterContended();
        m_owner.store(me, std::memory_order_relaxed);
        m_depth = 1;
    }

    // Leaving a lock that the calling thread does not hold does nothing.
    void Leave() {
        if (m_owner.load(std::memory_order_relaxed) != ThreadToken()) return;
        if (--m_depth > 0) return;
        m_owner.store(0, std::memory_order_relaxed);
        m_locked.store(0, std::memory_order_release);
        if (m_sleepers.load(std::memory_order_relaxed) != 0) WakeOne();
    }

private:
    // A value that no other running thread has, never 0: the thread pointer
    // where the compiler reads it in one instruction, else the address of a
    // thread-local object.
    static std::uintptr_t ThreadToken() {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__aarch64__))
        return reinterpret_cast<std::uintptr_t>(__builtin_thread_pointer());
#else
        static thread_local const char token = 0;
        return reinterpret_cast<std::uintptr_t>(&token);
#endif
    }

    void EnterContended();
    void WakeOne();

    std::atomic<std::uint32_t> m_locked{0};
    std::atomic<std::uintptr_t> m_owner{0};
    int m_depth = 0;
    std::atomic<int> m_sleepers{0};
    std::mutex m_sleepMutex;
    std::condition_variable m_wake;
};

}  // namespace detail
}  // namespace trelvik

#endif
