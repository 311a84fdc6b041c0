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
// The lock keeps its owner and its depth itself. Most pools are used by one
// thread at a time for long stretches, so the lock leans towards the thread
// that used it last: after a run of uncontended entries by one thread the
// lock is biased to that thread, which then enters and leaves with plain
// stores and no atomic read-modify-write at all. Any other thread that wants
// the lock first revokes the bias, paying a process-wide memory barrier
// (the kernel's membarrier), and waits until the biased thread is out.
//
// Invariants:
//   1. m_locked is 1 while a thread holds the lock through it; only the
//      thread that turns it from 0 to 1 holds it that way.
//   2. m_bias is 0 or the token of the biased thread. It is set only by a
//      thread to its own token while it holds m_locked, and cleared only by
//      a thread that holds m_locked (the revoker).
//   3. m_biasHeld is 1 while the biased thread holds the lock through the
//      bias (and for an instant while it tries). The biased thread stores
//      m_biasHeld and then reads m_bias; a revoker clears m_bias, runs the
//      process-wide barrier and then reads m_biasHeld. The barrier orders
//      both sides, so either the biased thread sees the bias gone and backs
//      off, or the revoker sees it inside and waits for it to leave.
//   4. A thread holding m_locked while m_bias is not 0 (and not its own)
//      does not yet hold the lock: it revokes first.
//   5. m_owner is the holder's token while the lock is held and 0
//      otherwise; only the holder writes it, so a thread that reads its own
//      token holds the lock. m_depth and m_viaBias are the holder's alone.
//   6. m_sleepers counts the threads that have given up spinning on
//      m_locked. A leaving holder reads it without a fence, so it may miss
//      a sleeper that arrives in the same instant; sleepers therefore also
//      wake on their own after a short time and look again.
//   7. m_streakOwner, m_streak and m_rebiasAfter are touched only under
//      m_locked. Every revocation doubles m_rebiasAfter (up to a limit), so
//      threads that take turns quickly stop re-biasing the lock and pay the
//      single atomic operation of the plain path instead of barriers.
// Where the system offers no process-wide barrier the lock is never biased.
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
        if (m_bias.load(std::memory_order_relaxed) == me) {
            m_biasHeld.store(1, std::memory_order_relaxed);
            // Only the compiler must keep the store before the load; the
            // revoker's barrier does the processor's part.
            std::atomic_signal_fence(std::memory_order_seq_cst);
            if (m_bias.load(std::memory_order_acquire) == me) {
                m_owner.store(me, std::memory_order_relaxed);
                m_depth = 1;
                m_viaBias = true;
                return;
            }
            m_biasHeld.store(0, std::memory_order_release);
        }
        std::uint32_t expected = 0;
        if (!m_locked.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed))
            EnterContended();
        AfterTakingLocked(me);
        m_owner.store(me, std::memory_order_relaxed);
        m_depth = 1;
        m_viaBias = false;
    }

    // Leaving a lock that the calling thread does not hold does nothing.
    void Leave() {
        if (m_owner.load(std::memory_order_relaxed) != ThreadToken()) return;
        if (--m_depth > 0) return;
        m_owner.store(0, std::memory_order_relaxed);
        if (m_viaBias) {
            m_biasHeld.store(0, std::memory_order_release);
            return;
        }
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
    // Under m_locked: revokes another thread's bias, or counts the entry
    // towards biasing the lock to this thread.
    void AfterTakingLocked(std::uintptr_t me) {
        const std::uintptr_t bias = m_bias.load(std::memory_order_relaxed);
        if (bias != 0) {
            Revoke();
            return;
        }
        if (m_streakOwner != me) {
            m_streakOwner = me;
            m_streak = 0;
        }
        if (++m_streak >= m_rebiasAfter) BiasTo(me);
    }
    void Revoke();
    void BiasTo(std::uintptr_t me);

    std::atomic<std::uint32_t> m_locked{0};
    std::atomic<std::uint32_t> m_biasHeld{0};
    std::atomic<std::uintptr_t> m_bias{0};
    std::atomic<std::uintptr_t> m_owner{0};
    int m_depth = 0;
    bool m_viaBias = false;
    std::atomic<int> m_sleepers{0};
    std::uintptr_t m_streakOwner = 0;
    int m_streak = 0;
    int m_rebiasAfter = 64;
    std::mutex m_sleepMutex;
    std::condition_variable m_wake;
};

}  // namespace detail
}  // namespace trelvik

#endif
