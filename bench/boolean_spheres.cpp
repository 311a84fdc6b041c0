// Difference, union and intersection of two spheres offset by half a radius,
// 2k to 131k triangles each: the kernel's Boolean operations beside CGAL's
// corefinement on the same triangles, and beside the kernel run with the
// fixed 12-cell cutting grid. Prints whether each output is closed, the time
// ratios and the growth between sizes.
#include <trelvik/foundation/GMatrix.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/operations/G3BooleanCalculator.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#if TRELVIK_HAVE_CGAL
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/corefinement.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/boost/graph/helpers.h>
#endif

#include "ratio_reporter.h"
#include "sphere_fixture.h"

namespace {

enum class Operation { Difference, Union, Intersection };

// The second sphere: the unit sphere turned a little about an oblique axis
// (so that no meridian of one lies in a meridian plane of the other) and
// moved by half its radius along x.
void SecondSphereMatrix(double m[4][4]) {
    M4RotationMatrix(0.1, 0.3, 0.5, 0.8, m);
    M4Translate(m, 0.5, 0.0, 0.0);
}

// The two operands in the kernel's structure.
std::pair<G3Surface*, G3Surface*> KernelSpheres(long triangles) {
    G3Surface* a = trelvik_bench::MakeSphereSurface(triangles);
    G3Surface* b = trelvik_bench::MakeSphereSurface(triangles);
    double m[4][4];
    SecondSphereMatrix(m);
    b->RealTransformation(m);
    a->FormPlaneEquation();
    b->FormPlaneEquation();
    return {a, b};
}

// The calculator with the cutting grid held at the fixed reference size.
class FixedGridCalculator : public G3BooleanCalculator {
public:
    explicit FixedGridCalculator(int cells) { fixedGridCells = cells; }
};

void RunKernel(benchmark::State& state, Operation op, int fixedCells) {
    const long triangles = state.range(0);
    bool closed = true;
    long facets = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto [a, b] = KernelSpheres(triangles);
        FixedGridCalculator calc(fixedCells);
        state.ResumeTiming();
        G3Surface* r = op == Operation::Difference ? calc.Sub(a, b)
                       : op == Operation::Union    ? calc.Add(a, b)
                                                   : calc.Common(a, b);
        state.PauseTiming();
        closed = closed && r != nullptr && r->GetClosed();
        facets = r != nullptr ? r->GetFacetCount() : 0;
        delete r;
        state.ResumeTiming();
    }
    state.counters["triangles"] = static_cast<double>(triangles);
    state.counters["closed"] = closed ? 1 : 0;
    state.counters["out_facets"] = static_cast<double>(facets);
}

void Kernel_Difference(benchmark::State& state) { RunKernel(state, Operation::Difference, 0); }
void Kernel_Union(benchmark::State& state) { RunKernel(state, Operation::Union, 0); }
void Kernel_Intersection(benchmark::State& state) { RunKernel(state, Operation::Intersection, 0); }
void Fixed12_Difference(benchmark::State& state) { RunKernel(state, Operation::Difference, 12); }
void Fixed12_Union(benchmark::State& state) { RunKernel(state, Operation::Union, 12); }
void Fixed12_Intersection(benchmark::State& state) { RunKernel(state, Operation::Intersection, 12); }

// The large sizes run one iteration at a time, five times over, and report
// the median: a single run swings with the load of a shared machine.
#define SPHERE_SIZES(f)                                                                             \
    BENCHMARK(f)->Arg(2048)->Arg(8192)->Unit(benchmark::kMillisecond);                               \
    BENCHMARK(f)                                                                                     \
        ->Arg(32768)                                                                                 \
        ->Arg(131072)                                                                                \
        ->Iterations(1)                                                                              \
        ->Repetitions(5)                                                                             \
        ->ReportAggregatesOnly(true)                                                                 \
        ->Unit(benchmark::kMillisecond)

// The cutting pass alone (the preparation before it and the release of the
// cut lists after it untimed), where the grid's size tells.
class CutPassCalculator : public G3BooleanCalculator {
public:
    explicit CutPassCalculator(int cells) { fixedGridCells = cells; }
    void Prepare(G3Surface* a, G3Surface* b) {
        first = a;
        second = b;
        OpenBoolean();
    }
    void Cut() { Divide(); }
    void Release() { CloseBoolean(); }
};

void RunCutPass(benchmark::State& state, int fixedCells) {
    const long triangles = state.range(0);
    auto [a, b] = KernelSpheres(triangles);
    std::unique_ptr<G3Surface> ownA(a), ownB(b);
    CutPassCalculator calc(fixedCells);
    calc.Prepare(a, b);
    calc.Release();
    for (auto _ : state) {
        state.PauseTiming();
        calc.Prepare(a, b);
        state.ResumeTiming();
        calc.Cut();
        state.PauseTiming();
        calc.Release();
        // Prepare scales by the working factor again: back to the start.
        a->ScaleCoo(0.001);
        b->ScaleCoo(0.001);
        state.ResumeTiming();
    }
    state.counters["triangles"] = static_cast<double>(triangles);
}

void Kernel_CutPass(benchmark::State& state) { RunCutPass(state, 0); }
void Fixed12_CutPass(benchmark::State& state) { RunCutPass(state, 12); }
BENCHMARK(Kernel_CutPass)->Arg(2048)->Arg(8192)->Arg(32768)->Arg(131072)->Unit(benchmark::kMillisecond);
BENCHMARK(Fixed12_CutPass)->Arg(2048)->Arg(8192)->Arg(32768)->Arg(131072)->Unit(benchmark::kMillisecond);

