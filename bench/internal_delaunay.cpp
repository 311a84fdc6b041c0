// Delaunay construction of the triangulation kernel beside CGAL's
// Delaunay_triangulation_2 (Epick kernel) on the same points, in one run.
//
// Cases: 1e5 and 1e6 uniform random points, a 1000 x 1000 grid, 1e5 points
// on a circle. Each case reports the build time (making the vertices and
// triangulating them; tearing down is not timed) and the peak heap growth
// per point during the build. A summary after the run prints our time
// against CGAL's and the growth from 1e5 to 1e6 random points.
//
// The coordinates are chosen so that the kernel's absolute tolerance only
// removes true degeneracies: random points in [0, 1e4)^2, the grid at unit
// spacing, the circle of radius 1e4.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <trelvik/terrain/detail/G3TDelaunayBuilder.h>
#include <trelvik/terrain/detail/G3TMesh.h>

#if defined(TRELVIK_HAVE_CGAL)
#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#endif

// ---------------------------------------------------------------------------
// Heap accounting: every operator new / delete of the program goes through
// these, so the peak of live heap bytes during one build can be read.

namespace {
std::atomic<long long> g_LiveBytes{0};
std::atomic<long long> g_PeakBytes{0};

void* CountedAlloc(std::size_t size, std::size_t align)
{
    void* p = align > alignof(std::max_align_t) ? std::aligned_alloc(align, (size + align - 1) / align * align)
                                                 : std::malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    const long long live = g_LiveBytes.fetch_add(static_cast<long long>(malloc_usable_size(p))) +
        static_cast<long long>(malloc_usable_size(p));
    long long peak = g_PeakBytes.load();
    while (live > peak && !g_PeakBytes.compare_exchange_weak(peak, live)) {
    }
    return p;
}

void CountedFree(void* p)
{
    if (!p)
        return;
    g_LiveBytes.fetch_sub(static_cast<long long>(malloc_usable_size(p)));
    std::free(p);
}
} // namespace

