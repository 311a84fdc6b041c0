// Building the facet tree over spheres of 1e4 to 1e6 triangles, and segment
// queries through it. After the table the time per facet and the ratio
// between sizes are printed: building is linear (each facet descends at most
// four levels), so the ratio per 10x stays near 10.
#include <trelvik/foundation/GCollection.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/operations/G3QuadraSurfaceTree.h>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <random>

#include "ratio_reporter.h"
#include "sphere_fixture.h"

namespace {

void FacetTree_MakeTree(benchmark::State& state) {
    G3Surface* s = trelvik_bench::CachedSphereSurface(state.range(0));
    for (auto _ : state) {
        G3QuadraSurfaceTree tree(s);
        tree.MakeTree();
        benchmark::DoNotOptimize(tree.GetRoot());
    }
    state.counters["facets"] = s->GetFacetCount();
}
BENCHMARK(FacetTree_MakeTree)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void FacetTree_SegmentQueries(benchmark::State& state) {
    G3Surface* s = trelvik_bench::CachedSphereSurface(state.range(0));
    G3QuadraSurfaceTree tree(s);
    tree.MakeTree();
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    long found = 0;
    for (auto _ : state) {
        double p[3] = {u(rng), u(rng), -2}, q[3] = {u(rng), u(rng), 2};
        GArrayCollection out;
        tree.FindIntersection(p, q, &out);
        found += out.size();
    }
    state.counters["facets"] = s->GetFacetCount();
    state.counters["candidates"] = benchmark::Counter(static_cast<double>(found), benchmark::Counter::kAvgIterations);
}
BENCHMARK(FacetTree_SegmentQueries)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    trelvik_bench::ScalingReporter reporter("facets");
    return trelvik_bench::RunWithReporter(argc, argv, reporter);
}
