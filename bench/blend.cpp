// Edge and corner blending beside one Boolean difference of the same solid.
//
// The solid: the box [-1,1]^2 x [0,2] united with a fine sphere of radius
// 0.8 about the origin, which bulges from the box's bottom; the sphere's
// triangles (7.9k to 506k, the argument) give the solid about 2k to 128k
// facets once the part inside the box is gone and triangle pairs merged. Each run copies
// the solid (not timed) and then
//  - BM_Blend8: rounds the top edge (1,-1,2)-(1,1,2) with radius 0.3 and 8
//    segments (one Sub of the solid and the wedge);
//  - BM_BlendCorner2 / BM_BlendCorner8: cuts flat / rounds the top corner
//    (1,1,2) with radius 0.3 (a copy of the solid, one or two Booleans);
//  - BM_Sub: subtracts the small box [0.8,1.2]^2 x [1.8,2.2] (the reference).
// The report prints each blend's CPU time (steadier than wall time on a
// shared machine) beside BM_Sub of the same size with
// the ratio and its target (Blend 1.3x, BlendCorner 2.5x), then each
// benchmark's growth from one size to the next beside n log n.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <trelvik/mesh/G3Surface.h>
#include <trelvik/operations/G3BooleanCalculator.h>
#include <trelvik/operations/G3SolidsBuilder.h>

#include "ratio_reporter.h"
#include "sphere_fixture.h"

namespace {

G3Surface* Box(double half, double x, double y, double z) {
    double m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {x, y, z, 1}};
    return G3SolidsBuilder::BuildBox(m, half, nullptr);
}

// The box united with the sphere, built once per size and only copied.
G3Surface* Solid(long facets) {
    static std::map<long, std::unique_ptr<G3Surface>> cache;
    auto& s = cache[facets];
    if (!s) {
        G3Surface* sphere = trelvik_bench::MakeSphereSurface(facets, 0.8);
        sphere->Update(G3Surface::CHECK_LEVEL_WELD);
        G3BooleanCalculator calc;
        s.reset(calc.Add(Box(1.0, 0, 0, 0), sphere));
    }
    return s.get();
}

G3Surface* CopyOf(G3Surface* s) { return static_cast<G3Surface*>(s->Duplicate()); }

template <class Op>
void Run(benchmark::State& state, Op op) {
    G3Surface* solid = Solid(state.range(0));
    if (solid == nullptr) {
        state.SkipWithError("the solid could not be built");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        G3Surface* copy = CopyOf(solid);
        state.ResumeTiming();
        G3Surface* result = op(copy);
        state.PauseTiming();
        if (result == nullptr) {
            state.SkipWithError("the operation gave no solid");
            state.ResumeTiming();
            break;
        }
        delete result;
        state.ResumeTiming();
    }
    state.counters["facets"] = solid->GetFacetCount();
}

void BM_Blend8(benchmark::State& state) {
    Run(state, [](G3Surface* s) {
        G3BooleanCalculator calc;
        double p1[3] = {1, -1, 2}, p2[3] = {1, 1, 2};
        return calc.Blend(s, p1, p2, 0.3, 0.3, 8);
    });
}

void BM_BlendCorner2(benchmark::State& state) {
    Run(state, [](G3Surface* s) {
        G3BooleanCalculator calc;
        double p[3] = {1, 1, 2};
        return calc.BlendCorner(s, p, 0.3, 2);
    });
}

void BM_BlendCorner8(benchmark::State& state) {
    Run(state, [](G3Surface* s) {
        G3BooleanCalculator calc;
        double p[3] = {1, 1, 2};
        return calc.BlendCorner(s, p, 0.3, 8);
    });
}

void BM_Sub(benchmark::State& state) {
    Run(state, [](G3Surface* s) {
        G3BooleanCalculator calc;
        return calc.Sub(s, Box(0.2, 1, 1, 1.8));
    });
}

// Size by size, the reference and then each blend: every ratio compares
// runs made close together in time, which the load of a shared machine
// disturbs far less than runs made a whole pass of sizes apart. Each is
// measured five times and the reports take the medians, since the speed of
// the machine drifts within seconds.
const bool kRegistered = [] {
    using Fn = void (*)(benchmark::State&);
    const std::pair<const char*, Fn> runs[] = {
        {"BM_Sub", BM_Sub}, {"BM_Blend8", BM_Blend8}, {"BM_BlendCorner2", BM_BlendCorner2},
        {"BM_BlendCorner8", BM_BlendCorner8}};
    for (long triangles : {7900L, 31600L, 126400L, 505600L})
        for (const auto& [name, fn] : runs)
            benchmark::RegisterBenchmark(name, fn)
                ->Arg(triangles)
                ->Unit(benchmark::kMillisecond)
                ->MinTime(0.2)
                ->Repetitions(5);
    return true;
}();

// Ratios to the reference with a target per blend, and the growth of each
// benchmark from one size to the next beside n log n of the facet counts.
class BlendReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (!trelvik_bench::IsReportedRun(run) || run.error_occurred) continue;
            const std::string name = run.run_name.function_name;
            const std::string size = run.run_name.args;
            auto f = run.counters.find("facets");
            m_times[name][size] = {run.GetAdjustedCPUTime(), f == run.counters.end() ? 0.0 : f->second.value};
            m_order[name].push_back(size);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        const std::vector<std::pair<std::string, double>> targets = {
            {"BM_Blend8", 1.3}, {"BM_BlendCorner2", 2.5}, {"BM_BlendCorner8", 2.5}};
        std::printf("\n%-18s %8s %10s %12s %12s %8s %8s\n", "blend", "size", "facets", "blend cpu ms", "Sub cpu ms",
                    "ratio", "target");
        for (const auto& [name, limit] : targets) {
            for (const std::string& size : m_order[name]) {
                auto sub = m_times["BM_Sub"].find(size);
                if (sub == m_times["BM_Sub"].end() || sub->second.time <= 0) continue;
                const Point& p = m_times[name][size];
                const double ratio = p.time / sub->second.time;
                std::printf("%-18s %8s %10.0f %12.2f %12.2f %7.2fx %7.1fx %s\n", name.c_str(), size.c_str(),
                            p.facets, p.time, sub->second.time, ratio, limit, ratio <= limit ? "ok" : "OVER");
            }
        }
        std::printf("\n%-18s %8s %10s %14s %10s\n", "benchmark", "size", "facets", "ratio to prev", "n log n");
        for (const auto& [name, sizes] : m_order) {
            for (std::size_t i = 1; i < sizes.size(); ++i) {
                const Point& a = m_times[name][sizes[i - 1]];
                const Point& b = m_times[name][sizes[i]];
                if (a.time <= 0 || a.facets <= 1) continue;
                const double nlogn = b.facets * std::log(b.facets) / (a.facets * std::log(a.facets));
                std::printf("%-18s %8s %10.0f %13.2fx %9.2fx\n", name.c_str(), sizes[i].c_str(), b.facets,
                            b.time / a.time, nlogn);
            }
        }
    }

private:
    struct Point {
        double time = 0;
        double facets = 0;
    };
    std::map<std::string, std::map<std::string, Point>> m_times;
    std::map<std::string, std::vector<std::string>> m_order;
};

}  // namespace

int main(int argc, char** argv) {
    BlendReporter reporter;
    return trelvik_bench::RunWithReporter(argc, argv, reporter);
}
