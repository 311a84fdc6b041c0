// Surface throughput on a triangulated sphere of up to a million facets:
// building it facet by facet with AddFacet (over three sizes, so that the
// fitted complexity shows that building is linear), building 8e5 facets into
// a surface whose pools are not pre-sized against one whose pools are, the
// dump written and read back, and the VRML writer. Each reports facets per
// second; after the table the build times are printed with their ratio
// between sizes, and the unsized build beside the pre-sized one.
#include <trelvik/mesh/G3Surface.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "ratio_reporter.h"

namespace {

// A UV sphere of `slices` x `stacks` with triangle fans at the poles and two
// triangles per quad between: 2 * slices * (stacks - 1) facets.
// With `presized`, the pools are given their final capacities up front (the
// edge pool gets twice the vertex capacity; a closed triangle mesh has three
// edges per vertex, so the vertex capacity is raised to make room for them);
// otherwise they start at the defaults and grow as the elements come.
G3Surface* BuildSphere(int slices, int stacks, bool presized = true) {
    const int vertices = slices * (stacks - 1) + 2;
    const int facets = 2 * slices * (stacks - 1);
    G3Surface* s = presized ? new G3Surface((3 * vertices + 1) / 2, 0, facets) : new G3Surface();
    const double pi = std::acos(-1.0);
    s->AddVertex(0, 0, 1, 0);  // north pole: id 0
    for (int i = 1; i < stacks; ++i) {
        const double theta = pi * i / stacks;
        for (int j = 0; j < slices; ++j) {
            const double phi = 2 * pi * j / slices;
            s->AddVertex(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta), 0);
        }
    }
    const int south = s->GetVertexCount();
    s->AddVertex(0, 0, -1, 0);
    auto ring = [&](int i, int j) { return 1 + (i - 1) * slices + (j % slices); };
    for (int j = 0; j < slices; ++j) {
        int tri[3] = {0, ring(1, j), ring(1, j + 1)};
        s->AddFacet(3, tri, 1);
    }
    for (int i = 1; i + 1 < stacks; ++i) {
        for (int j = 0; j < slices; ++j) {
            int a[3] = {ring(i, j), ring(i + 1, j), ring(i + 1, j + 1)};
            int b[3] = {ring(i, j), ring(i + 1, j + 1), ring(i, j + 1)};
            s->AddFacet(3, a, 1);
            s->AddFacet(3, b, 1);
        }
    }
    for (int j = 0; j < slices; ++j) {
        int tri[3] = {south, ring(stacks - 1, j + 1), ring(stacks - 1, j)};
        s->AddFacet(3, tri, 1);
    }
    return s;
}

// slices = 2 * stacks; facets = 2 * slices * (stacks - 1) ~ 4 stacks^2.
int StacksFor(long facets) { return static_cast<int>(std::lround(std::sqrt(facets / 4.0))) + 1; }

std::string ScratchPath(const char* what) {
    return std::string("/tmp/trelvik-bench-") + what + "-" + std::to_string(getpid());
}

G3Surface* MillionFacetSphere() {
    static std::unique_ptr<G3Surface> sphere(BuildSphere(1000, 501));
    return sphere.get();
}

// Minor page faults of the process so far: memory the process touches for
// the first time (or again after the allocator gave it back to the system)
// costs a fault per page, which dominates a build that needs fresh memory.
long MinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

