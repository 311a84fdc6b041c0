// GHashtable Put and Get of 1e6 integer keys against std::unordered_map.
// Keys are integers carried in the key pointer with an identity hash, the way
// hosts hash ids and addresses; neither table is pre-sized beyond its
// default, so both pay their growth. The ratio (GHashtable time divided by
// std::unordered_map time) is printed after the table.
#include <trelvik/foundation/GHashtable.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "ratio_reporter.h"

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

}  // namespace

BENCHMARK(GHashtable_PutGet)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(UnorderedMap_PutGet)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    Keys();
    trelvik_bench::RatioReporter reporter({{"GHashtable_PutGet", "UnorderedMap_PutGet"}}, trelvik_bench::kNoLimit);
    return trelvik_bench::RunWithReporter(argc, argv, reporter);
}
