// The segment intersector on random segments and on a polygon outline, point
// hash insertion, and point-in-facet on a large facet. After the table the
// intersector's growth from 1e4 to 1e5 segments is printed next to the
// growth that n log n would give (12.5x; a quadratic sweep gives 100x).
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3LineSegmentIntersector.h>
#include <trelvik/mesh/G3PointHash.h>
#include <trelvik/mesh/G3Vertex.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <random>
#include <vector>

#include "ratio_reporter.h"

namespace {

class Counter : public G3IntersectionPointLoader {
public:
    long count = 0;
    void LoadPoint(const double*, void*, void*, double, double) override { ++count; }
};

// n random segments in the unit square whose length shrinks as 1/sqrt(n),
// so that each meets a few others on average whatever n is.
std::vector<double> RandomSegments(int n)
{
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const double len = 2.0 / std::sqrt(static_cast<double>(n));
    std::vector<double> out;
    for (int k = 0; k < n; ++k) {
        const double x = u(gen), y = u(gen), a = 6.283185307179586 * u(gen);
        out.insert(out.end(), {x, y, 0.0, x + len * std::cos(a), y + len * std::sin(a), 0.0});
    }
    return out;
}

// A closed outline of n segments round a wavy circle; it crosses itself
// nowhere.
std::vector<double> Outline(int n)
{
    std::vector<double> pts;
    for (int k = 0; k < n; ++k) {
        const double a = 6.283185307179586 * k / n;
        const double r = 1.0 + 0.05 * std::sin(37.0 * a);
        pts.insert(pts.end(), {r * std::cos(a), r * std::sin(a), 0.0});
    }
    std::vector<double> out;
    for (int k = 0; k < n; ++k) {
        const int m = (k + 1) % n;
        out.insert(out.end(), {pts[3 * k], pts[3 * k + 1], 0.0, pts[3 * m], pts[3 * m + 1], 0.0});
    }
    return out;
}

void Sweep(benchmark::State& state, const std::vector<double>& segs)
{
    const int n = static_cast<int>(segs.size() / 6);
    long found = 0;
    for (auto _ : state) {
        G3LineSegmentIntersector s(0, 1);
        for (int k = 0; k < n; ++k)
            s.AddSegment(&segs[6 * k], &segs[6 * k + 3], nullptr);
        Counter c;
        s.FindIntersections(&c);
        found = c.count;
        benchmark::DoNotOptimize(found);
    }
    state.counters["crossings"] = static_cast<double>(found);
    state.counters["segments"] = n;
}

void Intersector_Random(benchmark::State& state)
{
    static std::map<int, std::vector<double>> cache;
    const int n = static_cast<int>(state.range(0));
    if (!cache.count(n))
        cache[n] = RandomSegments(n);
    Sweep(state, cache[n]);
}

void Intersector_Outline(benchmark::State& state)
{
    static std::map<int, std::vector<double>> cache;
    const int n = static_cast<int>(state.range(0));
    if (!cache.count(n))
        cache[n] = Outline(n);
    Sweep(state, cache[n]);
}

void PointHash_Add(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const int cells = static_cast<int>(state.range(1));
    std::mt19937 gen(3);
    std::uniform_real_distribution<double> u(0.0, 100.0);
    std::vector<G3Point> points;
    points.reserve(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k)
        points.emplace_back(u(gen), u(gen), u(gen));
    double lo[3] = {0, 0, 0}, hi[3] = {100, 100, 100};
    for (auto _ : state) {
        G3PointHash hash(cells, lo, hi, 1e-6);
        for (G3Point& p : points)
            benchmark::DoNotOptimize(hash.Add(&p));
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void PointInFacet_Large(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::vector<G3Vertex*> vertices;
    std::vector<G3Edge*> edges;
    G3Facet* f = new G3Facet();
    for (int k = 0; k < n; ++k) {
        const double a = 6.283185307179586 * k / n;
        const double r = 1.0 + 0.3 * std::sin(11.0 * a);
        vertices.push_back(new G3Vertex(r * std::cos(a), r * std::sin(a), 0.0));
    }
    for (int k = 0; k < n; ++k) {
        G3Edge* e = new G3Edge(vertices[k], vertices[(k + 1) % n]);
        vertices[k]->AddEdge(e);
        vertices[(k + 1) % n]->AddEdge(e);
        e->SetFacet1(f);
        f->AddEdge(e);
        edges.push_back(e);
    }
    std::mt19937 gen(5);
    std::uniform_real_distribution<double> u(-1.3, 1.3);
    for (auto _ : state) {
        double p[3] = {u(gen), u(gen), 0.0};
        benchmark::DoNotOptimize(f->PointInFacetXY(p, nullptr, nullptr));
    }
    delete f;
    for (G3Edge* e : edges)
        delete e;
    for (G3Vertex* v : vertices)
        delete v;
}

BENCHMARK(Intersector_Random)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(Intersector_Outline)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
// 24 cells per axis as the library's own uses take (about 72 points per
// cell at 1e6 points), and 96 cells (about one point per cell).
BENCHMARK(PointHash_Add)->Args({1000000, 24})->Args({1000000, 96})->Unit(benchmark::kMillisecond);
BENCHMARK(PointInFacet_Large)->Arg(1000);

} // namespace

int main(int argc, char** argv)
{
    trelvik_bench::ScalingReporter reporter("segments");
    return trelvik_bench::RunWithReporter(argc, argv, reporter);
}
