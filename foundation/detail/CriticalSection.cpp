#include <trelvik/foundation/detail/CriticalSection.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#if defined(__linux__)
#include <linux/futex.h>
#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace trelvik {
namespace detail {

namespace {

// Rounds of polling before a thread goes to sleep: the pools hold their lock
// for a few dozen instructions, so a holder usually leaves within them.
constexpr int kSpinRounds = 64;

// Uncontended entries by one thread before the lock is biased to it at
// first, and the most that revocations raise that figure to.
constexpr int kRebiasLimit = 1 << 20;

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

#if defined(__linux__) && defined(__NR_futex)
// Sleeps while *word still holds `value` (or until woken); returns at once
// when it does not.
void WaitWhile(std::atomic<std::uint32_t>* word, std::uint32_t value) {
    syscall(__NR_futex, reinterpret_cast<std::uint32_t*>(word), FUTEX_WAIT_PRIVATE, value, nullptr, nullptr, 0);
}
void WakeOneWaiter(std::atomic<std::uint32_t>* word) {
    syscall(__NR_futex, reinterpret_cast<std::uint32_t*>(word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}
#else
void WaitWhile(std::atomic<std::uint32_t>* word, std::uint32_t value) {
    if (word->load(std::memory_order_relaxed) == value) std::this_thread::yield();
}
void WakeOneWaiter(std::atomic<std::uint32_t>*) {}
#endif

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t), "the futex word is a plain 32-bit word");

#if defined(__linux__) && defined(__NR_membarrier)
long Membarrier(int command) { return syscall(__NR_membarrier, command, 0, 0); }

// Whether the process may use the expedited private barrier; registers the
// process once.
bool BarrierAvailable() {
    static const bool available = [] {
        const long supported = Membarrier(MEMBARRIER_CMD_QUERY);
        if (supported < 0) return false;
        const long needed = MEMBARRIER_CMD_PRIVATE_EXPEDITED | MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED;
        if ((supported & needed) != needed) return false;
        return Membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) == 0;
    }();
    return available;
}

// Makes every running thread of the process pass a full memory barrier
// before it returns.
void ProcessBarrier() {
    if (Membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0) return;
    // A forked child may have lost the registration of its parent.
    if (Membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) == 0 &&
        Membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0)
        return;
    if (Membarrier(MEMBARRIER_CMD_GLOBAL) == 0) return;
    // The barrier worked when the lock was biased; without it the bias
    // cannot be revoked safely.
    std::abort();
}
#else
bool BarrierAvailable() { return false; }
void ProcessBarrier() { std::abort(); }
#endif

}  // namespace

void CriticalSection::EnterPlain(std::uintptr_t me) {
    if (m_owner.load(std::memory_order_relaxed) == me) {
        ++m_depth;
        return;
    }
    std::uint32_t expected = 0;
    bool waited = false;
    if (!m_locked.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed)) {
        EnterContended();
        waited = true;
    }
    AfterTakingLocked(me, waited);
    m_owner.store(me, std::memory_order_relaxed);
    m_depth = 1;
}

void CriticalSection::LeavePlain(std::uintptr_t me) {
    if (m_owner.load(std::memory_order_relaxed) != me) return;
    if (--m_depth > 0) return;
    m_owner.store(0, std::memory_order_relaxed);
    if (m_locked.exchange(0, std::memory_order_release) == 2) WakeOne();
}

void CriticalSection::EnterContended() {
    for (int round = 0; round < kSpinRounds; ++round) {
        std::uint32_t expected = 0;
        if (m_locked.load(std::memory_order_relaxed) == 0 &&
            m_locked.compare_exchange_weak(expected, 1, std::memory_order_acquire, std::memory_order_relaxed))
            return;
        CpuRelax();
    }
    // Marking the lock 2 makes the holder wake a sleeper when it leaves; a
    // thread that gets the lock this way keeps it marked, since others may
    // still sleep.
    while (m_locked.exchange(2, std::memory_order_acquire) != 0) WaitWhile(&m_locked, 2);
}

void CriticalSection::WakeOne() { WakeOneWaiter(&m_locked); }

void CriticalSection::Revoke() {
    BiasSlot& slot = SlotOf(m_bias.load(std::memory_order_relaxed));
    m_bias.store(0, std::memory_order_relaxed);
    ProcessBarrier();
    // The biased thread may be inside for as long as its caller holds the
    // lock: poll, then yield, then sleep between looks.
    for (int round = 0; slot.held.load(std::memory_order_acquire) != 0; ++round) {
        if (round < kSpinRounds)
            CpuRelax();
        else if (round < 2 * kSpinRounds)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    m_streakOwner = 0;
    m_streak = 0;
    if (m_rebiasAfter < kRebiasLimit) m_rebiasAfter *= 2;
}

void CriticalSection::BiasTo(std::uintptr_t me) {
    m_streak = 0;
    if (!BarrierAvailable()) {
        m_rebiasAfter = kRebiasLimit;
        return;
    }
    BiasSlot& slot = SlotOf(me);
    const std::uintptr_t owner = slot.owner.load(std::memory_order_relaxed);
    if (owner == 0)
        slot.owner.store(me, std::memory_order_relaxed);
    else if (owner != me)
        return;  // the slot is another thread's for good
    // Published to other threads by the release of m_locked that follows.
    m_bias.store(me, std::memory_order_relaxed);
}

}  // namespace detail
}  // namespace trelvik
