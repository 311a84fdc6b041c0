// Building the facet tree over spheres of 1e4 to 1e6 triangles, and segment
// queries through it. After the table the time per facet and the ratio
// between sizes are printed: building is linear (each facet descends at most
// four levels), so the ratio per 10x stays near 10.
#include <trelvik/foundation/GCollection.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/operations/G3QuadraSurfaceTree.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <memory>
#include <random>

#include "ratio_reporter.h"

namespace {

// A UV sphere of radius 1 with 2 * slices * (stacks - 1) triangles, its
// pools sized up front.
G3Surface* Sphere(long facets) {
    const int stacks = static_cast<int>(std::lround(std::sqrt(facets / 4.0))) + 1;
    const int slices = 2 * stacks;
    const int vertices = slices * (stacks - 1) + 2;
    G3Surface* s = new G3Surface((3 * vertices + 1) / 2, 0, 2 * slices * (stacks - 1));
    const double pi = std::acos(-1.0);
    s->AddVertex(0, 0, 1, 0);
    for (int i = 1; i < stacks; ++i)
        for (int j = 0; j < slices; ++j) {
            const double t = pi * i / stacks, f = 2 * pi * j / slices;
            s->AddVertex(std::sin(t) * std::cos(f), std::sin(t) * std::sin(f), std::cos(t), 0);
        }
    const int south = s->GetVertexCount();
    s->AddVertex(0, 0, -1, 0);
    auto ring = [&](int i, int j) { return 1 + (i - 1) * slices + (j % slices); };
    for (int j = 0; j < slices; ++j) {
        int a[3] = {0, ring(1, j), ring(1, j + 1)};
        int b[3] = {south, ring(stacks - 1, j + 1), ring(stacks - 1, j)};
        s->AddFacet(3, a, 1);
        s->AddFacet(3, b, 1);
    }
    for (int i = 1; i + 1 < stacks; ++i)
        for (int j = 0; j < slices; ++j) {
            int a[3] = {ring(i, j), ring(i + 1, j), ring(i + 1, j + 1)};
            int b[3] = {ring(i, j), ring(i + 1, j + 1), ring(i, j + 1)};
            s->AddFacet(3, a, 1);
            s->AddFacet(3, b, 1);
        }
    return s;
}

G3Surface* CachedSphere(long facets) {
    static std::map<long, std::unique_ptr<G3Surface>> cache;
    auto& s = cache[facets];
    if (!s) s.reset(Sphere(facets));
    return s.get();
}

void FacetTree_MakeTree(benchmark::State& state) {
    G3Surface* s = CachedSphere(state.range(0));
    for (auto _ : state) {
        G3QuadraSurfaceTree tree(s);
        tree.MakeTree();
        benchmark::DoNotOptimize(tree.GetRoot());
    }
    state.counters["facets"] = s->GetFacetCount();
}
BENCHMARK(FacetTree_MakeTree)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void FacetTree_SegmentQueries(benchmark::State& state) {
    G3Surface* s = CachedSphere(state.range(0));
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
