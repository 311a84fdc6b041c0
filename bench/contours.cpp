// Contour extraction: RemoveSelfIntersections of a random self-crossing
// polygon of 10000 to 80000 segments (the Boolean rule), and
// AddFacets of a square outline carrying 500, 1000 and 2000 bridged square
// holes. After the table it prints the time per edge and the ratio between
// consecutive sizes: each size doubles the edges, so n log n gives a little
// over 2x and a quadratic step 4x.
//
// A random outline of 100 to 800 vertices scattered over a square crosses
// itself about n^2 / 10 times and falls apart into thousands of contours:
// its RemoveSelfIntersections is timed without and with remeshing (the
// classification and bridging of the pieces), and the time of each
// remeshing run is printed beside the split alone.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/mesh/G3EdgeList.h>
#include <trelvik/mesh/G3Surface.h>
#include <trelvik/mesh/G3Vertex.h>

#include "ratio_reporter.h"

namespace {

const double kXYPlane[4] = {0.0, 0.0, 1.0, 0.0};

void Clear(GArrayCollection* set) {
    for (int i = 0; i < set->size(); ++i) delete set->get(i);
    set->clear();
}

// A random zigzag of n - 2 points climbing the y axis (the sweep axis of
// the XY projection), each at a random x in [0, 10] and a height jittered by
// up to 1.5 steps either way, closed by two points far to the right.
// Segments cross their near neighbours, so the crossings grow linearly with
// n, and the sweep line meets a bounded number of segments at a time. (A
// polygon round a circle, or of uniformly random points, keeps O(n)
// segments under the sweep line at once, and the intersector's active list
// then costs n^2 on its own.)
std::vector<double> TangledPolygon(int n) {
    std::mt19937 rng(4242u + static_cast<unsigned>(n));
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<double> xy;
    const int zigzag = n - 2;
    for (int i = 0; i < zigzag; ++i) {
        xy.push_back(10.0 * u(rng));
        xy.push_back(i + 3.0 * (u(rng) - 0.5));
    }
    xy.push_back(20.0);
    xy.push_back(zigzag + 2.0);
    xy.push_back(20.0);
    xy.push_back(-2.0);
    return xy;
}

G3EdgeList* ContourThrough(G3Surface* s, const std::vector<double>& xy) {
    const int n = static_cast<int>(xy.size() / 2);
    std::vector<G3Vertex*> ring;
    for (int i = 0; i < n; ++i) ring.push_back(s->AddVertex(xy[2 * i], xy[2 * i + 1], 0.0));
    std::vector<int> flags(n, 1);
    G3EdgeList* c = new G3EdgeList(n, ring.data(), flags.data(), nullptr, nullptr, 1, 1);
    c->SetPlane(kXYPlane);
    return c;
}

void BM_RemoveSelfIntersections(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<double> xy = TangledPolygon(n);
    GArrayCollection out;
    int contours = 0;
    for (auto _ : state) {
        state.PauseTiming();
        G3Surface* s = new G3Surface();
        G3EdgeList* c = ContourThrough(s, xy);
        state.ResumeTiming();
        c->RemoveSelfIntersections(&out, s, false, UNION_EDGE_REPLACE_PAIR, 0);
        state.PauseTiming();
        contours = out.size();
        Clear(&out);
        delete c;
        delete s;
        state.ResumeTiming();
    }
    state.counters["edges"] = n;
    state.counters["contours"] = contours;
}

// The loop of one facet: the outline [0, 3h+1] x [0, 3] counter-clockwise
// from v0, a bridge from v0 to the bottom vertex of the first hole, each hole
// (a diamond in its own cell) clockwise, a bridge along y = 1 to the next
// hole's bottom vertex, and after the last hole the bridges back to v0.
void AddBridgedLoop(G3Surface* s, int holes, std::vector<G3Vertex*>* loop) {
    const double width = 3.0 * holes + 1.0;
    G3Vertex* v0 = s->AddVertex(0.0, 0.0, 0.0);
    *loop = {v0, s->AddVertex(width, 0.0, 0.0), s->AddVertex(width, 3.0, 0.0), s->AddVertex(0.0, 3.0, 0.0), v0};
    std::vector<G3Vertex*> bottoms;
    for (int k = 0; k < holes; ++k) {
        const double cx = 3.0 * k + 2.0;
        G3Vertex* b = s->AddVertex(cx, 1.0, 0.0);
        bottoms.push_back(b);
        loop->push_back(b);
        loop->push_back(s->AddVertex(cx - 0.5, 1.5, 0.0));
        loop->push_back(s->AddVertex(cx, 2.0, 0.0));
        loop->push_back(s->AddVertex(cx + 0.5, 1.5, 0.0));
        loop->push_back(b);
    }
    for (int k = holes - 2; k >= 0; --k) loop->push_back(bottoms[k]);
    // The cycle closes from the first hole's bottom back to v0 (index 0);
    // the extra v0 at index 4 is the start of the first bridge.
}

void BM_AddFacets(benchmark::State& state) {
    const int holes = static_cast<int>(state.range(0));
    int edges = 0;
    for (auto _ : state) {
        state.PauseTiming();
        G3Surface* s = new G3Surface();
        std::vector<G3Vertex*> loop;
        AddBridgedLoop(s, holes, &loop);
        std::vector<int> flags(loop.size(), 1);
        GArrayCollection contours;
        G3EdgeList* c = new G3EdgeList(static_cast<int>(loop.size()), loop.data(), flags.data(), nullptr, nullptr,
                                       1, 1);
        edges = c->size();
        contours.add(c);
        state.ResumeTiming();
        s->AddFacets(&contours);
        state.PauseTiming();
        // Every bridge is passed twice through two distinct edges.
        const bool built = s->GetFacetCount() == 1 && s->GetEdgeCount() == edges;
        delete s;
        if (!built) {
            state.SkipWithError("the facet with holes was not built");
            break;
        }
        state.ResumeTiming();
    }
    state.counters["edges"] = edges;
    state.counters["holes"] = holes;
}

// n points uniformly random in [0, 100]^2, joined in the order drawn.
std::vector<double> ScatteredPolygon(int n) {
    std::mt19937 rng(777u + static_cast<unsigned>(n));
    std::uniform_real_distribution<double> u(0.0, 100.0);
    std::vector<double> xy;
    for (int i = 0; i < 2 * n; ++i) xy.push_back(u(rng));
    return xy;
}

void ScatteredRun(benchmark::State& state, bool remesh) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<double> xy = ScatteredPolygon(n);
    GArrayCollection out;
    int contours = 0;
    // One untimed run first: the class pools keep the memory they grow to,
    // so whichever benchmark ran first would pay for it.
    {
        G3Surface* s = new G3Surface();
        G3EdgeList* c = ContourThrough(s, xy);
        c->RemoveSelfIntersections(&out, s, remesh, UNION_EDGE_REPLACE_PAIR, 0);
        Clear(&out);
        delete c;
        delete s;
    }
    for (auto _ : state) {
        state.PauseTiming();
        G3Surface* s = new G3Surface();
        G3EdgeList* c = ContourThrough(s, xy);
        state.ResumeTiming();
        c->RemoveSelfIntersections(&out, s, remesh, UNION_EDGE_REPLACE_PAIR, 0);
        state.PauseTiming();
        contours = out.size();
        Clear(&out);
        delete c;
        delete s;
        state.ResumeTiming();
    }
    state.counters["vertices"] = n;
    state.counters["contours"] = contours;
}

