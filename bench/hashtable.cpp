// GHashtable Put and Get of 1e6 integer keys against std::unordered_map.
// Keys are integers carried in the key pointer with an identity hash, the way
// hosts hash ids and addresses; neither table is pre-sized beyond its
// default, so both pay their growth. The ratio (GHashtable time divided by
// std::unordered_map time) is printed after the table.
#include <trelvik/foundation/GHashtable.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kKeys = 1000000;

GObj* AsKey(std::uintptr_t i) { return reinterpret_cast<GObj*>(i); }

long IdentityHash(const GObj* key) { return static_cast<long>(reinterpret_cast<std::uintptr_t>(key)); }

int SameKey(const GObj* a, const GObj* b) { return a == b ? 0 : 1; }

// Keys in a scattered order, identical for both tables.
const std::vector<std::uintptr_t>& Keys() {
    static const std::vector<std::uintptr_t> keys = [] {
        std::vector<std::uintptr_t> k(kKeys);
        std::uint32_t state = 2463534242u;
        for (auto& key : k) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            key = (state >> 1) | 1;  // never 0
        }
        return k;
    }();
    return keys;
}

void GHashtable_PutGet(benchmark::State& state) {
    const auto& keys = Keys();
    for (auto _ : state) {
        GHashtable table(314, IdentityHash, SameKey, SameKey);
        for (std::uintptr_t k : keys)
            table.Put(AsKey(k), AsKey(k));
        std::uintptr_t sum = 0;
        for (std::uintptr_t k : keys)
            sum += reinterpret_cast<std::uintptr_t>(table.Get(AsKey(k)));
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 2 * kKeys);
}

void UnorderedMap_PutGet(benchmark::State& state) {
    const auto& keys = Keys();
    for (auto _ : state) {
        std::unordered_map<std::uintptr_t, std::uintptr_t> table;
        for (std::uintptr_t k : keys)
            table[k] = k;
        std::uintptr_t sum = 0;
        for (std::uintptr_t k : keys) {
            auto it = table.find(k);
            sum += it == table.end() ? 0 : it->second;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 2 * kKeys);
}

// Prints GHashtable's time over the reference's after the usual table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration ||
                (run.run_type == Run::RT_Aggregate && run.aggregate_name == "mean"))
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        double kernel = 0;
        double reference = 0;
        for (const auto& [name, time] : times) {
            if (name.rfind("GHashtable_PutGet", 0) == 0)
                kernel = time;
            if (name.rfind("UnorderedMap_PutGet", 0) == 0)
                reference = time;
        }
        if (kernel > 0 && reference > 0)
            std::printf("\nGHashtable / std::unordered_map: %.2fx\n", kernel / reference);
    }

private:
    std::map<std::string, double> times;
};

}  // namespace

BENCHMARK(GHashtable_PutGet)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(UnorderedMap_PutGet)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    Keys();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
