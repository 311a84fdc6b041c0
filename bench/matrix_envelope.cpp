// Per-call cost of the transform inverse, the point transform and the
// clipping of segments against a box. Each benchmark reports the time per
// call and the number of heap allocations per call (expected 0). With CGAL
// installed, the peer's equivalents run beside ours and the ratio of each
// pair is printed after the table.
#include <trelvik/foundation/GEnvelope.h>
#include <trelvik/foundation/GMatrix.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

#include "ratio_reporter.h"

#if TRELVIK_HAVE_CGAL
#include <CGAL/Aff_transformation_3.h>
#include <CGAL/Simple_cartesian.h>
#include <CGAL/intersections.h>
#endif

namespace {
std::atomic<long> g_allocations{0};
}

// The counting replacements below pair malloc with free; GCC cannot see
// that the replaced operators match and warns where they are inlined.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr int kSegments = 1000000;

struct AllocationCounter {
    explicit AllocationCounter(benchmark::State& s) : state(s), start(g_allocations.load()) {}
    ~AllocationCounter() {
        state.counters["allocs/call"] = benchmark::Counter(
            static_cast<double>(g_allocations.load() - start),
            benchmark::Counter::kAvgIterations);
    }
    benchmark::State& state;
    long start;
};

void RandomMatrix(double M[4][4], std::mt19937& rng) {
    std::uniform_real_distribution<double> u(-2.0, 2.0);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) M[i][j] = u(rng);
}

const std::vector<double>& Segments() {
    static const std::vector<double> segments = [] {
        std::mt19937 rng(1);
        std::uniform_real_distribution<double> u(-2.0, 2.0);
        std::vector<double> v(6 * static_cast<std::size_t>(kSegments));
        for (double& x : v) x = u(rng);
        return v;
    }();
    return segments;
}

void BM_M4Inverse(benchmark::State& state) {
    std::mt19937 rng(2);
    double M[4][4], out[4][4];
    RandomMatrix(M, rng);
    AllocationCounter count(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(M4Inverse(M, out));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_M4Inverse);

void BM_M4TransformPoint(benchmark::State& state) {
    std::mt19937 rng(3);
    double M[4][4];
    RandomMatrix(M, rng);
    double p[3] = {0.3, -1.2, 2.5}, q[3];
    AllocationCounter count(state);
    for (auto _ : state) {
        M4TransformPoint(q, p, M);
        benchmark::DoNotOptimize(q);
        p[0] += 1e-9;
    }
}
BENCHMARK(BM_M4TransformPoint);

// One random segment per call, cycling through 1e6 segments in [-2, 2]^3
// against the box [-1, 1]^3 (roughly half of them meet it).
void BM_GEnvelopeClipTest(benchmark::State& state) {
    const std::vector<double>& seg = Segments();
    GEnvelope box;
    box.Set(-1.0, 1.0);
    std::size_t i = 0;
    long inside = 0;
    AllocationCounter count(state);
    for (auto _ : state) {
        double p[3] = {seg[i], seg[i + 1], seg[i + 2]};
        double q[3] = {seg[i + 3], seg[i + 4], seg[i + 5]};
        inside += box.ClipTest(p, q) == 0 ? 1 : 0;
        benchmark::DoNotOptimize(p);
        benchmark::DoNotOptimize(q);
        i += 6;
        if (i == seg.size()) i = 0;
    }
    benchmark::DoNotOptimize(inside);
}
BENCHMARK(BM_GEnvelopeClipTest);

#if TRELVIK_HAVE_CGAL
using K = CGAL::Simple_cartesian<double>;

void BM_CGAL_AffInverse(benchmark::State& state) {
    std::mt19937 rng(2);
    double M[4][4];
    RandomMatrix(M, rng);
    const CGAL::Aff_transformation_3<K> t(M[0][0], M[1][0], M[2][0], M[3][0], M[0][1], M[1][1],
                                          M[2][1], M[3][1], M[0][2], M[1][2], M[2][2], M[3][2]);
    AllocationCounter count(state);
    for (auto _ : state) benchmark::DoNotOptimize(t.inverse());
}
BENCHMARK(BM_CGAL_AffInverse);

void BM_CGAL_TransformPoint(benchmark::State& state) {
    std::mt19937 rng(3);
    double M[4][4];
    RandomMatrix(M, rng);
    const CGAL::Aff_transformation_3<K> t(M[0][0], M[1][0], M[2][0], M[3][0], M[0][1], M[1][1],
                                          M[2][1], M[3][1], M[0][2], M[1][2], M[2][2], M[3][2]);
    K::Point_3 p(0.3, -1.2, 2.5);
    AllocationCounter count(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(t.transform(p));
        p = K::Point_3(p.x() + 1e-9, p.y(), p.z());
    }
}
BENCHMARK(BM_CGAL_TransformPoint);

void BM_CGAL_SegmentCuboid(benchmark::State& state) {
    const std::vector<double>& seg = Segments();
    const K::Iso_cuboid_3 box(K::Point_3(-1, -1, -1), K::Point_3(1, 1, 1));
    std::size_t i = 0;
    AllocationCounter count(state);
    for (auto _ : state) {
        const K::Segment_3 s(K::Point_3(seg[i], seg[i + 1], seg[i + 2]),
                             K::Point_3(seg[i + 3], seg[i + 4], seg[i + 5]));
        benchmark::DoNotOptimize(CGAL::intersection(s, box));
        i += 6;
        if (i == seg.size()) i = 0;
    }
}
BENCHMARK(BM_CGAL_SegmentCuboid);
#endif

}  // namespace

int main(int argc, char** argv) {
    // Without CGAL the pairs find no reference and only the table is printed.
    trelvik_bench::RatioReporter reporter({{"BM_M4Inverse", "BM_CGAL_AffInverse"},
                                           {"BM_M4TransformPoint", "BM_CGAL_TransformPoint"},
                                           {"BM_GEnvelopeClipTest", "BM_CGAL_SegmentCuboid"}},
                                          trelvik_bench::kNoLimit);
    return trelvik_bench::RunWithReporter(argc, argv, reporter);
}
