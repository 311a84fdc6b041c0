// Facet-structure operations at 1e4 and 1e5 facets: Triangulate of
// non-convex facets (through GLU), UnionInPlaneFacets of a flat sheet of
// quads whose inner edges are invisible, and the ray-parity orientation
// (OrientNormals2) of a sphere with every second facet reversed. After the
// table each operation's time per facet and the ratio between the two sizes
// are printed; an n log n cost gives about 11.7 for ten times the facets.
#include <trelvik/foundation/GCollection.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Vertex.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "ratio_reporter.h"
#include "sphere_fixture.h"

namespace {

// n separate L-shaped hexagons in z = 0 (each turns both ways: concave).
G3Surface* BuildLShapes(int n) {
    G3Surface* s = new G3Surface(6 * n, 0, n);
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
    for (int k = 0; k < n; ++k) {
        const double x = 3.0 * (k % side);
        const double y = 3.0 * (k / side);
        const double p[6][2] = {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
        G3Vertex* v[6];
        for (int i = 0; i < 6; ++i) v[i] = s->AddVertex(x + p[i][0], y + p[i][1], 0.0);
        s->AddFacet(6, v, 1);
    }
    return s;
}

// A flat sheet of nx by ny unit quads in z = 0 whose inner edges have
// flags 0 (invisible) and outline edges flags 1.
G3Surface* BuildSheet(int nx, int ny) {
    G3Surface* s = new G3Surface((nx + 1) * (ny + 1), 0, nx * ny);
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i) s->AddVertex(i, j, 0.0);
    auto at = [&](int i, int j) { return static_cast<G3Vertex*>(s->GetVertexList()->get(i + (nx + 1) * j)); };
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            G3Vertex* q[4] = {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)};
            int flags[4] = {j == 0, i + 1 == nx, j + 1 == ny, i == 0};
            s->AddFacet(4, q, flags);
        }
    return s;
}

void Report(benchmark::State& state, long facets) {
    state.counters["facets"] = static_cast<double>(facets);
    state.SetComplexityN(facets);
}

void Merge_TriangulateNonConvex(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<G3Surface> s(BuildLShapes(n));
        state.ResumeTiming();
        if (!s->Triangulate(1, 1)) state.SkipWithError("nothing was split");
        state.PauseTiming();
        if (s->GetFacetCount() != 4 * n) state.SkipWithError("wrong triangle count");
        s.reset();
        state.ResumeTiming();
    }
    Report(state, n);
}
BENCHMARK(Merge_TriangulateNonConvex)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

void Merge_UnionInPlaneSheet(benchmark::State& state) {
    const int side = static_cast<int>(std::lround(std::sqrt(static_cast<double>(state.range(0)))));
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<G3Surface> s(BuildSheet(side, side));
        state.ResumeTiming();
        s->UnionInPlaneFacets(0);
        state.PauseTiming();
        if (s->GetFacetCount() != 1) state.SkipWithError("the sheet did not become one facet");
        s.reset();
        state.ResumeTiming();
    }
    Report(state, static_cast<long>(side) * side);
}
BENCHMARK(Merge_UnionInPlaneSheet)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

void Orient_SphereHalfReversed(benchmark::State& state) {
    long facets = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<G3Surface> s(trelvik_bench::MakeSphereSurface(state.range(0)));
        facets = s->GetFacetCount();
        for (int i = 0; i < s->GetFacetCount(); i += 2) static_cast<G3Facet*>(s->GetFacetList()->get(i))->NegPlane();
        state.ResumeTiming();
        s->OrientNormals2(true);
        state.PauseTiming();
        for (int i = 0; i < s->GetFacetCount(); ++i) {
            // Outward: the plane normal points away from the centre.
            const G3Facet* f = static_cast<G3Facet*>(s->GetFacetList()->get(i));
            if (f->GetPlaneD() > 0.0) {
                state.SkipWithError("a facet still faces inwards");
                break;
            }
        }
        s.reset();
        state.ResumeTiming();
    }
    Report(state, facets);
}
BENCHMARK(Orient_SphereHalfReversed)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    trelvik_bench::ScalingReporter reporter("facets");
    return trelvik_bench::RunWithReporter(argc, argv, reporter);
}
