// Vertex welding: RemoveEqualsVertex on a triangle soup of a sphere (every
// triangle with its own three vertices, so each point of the sphere comes
// about six times) of about 1e5 and 1e6 facets, beside the same welding
// through a caller's 24-cell point hash. After the table it prints the time
// per facet and the ratio between the two sizes: ten times the facets, so
// n log n gives a little over 10x and a quadratic cost 100x.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include <trelvik/foundation/GEnvelope.h>
#include <trelvik/mesh/G3PointHash.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Vertex.h>

#include "ratio_reporter.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// A unit sphere of `rings` latitude bands and `rings` longitudes, as a soup
// of 2 * rings * (rings - 1) triangles: quads between the bands split into
// two triangles, fans at the poles.
G3Surface* SphereSoup(int rings) {
    auto point = [rings](int band, int lon, double* p) {
        const double theta = kPi * band / rings;
        const double phi = 2.0 * kPi * (lon % rings) / rings;
        p[0] = std::sin(theta) * std::cos(phi);
        p[1] = std::sin(theta) * std::sin(phi);
        p[2] = std::cos(theta);
    };
    const int facets = 2 * rings * (rings - 1);
    G3Surface* s = new G3Surface(3 * facets, 0, facets);
    auto triangle = [&](int b0, int l0, int b1, int l1, int b2, int l2) {
        double p[3];
        G3Vertex* v[3];
        point(b0, l0, p);
        v[0] = s->AddVertex(p, 0);
        point(b1, l1, p);
        v[1] = s->AddVertex(p, 0);
        point(b2, l2, p);
        v[2] = s->AddVertex(p, 0);
        s->AddFacet(3, v, 1);
    };
    for (int b = 0; b < rings; ++b) {
        for (int l = 0; l < rings; ++l) {
            if (b == 0) {
                triangle(0, 0, 1, l, 1, l + 1);
            } else if (b == rings - 1) {
                triangle(b, l, rings, 0, b, l + 1);
            } else {
                triangle(b, l, b + 1, l, b + 1, l + 1);
                triangle(b, l, b + 1, l + 1, b, l + 1);
            }
        }
    }
    return s;
}

// Rings for about n facets.
int RingsFor(int n) { return static_cast<int>(std::lround(std::sqrt(n / 2.0))); }

template <bool kHash>
void Weld(benchmark::State& state) {
    const int rings = RingsFor(static_cast<int>(state.range(0)));
    int facets = 0;
    int vertices = 0;
    for (auto _ : state) {
        state.PauseTiming();
        G3Surface* s = SphereSoup(rings);
        facets = s->GetFacetCount();
        state.ResumeTiming();
        if (kHash) {
            GEnvelope box;
            s->FormEnvelope(&box);
            G3PointHash hash(24, box.GetMin(), box.GetMax(), 1e-6);
            s->RemoveEqualsVertex(&hash);
            s->RemoveUnused();
        } else {
            s->RemoveEqualsVertex();
        }
        state.PauseTiming();
        vertices = s->GetVertexCount();
        delete s;
        state.ResumeTiming();
    }
    state.counters["facets"] = facets;
    state.counters["vertices"] = vertices;
}

void BM_RemoveEqualsVertex(benchmark::State& state) { Weld<false>(state); }
void BM_RemoveEqualsVertexPointHash24(benchmark::State& state) { Weld<true>(state); }

// Repeated runs report their median (the machine may be shared).
BENCHMARK(BM_RemoveEqualsVertex)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->Repetitions(3);
BENCHMARK(BM_RemoveEqualsVertexPointHash24)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
    trelvik_bench::ScalingReporter reporter("facets");
    return trelvik_bench::RunWithReporter(argc, argv, reporter);
}
