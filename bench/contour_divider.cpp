// Contour division: EndLoad of 1k to 16k separate squares, each with a square
// hole, with the holes bridged (mode 1) and only classified (mode 0), and of
// one random self-crossing polygon (a closed random walk) of up to 1e4
// edges. Loading is not timed. After the table it prints, per benchmark, the
// time per loaded edge and the ratio of each size's time to the one before
// (2x the input: about 2x for n log n, 4x for a test of every pair).
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include <trelvik/operations/G3ContourDivider.h>

#include "ratio_reporter.h"

namespace {

// Counts what comes back.
class CountingDivider : public G3ContourDivider {
public:
    void BeginUnloadContour(int, bool isHole) override {
        ++contours;
        holes += isHole ? 1 : 0;
    }
    void UnloadEdge(double*, int, double*, int, int, unsigned long, unsigned long) override { ++edges; }

    void Reset() { contours = holes = edges = 0; }

    long contours = 0;
    long holes = 0;
    long edges = 0;
};

void LoadRing(G3ContourDivider& d, double x0, double y0, double x1, double y1, bool ccw, unsigned long& value) {
    double pts[4][3] = {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}};
    d.BeginLoadContour();
    for (int k = 0; k < 4; ++k) {
        const int a = ccw ? k : (4 - k) % 4;
        const int b = ccw ? (k + 1) % 4 : (3 - k + 4) % 4;
        d.LoadEdge(pts[a], pts[b], 0x1, value + static_cast<unsigned long>(a),
                   value + static_cast<unsigned long>(b));
    }
    d.EndLoadContour();
    value += 4;
}

// n squares in the cells of a square grid, each with a hole loaded the other
// way round.
void LoadSquaresWithHoles(G3ContourDivider& d, int n, int mode) {
    d.BeginLoad(mode, 0x40);
    const int g = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
    unsigned long value = 1;
    for (int k = 0; k < n; ++k) {
        const double x = k % g, y = k / g;
        LoadRing(d, x + 0.1, y + 0.1, x + 0.9, y + 0.9, true, value);
        LoadRing(d, x + 0.3, y + 0.3, x + 0.7, y + 0.7, false, value);
    }
}

void BM_SquaresWithHoles(benchmark::State& state, int mode) {
    const int n = static_cast<int>(state.range(0));
    CountingDivider d;
    for (auto _ : state) {
        state.PauseTiming();
        d.Reset();
        LoadSquaresWithHoles(d, n, mode);
        state.ResumeTiming();
        d.EndLoad();
    }
    const long contours = mode == 1 ? n : 2L * n;
    const long edges = mode == 1 ? 10L * n : 8L * n;
    if (d.contours != contours || d.edges != edges || d.holes != (mode == 1 ? 0 : n))
        state.SkipWithError("unexpected result contours");
    state.counters["edges"] = 8.0 * n;
    state.counters["contours"] = static_cast<double>(d.contours);
}

void BM_SquaresWithHolesBridged(benchmark::State& state) { BM_SquaresWithHoles(state, 1); }
void BM_SquaresWithHolesClassified(benchmark::State& state) { BM_SquaresWithHoles(state, 0); }

// A closed random walk of n unit steps in random directions: it crosses
// itself about n log n times.
void LoadRandomWalk(G3ContourDivider& d, int n, int mode) {
    std::mt19937 rng(4242u + static_cast<unsigned>(n));
    std::uniform_real_distribution<double> angle(0.0, 2.0 * M_PI);
    std::vector<std::vector<double>> pts;
    double x = 0, y = 0;
    for (int i = 0; i < n; ++i) {
        pts.push_back({x, y, 0.0});
        const double a = angle(rng);
        x += std::cos(a);
        y += std::sin(a);
    }
    d.BeginLoad(mode, 0x40);
    d.BeginLoadContour();
    for (int i = 0; i < n; ++i)
        d.LoadEdge(pts[i].data(), pts[(i + 1) % n].data(), 0x1, static_cast<unsigned long>(i),
                   static_cast<unsigned long>((i + 1) % n));
    d.EndLoadContour();
}

void BM_RandomSelfCrossing(benchmark::State& state, int mode) {
    const int n = static_cast<int>(state.range(0));
    CountingDivider d;
    for (auto _ : state) {
        state.PauseTiming();
        d.Reset();
        LoadRandomWalk(d, n, mode);
        state.ResumeTiming();
        d.EndLoad();
    }
    if (d.contours == 0) state.SkipWithError("no contour came back");
    state.counters["edges"] = n;
    state.counters["contours"] = static_cast<double>(d.contours);
    state.counters["out_edges"] = static_cast<double>(d.edges);
}

void BM_RandomSelfCrossingBridged(benchmark::State& state) { BM_RandomSelfCrossing(state, 1); }
void BM_RandomSelfCrossingClassified(benchmark::State& state) { BM_RandomSelfCrossing(state, 0); }

BENCHMARK(BM_SquaresWithHolesBridged)->RangeMultiplier(2)->Range(1024, 16384)->Unit(benchmark::kMillisecond)
    ->MinTime(0.2);
BENCHMARK(BM_SquaresWithHolesClassified)->RangeMultiplier(2)->Range(1024, 16384)->Unit(benchmark::kMillisecond)
    ->MinTime(0.2);
BENCHMARK(BM_RandomSelfCrossingBridged)->Arg(2500)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)
    ->MinTime(0.2);
BENCHMARK(BM_RandomSelfCrossingClassified)->Arg(2500)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)
    ->MinTime(0.2);

}  // namespace

int main(int argc, char** argv) {
    trelvik_bench::ScalingReporter reporter("edges");
    return trelvik_bench::RunWithReporter(argc, argv, reporter);
}
