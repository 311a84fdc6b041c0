// QSortEx on a million pointers against std::sort with the same comparator.
#include <trelvik/foundation/GCollection.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "ratio_reporter.h"

namespace {

struct Keyed {
    double key;
};

// Each argument points at an element of the sorted array, which is itself a Keyed pointer, so one
// dereference reaches the element and a second reaches the key; equal keys give 0.
int ByKey(const void* a, const void* b, const void* /*context*/) {
    const double x = (*static_cast<const Keyed* const*>(a))->key;
    const double y = (*static_cast<const Keyed* const*>(b))->key;
    return x < y ? -1 : (x > y ? 1 : 0);
}

struct Input {
    std::vector<Keyed> objects;
    std::vector<const Keyed*> pointers;
    explicit Input(std::size_t n, unsigned distinct) : objects(n) {
        std::mt19937 rng(7);
        // With distinct 0 every key is a raw 32-bit draw, so nearly all differ; with 100000 over a
        // million objects each key appears about ten times.
        for (Keyed& k : objects) k.key = distinct ? static_cast<double>(rng() % distinct) : static_cast<double>(rng());
        for (const Keyed& k : objects) pointers.push_back(&k);
        // Shuffling the pointers makes their order unlike their address order, so each comparison
        // reads objects scattered in memory.
        std::shuffle(pointers.begin(), pointers.end(), rng);
    }
};

// Argument 0: random keys, nearly all distinct; 1: every key ten times.
// (With only a handful of distinct keys in a long range this quicksort's
// partition removes little per pass and degrades towards quadratic time.)
const Input& Data(int kind) {
    static const Input random(1000000, 0);
    static const Input repeated(1000000, 100000);
    return kind == 0 ? random : repeated;
}

void QSortEx_Pointers(benchmark::State& state) {
    const Input& in = Data(static_cast<int>(state.range(0)));
    std::vector<const Keyed*> work(in.pointers.size());
    for (auto _ : state) {
        // Restoring the shuffled input before every pass makes each iteration sort the same order,
        // and both benchmarks pay the same copy.
        std::memcpy(work.data(), in.pointers.data(), work.size() * sizeof(work[0]));
        QSortEx(work.data(), static_cast<unsigned>(work.size()), sizeof(work[0]), ByKey, nullptr);
        benchmark::DoNotOptimize(work.data());
    }
}

void StdSort_Pointers(benchmark::State& state) {
    const Input& in = Data(static_cast<int>(state.range(0)));
    std::vector<const Keyed*> work(in.pointers.size());
    // Calling ByKey through a pointer hidden by DoNotOptimize keeps std::sort from inlining it, so
    // both sorts pay an indirect call per comparison.
    int (*cmp)(const void*, const void*, const void*) = ByKey;
    benchmark::DoNotOptimize(cmp);
    for (auto _ : state) {
        std::memcpy(work.data(), in.pointers.data(), work.size() * sizeof(work[0]));
        std::sort(work.begin(), work.end(),
                  [cmp](const Keyed* const& a, const Keyed* const& b) { return cmp(&a, &b, nullptr) < 0; });
        benchmark::DoNotOptimize(work.data());
    }
}

}  // namespace

BENCHMARK(QSortEx_Pointers)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(StdSort_Pointers)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    // Names must match after these prefixes; a QSortEx time above twice std::sort's is printed as
    // OVER.
    trelvik_bench::RatioReporter reporter({{"QSortEx_", "StdSort_"}}, 2.0);
    return trelvik_bench::RunWithReporter(argc, argv, reporter);
}
