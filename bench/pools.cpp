// Class pool Alloc+Free of 64-byte slots against malloc+free, in one thread
// and in eight threads sharing one pool; the shared pool also beside a plain
// free list of the same slots behind a std::mutex (what a plainly locked
// pool costs under contention); and a pool that swings across a block
// boundary, so each pair makes and deletes a block.
#include <trelvik/foundation/GHeap.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "ratio_reporter.h"

namespace {

constexpr int kSlot = 64;
constexpr int kBatch = 64;

// One pool for all threads, with one slot held for the whole run so that
// its block is never returned to the system between iterations.
GHeap& Pool() {
    static GHeap* heap = [] {
        GHeap* h = new GHeap("bench64", kSlot, 65536);
        h->Alloc();
        return h;
    }();
    return *heap;
}

void GHeap_Pair(benchmark::State& state) {
    GHeap& heap = Pool();
    for (auto _ : state) {
        void* p = heap.Alloc();
        benchmark::DoNotOptimize(p);
        heap.Free(p);
    }
}

void Malloc_Pair(benchmark::State& state) {
    for (auto _ : state) {
        void* p = std::malloc(kSlot);
        benchmark::DoNotOptimize(p);
        std::free(p);
    }
}

void GHeap_Batch(benchmark::State& state) {
    GHeap& heap = Pool();
    void* slots[kBatch];
    for (auto _ : state) {
        for (void*& p : slots) p = heap.Alloc();
        benchmark::DoNotOptimize(slots);
        for (void* p : slots) heap.Free(p);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void Malloc_Batch(benchmark::State& state) {
    void* slots[kBatch];
    for (auto _ : state) {
        for (void*& p : slots) p = std::malloc(kSlot);
        benchmark::DoNotOptimize(slots);
        for (void* p : slots) std::free(p);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

// A pool in its plainest form: a free list of fixed slots behind a mutex.
class MutexPool {
public:
    void* Alloc() {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (m_free.empty()) {
            m_slabs.push_back(std::vector<char>(kSlot * 1024));
            for (int i = 0; i < 1024; ++i) m_free.push_back(m_slabs.back().data() + i * kSlot);
        }
        void* p = m_free.back();
        m_free.pop_back();
        return p;
    }
    void Free(void* p) {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_free.push_back(p);
    }

private:
    std::mutex m_mutex;
    std::vector<void*> m_free;
    std::vector<std::vector<char>> m_slabs;
};

MutexPool& PlainPool() {
    static MutexPool* pool = new MutexPool();
    return *pool;
}

void Mutex_Pair(benchmark::State& state) {
    MutexPool& pool = PlainPool();
    for (auto _ : state) {
        void* p = pool.Alloc();
        benchmark::DoNotOptimize(p);
        pool.Free(p);
    }
}

void Mutex_Batch(benchmark::State& state) {
    MutexPool& pool = PlainPool();
    void* slots[kBatch];
    for (auto _ : state) {
        for (void*& p : slots) p = pool.Alloc();
        benchmark::DoNotOptimize(slots);
        for (void* p : slots) pool.Free(p);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

// Every slot of one block in use, so each Alloc makes a block and the Free
// that follows deletes it again.
void GHeap_BlockSwing(benchmark::State& state) {
    GHeap heap("swing", kSlot, 65536);
    std::vector<void*> full;
    for (int i = 0; i < heap.GetSlotsPerBlock(); ++i) full.push_back(heap.Alloc());
    for (auto _ : state) {
        void* p = heap.Alloc();
        benchmark::DoNotOptimize(p);
        heap.Free(p);
    }
    for (void* p : full) heap.Free(p);
}

// The ratio table against malloc, then the shared pool against the plainly
// locked one and the block swing against the plain pair.
class PoolsReporter : public trelvik_bench::RatioReporter {
public:
    PoolsReporter() : RatioReporter({{"GHeap_", "Malloc_"}}, 1.2) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (trelvik_bench::IsReportedRun(run)) m_times[run.run_name.str()] = run.GetAdjustedRealTime();
        RatioReporter::ReportRuns(runs);
    }

    void Finalize() override {
        RatioReporter::Finalize();
        std::printf("\n%-44s %14s %14s %8s  (limit %.1fx)\n", "kernel / plain mutex pool", "kernel", "mutex",
                    "ratio", kMutexLimit);
        for (const char* what : {"Pair/real_time/threads:8", "Batch/real_time/threads:8"}) {
            const std::string kernel = std::string("GHeap_") + what, plain = std::string("Mutex_") + what;
            if (!m_times.count(kernel) || !m_times.count(plain) || m_times[plain] <= 0) continue;
            const double ratio = m_times[kernel] / m_times[plain];
            std::printf("%-44s %14.2f %14.2f %7.2fx  %s\n", kernel.c_str(), m_times[kernel], m_times[plain], ratio,
                        ratio <= kMutexLimit ? "ok" : "OVER");
        }
        const std::string swing = "GHeap_BlockSwing", pair = "GHeap_Pair/real_time/threads:1";
        if (m_times.count(swing) && m_times.count(pair) && m_times[pair] > 0)
            std::printf("\n%-44s %14.2f %14.2f %7.2fx\n", "GHeap_BlockSwing / GHeap_Pair", m_times[swing],
                        m_times[pair], m_times[swing] / m_times[pair]);
    }

private:
    static constexpr double kMutexLimit = 1.5;
    std::map<std::string, double> m_times;
};

}  // namespace

BENCHMARK(GHeap_Pair)->UseRealTime()->Threads(1)->Threads(8);
BENCHMARK(Malloc_Pair)->UseRealTime()->Threads(1)->Threads(8);
BENCHMARK(GHeap_Batch)->UseRealTime()->Threads(1)->Threads(8);
BENCHMARK(Malloc_Batch)->UseRealTime()->Threads(1)->Threads(8);
BENCHMARK(Mutex_Pair)->UseRealTime()->Threads(8);
BENCHMARK(Mutex_Batch)->UseRealTime()->Threads(8);
BENCHMARK(GHeap_BlockSwing);

int main(int argc, char** argv) {
    Pool();
    PoolsReporter reporter;
    return trelvik_bench::RunWithReporter(argc, argv, reporter);
}
