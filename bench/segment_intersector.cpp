// Segment intersector on a star polygon whose radius alternates between 1e4
// and 1e3: every edge runs most of the way from the inner to the outer
// circle, so the sweep line crosses O(n) edges at once, and the only
// contacts are the shared ends of neighbouring edges. Sizes 1e4, 2e4 and
// 4e4 edges. After the table it prints the ratio of each size's time to the
// one before (n log n gives a little over 2x per doubling) and, where CGAL
// is installed, our time beside that of CGAL's compute_intersection_points
// (exact kernel, shared ends not reported) on the same edges.
//
// A second input scatters 1e4 to 4e4 short segments over a square (each
// about twice the mean spacing long): the sweep line crosses about sqrt(n)
// of them at a time and they cross O(n) times. A third is the outline of a
// comb lying across the sweep axis, 1e4 to 4e4 edges: the sweep line
// crosses all its teeth at once, but each edge has only its neighbours
// near it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <trelvik/mesh/G3LineSegmentIntersector.h>

#include "ratio_reporter.h"

#ifdef TRELVIK_HAVE_CGAL
#include <CGAL/Arr_segment_traits_2.h>
#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/Surface_sweep_2_algorithms.h>
#endif

namespace {

struct Edge {
    double x1, y1, x2, y2;
};

std::vector<Edge> Star(int n) {
    const double kTwoPi = 6.283185307179586;
    auto point = [n, kTwoPi](int i, double* x, double* y) {
        const double a = kTwoPi * (i % n) / n;
        const double r = i % 2 == 0 ? 1e4 : 1e3;
        *x = r * std::cos(a);
        *y = r * std::sin(a);
    };
    std::vector<Edge> edges(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        Edge& e = edges[static_cast<std::size_t>(i)];
        point(i, &e.x1, &e.y1);
        point(i + 1, &e.x2, &e.y2);
    }
    return edges;
}

// n segments of random direction, each 2 / sqrt(n) of the square's side
// long, with their midpoints uniformly random in [0, 1e4]^2.
std::vector<Edge> ShortSegments(int n) {
    std::vector<Edge> edges(static_cast<std::size_t>(n));
    std::uint64_t state = 88172645463325252ull + static_cast<std::uint64_t>(n);
    auto next = [&state]() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<double>(state >> 11) / 9007199254740992.0;
    };
    const double half = 1e4 / std::sqrt(static_cast<double>(n));
    for (Edge& e : edges) {
        const double cx = 1e4 * next(), cy = 1e4 * next(), a = 6.283185307179586 * next();
        e = {cx - half * std::cos(a), cy - half * std::sin(a), cx + half * std::cos(a), cy + half * std::sin(a)};
    }
    return edges;
}

// The closed outline of a comb of n / 2 - 1 teeth along the x axis: each
// tooth rises from y = 0 to y = 100 and falls back one unit further on,
// and the back of the comb closes the outline below y = 0.
std::vector<Edge> Comb(int n) {
    std::vector<Edge> edges;
    const int teeth = n / 2 - 1;
    double x = 0.0;
    for (int t = 0; t < teeth; ++t) {
        edges.push_back({x, 0.0, x + 0.5, 100.0});
        edges.push_back({x + 0.5, 100.0, x + 1.0, 0.0});
        x += 1.0;
    }
    edges.push_back({x, 0.0, x, -1.0});
    edges.push_back({x, -1.0, 0.0, -1.0});
    edges.push_back({0.0, -1.0, 0.0, 0.0});
    return edges;
}

class Counter : public G3IntersectionPointLoader {
public:
    std::int64_t points = 0;
    void LoadPoint(const double*, void*, void*, double, double) override { ++points; }
};

std::int64_t Run(const std::vector<Edge>& edges) {
    G3LineSegmentIntersector s(0, 1);
    for (std::size_t k = 0; k < edges.size(); ++k) {
        const Edge& e = edges[k];
        const double p[3] = {e.x1, e.y1, 0.0}, q[3] = {e.x2, e.y2, 0.0};
        s.AddSegment(p, q, reinterpret_cast<void*>(static_cast<std::intptr_t>(k)));
    }
    Counter counter;
    s.FindIntersections(&counter);
    return counter.points;
}

void BM_IntersectorShort(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<Edge> edges = ShortSegments(n);
    std::int64_t points = 0;
    for (auto _ : state) points = Run(edges);
    state.counters["edges"] = n;
    state.counters["points"] = static_cast<double>(points);
}

void BM_IntersectorComb(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<Edge> edges = Comb(n);
    std::int64_t points = 0;
    for (auto _ : state) points = Run(edges);
    if (points != 0) state.SkipWithError("a comb has no intersection but its shared ends");
    state.counters["edges"] = static_cast<double>(edges.size());
}

void BM_Intersector(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<Edge> edges = Star(n);
    std::int64_t points = 0;
    for (auto _ : state) points = Run(edges);
    if (points != 0) state.SkipWithError("a star has no intersection but its shared ends");
    state.counters["edges"] = n;
}

#ifdef TRELVIK_HAVE_CGAL
void BM_CgalIntersectionPoints(benchmark::State& state) {
    using Kernel = CGAL::Exact_predicates_exact_constructions_kernel;
    using Traits = CGAL::Arr_segment_traits_2<Kernel>;
    const int n = static_cast<int>(state.range(0));
    const std::vector<Edge> edges = Star(n);
    std::vector<Traits::Curve_2> curves;
    for (const Edge& e : edges)
        curves.emplace_back(Kernel::Point_2(e.x1, e.y1), Kernel::Point_2(e.x2, e.y2));
    std::size_t points = 0;
    for (auto _ : state) {
        std::vector<Kernel::Point_2> out;
        CGAL::compute_intersection_points(curves.begin(), curves.end(), std::back_inserter(out), false);
        points = out.size();
    }
    if (points != 0) state.SkipWithError("CGAL found an intersection in a star");
}
BENCHMARK(BM_CgalIntersectionPoints)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);
#endif

BENCHMARK(BM_Intersector)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IntersectorShort)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IntersectorComb)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);

// The scaling table, then each of our times beside CGAL's.
class IntersectorReporter : public trelvik_bench::ScalingReporter {
public:
    IntersectorReporter() : ScalingReporter("edges", Clock::Real) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (trelvik_bench::IsReportedRun(run)) m_times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ScalingReporter::ReportRuns(runs);
    }

    void Finalize() override {
        ScalingReporter::Finalize();
        std::printf("\n%-36s %12s %12s %8s  (limit 0.5x at 40000)\n", "kernel / CGAL", "kernel", "CGAL", "ratio");
        const std::string ours = "BM_Intersector/", peer = "BM_CgalIntersectionPoints/";
        for (const auto& [name, time] : m_times) {
            if (name.compare(0, ours.size(), ours) != 0) continue;
            auto it = m_times.find(peer + name.substr(ours.size()));
            if (it == m_times.end() || it->second <= 0) continue;
            std::printf("%-36s %12.2f %12.2f %7.2fx\n", name.c_str(), time, it->second, time / it->second);
        }
    }

private:
    std::map<std::string, double> m_times;
};

}  // namespace

int main(int argc, char** argv) {
    IntersectorReporter reporter;
    return trelvik_bench::RunWithReporter(argc, argv, reporter);
}