SPHERE_SIZES(Kernel_Difference);
SPHERE_SIZES(Kernel_Union);
SPHERE_SIZES(Kernel_Intersection);
SPHERE_SIZES(Fixed12_Difference);
SPHERE_SIZES(Fixed12_Union);
SPHERE_SIZES(Fixed12_Intersection);

#if TRELVIK_HAVE_CGAL
using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Mesh = CGAL::Surface_mesh<Kernel::Point_3>;

// The same triangles as KernelSpheres, the second sphere's points moved by
// the same matrix (row vectors).
Mesh PeerSphere(long triangles, bool second) {
    const int stacks = trelvik_bench::SphereStacks(triangles);
    const std::vector<double> xyz = trelvik_bench::SpherePoints(stacks);
    const std::vector<int> tri = trelvik_bench::SphereTriangles(stacks);
    double m[4][4];
    SecondSphereMatrix(m);
    Mesh mesh;
    std::vector<Mesh::Vertex_index> v;
    for (std::size_t i = 0; i < xyz.size(); i += 3) {
        double p[3] = {xyz[i], xyz[i + 1], xyz[i + 2]};
        if (second) {
            double q[3];
            for (int c = 0; c < 3; ++c) q[c] = p[0] * m[0][c] + p[1] * m[1][c] + p[2] * m[2][c] + m[3][c];
            for (int c = 0; c < 3; ++c) p[c] = q[c];
        }
        v.push_back(mesh.add_vertex(Kernel::Point_3(p[0], p[1], p[2])));
    }
    for (std::size_t t = 0; t < tri.size(); t += 3) mesh.add_face(v[tri[t]], v[tri[t + 1]], v[tri[t + 2]]);
    return mesh;
}

void RunPeer(benchmark::State& state, Operation op) {
    namespace PMP = CGAL::Polygon_mesh_processing;
    const long triangles = state.range(0);
    bool closed = true, valid = true;
    long facets = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Mesh a = PeerSphere(triangles, false);
        Mesh b = PeerSphere(triangles, true);
        Mesh out;
        state.ResumeTiming();
        bool ok = op == Operation::Difference ? PMP::corefine_and_compute_difference(a, b, out)
                  : op == Operation::Union    ? PMP::corefine_and_compute_union(a, b, out)
                                              : PMP::corefine_and_compute_intersection(a, b, out);
        state.PauseTiming();
        valid = valid && ok;
        closed = closed && ok && CGAL::is_closed(out);
        facets = static_cast<long>(out.number_of_faces());
        state.ResumeTiming();
    }
    if (!valid) state.SkipWithError("CGAL could not compute the result");
    state.counters["triangles"] = static_cast<double>(triangles);
    state.counters["closed"] = closed ? 1 : 0;
    state.counters["out_facets"] = static_cast<double>(facets);
}

void Peer_Difference(benchmark::State& state) { RunPeer(state, Operation::Difference); }
void Peer_Union(benchmark::State& state) { RunPeer(state, Operation::Union); }
void Peer_Intersection(benchmark::State& state) { RunPeer(state, Operation::Intersection); }

SPHERE_SIZES(Peer_Difference);
SPHERE_SIZES(Peer_Union);
SPHERE_SIZES(Peer_Intersection);
#endif

// The growth table, then each operation's time beside CGAL's and beside the
// fixed grid's, with whether each output was closed.
class Reporter : public trelvik_bench::ScalingReporter {
public:
    Reporter() : trelvik_bench::ScalingReporter("triangles") {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (!trelvik_bench::IsReportedRun(run)) continue;
            times[run.benchmark_name()] = run.GetAdjustedRealTime();
            auto it = run.counters.find("closed");
            if (it != run.counters.end()) closed[run.benchmark_name()] = it->second.value > 0.5;
        }
        trelvik_bench::ScalingReporter::ReportRuns(runs);
    }
    void Finalize() override {
        trelvik_bench::ScalingReporter::Finalize();
        Table("Peer_", "CGAL", 1.0);
        Table("Fixed12_", "fixed grid", trelvik_bench::kNoLimit);
    }

private:
    void Table(const std::string& prefix, const char* title, double limit) {
        std::printf("\n%-44s %12s %12s %8s %7s %7s", "operation", "kernel (ms)", title, "ratio", "closed", "other");
        if (limit > 0) std::printf("  (limit %.1fx)", limit);
        std::printf("\n");
        for (const auto& [name, time] : times) {
            if (name.rfind("Kernel_", 0) != 0) continue;
            const std::string other = prefix + name.substr(7);
            auto it = times.find(other);
            if (it == times.end() || it->second <= 0) continue;
            const double ratio = time / it->second;
            std::printf("%-44s %12.2f %12.2f %7.2fx %7s %7s  %s\n", name.c_str(), time, it->second, ratio,
                        Closed(name), Closed(other),
                        limit <= 0 ? "" : ratio <= limit ? "ok" : "OVER");
        }
    }

    // "-" for a run that makes no solid (the cutting pass alone).
    const char* Closed(const std::string& name) const {
        auto it = closed.find(name);
        return it == closed.end() ? "-" : it->second ? "yes" : "NO";
    }

    std::map<std::string, double> times;
    std::map<std::string, bool> closed;
};

}  // namespace

int main(int argc, char** argv) {
    Reporter reporter;
    return trelvik_bench::RunWithReporter(argc, argv, reporter);
}
