// Through-holes: MakeHoles of k square holes (closed five-point contours,
// direction +z), one per 2 x 2 cell of a square grid, through a slab one
// unit thick, for k of 100 and 1000. After the table it prints the time per hole and the
// ratio between the two sizes: ten times the holes, so n log n gives a
// little over 10x and a quadratic cost 100x.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/mesh/G3Point.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/terrain/G3HoleMaker.h>

#include "ratio_reporter.h"

namespace {

// The box [0, w] x [0, h] x [0, 1] of six quads.
G3Surface* Slab(double w, double h) {
    G3Surface* s = new G3Surface();
    G3Vertex* v[8];
    for (int i = 0; i < 8; ++i) v[i] = s->AddVertex((i & 1) ? w : 0.0, (i & 2) ? h : 0.0, (i & 4) ? 1.0 : 0.0);
    const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& q : quads) {
        G3Vertex* f[4] = {v[q[0]], v[q[1]], v[q[2]], v[q[3]]};
        s->AddFacet(4, f, 1);
    }
    s->FormPlaneEquation();
    return s;
}

void BM_MakeHoles(benchmark::State& state) {
    const int k = static_cast<int>(state.range(0));
    const int columns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(k))));
    const int rows = (k + columns - 1) / columns;
    double facets = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<G3Surface> slab(Slab(2.0 * columns, 2.0 * rows));
        G3HoleMaker maker(slab.get());
        G3Point up(0.0, 0.0, 1.0);
        for (int h = 0; h < k; ++h) {
            const double x = 2.0 * (h % columns) + 0.5, y = 2.0 * (h / columns) + 0.5;
            std::vector<std::unique_ptr<G3Point>> points;
            GArrayCollection contour(5, 5);
            const double xy[5][2] = {{x, y}, {x + 1, y}, {x + 1, y + 1}, {x, y + 1}, {x, y}};
            for (const auto& p : xy) {
                points.emplace_back(new G3Point(p[0], p[1], 0.5));
                contour.add(points.back().get());
            }
            maker.AddHoleContour(&contour, &up);
        }
        state.ResumeTiming();
        maker.MakeHoles();
        state.PauseTiming();
        facets = slab->GetFacetCount();
        state.ResumeTiming();
    }
    state.counters["holes"] = k;
    state.counters["facets"] = facets;
}

BENCHMARK(BM_MakeHoles)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
    trelvik_bench::ScalingReporter reporter("holes");
    return trelvik_bench::RunWithReporter(argc, argv, reporter);
}
