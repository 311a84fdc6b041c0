// Class pool Alloc+Free of 64-byte slots against malloc+free, in one thread
// and in eight threads sharing one pool.
#include <trelvik/foundation/GHeap.h>

#include <benchmark/benchmark.h>

#include <cstdlib>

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

}  // namespace

BENCHMARK(GHeap_Pair)->UseRealTime()->Threads(1)->Threads(8);
BENCHMARK(Malloc_Pair)->UseRealTime()->Threads(1)->Threads(8);
BENCHMARK(GHeap_Batch)->UseRealTime()->Threads(1)->Threads(8);
BENCHMARK(Malloc_Batch)->UseRealTime()->Threads(1)->Threads(8);

int main(int argc, char** argv) {
    Pool();
    trelvik_bench::RatioReporter reporter({{"GHeap_", "Malloc_"}}, 1.2);
    return trelvik_bench::RunWithReporter(argc, argv, reporter);
}
