// The terrain road of a typical request at 1e5 and 1e6 survey points, step
// by step: the triangulation of the points (through the landscape handler,
// taken out as a surface), a flat platform with its embankment cut into the
// result, one pass of each smoothing method on the flat-region terrain, and
// the cover that closes it into a solid.
//
// The survey points are uniform random points over [0, 1e4)^2 on a rolling
// terrain; the platform is a square of side 1000 in the middle, at the
// terrain's height there, with a band of 200. Each run times the
// step alone (inputs are made beforehand and not timed; the cover runs on a
// copy). After the table the reporter prints each step's growth from 1e5 to
// 1e6 points (target: at most 12x).
//
// Every step starts on memory in the same state at both sizes. A virtual
// machine whose host takes back the pages its guest leaves free for a few
// seconds charges a page the process touches again after that as dearly as
// a fresh one (bench_first_touch measures it, about 2 ms per MiB here),
// while a page freed a moment ago, or kept by the process's pools, costs
// almost nothing. Without care a step would run on whatever the steps
// before it had left in the pools, so the growth figure would compare two
// machines. Each run therefore waits --road_pause seconds (default 5),
// until the host has taken back what is free, and then runs its step in a
// child process of its own (fork: the inputs are shared, every page the
// step writes is fresh), at both sizes alike. The sys_ms counter is the
// step's time in the system, mostly those page faults, and user_ms its time
// in its own code, whose growth the table prints beside the verdict.
//
// Each step runs --road_repetitions times (default 3) at each size, its two
// sizes back to back (the small one first in one repetition, the large one
// first in the next), and a step's growth is the median over its pairs of
// the 1e6 run's time over the 1e5 run's. The VM's speed drifts between a
// fast and a slow state over minutes, by as much as half; two runs made
// next to each other most often share a state, while medians of runs made
// far apart compare whichever states each size happened to meet. The table
// also prints the medians of the times at each size.
//
// Smoothing methods 1 and 2 take minutes at 1e6 points (they quadruple and
// triple the facets): by default they run at 1e5 only; pass --road_full to
// run them at 1e6 as well.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <trelvik/mesh/G3Surface.h>
#include <trelvik/terrain/G3LandscapeHandler.h>

#include "ratio_reporter.h"

namespace {

constexpr double kSide = 1e4;
constexpr double kGrowthLimit = 12.0;

double Height(double x, double y)
{
    return 100.0 + 30.0 * std::sin(x / 700.0) * std::cos(y / 900.0) + 0.002 * x;
}

double Seconds(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

unsigned g_pauseSeconds = 5;

// Waits until the host has taken back the pages left free so far (see the
// head of this file).
void SettleMemory()
{
    if (g_pauseSeconds > 0)
        sleep(g_pauseSeconds);
}

double Milliseconds(const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec * 1e-3; }

// The process's time so far in the system and in its own code.
void ProcessMilliseconds(double* system, double* user)
{
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    *system = Milliseconds(use.ru_stime);
    *user = Milliseconds(use.ru_utime);
}

// What a step's child process reports: its wall time, its time in the
// system and what it made.
struct StepReport {
    double seconds = 0.0;
    double systemMs = 0.0;
    double userMs = 0.0;
    double facets = 0.0;
    double closed = -1.0;  // the cover's verdict; below 0 for the other steps
};

// Runs prepare() untimed and then step() timed, in a child process that
// ends without tearing anything down (what a step makes is left to the
// process's end: deleting it is not the step's time), and books the child's
// report as the iteration's time and counters. prepare() returns what
// step() works on.
template <class Prepare, class Step>
void RunApart(benchmark::State& state, Prepare prepare, Step step)
{
    SettleMemory();
    int channel[2];
    if (pipe(channel) != 0) {
        state.SkipWithError("no pipe");
        return;
    }
    const pid_t child = fork();
    if (child < 0) {
        close(channel[0]);
        close(channel[1]);
        state.SkipWithError("no child process");
        return;
    }
    if (child == 0) {
        close(channel[0]);
        auto input = prepare();
        StepReport report;
        double system = 0.0, user = 0.0;
        ProcessMilliseconds(&system, &user);
        const auto start = std::chrono::steady_clock::now();
        step(input, report);
        report.seconds = Seconds(start);
        ProcessMilliseconds(&report.systemMs, &report.userMs);
        report.systemMs -= system;
        report.userMs -= user;
        const bool sent = write(channel[1], &report, sizeof report) == static_cast<ssize_t>(sizeof report);
        _exit(sent ? 0 : 1);
    }
    close(channel[1]);
    StepReport report;
    const bool received = read(channel[0], &report, sizeof report) == static_cast<ssize_t>(sizeof report);
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!received || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        state.SkipWithError("the step's process failed");
        return;
    }
    state.SetIterationTime(report.seconds);
    state.counters["sys_ms"] = report.systemMs;
    state.counters["user_ms"] = report.userMs;
    state.counters["facets"] = report.facets;
    if (report.closed >= 0)
        state.counters["closed"] = report.closed;
}

struct SurfaceDeleter {
    void operator()(G3Surface* s) const { delete s; }
};
using SurfacePtr = std::unique_ptr<G3Surface, SurfaceDeleter>;

const std::vector<double>& Points(long n)
{
    static std::map<long, std::vector<double>> cache;
    auto it = cache.find(n);
    if (it != cache.end())
        return it->second;
    std::mt19937_64 rng(777);
    std::uniform_real_distribution<double> u(0.0, kSide);
    std::vector<double> xyz;
    xyz.reserve(3 * n);
    for (long i = 0; i < n; ++i) {
        const double x = u(rng), y = u(rng);
        xyz.insert(xyz.end(), {x, y, Height(x, y)});
    }
    return cache.emplace(n, std::move(xyz)).first->second;
}

G3Surface* Triangulate(long n)
{
    const std::vector<double>& xyz = Points(n);
    G3LandscapeHandler handler;
    for (long i = 0; i < n; ++i) {
        double p[3] = {xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]};
        handler.AddVertex(p);
    }
    handler.MakeTriangulation();
    return handler.GetSurface();
}

