// Vertex welding: RemoveEqualsVertex on a triangle soup of a sphere (every
// triangle with its own three vertices, so each point of the sphere comes
// about six times) of about 1e5 and 1e6 facets, beside the same welding
// through a caller's 24-cell point hash; Update at the weld level (welding,
// normals, doubled edges, orientation) on the same soups; and Explode of a
// row of separate spheres of 24 facets each (1e4 and 1e5 facets, so about
// 400 and 4000 components). After the table it prints the time per facet
// and the ratio between the two sizes: ten times the facets, so n log n
// gives a little over 10x and a quadratic cost 100x.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include <trelvik/foundation/GCollection.h>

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

void BM_UpdateWeldLevel(benchmark::State& state) {
    const int rings = RingsFor(static_cast<int>(state.range(0)));
    int facets = 0;
    int vertices = 0;
    for (auto _ : state) {
        state.PauseTiming();
        G3Surface* s = SphereSoup(rings);
        facets = s->GetFacetCount();
        state.ResumeTiming();
        s->Update(G3Surface::CHECK_LEVEL_WELD);
        state.PauseTiming();
        vertices = s->GetVertexCount();
        delete s;
        state.ResumeTiming();
    }
    state.counters["facets"] = facets;
    state.counters["vertices"] = vertices;
}

// About n facets as a row of small spheres of 24 triangles each (4 rings),
// each welded into one component; Explode splits them apart.
G3Surface* SphereRow(int facets) {
    const int rings = 4;
    const int count = facets / (2 * rings * (rings - 1));
    G3Surface* row = new G3Surface();
    for (int k = 0; k < count; ++k) {
        G3Surface* sphere = SphereSoup(rings);
        sphere->Update(G3Surface::CHECK_LEVEL_WELD);
        double shift[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {3.0 * k, 0, 0, 1}};
        sphere->Transformation(shift);
        row->Copy(sphere);
        delete sphere;
    }
    return row;
}

void BM_Explode(benchmark::State& state) {
    G3Surface* row = SphereRow(static_cast<int>(state.range(0)));
    int parts = 0;
    for (auto _ : state) {
        GArrayCollection out(1024, 1024);
        parts = row->Explode(&out);
        state.PauseTiming();
        for (int i = 0; i < out.size(); ++i) delete out.get(i);
        out.clear();
        state.ResumeTiming();
    }
    state.counters["facets"] = row->GetFacetCount();
    state.counters["components"] = parts;
    delete row;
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
BENCHMARK(BM_UpdateWeldLevel)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);
BENCHMARK(BM_Explode)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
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
