// The contour Boolean: union of N random 12-gons (N from 1k to 64k, total
// area 1.5 times the area they are spread over) in a square field and in a
// strip eight contours wide, beside Clipper 1 (polyclipping, non-zero
// union) where it is installed. After the table it prints the ratio to
// Clipper at every size, the loop counts and areas of both, and for the
// strip the time per segment at each size against that at 4k (the strip
// keeps the number of segments under the scan line bounded, so the time per
// segment should stay flat).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <trelvik/operations/G3ContourIntersector.h>

#if defined(TRELVIK_HAVE_CLIPPER)
#include <polyclipping/clipper.hpp>
#endif

#include "ratio_reporter.h"

namespace {

constexpr int kCorners = 12;
constexpr double kCoverage = 1.5;
constexpr double kRadius = 1.0;
// Area of a regular 12-gon of radius 1 (the mean shape).
constexpr double kMeanArea = 3.0;
constexpr int kStripWidth = 8;

using Polygon = std::vector<double>;  // x0, y0, x1, y1, ...

// Random star-shaped 12-gons with random centres in a w x h field.
std::vector<Polygon> RandomPolygons(int n, double w, double h, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> ux(0.0, w), uy(0.0, h), jitter(0.0, 0.5), turn(0.0, 2.0 * M_PI);
    std::vector<Polygon> polys;
    polys.reserve(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) {
        const double cx = ux(rng), cy = uy(rng), start = turn(rng);
        Polygon p;
        for (int i = 0; i < kCorners; ++i) {
            const double a = start + 2.0 * M_PI * (i + jitter(rng) - 0.25) / kCorners;
            const double r = kRadius * (0.75 + jitter(rng));
            p.push_back(cx + r * std::cos(a));
            p.push_back(cy + r * std::sin(a));
        }
        polys.push_back(p);
    }
    return polys;
}

std::vector<Polygon> Field(int n) {
    const double side = std::sqrt(n * kMeanArea / kCoverage);
    return RandomPolygons(n, side, side, 1000u + static_cast<unsigned>(n));
}

// Eight contours wide across x, as long as the coverage needs along y (the
// sweep axis).
std::vector<Polygon> Strip(int n) {
    const double width = kStripWidth * 2.0 * kRadius;
    const double length = n * kMeanArea / kCoverage / width;
    return RandomPolygons(n, width, length, 2000u + static_cast<unsigned>(n));
}

// Receives the union's loops and keeps their count and the sum of their
// unsigned areas (the loops come in either sense).
class Collector : public G3ContourIntersector {
public:
    int loops = 0;
    double area = 0.0;

    void UnloadBegin(int) override {}
    void ContourBeginUnload(double* p) override {
        ++loops;
        loopArea = 0.0;
        prev[0] = p[0];
        prev[1] = p[1];
    }
    void ContourUnloadSegment(double* p, SEGMENT_TYPE, int) override {
        loopArea += 0.5 * (prev[0] * p[1] - p[0] * prev[1]);
        prev[0] = p[0];
        prev[1] = p[1];
    }
    void ContourEndUnload() override { area += std::fabs(loopArea); }
    void UnloadEnd() override {}

private:
    double prev[2] = {0.0, 0.0};
    double loopArea = 0.0;
};

// Loads every polygon and forms the union with the given operation.
void Union(Collector& c, const std::vector<Polygon>& polys, BOOLEAN_OPERATION op) {
    c.LoadBegin(0, 1);
    for (const Polygon& p : polys) {
        double q[3] = {p[0], p[1], 0.0};
        c.ContourBeginLoad(q);
        for (int i = 1; i < kCorners; ++i) {
            q[0] = p[2 * i];
            q[1] = p[2 * i + 1];
            c.ContourLoadSegment(q, SEGMENT_TYPE_LINE, i);
        }
        c.ContourEndLoad(SEGMENT_TYPE_LINE, 0);
    }
    c.LoadEnd();
    c.DoIntersect(op);
}

// Times the union returning every loop (as Clipper does); the area is that
// of the outer loops less the holes, from one more untimed run that returns
// the outer loops only.
void RunTrelvik(benchmark::State& state, const std::vector<Polygon>& polys) {
    int loops = 0;
    double all = 0.0;
    for (auto _ : state) {
        Collector c;
        Union(c, polys, BOOLEAN_OPERATION_ALL);
        loops = c.loops;
        all = c.area;
    }
    Collector outer;
    Union(outer, polys, BOOLEAN_OPERATION_OUTER);
    state.counters["segments"] = static_cast<double>(polys.size() * kCorners);
    state.counters["loops"] = loops;
    state.counters["area"] = outer.area - (all - outer.area);
}

void BM_TrelvikField(benchmark::State& state) { RunTrelvik(state, Field(static_cast<int>(state.range(0)))); }
void BM_TrelvikStrip(benchmark::State& state) { RunTrelvik(state, Strip(static_cast<int>(state.range(0)))); }
BENCHMARK(BM_TrelvikField)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrelvikStrip)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Unit(benchmark::kMillisecond);

