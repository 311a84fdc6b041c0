// The facet penetration check on spheres of 1e4 to 1e6 triangles beside
// CGAL's self-intersection test on the same triangles, and the common edges
// of two flat sheets of 1e5 facets each. After the table: the time of each
// check beside CGAL's, and the growth between sizes.
#include <trelvik/foundation/GCollection.h>
#include <trelvik/foundation/GMatrix.h>
#include <trelvik/mesh/G3Point.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/operations/G3SurfaceEdit.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#if TRELVIK_HAVE_CGAL
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/self_intersections.h>
#include <CGAL/Surface_mesh.h>
#endif

#include "ratio_reporter.h"
#include "sphere_fixture.h"

namespace {

void Kernel_CheckSurface(benchmark::State& state) {
    // The sphere is fetched before the timing loop, so building it is never timed.
    G3Surface* s = trelvik_bench::CachedSphereSurface(state.range(0));
    G3SurfaceEdit edit(s);
    bool clean = false;
    for (auto _ : state) {
        int errors = 0;
        // The error count is reset each iteration, and only the last iteration's result survives
        // the loop.
        clean = edit.CheckSurface(G3SurfaceEdit::CHECK_PENETRATION, errors);
    }
    // If the last check found a penetration, the whole run is marked as an error rather than
    // reported as a time.
    if (!clean) state.SkipWithError("the sphere reported a penetration");
    state.counters["facets"] = s->GetFacetCount();
}
BENCHMARK(Kernel_CheckSurface)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

#if TRELVIK_HAVE_CGAL
using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Mesh = CGAL::Surface_mesh<Kernel::Point_3>;

void Peer_CheckSurface(benchmark::State& state) {
    const int stacks = trelvik_bench::SphereStacks(state.range(0));
    const std::vector<double> xyz = trelvik_bench::SpherePoints(stacks);
    const std::vector<int> tri = trelvik_bench::SphereTriangles(stacks);
    Mesh mesh;
    std::vector<Mesh::Vertex_index> v;
    // Vertices are pushed in the fixture's order, so each triangle index maps straight to an entry
    // of v.
    for (std::size_t i = 0; i < xyz.size(); i += 3) v.push_back(mesh.add_vertex({xyz[i], xyz[i + 1], xyz[i + 2]}));
    for (std::size_t t = 0; t < tri.size(); t += 3) mesh.add_face(v[tri[t]], v[tri[t + 1]], v[tri[t + 2]]);
    // Starts true, so a run whose loop never executes is reported as an error instead of passing.
    bool self = true;
    for (auto _ : state) self = CGAL::Polygon_mesh_processing::does_self_intersect(mesh);
    if (self) state.SkipWithError("CGAL reported a self-intersection");
    state.counters["facets"] = static_cast<double>(mesh.number_of_faces());
}
BENCHMARK(Peer_CheckSurface)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
#endif

// Two sheets of n x n unit squares in z = 0, the second shifted by half a
// cell along x: every vertical edge of one lies on a line of the other.
G3Surface* Sheet(int n, double dx) {
    G3Surface* s = new G3Surface((n + 1) * (n + 1) * 3, 0, n * n);
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) s->AddVertex(i + dx, j, 0, 0);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            // a is the index of the cell's lower-left corner in rows of n + 1 vertices. For n = 2,
            // i = 1, j = 0 it gives a = 1 and the quad {1, 2, 5, 4}, which is (1,0), (2,0), (2,1),
            // (1,1) counter-clockwise.
            const int a = j * (n + 1) + i;
            int q[4] = {a, a + 1, a + n + 2, a + n + 1};
            s->AddFacet(4, q, 1);
        }
    return s;
}

void Kernel_FindCommonEdges(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::unique_ptr<G3Surface> a(Sheet(n, 0)), b(Sheet(n, 0.5));
    double id[4][4];
    // The same identity matrix is passed for both sheets, so they are compared in place.
    M4Identity(id);
    long records = 0;
    for (auto _ : state) {
        // A fresh collection each iteration keeps the records of earlier iterations out of the
        // count.
        GArrayCollection out(1 << 16, 1 << 16);
        G3SurfaceEdit::FindCommonEdges(a.get(), b.get(), id, id, &out);
        records = out.size();
        // The caller owns every record and its lower and upper parts, and frees them inside the
        // timed loop.
        for (int i = 0; i < out.size(); ++i) {
            auto* info = reinterpret_cast<G3CommonEdgeInfo*>(out.get(i));
            delete info->lower;
            delete info->upper;
            delete info;
        }
    }
    // Counts the facets of one sheet only.
    state.counters["facets"] = static_cast<double>(n) * n;
    state.counters["records"] = static_cast<double>(records);
}
// 316 squared is 99856, about 1e5 facets per sheet.
BENCHMARK(Kernel_FindCommonEdges)->Arg(100)->Arg(316)->Unit(benchmark::kMillisecond);

// The growth table, then each check's time beside CGAL's.
class Reporter : public trelvik_bench::ScalingReporter {
public:
    Reporter() : trelvik_bench::ScalingReporter("facets") {}
    // The adjusted real time of each reported run is kept by name before the base class sees the
    // runs.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (trelvik_bench::IsReportedRun(run)) times[run.benchmark_name()] = run.GetAdjustedRealTime();
        trelvik_bench::ScalingReporter::ReportRuns(runs);
    }
    void Finalize() override {
        trelvik_bench::ScalingReporter::Finalize();
        std::printf("\n%-36s %12s %12s %8s  (limit 1.5x)\n", "check", "kernel (ms)", "CGAL (ms)", "ratio");
        for (const auto& [name, time] : times) {
            // Only the CheckSurface kernel runs start a row; the others appear only in the growth
            // table.
            if (name.rfind("Kernel_CheckSurface", 0) != 0) continue;
            // substr(7) drops "Kernel_", so "Kernel_CheckSurface/10000" looks up
            // "Peer_CheckSurface/10000".
            auto peer = times.find("Peer_" + name.substr(7));
            // The row is skipped when there is no CGAL run, as in builds without CGAL, or when its
            // time is not positive.
            if (peer == times.end() || peer->second <= 0) continue;
            const double ratio = time / peer->second;
            std::printf("%-36s %12.2f %12.2f %7.2fx  %s\n", name.c_str(), time, peer->second, ratio,
                        ratio <= 1.5 ? "ok" : "OVER");
        }
    }

private:
    // Keyed by full benchmark name, arguments included.
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    Reporter reporter;
    return trelvik_bench::RunWithReporter(argc, argv, reporter);
}