void AddPlatform(G3LandscapeHandler& handler)
{
    const double c = kSide / 2, h = 500.0, z = Height(c, c);
    const double corners[5][2] = {{c - h, c - h}, {c + h, c - h}, {c + h, c + h}, {c - h, c + h}, {c - h, c - h}};
    handler.StartContour();
    for (const auto& p : corners)
        handler.AddContourVertex(p[0], p[1], z);
    handler.EndContour();
    handler.m_FlatRegionOffset = 200.0;
}

G3Surface* Flatten(G3Surface* terrain)
{
    G3LandscapeHandler handler;
    AddPlatform(handler);
    return handler.ApplyFlatRegion(terrain);
}

// The terrain and its flat-region result of each size, made once.
G3Surface* Terrain(long n)
{
    static std::map<long, SurfacePtr> cache;
    auto& s = cache[n];
    if (!s)
        s.reset(Triangulate(n));
    return s.get();
}

G3Surface* Flattened(long n)
{
    static std::map<long, SurfacePtr> cache;
    auto& s = cache[n];
    if (!s)
        s.reset(Flatten(Terrain(n)));
    return s.get();
}

void BM_Triangulation(benchmark::State& state)
{
    const long n = state.range(0);
    Points(n);
    for (auto _ : state)
        RunApart(state, [] { return 0; },
                 [n](int, StepReport& report) { report.facets = Triangulate(n)->GetFacetCount(); });
}

void BM_FlatRegion(benchmark::State& state)
{
    G3Surface* terrain = Terrain(state.range(0));
    for (auto _ : state)
        RunApart(state, [] { return 0; }, [terrain](int, StepReport& report) {
            const G3Surface* s = Flatten(terrain);
            report.facets = s ? s->GetFacetCount() : 0;
        });
}

void BM_Smoothing(benchmark::State& state)
{
    const int method = static_cast<int>(state.range(1));
    G3Surface* flat = Flattened(state.range(0));
    for (auto _ : state)
        RunApart(state, [] { return 0; }, [flat, method](int, StepReport& report) {
            G3LandscapeHandler* handler = new G3LandscapeHandler();  // left to the process's end
            const G3Surface* s = handler->LandscapeSmoothing(flat, method, 1);
            report.facets = s ? s->GetFacetCount() : 0;
        });
}

void BM_Cover(benchmark::State& state)
{
    G3Surface* flat = Flattened(state.range(0));
    for (auto _ : state)
        RunApart(state, [flat] { return static_cast<G3Surface*>(flat->Duplicate()); },
                 [](G3Surface* s, StepReport& report) {
                     G3LandscapeHandler* handler = new G3LandscapeHandler();  // left to the process's end
                     handler->SurfaceCover(s);
                     report.facets = s->GetFacetCount();
                     report.closed = s->GetClosed() ? 1 : 0;
                 });
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t h = v.size() / 2;
    return v.size() % 2 == 1 ? v[h] : 0.5 * (v[h - 1] + v[h]);
}