void BM_ScatteredSplit(benchmark::State& state) { ScatteredRun(state, false); }
void BM_ScatteredRemesh(benchmark::State& state) { ScatteredRun(state, true); }

// The scaling table of the edge counts, then each remeshing time beside the
// split of the same outline.
class ContoursReporter : public trelvik_bench::ScalingReporter {
public:
    ContoursReporter() : ScalingReporter("edges", Clock::Cpu) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (trelvik_bench::IsReportedRun(run)) m_times[run.benchmark_name()] = run.GetAdjustedCPUTime();
        ScalingReporter::ReportRuns(runs);
    }

    void Finalize() override {
        ScalingReporter::Finalize();
        std::printf("\n%-36s %12s %12s %8s  (limit 3.0x)\n", "remesh / split", "remesh", "split", "ratio");
        const std::string remesh = "BM_ScatteredRemesh", split = "BM_ScatteredSplit";
        for (const auto& [name, time] : m_times) {
            if (name.compare(0, remesh.size(), remesh) != 0) continue;
            auto it = m_times.find(split + name.substr(remesh.size()));
            if (it == m_times.end() || it->second <= 0) continue;
            const double ratio = time / it->second;
            std::printf("%-36s %12.2f %12.2f %7.2fx  %s\n", name.c_str(), time, it->second, ratio,
                        ratio <= 3.0 ? "ok" : "OVER");
        }
    }

private:
    std::map<std::string, double> m_times;
};

BENCHMARK(BM_ScatteredSplit)->Arg(100)->Arg(200)->Arg(400)->Arg(800)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScatteredRemesh)->Arg(100)->Arg(200)->Arg(400)->Arg(800)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoveSelfIntersections)->Arg(10000)->Arg(20000)->Arg(40000)->Arg(80000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddFacets)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    ContoursReporter reporter;
    return trelvik_bench::RunWithReporter(argc, argv, reporter);
}
