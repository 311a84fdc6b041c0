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
// Most pools are used by one thread for long stretches, so the lock leans
// towards the thread that uses it alone: after a run of uncontended entries
// by one thread the lock is biased to it, and it then enters and leaves
// with plain loads and stores and no atomic read-modify-write at all. Any
// other thread that takes the plain lock while it is biased revokes the
// bias first, paying a process-wide memory barrier (the kernel's
// membarrier), and waits until the biased thread is out.
//
// Invariants:
//   1. m_locked is 0 when free, 1 when held, 2 when held and a thread may
//      sleep on it. Only the thread that moves it away from 0 holds it.
//   2. Each thread that the lock may lean towards has a slot of its own
//      (m_slots, chosen by a hash of the thread's token). A slot's owner is
//      0 until the lock is first biased to a thread of that hash and then
//      that thread's token for the lock's whole life; a thread whose slot
//      belongs to another is never given the bias. So only the owner ever
//      writes a slot's count: a thread that read the bias as its own may be
//      delayed for any time before it announces itself, and its late store
//      lands in its own slot, where it cannot clobber the count of a thread
//      that was given the bias since.
//   3. m_bias is 0 or the token of a slot owner. It is set only by that
//      thread while it holds m_locked, and cleared only by a thread that
//      holds m_locked (the revoker).
//   4. A slot's held count is the depth to which its owner holds the lock
//      through the bias (1 for an instant while it tries). The owner stores
//      it and then reads m_bias; a revoker clears m_bias, runs the
//      process-wide barrier and then reads the count in the slot of the
//      thread it revoked. The barrier orders both sides, so either the
//      owner sees the bias gone and backs off, or the revoker sees it
//      inside and waits for it to leave. An owner that is inside stays
//      inside when the bias is revoked, and enters again by counting.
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
        BiasSlot& slot = SlotOf(me);
        if (slot.owner.load(std::memory_order_relaxed) == me) {
            const int held = slot.held.load(std::memory_order_relaxed);
            if (held != 0) {
                slot.held.store(held + 1, std::memory_order_relaxed);
                return;
            }
            if (m_bias.load(std::memory_order_relaxed) == me) {
                slot.held.store(1, std::memory_order_relaxed);
                // Only the compiler must keep the store before the load; the
                // revoker's barrier does the processor's part.
                std::atomic_signal_fence(std::memory_order_seq_cst);
                if (m_bias.load(std::memory_order_acquire) == me) return;
                slot.held.store(0, std::memory_order_release);
            }
        }
        EnterPlain(me);
    }

    // Leaving a lock that the calling thread does not hold does nothing.
    void Leave() {
        const std::uintptr_t me = ThreadToken();
        BiasSlot& slot = SlotOf(me);
        if (slot.owner.load(std::memory_order_relaxed) == me) {
            const int held = slot.held.load(std::memory_order_relaxed);
            if (held != 0) {
                slot.held.store(held - 1, std::memory_order_release);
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
    struct BiasSlot {
        std::atomic<std::uintptr_t> owner{0};
        std::atomic<int> held{0};
    };
    static constexpr int kBiasSlots = 16;
    BiasSlot& SlotOf(std::uintptr_t token) {
        // Thread pointers of different threads differ in their higher bits.
        const std::uintptr_t h = (token >> 12) * 0x9E3779B97F4A7C15ull;
        return m_slots[h >> (8 * sizeof(std::uintptr_t) - 4)];
    }
    static_assert(kBiasSlots == 16, "the hash picks one of 16 slots");

    void EnterPlain(std::uintptr_t me);
    void LeavePlain(std::uintptr_t me);
    void EnterContended();
    void WakeOne();
    // Under m_locked: revokes another thread's bias, or counts the entry
    // towards biasing the lock to this thread.
    void AfterTakingLocked(std::uintptr_t me, bool waited) {
        const std::uintptr_t bias = m_bias.load(std::memory_order_relaxed);
        if (bias != 0 && bias != me) {
            Revoke();
            return;
        }
        if (waited) {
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
    std::atomic<std::uintptr_t> m_bias{0};
    std::atomic<std::uintptr_t> m_owner{0};
    int m_depth = 0;
    std::uintptr_t m_streakOwner = 0;
    int m_streak = 0;
    int m_rebiasAfter = 64;
    BiasSlot m_slots[kBiasSlots];
};

}  // namespace detail
}  // namespace trelvik

#endif