// After the table: each step's median time at both sizes and its growth,
// the median over the step's pairs of runs of the 1e6 run's time over the
// 1e5 one's.
class GrowthReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (trelvik_bench::IsReportedRun(run) && !run.error_occurred) {
                const std::string name = run.run_name.function_name;
                const std::string args = run.run_name.args;
                const std::string key = "points:";
                if (args.compare(0, key.size(), key) != 0)
                    continue;
                const auto user = run.counters.find("user_ms");
                m_times[name][std::stol(args.substr(key.size()))].push_back(
                    {run.GetAdjustedRealTime(), user == run.counters.end() ? 0.0 : user->second.value});
            }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%-24s %14s %14s %8s  (limit %.1fx) %12s  %s\n", "step", "1e5 (ms)", "1e6 (ms)", "growth",
                    kGrowthLimit, "user growth", "pairs");
        for (const auto& [step, times] : m_times) {
            const auto small = times.find(100000L), large = times.find(1000000L);
            if (small == times.end())
                continue;
            std::vector<double> smallWall;
            for (const Times& t : small->second)
                smallWall.push_back(t.wall);
            if (large == times.end()) {
                std::printf("%-24s %14.2f %14s %8s  (1e6 with --road_full)\n", step.c_str(), Median(smallWall), "-",
                            "-");
                continue;
            }
            // The k-th run at one size ran next to the k-th at the other.
            const std::size_t pairs = std::min(small->second.size(), large->second.size());
            std::vector<double> largeWall, growth, userGrowth;
            for (const Times& t : large->second)
                largeWall.push_back(t.wall);
            for (std::size_t k = 0; k < pairs; ++k) {
                const Times& a = small->second[k];
                const Times& b = large->second[k];
                if (a.wall > 0)
                    growth.push_back(b.wall / a.wall);
                if (a.user > 0)
                    userGrowth.push_back(b.user / a.user);
            }
            if (growth.empty())
                continue;
            const double g = Median(growth);
            std::printf("%-24s %14.2f %14.2f %7.2fx  %-4s %19.2fx  %zu\n", step.c_str(), Median(smallWall),
                        Median(largeWall), g, g <= kGrowthLimit ? "ok" : "OVER",
                        userGrowth.empty() ? 0.0 : Median(userGrowth), growth.size());
        }
    }

private:
    // A run's wall time and time in its own code (ms).
    struct Times {
        double wall;
        double user;
    };
    // Step -> points -> runs in the order they ran.
    std::map<std::string, std::map<long, std::vector<Times>>> m_times;
};

// Each repetition runs every step at both sizes back to back, the small
// size first in one repetition and the large first in the next.
void Register(bool full, int repetitions)
{
    struct Step {
        std::string name;
        void (*run)(benchmark::State&);
        int method;  // 0 for the steps that are no smoothing
    };
    std::vector<Step> steps = {{"road/triangulation", BM_Triangulation, 0}, {"road/flat_region", BM_FlatRegion, 0}};
    for (int method = 1; method <= 4; ++method)
        steps.push_back({"road/smoothing_" + std::to_string(method), BM_Smoothing, method});
    steps.push_back({"road/cover", BM_Cover, 0});
    for (int r = 0; r < repetitions; ++r)
        for (const Step& step : steps)
            for (long n : r % 2 == 0 ? std::vector<long>{100000L, 1000000L} : std::vector<long>{1000000L, 100000L}) {
                if (!full && n > 100000L && (step.method == 1 || step.method == 2))
                    continue;
                benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark(step.name.c_str(), step.run);
                if (step.method > 0)
                    b->ArgNames({"points", "method"})->Args({n, step.method});
                else
                    b->ArgNames({"points"})->Arg(n);
                b->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
            }
}

}  // namespace

int main(int argc, char** argv)
{
    bool full = false;
    int repetitions = 3;
    const std::string pauseFlag = "--road_pause=", repetitionsFlag = "--road_repetitions=";
    std::vector<char*> args{argv[0]};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--road_full")
            full = true;
        else if (arg.compare(0, pauseFlag.size(), pauseFlag) == 0)
            g_pauseSeconds = static_cast<unsigned>(std::stoul(arg.substr(pauseFlag.size())));
        else if (arg.compare(0, repetitionsFlag.size(), repetitionsFlag) == 0)
            repetitions = std::max(1, std::stoi(arg.substr(repetitionsFlag.size())));
        else
            args.push_back(argv[i]);
    }
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    Register(full, repetitions);
    GrowthReporter reporter;
    return trelvik_bench::RunWithReporter(count, args.data(), reporter);
}