void* operator new(std::size_t n) { return CountedAlloc(n, 0); }
void* operator new[](std::size_t n) { return CountedAlloc(n, 0); }
void* operator new(std::size_t n, std::align_val_t a) { return CountedAlloc(n, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t n, std::align_val_t a) { return CountedAlloc(n, static_cast<std::size_t>(a)); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
    try {
        return CountedAlloc(n, 0);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept
{
    try {
        return CountedAlloc(n, 0);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept { CountedFree(p); }
void operator delete[](void* p) noexcept { CountedFree(p); }
void operator delete(void* p, std::size_t) noexcept { CountedFree(p); }
void operator delete[](void* p, std::size_t) noexcept { CountedFree(p); }
void operator delete(void* p, std::align_val_t) noexcept { CountedFree(p); }
void operator delete[](void* p, std::align_val_t) noexcept { CountedFree(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { CountedFree(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { CountedFree(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { CountedFree(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { CountedFree(p); }

namespace {

using Points = std::vector<std::pair<double, double>>;

enum Case { kRandom1e5, kRandom1e6, kGrid, kCircle };
const char* const kCaseNames[] = {"random 1e5", "random 1e6", "grid 1000x1000", "circle 1e5"};

const Points& CasePoints(int c)
{
    static std::map<int, Points> cache;
    auto it = cache.find(c);
    if (it != cache.end())
        return it->second;
    Points pts;
    switch (c) {
    case kRandom1e5:
    case kRandom1e6: {
        const std::size_t n = c == kRandom1e5 ? 100000 : 1000000;
        std::mt19937_64 rng(12345);
        std::uniform_real_distribution<double> u(0.0, 1e4);
        pts.resize(n);
        for (auto& p : pts) {
            p.first = u(rng);
            p.second = u(rng);
        }
        break;
    }
    case kGrid:
        for (int i = 0; i < 1000; ++i)
            for (int j = 0; j < 1000; ++j)
                pts.emplace_back(i, j);
        break;
    case kCircle: {
        const std::size_t n = 100000;
        const double pi = std::acos(-1.0);
        for (std::size_t k = 0; k < n; ++k)
            pts.emplace_back(1e4 * std::cos(2 * pi * k / n), 1e4 * std::sin(2 * pi * k / n));
        break;
    }
    }
    return cache.emplace(c, std::move(pts)).first->second;
}

struct Figures {
    double seconds = 0.0; // best build time
    double bytesPerPoint = 0.0;
    std::size_t triangles = 0;
};
std::map<std::pair<int, bool>, Figures> g_Figures; // (case, is CGAL)

void Record(int c, bool cgal, double seconds, double bytesPerPoint, std::size_t triangles)
{
    Figures& f = g_Figures[{c, cgal}];
    if (f.seconds == 0.0 || seconds < f.seconds)
        f.seconds = seconds;
    f.bytesPerPoint = bytesPerPoint;
    f.triangles = triangles;
}

void BM_Ours(benchmark::State& state)
{
    const int c = static_cast<int>(state.range(0));
    const Points& pts = CasePoints(c);
    for (auto _ : state) {
        const long long base = g_LiveBytes.load();
        g_PeakBytes.store(base);
        const auto t0 = std::chrono::steady_clock::now();
        auto* mesh = new trelvik::detail::G3TMesh;
        for (const auto& p : pts)
            mesh->MakeVertex(p.first, p.second);
        trelvik::detail::G3TDelaunayBuilder(mesh).Build();
        const auto t1 = std::chrono::steady_clock::now();
        const double s = std::chrono::duration<double>(t1 - t0).count();
        state.SetIterationTime(s);
        const double bpp = static_cast<double>(g_PeakBytes.load() - base) / pts.size();
        const std::size_t triangles = mesh->GetTriangleCount();
        delete mesh;
        Record(c, false, s, bpp, triangles);
        state.counters["bytes_per_point"] = bpp;
        state.counters["triangles"] = static_cast<double>(triangles);
    }
}

#if defined(TRELVIK_HAVE_CGAL)
using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Delaunay = CGAL::Delaunay_triangulation_2<Kernel>;

void BM_Cgal(benchmark::State& state)
{
    const int c = static_cast<int>(state.range(0));
    const Points& pts = CasePoints(c);
    std::vector<Kernel::Point_2> cgalPoints;
    cgalPoints.reserve(pts.size());
    for (const auto& p : pts)
        cgalPoints.emplace_back(p.first, p.second);
    for (auto _ : state) {
        const long long base = g_LiveBytes.load();
        g_PeakBytes.store(base);
        const auto t0 = std::chrono::steady_clock::now();
        auto* dt = new Delaunay;
        dt->insert(cgalPoints.begin(), cgalPoints.end());
        const auto t1 = std::chrono::steady_clock::now();
        const double s = std::chrono::duration<double>(t1 - t0).count();
        state.SetIterationTime(s);
        const double bpp = static_cast<double>(g_PeakBytes.load() - base) / pts.size();
        const std::size_t triangles = dt->number_of_faces();
        delete dt;
        Record(c, true, s, bpp, triangles);
        state.counters["bytes_per_point"] = bpp;
        state.counters["triangles"] = static_cast<double>(triangles);
    }
}
#endif

void Register()
{
    for (int c : {kRandom1e5, kRandom1e6, kGrid, kCircle}) {
        const int iterations = c == kRandom1e6 || c == kGrid ? 3 : 5;
        benchmark::RegisterBenchmark((std::string("ours/") + kCaseNames[c]).c_str(), BM_Ours)
            ->Arg(c)
            ->UseManualTime()
            ->Iterations(iterations)
            ->Unit(benchmark::kMillisecond);
#if defined(TRELVIK_HAVE_CGAL)
        benchmark::RegisterBenchmark((std::string("cgal/") + kCaseNames[c]).c_str(), BM_Cgal)
            ->Arg(c)
            ->UseManualTime()
            ->Iterations(iterations)
            ->Unit(benchmark::kMillisecond);
#endif
    }
}

void Summary()
{
    std::printf("\n%-16s %12s %12s %8s %14s %14s\n", "case", "ours ms", "CGAL ms", "ratio", "ours B/point",
        "CGAL B/point");
    for (int c : {kRandom1e5, kRandom1e6, kGrid, kCircle}) {
        auto ours = g_Figures.find({c, false});
        auto cgal = g_Figures.find({c, true});
        if (ours == g_Figures.end())
            continue;
        if (cgal != g_Figures.end())
            std::printf("%-16s %12.1f %12.1f %8.2f %14.0f %14.0f\n", kCaseNames[c], ours->second.seconds * 1e3,
                cgal->second.seconds * 1e3, ours->second.seconds / cgal->second.seconds,
                ours->second.bytesPerPoint, cgal->second.bytesPerPoint);
        else
            std::printf("%-16s %12.1f %12s %8s %14.0f %14s\n", kCaseNames[c], ours->second.seconds * 1e3, "-", "-",
                ours->second.bytesPerPoint, "-");
    }
    auto a = g_Figures.find({kRandom1e5, false});
    auto b = g_Figures.find({kRandom1e6, false});
    if (a != g_Figures.end() && b != g_Figures.end())
        std::printf("ours, random 1e5 -> 1e6: time grows %.2fx\n", b->second.seconds / a->second.seconds);
}

} // namespace

int main(int argc, char** argv)
{
    Register();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Summary();
    return 0;
}
