// Hole bridging: Link of a square outline with 256, 1024 and 4096 square
// holes, laid out in a regular grid and in a random (jittered) layout. After
// the table it prints, for each layout, the per-edge cost and the time ratio
// between consecutive sizes (4x the holes: about 4x for n log n, 16x for a
// quadratic search).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/mesh/G3EdgeList.h>
#include <trelvik/mesh/G3Shell.h>
#include <trelvik/mesh/G3Vertex.h>

#include "ratio_reporter.h"

namespace {

const double kXYPlane[4] = {0.0, 0.0, 1.0, 0.0};

struct Square {
    double x0, y0, x1, y1;
};

// g x g holes in unit cells of an outline [0, g] x [0, g]; random: each hole
// has a random size and position inside its cell and the set a random order.
std::vector<Square> Layout(int g, bool random) {
    std::vector<Square> holes;
    std::mt19937 rng(12345u + static_cast<unsigned>(g));
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int i = 0; i < g; ++i)
        for (int j = 0; j < g; ++j) {
            if (!random) {
                holes.push_back({i + 0.25, j + 0.25, i + 0.75, j + 0.75});
                continue;
            }
            const double w = 0.2 + 0.5 * u(rng), h = 0.2 + 0.5 * u(rng);
            const double x = i + 0.05 + (0.9 - w) * u(rng), y = j + 0.05 + (0.9 - h) * u(rng);
            holes.push_back({x, y, x + w, y + h});
        }
    if (random) std::shuffle(holes.begin(), holes.end(), rng);
    return holes;
}

// The set that Link receives: the outline first, then the holes (clockwise,
// inner count 1), classified as the classification would, envelopes formed.
class LinkInput {
public:
    LinkInput(int g, bool random) {
        AddRing({0, 0, double(g), double(g)}, true);
        for (const Square& s : Layout(g, random)) AddRing(s, false);
    }

    void Fill(GArrayCollection* set) {
        for (std::size_t k = 0; k < rings.size(); ++k) {
            std::vector<int> flags(4, 1);
            G3EdgeList* c = new G3EdgeList(4, rings[k].data(), flags.data(), nullptr, nullptr, 1, 1);
            c->SetPlane(kXYPlane);
            c->FormEnvelope();
            c->SetContourType(k == 0 ? CONTOUR_TYPE_OUTER : CONTOUR_TYPE_INNER);
            if (k != 0) c->SetInCount(1);
            set->add(c);
        }
    }

    int Edges() const { return static_cast<int>(rings.size()) * 4; }

private:
    void AddRing(const Square& s, bool ccw) {
        std::vector<G3Vertex*> r = {shell.AddVertex(s.x0, s.y0, 0), shell.AddVertex(s.x1, s.y0, 0),
                                    shell.AddVertex(s.x1, s.y1, 0), shell.AddVertex(s.x0, s.y1, 0)};
        if (!ccw) std::reverse(r.begin(), r.end());
        rings.push_back(r);
    }

    G3Shell shell;
    std::vector<std::vector<G3Vertex*>> rings;
};

void Clear(GArrayCollection* set) {
    for (int i = 0; i < set->size(); ++i) delete set->get(i);
    set->clear();
}

void BM_Link(benchmark::State& state, bool random) {
    const int g = static_cast<int>(state.range(0));
    LinkInput input(g, random);
    GArrayCollection set;
    for (auto _ : state) {
        state.PauseTiming();
        Clear(&set);
        input.Fill(&set);
        state.ResumeTiming();
        G3EdgeList::Link(&set, nullptr, 0x40);
        benchmark::DoNotOptimize(set.size());
    }
    if (set.size() != 1) state.SkipWithError("not every hole was bridged");
    Clear(&set);
    state.counters["holes"] = g * g;
    state.counters["edges"] = input.Edges();
}

void BM_LinkGrid(benchmark::State& state) { BM_Link(state, false); }
void BM_LinkRandom(benchmark::State& state) { BM_Link(state, true); }

// Each size is run five times and reported by its median, so that a burst
// of load on a shared machine does not decide a ratio. The repetitions of
// all sizes run interleaved in a random order (unless the command line says
// otherwise): a machine whose speed drifts from minute to minute then slows
// every size alike instead of the sizes that happened to run late.
BENCHMARK(BM_LinkGrid)->Arg(16)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_LinkRandom)->Arg(16)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    const std::string interleave = "--benchmark_enable_random_interleaving";
    std::vector<char*> args(argv, argv + argc);
    if (std::none_of(args.begin(), args.end(), [&](const char* a) { return std::string(a).rfind(interleave, 0) == 0; }))
        args.insert(args.begin() + 1, const_cast<char*>("--benchmark_enable_random_interleaving=true"));
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    trelvik_bench::ScalingReporter reporter("edges");
    return trelvik_bench::RunWithReporter(count, args.data(), reporter);
}
