// Point classification against a triangulated sphere between
// OpenFindIntersection and CloseFindIntersection, and the separation of a
// surface holding many disjoint cubes. After the table each benchmark's
// growth from the smaller to the larger size is printed next to the growth
// that n log n would give.
#include <trelvik/foundation/GCollection.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/operations/G3BooleanCalculator.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "ratio_reporter.h"
#include "sphere_fixture.h"

namespace {

// n points classified against a sphere of about n facets (the size counter
// is n): points drawn in the sphere's box, so that about half are inside.
void Query_ClassifyPoints(benchmark::State& state) {
    const long n = state.range(0);
    std::unique_ptr<G3Surface> sphere(trelvik_bench::MakeSphereSurface(n));
    std::mt19937 gen(11);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> points(3 * static_cast<size_t>(n));
    for (double& x : points) x = u(gen);
    long inside = 0;
    for (auto _ : state) {
        G3BooleanCalculator calculator;
        calculator.OpenFindIntersection(sphere.get());
        inside = 0;
        for (long k = 0; k < n; ++k)
            if (calculator.FindVertexClassify(&points[3 * static_cast<size_t>(k)]) == SURF_IN) ++inside;
        calculator.CloseFindIntersection(sphere.get());
        benchmark::DoNotOptimize(inside);
    }
    state.counters["size"] = static_cast<double>(n);
    state.counters["inside"] = static_cast<double>(inside);
}
BENCHMARK(Query_ClassifyPoints)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

// One surface holding k unit cubes on a grid, two apart.
G3Surface* ManyCubes(int k) {
    G3Surface* s = new G3Surface(8 * k, 0, 6 * k);
    const int side = static_cast<int>(std::ceil(std::cbrt(static_cast<double>(k))));
    static const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (int c = 0; c < k; ++c) {
        const double o[3] = {2.0 * (c % side), 2.0 * ((c / side) % side), 2.0 * (c / (side * side))};
        G3Vertex* v[8];
        for (int i = 0; i < 8; ++i) v[i] = s->AddVertex(o[0] + (i & 1), o[1] + ((i >> 1) & 1), o[2] + ((i >> 2) & 1));
        for (const auto& f : faces) {
            G3Vertex* loop[4] = {v[f[0]], v[f[1]], v[f[2]], v[f[3]]};
            s->AddFacet(4, loop, 1);
        }
    }
    return s;
}

void Separate_DisjointCubes(benchmark::State& state) {
    const int k = static_cast<int>(state.range(0));
    int parts = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<G3Surface> s(ManyCubes(k));
        GArrayCollection out;
        state.ResumeTiming();
        G3BooleanCalculator calculator;
        parts = calculator.Separate_Surface(s.get(), &out);
        state.PauseTiming();
        for (int i = 0; i < out.size(); ++i) delete static_cast<G3Surface*>(out.get(i));
        state.ResumeTiming();
    }
    state.counters["size"] = static_cast<double>(k);
    state.counters["parts"] = parts;
}
BENCHMARK(Separate_DisjointCubes)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    trelvik_bench::ScalingReporter reporter("size");
    return trelvik_bench::RunWithReporter(argc, argv, reporter);
}