#if defined(TRELVIK_HAVE_CLIPPER)
// Clipper works on integers: coordinates are scaled by 1e6.
constexpr double kClipperScale = 1e6;

void RunClipper(benchmark::State& state, const std::vector<Polygon>& polys) {
    ClipperLib::Paths paths;
    for (const Polygon& p : polys) {
        ClipperLib::Path path;
        for (int i = 0; i < kCorners; ++i)
            path.push_back(ClipperLib::IntPoint(static_cast<ClipperLib::cInt>(std::llround(p[2 * i] * kClipperScale)),
                                                static_cast<ClipperLib::cInt>(std::llround(p[2 * i + 1] * kClipperScale))));
        paths.push_back(path);
    }
    int loops = 0;
    double area = 0.0;
    for (auto _ : state) {
        ClipperLib::Clipper clipper;
        clipper.AddPaths(paths, ClipperLib::ptSubject, true);
        ClipperLib::Paths solution;
        clipper.Execute(ClipperLib::ctUnion, solution, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
        loops = static_cast<int>(solution.size());
        area = 0.0;
        for (const ClipperLib::Path& s : solution) area += ClipperLib::Area(s);
        area = std::fabs(area) / (kClipperScale * kClipperScale);
    }
    state.counters["segments"] = static_cast<double>(polys.size() * kCorners);
    state.counters["loops"] = loops;
    state.counters["area"] = area;
}

void BM_ClipperField(benchmark::State& state) { RunClipper(state, Field(static_cast<int>(state.range(0)))); }
void BM_ClipperStrip(benchmark::State& state) { RunClipper(state, Strip(static_cast<int>(state.range(0)))); }
BENCHMARK(BM_ClipperField)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClipperStrip)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Unit(benchmark::kMillisecond);
#endif

// The ratios to Clipper, then loops and areas side by side, then the strip's
// time per segment against 4k.
class BooleanReporter : public trelvik_bench::RatioReporter {
public:
    BooleanReporter() : RatioReporter({{"BM_Trelvik", "BM_Clipper"}}, 1.3) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (!trelvik_bench::IsReportedRun(run)) continue;
            Figures& f = m_figures[run.benchmark_name()];
            f.time = run.GetAdjustedRealTime();
            for (const char* key : {"segments", "loops", "area"}) {
                auto it = run.counters.find(key);
                if (it != run.counters.end()) f.values[key] = it->second.value;
            }
        }
        RatioReporter::ReportRuns(runs);
    }

    void Finalize() override {
        RatioReporter::Finalize();
        std::printf("\n%-30s %10s %10s %16s %16s\n", "kernel", "loops", "peer loops", "area", "peer area");
        for (auto& [name, f] : m_figures) {
            if (name.compare(0, 10, "BM_Trelvik") != 0) continue;
            const std::string peer = "BM_Clipper" + name.substr(10);
            auto it = m_figures.find(peer);
            std::printf("%-30s %10.0f", name.c_str(), f.values["loops"]);
            if (it != m_figures.end())
                std::printf(" %10.0f", it->second.values["loops"]);
            else
                std::printf(" %10s", "-");
            std::printf(" %16.6f", f.values["area"]);
            if (it != m_figures.end())
                std::printf(" %16.6f\n", it->second.values["area"]);
            else
                std::printf(" %16s\n", "-");
        }
        const std::string base = "BM_TrelvikStrip/4096";
        auto b = m_figures.find(base);
        if (b == m_figures.end() || b->second.values["segments"] <= 0) return;
        const double basePer = b->second.time / b->second.values["segments"];
        std::printf("\n%-30s %16s %14s  (limit 1.5x)\n", "strip", "time per segment", "ratio to 4k");
        for (auto& [name, f] : m_figures) {
            if (name.compare(0, 16, "BM_TrelvikStrip/") != 0 || f.values["segments"] <= 0) continue;
            const double per = f.time / f.values["segments"];
            std::printf("%-30s %16.6f %13.2fx  %s\n", name.c_str(), per, per / basePer,
                        per / basePer <= 1.5 ? "ok" : "OVER");
        }
    }

private:
    struct Figures {
        double time = 0.0;
        std::map<std::string, double> values;
    };
    std::map<std::string, Figures> m_figures;
};

}  // namespace

int main(int argc, char** argv) {
    BooleanReporter reporter;
    return trelvik_bench::RunWithReporter(argc, argv, reporter);
}