void Surface_BuildSphere(benchmark::State& state) {
    const int stacks = StacksFor(state.range(0));
    long facets = 0;
    const long faultsBefore = MinorFaults();
    for (auto _ : state) {
        std::unique_ptr<G3Surface> s(BuildSphere(2 * stacks, stacks));
        facets = s->GetFacetCount();
        if (!s->GetClosed()) state.SkipWithError("the sphere is not closed");
        benchmark::DoNotOptimize(s.get());
    }
    state.SetComplexityN(facets);
    state.counters["faults_per_kfacet"] = 1000.0 * static_cast<double>(MinorFaults() - faultsBefore) /
                                          (static_cast<double>(facets) * static_cast<double>(state.iterations()));
    state.counters["facets"] = static_cast<double>(facets);
    state.counters["facets_per_second"] =
        benchmark::Counter(static_cast<double>(facets) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(Surface_BuildSphere)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// The same sphere of about 8e5 facets into pools of the default capacity
// (range 0) or of the final one (range 1).
void Surface_BuildPools(benchmark::State& state, bool presized) {
    const int stacks = StacksFor(800000);
    long facets = 0;
    for (auto _ : state) {
        std::unique_ptr<G3Surface> s(BuildSphere(2 * stacks, stacks, presized));
        facets = s->GetFacetCount();
        benchmark::DoNotOptimize(s.get());
    }
    state.counters["facets_per_second"] =
        benchmark::Counter(static_cast<double>(facets) * state.iterations(), benchmark::Counter::kIsRate);
}
void Surface_BuildUnsized(benchmark::State& state) { Surface_BuildPools(state, false); }
void Surface_BuildPresized(benchmark::State& state) { Surface_BuildPools(state, true); }
// One build at a time, seven times over, reported by the median: the first
// build of a process pays for memory the system has not handed it yet, and
// whichever of the two ran first would carry that cost alone.
BENCHMARK(Surface_BuildUnsized)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(Surface_BuildPresized)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7)->ReportAggregatesOnly(true);

void Surface_SaveLoad(benchmark::State& state) {
    G3Surface* sphere = MillionFacetSphere();
    const std::string path = ScratchPath("dump");
    for (auto _ : state) {
        if (!sphere->Save(path.c_str())) state.SkipWithError("Save failed");
        std::unique_ptr<G3Surface> loaded(new G3Surface());
        if (!loaded->Load(path.c_str())) state.SkipWithError("Load failed");
        benchmark::DoNotOptimize(loaded.get());
    }
    std::remove(path.c_str());
    state.counters["facets_per_second"] = benchmark::Counter(
        static_cast<double>(sphere->GetFacetCount()) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(Surface_SaveLoad)->Unit(benchmark::kMillisecond)->Iterations(2);

void Surface_VRMLWrite(benchmark::State& state) {
    G3Surface* sphere = MillionFacetSphere();
    const std::string path = ScratchPath("scene");
    const double rgb[3] = {0.8, 0.8, 0.8};
    for (auto _ : state) {
        FILE* f = nullptr;
        if (!G3Surface::VRMLWriteBegin(path.c_str(), &f) || !G3Surface::VRMLWrite(f, sphere, rgb) ||
            !G3Surface::VRMLWriteEnd(f))
            state.SkipWithError("VRML output failed");
    }
    std::remove(path.c_str());
    state.counters["facets_per_second"] = benchmark::Counter(
        static_cast<double>(sphere->GetFacetCount()) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(Surface_VRMLWrite)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

// The scaling table, then the unsized build beside the pre-sized one.
class SurfaceReporter : public trelvik_bench::ScalingReporter {
public:
    SurfaceReporter() : ScalingReporter("facets") {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (trelvik_bench::IsReportedRun(run)) m_times[run.run_name.function_name] = run.GetAdjustedRealTime();
        ScalingReporter::ReportRuns(runs);
    }

    void Finalize() override {
        ScalingReporter::Finalize();
        auto unsized = m_times.find("Surface_BuildUnsized");
        auto presized = m_times.find("Surface_BuildPresized");
        if (unsized == m_times.end() || presized == m_times.end() || presized->second <= 0) return;
        const double ratio = unsized->second / presized->second;
        std::printf("\n%-28s %12s %12s %8s  (limit %.1fx)\n", "8e5 facets", "unsized", "pre-sized", "ratio",
                    kPoolLimit);
        std::printf("%-28s %12.2f %12.2f %7.2fx  %s\n", "Surface_BuildUnsized", unsized->second, presized->second,
                    ratio, ratio <= kPoolLimit ? "ok" : "OVER");
    }

private:
    static constexpr double kPoolLimit = 1.2;
    std::map<std::string, double> m_times;
};

int main(int argc, char** argv) {
    SurfaceReporter reporter;
    return trelvik_bench::RunWithReporter(argc, argv, reporter);
}
