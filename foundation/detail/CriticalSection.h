// The kernel's critical section: a re-entrant lock for the pools.
#ifndef TRELVIK_FOUNDATION_DETAIL_CRITICALSECTION_H
#define TRELVIK_FOUNDATION_DETAIL_CRITICALSECTION_H

#include <atomic>
#include <cstdint>

namespace trelvik {
namespace detail {

// Re-entrant for the thread that holds it: a thread may enter again and must
// leave once per entry.
//
// The plain path keeps the owner and the depth in the lock: entering is one
// compare-and-swap on `m_locked`, leaving one exchange; a thread that finds
// the lock taken spins briefly and then sleeps in the kernel (a futex on
// `m_locked`) until the holder wakes it.
//
// Most pools are used by one thread for long stretches, so the lock may
// lean towards one thread, its bias thread: after a run of uncontended
// entries by that thread the lock is biased to it, and it then enters and
// leaves with plain loads and stores and no atomic read-modify-write at all.
// Any other thread that takes the plain lock while it is biased revokes the
// bias first, paying a process-wide memory barrier (the kernel's
// membarrier), and waits until the bias thread is out.
//
// Invariants:
//   1. m_locked is 0 when free, 1 when held, 2 when held and a thread may
//      sleep on it. Only the thread that moves it away from 0 holds it.
//   2. m_biasThread is 0 until the lock is first biased and then the token
//      of that thread for the lock's whole life: the bias never moves to
//      another thread. A thread that read the bias as its own may be
//      delayed for any time before it announces itself in m_biasHeld; were
//      the bias later given to another thread, that late store would
//      clobber the new thread's count. With one bias thread only that thread
//      ever writes m_biasHeld.
//   3. m_bias is 0 or m_biasThread. It is set only by the bias thread while
//      it holds m_locked, and cleared only by a thread that holds m_locked
//      (the revoker).
//   4. m_biasHeld is the depth to which the bias thread holds the lock
//      through the bias (1 for an instant while it tries). The bias thread
//      stores it and then reads m_bias; a revoker clears m_bias, runs the
//      process-wide barrier and then reads m_biasHeld. The barrier orders
//      both sides, so either the bias thread sees the bias gone and backs
//      off, or the revoker sees it inside and waits for it to leave. A bias
//      thread that is inside stays inside when the bias is revoked, and
//      enters again by counting.
//   5. A thread holding m_locked while m_bias is set (to another thread)
//      does not yet hold the lock: it revokes first.
//   6. m_owner is the token of the thread that holds m_locked, 0 otherwise;
//      only the holder writes it. m_depth is the holder's alone.
//   7. m_streakOwner, m_streak and m_rebiasAfter are touched only under
//      m_locked; the streak counts the consecutive uncontended entries of
//      one thread. An entry
//      that had to wait resets the streak, and every revocation doubles
//      m_rebiasAfter (up to a limit), so under contention the lock stays on
//      the plain path instead of biasing and revoking in turn.
// Where the system offers no process-wide barrier the lock is never biased.
class CriticalSection {
public:
    CriticalSection() = default;
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void Enter() {
        const std::uintptr_t me = ThreadToken();
        if (m_biasThread.load(std::memory_order_relaxed) == me) {
            const int held = m_biasHeld.load(std::memory_order_relaxed);
            if (held != 0) {
                m_biasHeld.store(held + 1, std::memory_order_relaxed);
                return;
            }
            if (m_bias.load(std::memory_order_relaxed) == me) {
                m_biasHeld.store(1, std::memory_order_relaxed);
                // Only the compiler must keep the store before the load; the
                // revoker's barrier does the processor's part.
                std::atomic_signal_fence(std::memory_order_seq_cst);
                if (m_bias.load(std::memory_order_acquire) == me) return;
                m_biasHeld.store(0, std::memory_order_release);
            }
        }
        EnterPlain(me);
    }

    // Leaving a lock that the calling thread does not hold does nothing.
    void Leave() {
        const std::uintptr_t me = ThreadToken();
        if (m_biasThread.load(std::memory_order_relaxed) == me) {
            const int held = m_biasHeld.load(std::memory_order_relaxed);
            if (held != 0) {
                m_biasHeld.store(held - 1, std::memory_order_release);
                return;
            }
        }
        LeavePlain(me);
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

    // The plain path, out of line so that the biased one stays short where
    // it is inlined.
    void EnterPlain(std::uintptr_t me);
    void LeavePlain(std::uintptr_t me);
    void EnterContended();
    void WakeOne();
    // Under m_locked: revokes another thread's bias, or counts the entry
    // towards biasing the lock to the bias thread.
    void AfterTakingLocked(std::uintptr_t me, bool waited) {
        const std::uintptr_t bias = m_bias.load(std::memory_order_relaxed);
        if (bias != 0 && bias != me) {
            Revoke();
            return;
        }
        const std::uintptr_t biasThread = m_biasThread.load(std::memory_order_relaxed);
        if (waited || (biasThread != 0 && biasThread != me)) {
            m_streakOwner = 0;
            m_streak = 0;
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
    std::atomic<int> m_biasHeld{0};
    std::atomic<std::uintptr_t> m_bias{0};
    std::atomic<std::uintptr_t> m_biasThread{0};
    std::atomic<std::uintptr_t> m_owner{0};
    int m_depth = 0;
    std::uintptr_t m_streakOwner = 0;
    int m_streak = 0;
    int m_rebiasAfter = 64;
};

}  // namespace detail
}  // namespace trelvik

#endif
