// Constrained Delaunay triangulation through the facade beside CGAL's
// Constrained_Delaunay_triangulation_2 (Epick kernel) on the same input, in
// one run.
//
// Cases:
//  - 1e5 and 1e6 uniform random points in [0, 1e4)^2 with 1000 long
//    disjoint break lines (horizontal, 8000 long, 10 apart; their 2000 end
//    points are added to the random points);
//  - the 1000 x 1000 unit grid with every 10th row and column and the
//    diagonal as break lines (each one segment through the collinear grid
//    points).
// Each figure is the median of three runs of the time from an empty triangulation to the constrained
// result (making the vertices, the triangulation, the break lines); tearing
// down is not timed. After the table the reporter prints our time over
// CGAL's for each case (target: at most 1.0x at 1e6), and the growth of
// GetSurface (the triangulation taken out as a new surface) from 1e5 to 1e6
// random points (target: at most 12x).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <trelvik/mesh/G3Surface.h>
#include <trelvik/terrain/G3TriInterface.h>

#include "ratio_reporter.h"

#if defined(TRELVIK_HAVE_CGAL)
#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#endif

namespace {

struct Input {
    std::vector<std::pair<double, double>> points;
    std::vector<std::pair<int, int>> lines; // indexes into points
};

enum Case { kRandom1e5, kRandom1e6, kGrid };
const char* const kCaseNames[] = {"random_1e5", "random_1e6", "grid_1000x1000"};

const Input& CaseInput(int c)
{
    static std::map<int, Input> cache;
    auto it = cache.find(c);
    if (it != cache.end())
        return it->second;
    Input in;
    if (c == kRandom1e5 || c == kRandom1e6) {
        const std::size_t n = c == kRandom1e5 ? 100000 : 1000000;
        std::mt19937_64 rng(4242);
        std::uniform_real_distribution<double> u(0.0, 1e4);
        in.points.resize(n);
        for (auto& p : in.points) {
            p.first = u(rng);
            p.second = u(rng);
        }
        for (int k = 0; k < 1000; ++k) {
            const double y = 5.0 + 10.0 * k;
            const int a = static_cast<int>(in.points.size());
            in.points.emplace_back(1000.0, y);
            in.points.emplace_back(9000.0, y);
            in.lines.emplace_back(a, a + 1);
        }
    } else {
        const int m = 1000;
        for (int i = 0; i < m; ++i)
            for (int j = 0; j < m; ++j)
                in.points.emplace_back(i, j);
        auto index = [m](int i, int j) { return i * m + j; };
        for (int k = 0; k < m; k += 10) {
            in.lines.emplace_back(index(0, k), index(m - 1, k)); // row y = k
            in.lines.emplace_back(index(k, 0), index(k, m - 1)); // column x = k
        }
        in.lines.emplace_back(index(0, 0), index(m - 1, m - 1));
    }
    return cache.emplace(c, std::move(in)).first->second;
}

double Seconds(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

G3TriInterface* BuildOurs(const Input& in)
{
    auto* tri = new G3TriInterface;
    std::vector<G3TVertex*> vs;
    vs.reserve(in.points.size());
    for (const auto& p : in.points) {
        double xyz[3] = {p.first, p.second, 0.0};
        vs.push_back(tri->AddVertex(xyz));
    }
    for (const auto& l : in.lines)
        tri->AddEdge(vs[l.first], vs[l.second]);
    tri->MakeTriangulation(BASIC_OPTIONS_DEFAULT);
    return tri;
}

void BM_Ours(benchmark::State& state)
{
    const Input& in = CaseInput(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        G3TriInterface* tri = BuildOurs(in);
        state.SetIterationTime(Seconds(t0));
        delete tri;
    }
}

// The triangulation taken out as a new surface (coincident vertices merged,
// unused ones dropped).
void BM_OursSurface(benchmark::State& state)
{
    const Input& in = CaseInput(static_cast<int>(state.range(0)));
    G3TriInterface* tri = BuildOurs(in);
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        G3Surface* s = tri->GetSurface();
        state.SetIterationTime(Seconds(t0));
        state.counters["facets"] = s->GetFacetCount();
        delete s;
    }
    delete tri;
}

#if defined(TRELVIK_HAVE_CGAL)
using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Cdt = CGAL::Constrained_Delaunay_triangulation_2<Kernel>;

void BM_Cgal(benchmark::State& state)
{
    const Input& in = CaseInput(static_cast<int>(state.range(0)));
    std::vector<Kernel::Point_2> pts;
    pts.reserve(in.points.size());
    for (const auto& p : in.points)
        pts.emplace_back(p.first, p.second);
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        auto* cdt = new Cdt;
        cdt->insert(pts.begin(), pts.end()); // spatially sorted bulk insertion
        for (const auto& l : in.lines)
            cdt->insert_constraint(pts[l.first], pts[l.second]);
        state.SetIterationTime(Seconds(t0));
        delete cdt;
    }
}
#endif

