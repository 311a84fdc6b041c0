// Roofs of comb-shaped outlines (teeth of width 2 and gaps of width 1 on a
// spine, every slope pi/4) from 64 to 1024 vertices. The kernel's Regen runs
// beside CGAL's interior straight skeleton of the same outline (which finds
// the same ridges and valleys for equal slopes, without building faces).
// After the table the ratio of the two times is printed for each size, and
// the growth of each one's time per doubling of the outline.
#include <trelvik/foundation/GCollection.h>
#include <trelvik/mesh/G3Point.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/terrain/G3RoofGenerator.h>

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#ifdef TRELVIK_HAVE_CGAL
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_2.h>
#include <CGAL/create_straight_skeleton_2.h>
#endif

#include "ratio_reporter.h"

namespace {

// Counter-clockwise comb of `vertices` (a multiple of 4) corners.
std::vector<std::array<double, 2>> Comb(int vertices) {
    const int teeth = vertices / 4;
    const double w = 2.0, gap = 1.0, spine = 4.0, tooth = 6.0, pitch = w + gap;
    const double right = (teeth - 1) * pitch + w;
    std::vector<std::array<double, 2>> xy = {{0.0, 0.0}, {right, 0.0}};
    for (int k = teeth - 1; k >= 0; --k) {
        xy.push_back({k * pitch + w, spine + tooth});
        xy.push_back({k * pitch, spine + tooth});
        if (k > 0) {
            xy.push_back({k * pitch, spine});
            xy.push_back({(k - 1) * pitch + w, spine});
        }
    }
    return xy;
}

void Roof_Regen(benchmark::State& state) {
    const auto xy = Comb(static_cast<int>(state.range(0)));
    std::vector<std::unique_ptr<G3Point>> points;
    std::vector<double> slopes(xy.size(), std::acos(-1.0) / 4.0);
    GArrayCollection pointList, slopeList;
    for (std::size_t i = 0; i < xy.size(); ++i) {
        points.emplace_back(new G3Point(xy[i][0], xy[i][1], 0.0));
        pointList.add(points.back().get());
        slopeList.add(reinterpret_cast<GObj*>(&slopes[i]));
    }
    int facets = 0;
    for (auto _ : state) {
        G3Surface out;
        G3RoofGenerator generator(&out, 0.0, 0.0, 0.0);
        if (!generator.Regen(&pointList, &slopeList)) state.SkipWithError("Regen failed");
        facets = out.GetFacetCount();
        benchmark::DoNotOptimize(facets);
    }
    state.counters["size"] = static_cast<double>(xy.size());
    state.counters["facets"] = facets;
}
BENCHMARK(Roof_Regen)->RangeMultiplier(2)->Range(64, 1024)->Unit(benchmark::kMillisecond);

#ifdef TRELVIK_HAVE_CGAL
void CGAL_Skeleton(benchmark::State& state) {
    typedef CGAL::Exact_predicates_inexact_constructions_kernel K;
    const auto xy = Comb(static_cast<int>(state.range(0)));
    CGAL::Polygon_2<K> polygon;
    for (const auto& p : xy) polygon.push_back(K::Point_2(p[0], p[1]));
    std::size_t faces = 0;
    for (auto _ : state) {
        auto skeleton = CGAL::create_interior_straight_skeleton_2(polygon.vertices_begin(), polygon.vertices_end());
        if (!skeleton) state.SkipWithError("no skeleton");
        faces = skeleton ? skeleton->size_of_faces() : 0;
        benchmark::DoNotOptimize(faces);
    }
    state.counters["size"] = static_cast<double>(xy.size());
    state.counters["facets"] = static_cast<double>(faces);
}
BENCHMARK(CGAL_Skeleton)->RangeMultiplier(2)->Range(64, 1024)->Unit(benchmark::kMillisecond);
#endif

// The ratio table of RatioReporter, then the growth per doubling of each
// benchmark's time.
class RoofReporter : public trelvik_bench::RatioReporter {
public:
    // The ratio is bounded at the largest outline only (1.0x at 1024
    // vertices); below that the kernel's fixed cost of building a surface
    // weighs in.
    RoofReporter() : RatioReporter({{"Roof_Regen", "CGAL_Skeleton"}}, trelvik_bench::kNoLimit) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (!trelvik_bench::IsReportedRun(run)) continue;
            auto size = run.counters.find("size");
            if (size == run.counters.end()) continue;
            growth[run.run_name.function_name].push_back({size->second.value, run.GetAdjustedRealTime()});
        }
        RatioReporter::ReportRuns(runs);
    }

    void Finalize() override {
        RatioReporter::Finalize();
        const auto& kernel = growth["Roof_Regen"];
        const auto& peer = growth["CGAL_Skeleton"];
        if (!kernel.empty() && !peer.empty() && peer.back().second > 0) {
            const double ratio = kernel.back().second / peer.back().second;
            std::printf("ratio at %.0f vertices: %.2fx  (limit 1.0x) %s\n", kernel.back().first, ratio,
                        ratio <= 1.0 ? "ok" : "OVER");
        }
        std::printf("\n%-20s %10s %14s %16s  (limit 4.0x)\n", "benchmark", "vertices", "time", "per doubling");
        for (const auto& [name, list] : growth) {
            for (std::size_t i = 0; i < list.size(); ++i) {
                std::printf("%-20s %10.0f %14.3f", name.c_str(), list[i].first, list[i].second);
                if (i == 0 || list[i - 1].second <= 0) {
                    std::printf(" %16s\n", "-");
                    continue;
                }
                const double ratio = list[i].second / list[i - 1].second;
                std::printf(" %15.2fx  %s\n", ratio, ratio <= 4.0 ? "ok" : "OVER");
            }
        }
    }

private:
    std::map<std::string, std::vector<std::pair<double, double>>> growth;
};

}  // namespace

int main(int argc, char** argv) {
    RoofReporter reporter;
    return trelvik_bench::RunWithReporter(argc, argv, reporter);
}
