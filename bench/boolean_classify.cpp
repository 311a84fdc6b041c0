// Classification of two cut spheres against each other: the vertex passes
// (flood and random rays) and the facet passes (facets on the cut curve
// classed by a ray from a point inside them), with the rays reaching the
// other operand's facets through the ray index or by a scan of the whole
// list per ray. Prints the time per vertex at each size and the ratio
// between sizes, then the time of the index beside the scan's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/operations/G3BooleanCalculator.h>
#include <trelvik/operations/G3BooleanRecords.h>

#include "ratio_reporter.h"
#include "sphere_fixture.h"

namespace {

// Two spheres of about `facets` triangles each, prepared and cut as a
// Boolean does, with the vertex classes the cut leaves (the curve SURF_ON,
// the rest SURF_UNKNOWN) kept to be put back before each pass.
class CutPair : public G3BooleanCalculator {
public:
    explicit CutPair(long facets) {
        const double centre[3] = {0.55, 0.31, 0.17};
        a.reset(trelvik_bench::MakeSphereSurface(facets));
        b.reset(trelvik_bench::MakeSphereSurface(facets, 0.9, centre));
        first = a.get();
        second = b.get();
        OpenBoolean();
        Divide();
        MergeSurfaceAndIntersectionTree(first, &firstBox);
        MergeSurfaceAndIntersectionTree(second, &secondBox);
        for (G3Surface* s : {first, second})
            for (int i = 0; i < s->GetVertexCount(); ++i) cutClasses.push_back(Record(s, i)->GetClass());
    }
    ~CutPair() {
        CloseBoolean(first);
        CloseBoolean(second);
    }

    int Vertices() const { return first->GetVertexCount() + second->GetVertexCount(); }

    void Reset() {
        std::size_t k = 0;
        for (G3Surface* s : {first, second})
            for (int i = 0; i < s->GetVertexCount(); ++i) Record(s, i)->SetClass(cutClasses[k++]);
    }

    void Classify(bool indexed) {
        classifyIndexed = indexed;
        ClassifyVertices(first, second->GetFacetList());
        ClassifyVertices(second, first->GetFacetList());
        ClassifyFacets(first, second->GetFacetList());
        ClassifyFacets(second, first->GetFacetList());
    }

private:
    static G3BooleanVertexData* Record(G3Surface* s, int i) {
        return G3BooleanVertexData::Of(static_cast<G3Vertex*>(s->GetVertexList()->get(i)));
    }

    std::unique_ptr<G3Surface> a, b;
    std::vector<SURF_CLASSIFY> cutClasses;
};

CutPair& PairOf(long facets) {
    static std::map<long, std::unique_ptr<CutPair>> cache;
    auto& pair = cache[facets];
    if (!pair) pair.reset(new CutPair(facets));
    return *pair;
}

void Run(benchmark::State& state, bool indexed) {
    CutPair& pair = PairOf(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        pair.Reset();
        state.ResumeTiming();
        pair.Classify(indexed);
    }
    state.counters["vertices"] = pair.Vertices();
}

void BM_ClassifyIndexed(benchmark::State& state) { Run(state, true); }
void BM_ClassifyPlain(benchmark::State& state) { Run(state, false); }

// Facets per sphere: 2k to 128k.
void Sizes(benchmark::internal::Benchmark* b) {
    for (long facets : {2L << 10, 8L << 10, 32L << 10, 128L << 10}) b->Arg(facets);
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_ClassifyIndexed)->Apply(Sizes);
BENCHMARK(BM_ClassifyPlain)->Apply(Sizes);

// The scaling table, then the index's time beside the scan's per size.
class Reporter : public trelvik_bench::ScalingReporter {
public:
    // Processor time: the benchmarks share the machine with other work.
    Reporter() : ScalingReporter("vertices", Clock::Cpu) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (trelvik_bench::IsReportedRun(run)) times[run.benchmark_name()] = run.GetAdjustedCPUTime();
        ScalingReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ScalingReporter::Finalize();
        std::printf("\n%-32s %14s %14s %8s\n", "facets per sphere", "index cpu (ms)", "scan cpu (ms)", "ratio");
        const std::string index = "BM_ClassifyIndexed", scan = "BM_ClassifyPlain";
        std::map<long, std::pair<double, double>> rows;
        for (const auto& [name, time] : times) {
            if (name.compare(0, index.size(), index) != 0) continue;
            auto other = times.find(scan + name.substr(index.size()));
            if (other == times.end() || time <= 0) continue;
            rows.emplace(std::stol(name.substr(index.size() + 1)), std::make_pair(time, other->second));
        }
        for (const auto& [facets, row] : rows)
            std::printf("%-32ld %14.2f %14.2f %7.2fx\n", facets, row.first, row.second, row.second / row.first);
    }

private:
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    Reporter reporter;
    return trelvik_bench::RunWithReporter(argc, argv, reporter);
}