// The ratios of the facade against CGAL, then the growth of GetSurface.
class Reporter : public trelvik_bench::RatioReporter {
public:
    Reporter() : RatioReporter({{"cdt/ours/", "cdt/cgal/"}}, 1.0) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (trelvik_bench::IsReportedRun(run))
                m_surface[run.benchmark_name()] = run.GetAdjustedRealTime();
        RatioReporter::ReportRuns(runs);
    }

    void Finalize() override
    {
        RatioReporter::Finalize();
        const std::string small = std::string("surface/ours/") + kCaseNames[kRandom1e5];
        const std::string large = std::string("surface/ours/") + kCaseNames[kRandom1e6];
        const double a = Find(small), b = Find(large);
        if (a <= 0 || b <= 0)
            return;
        const double growth = b / a;
        std::printf("\nGetSurface 1e5 -> 1e6 random points: %.2f -> %.2f ms, grows %.2fx  (limit 12.0x)  %s\n",
            a, b, growth, growth <= 12.0 ? "ok" : "OVER");
    }

private:
    // The time of the run whose name is prefix followed by its arguments.
    double Find(const std::string& prefix) const
    {
        for (const auto& [name, time] : m_surface)
            if (name.compare(0, prefix.size() + 1, prefix + "/") == 0)
                return time;
        return 0.0;
    }

    std::map<std::string, double> m_surface;
};

void Register()
{
    // One iteration per run, three runs, the median reported: the first run
    // of a size also pays for making fresh memory pages, the others reuse
    // what the allocator kept.
    for (int c : {kRandom1e5, kRandom1e6, kGrid}) {
        benchmark::RegisterBenchmark((std::string("cdt/ours/") + kCaseNames[c]).c_str(), BM_Ours)
            ->Arg(c)
            ->UseManualTime()
            ->Iterations(1)
            ->Repetitions(3)
            ->ReportAggregatesOnly(true)
            ->Unit(benchmark::kMillisecond);
#if defined(TRELVIK_HAVE_CGAL)
        benchmark::RegisterBenchmark((std::string("cdt/cgal/") + kCaseNames[c]).c_str(), BM_Cgal)
            ->Arg(c)
            ->UseManualTime()
            ->Iterations(1)
            ->Repetitions(3)
            ->ReportAggregatesOnly(true)
            ->Unit(benchmark::kMillisecond);
#endif
    }
    for (int c : {kRandom1e5, kRandom1e6})
        benchmark::RegisterBenchmark((std::string("surface/ours/") + kCaseNames[c]).c_str(), BM_OursSurface)
            ->Arg(c)
            ->UseManualTime()
            ->Iterations(1)
            ->Repetitions(3)
            ->ReportAggregatesOnly(true)
            ->Unit(benchmark::kMillisecond);
}

} // namespace

int main(int argc, char** argv)
{
    Register();
    Reporter reporter;
    return trelvik_bench::RunWithReporter(argc, argv, reporter);
}
