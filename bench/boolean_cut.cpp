// The cutting pass of a Boolean between two overlapping spheres: preparation
// (working scale, planes, boxes, work records), the facet pairs found over
// the facet grid and cut, and the rebuild of every cut facet along its
// segments. Prints the time per facet at each size and the ratio between
// sizes.
#include <benchmark/benchmark.h>

#include <memory>

#include <trelvik/mesh/G3Surface.h>
#include <trelvik/operations/G3BooleanCalculator.h>

#include "ratio_reporter.h"
#include "sphere_fixture.h"

namespace {

// One cut of a fresh pair of spheres of about `facets` triangles each.
class CutPass : public G3BooleanCalculator {
public:
    CutPass(G3Surface* a, G3Surface* b) {
        first = a;
        second = b;
    }
    ~CutPass() {
        CloseBoolean(first);
        CloseBoolean(second);
    }
    void Run() {
        OpenBoolean();
        Divide();
        MergeSurfaceAndIntersectionTree(first, &firstBox);
        MergeSurfaceAndIntersectionTree(second, &secondBox);
    }
};

void BM_CutSpheres(benchmark::State& state) {
    const long facets = state.range(0);
    const double centre[3] = {0.55, 0.31, 0.17};
    int total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<G3Surface> a(trelvik_bench::MakeSphereSurface(facets));
        std::unique_ptr<G3Surface> b(trelvik_bench::MakeSphereSurface(facets, 0.9, centre));
        total = a->GetFacetCount() + b->GetFacetCount();
        {
            CutPass pass(a.get(), b.get());
            state.ResumeTiming();
            pass.Run();
            state.PauseTiming();
        }
        a.reset();
        b.reset();
        state.ResumeTiming();
    }
    state.counters["facets"] = total;
}

BENCHMARK(BM_CutSpheres)
    ->Arg(2L << 10)
    ->Arg(8L << 10)
    ->Arg(32L << 10)
    ->Arg(128L << 10)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Processor time: the benchmarks share the machine with other work.
    trelvik_bench::ScalingReporter reporter("facets", trelvik_bench::ScalingReporter::Clock::Cpu);
    return trelvik_bench::RunWithReporter(argc, argv, reporter);
}
