// What the machine charges for memory a process touches for the first time,
// at the footprint of a 1e5-point terrain step and at that of a 1e6-point
// one. The kernel's pools take their blocks from fresh 2 MiB chunks advised
// for huge pages, so this is the floor under every growth figure of large
// input: where fresh memory costs more per megabyte at 2.5 GiB than at
// 256 MiB, a step whose footprint grows 10x grows faster than 10x however
// linear its own work is.
//
// Each size is one cold run, as the terrain steps are timed: it maps the
// region, advises huge pages as the pools do, writes one byte per 4 KiB page
// and unmaps it; only the writes are timed. A virtual machine whose host
// takes back the pages the guest has left free for a while charges each
// fresh page a fault on the host as well, so the first run after a pause
// shows the cost that a step of a long computation meets. The table
// after the runs gives the cost per megabyte and the ratio between the
// sizes (10x the memory).
#include <benchmark/benchmark.h>

#include <sys/mman.h>

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "ratio_reporter.h"

namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;
constexpr std::size_t kHugePage = 2 * kMiB;
constexpr std::size_t kPage = 4096;

void BM_FirstTouch(benchmark::State& state)
{
    const std::size_t bytes = static_cast<std::size_t>(state.range(0)) * kMiB;
    for (auto _ : state) {
        void* mapped = mmap(nullptr, bytes + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) {
            state.SkipWithError("mmap failed");
            return;
        }
        const std::uintptr_t start = (reinterpret_cast<std::uintptr_t>(mapped) + kHugePage - 1) & ~(kHugePage - 1);
        volatile char* p = reinterpret_cast<volatile char*>(start);
        madvise(const_cast<char*>(p), bytes, MADV_HUGEPAGE);
        const auto t0 = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < bytes; i += kPage)
            p[i] = 1;
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        munmap(mapped, bytes + kHugePage);
    }
    state.counters["megabytes"] = static_cast<double>(state.range(0));
}

BENCHMARK(BM_FirstTouch)->Arg(256)->Arg(2560)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    trelvik_bench::ScalingReporter reporter("megabytes");
    return trelvik_bench::RunWithReporter(argc, argv, reporter);
}
