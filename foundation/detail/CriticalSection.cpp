#include <trelvik/foundation/detail/CriticalSection.h>

#include <chrono>
#include <thread>

namespace trelvik {
namespace detail {

namespace {

// Rounds of polling before a thread goes to sleep: the pools hold their lock
// for a few dozen instructions, so a holder usually leaves within them.
constexpr int kSpinRounds = 64;

// The longest a sleeper waits before it looks at the lock again, should the
// leaving holder not have seen it.
constexpr std::chrono::microseconds kSleepLimit(200);

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

}  // namespace

void CriticalSection::EnterContended() {
    auto tryTake = [this] {
        std::uint32_t expected = 0;
        return m_locked.load(std::memory_order_relaxed) == 0 &&
               m_locked.compare_exchange_weak(expected, 1, std::memory_order_acquire, std::memory_order_relaxed);
    };
    for (int round = 0; round < kSpinRounds; ++round) {
        if (tryTake()) return;
        CpuRelax();
    }
    m_sleepers.fetch_add(1, std::memory_order_seq_cst);
    std::unique_lock<std::mutex> sleep(m_sleepMutex);
    while (!tryTake()) m_wake.wait_for(sleep, kSleepLimit);
    sleep.unlock();
    m_sleepers.fetch_sub(1, std::memory_order_relaxed);
}

void CriticalSection::WakeOne() {
    // Taking the sleep mutex first makes the wake-up reach a sleeper that
    // has counted itself and is about to wait.
    { std::lock_guard<std::mutex> sleep(m_sleepMutex); }
    m_wake.notify_one();
}

}  // namespace detail
}  // namespace trelvik
