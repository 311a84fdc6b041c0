// Clipping a recorded path of 1e5 vertices against a rectangle, reported in
// nanoseconds per recorded vertex. The path is a wavy ring that leaves and
// re-enters the rectangle on all four sides many times. After the table the
// time of clipping on all four sides is printed beside the time of replaying
// the recorded path unclipped, the clipper's own floor.
#include <trelvik/foundation/G3PolylineClipper.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

#include "ratio_reporter.h"

namespace {

constexpr int kVertices = 100000;

// Counts what arrives, so that the output cannot be optimised away.
class CountingLoader : public GPathLoader {
public:
    void PathBegin(int) override {}
    void PathSetPreferPlane(int, int) override {}
    void PathContourBegin(double* p, int, CONTOUR_TYPE) override { sum += p[0]; }
    void PathContourSegmentTo(SEGMENT_TYPE, SEGMENT_VISIBILITY v, int, double* p) override {
        sum += p[0] + v;
        ++points;
    }
    void PathContourEnd() override {}
    void PathEnd() override {}
    double sum = 0;
    long points = 0;
};

void RecordPath(G3PolylineClipper& clipper) {
    const double pi = std::acos(-1.0);
    clipper.PathBegin(1);
    for (int i = 0; i < kVertices; ++i) {
        const double t = 2 * pi * i / (kVertices - 1);
        const double r = 1.0 + 0.6 * std::sin(500 * t);
        double p[3] = {r * std::cos(t), r * std::sin(t), 0.0};
        if (i == 0)
            clipper.PathContourBegin(p, kVertices, CONTOUR_TYPE_OUTER);
        else
            clipper.PathContourSegmentTo(SEGMENT_TYPE_LINE, static_cast<SEGMENT_VISIBILITY>(1), 1, p);
    }
    clipper.PathContourEnd();
    clipper.PathEnd();
}

void Clip(benchmark::State& state, int sides) {
    G3PolylineClipper clipper(-0.9, -0.9, 0.9, 0.9);
    RecordPath(clipper);
    CountingLoader out;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(clipper.DoClip(&out, sides));
        benchmark::DoNotOptimize(out.sum);
    }
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    const double vertices = static_cast<double>(state.iterations()) * kVertices;
    state.counters["ns_per_vertex"] = elapsed.count() / vertices;
    state.counters["points_out"] = static_cast<double>(out.points) / state.iterations();
}

void Clipper_FourSides(benchmark::State& state) { Clip(state, 0x1 | 0x10000 | 0x2 | 0x20000); }

void Clipper_Replay(benchmark::State& state) { Clip(state, 0); }

}  // namespace

BENCHMARK(Clipper_FourSides)->Unit(benchmark::kMicrosecond);
BENCHMARK(Clipper_Replay)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    trelvik_bench::RatioReporter reporter({{"Clipper_FourSides", "Clipper_Replay"}}, trelvik_bench::kNoLimit);
    return trelvik_bench::RunWithReporter(argc, argv, reporter);
}
