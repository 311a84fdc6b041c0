// Delaunay construction of the triangulation kernel beside CGAL's
// Delaunay_triangulation_2 (Epick kernel) on the same points, in one run.
//
// Cases: 1e5 and 1e6 uniform random points, a 1000 x 1000 grid, 1e5 points
// on a circle. Each case reports the build time (making the vertices and
// triangulating them; tearing down is not timed), by the wall clock and by
// the thread's CPU time (steadier on a shared machine), and two memory figures per
// point: the peak of the resident set during the build over the resident
// set before it (what the build really touched), and the peak of live heap
// bytes as the allocator reports them (which also counts reserved but
// untouched address space, such as the alignment slack of large blocks; the
// kernel maps its large arrays past the heap and counts them itself, and
// its figure is added: the sum of the two peaks, an upper bound on the peak
// of the sum). A summary after the run prints our time
// against CGAL's and the growth from 1e5 to 1e6 random points.
//
// The coordinates are chosen so that the kernel's absolute tolerance only
// removes true degeneracies: random points in [0, 1e4)^2, the grid at unit
// spacing, the circle of radius 1e4.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <fstream>

#include <atomic>
#include <chrono>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <new>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <trelvik/terrain/detail/G3TDelaunayBuilder.h>
#include <trelvik/terrain/detail/G3TMemory.h>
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

// Resident-set figures of this process in bytes: the current size and the
// peak since the last ResetPeakResident (Linux: writing 5 to clear_refs
// resets the peak to the current size).
long long ReadStatusKb(const char* key)
{
    std::ifstream f("/proc/self/status");
    std::string line;
    const std::string k(key);
    while (std::getline(f, line))
        if (line.compare(0, k.size(), k) == 0)
            return std::atoll(line.c_str() + k.size() + 1);
    return 0;
}
void ResetPeakResident()
{
    std::ofstream f("/proc/self/clear_refs");
    f << "5";
}
long long ResidentBytes() { return ReadStatusKb("VmRSS") * 1024; }
long long PeakResidentBytes() { return ReadStatusKb("VmHWM") * 1024; }

struct MemoryProbe {
    long long heapBase = 0;
    long long mappedBase = 0;
    long long residentBase = 0;
    void Start()
    {
        // Both builds start cold: memory freed by earlier iterations goes
        // back to the system first, so neither side is timed on pages that
        // the other (or its own previous run) already faulted in.
        malloc_trim(0);
        ResetPeakResident();
        residentBase = ResidentBytes();
        heapBase = g_LiveBytes.load();
        g_PeakBytes.store(heapBase);
        trelvik::detail::g3t_memory::ResetMappedPeak();
        mappedBase = static_cast<long long>(trelvik::detail::g3t_memory::Mapped().live.load());
    }
    double HeapPerPoint(std::size_t n) const
    {
        const long long mapped =
            static_cast<long long>(trelvik::detail::g3t_memory::Mapped().peak.load()) - mappedBase;
        return static_cast<double>(g_PeakBytes.load() - heapBase + mapped) / n;
    }
    double ResidentPerPoint(std::size_t n) const
    {
        return static_cast<double>(PeakResidentBytes() - residentBase) / n;
    }
};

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

// CPU time of the calling thread (user and system, page faults included):
// on a loaded machine it is steadier than the wall clock, which also counts
// the time other processes held the core.
double ThreadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

struct Figures {
    double seconds = 0.0; // best build time
    double cpuSeconds = 0.0; // best build CPU time
    double residentPerPoint = 0.0;
    double heapPerPoint = 0.0;
    std::size_t triangles = 0;
};
std::map<std::pair<int, bool>, Figures> g_Figures; // (case, is CGAL)

void Record(benchmark::State& state, int c, bool cgal, double seconds, double cpuSeconds, const MemoryProbe& probe,
    std::size_t n, std::size_t triangles)
{
    Figures& f = g_Figures[{c, cgal}];
    if (f.seconds == 0.0 || seconds < f.seconds)
        f.seconds = seconds;
    if (f.cpuSeconds == 0.0 || cpuSeconds < f.cpuSeconds)
        f.cpuSeconds = cpuSeconds;
    f.residentPerPoint = std::max(f.residentPerPoint, probe.ResidentPerPoint(n));
    f.heapPerPoint = std::max(f.heapPerPoint, probe.HeapPerPoint(n));
    f.triangles = triangles;
    state.counters["resident_B_per_point"] = f.residentPerPoint;
    state.counters["heap_B_per_point"] = f.heapPerPoint;
    state.counters["triangles"] = static_cast<double>(triangles);
}

void BM_Ours(benchmark::State& state)
{
    const int c = static_cast<int>(state.range(0));
    const Points& pts = CasePoints(c);
    for (auto _ : state) {
        MemoryProbe probe;
        probe.Start();
        const double c0 = ThreadCpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        auto* mesh = new trelvik::detail::G3TMesh;
        for (const auto& p : pts)
            mesh->MakeVertex(p.first, p.second);
        trelvik::detail::G3TDelaunayBuilder(mesh).Build();
        const auto t1 = std::chrono::steady_clock::now();
        const double cpu = ThreadCpuSeconds() - c0;
        const double s = std::chrono::duration<double>(t1 - t0).count();
        state.SetIterationTime(s);
        const std::size_t triangles = mesh->GetTriangleCount();
        Record(state, c, false, s, cpu, probe, pts.size(), triangles);
        delete mesh;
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
        MemoryProbe probe;
        probe.Start();
        const double c0 = ThreadCpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        auto* dt = new Delaunay;
        dt->insert(cgalPoints.begin(), cgalPoints.end());
        const auto t1 = std::chrono::steady_clock::now();
        const double cpu = ThreadCpuSeconds() - c0;
        const double s = std::chrono::duration<double>(t1 - t0).count();
        state.SetIterationTime(s);
        const std::size_t triangles = dt->number_of_faces();
        Record(state, c, true, s, cpu, probe, pts.size(), triangles);
        delete dt;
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
    std::printf("\n%-16s %10s %10s %7s %16s %16s %10s %10s %7s\n", "case", "ours ms", "CGAL ms", "ratio",
        "ours B/pt RSS/heap", "CGAL B/pt RSS/heap", "ours cpu", "CGAL cpu", "ratio");
    for (int c : {kRandom1e5, kRandom1e6, kGrid, kCircle}) {
        auto ours = g_Figures.find({c, false});
        auto cgal = g_Figures.find({c, true});
        if (ours == g_Figures.end())
            continue;
        const Figures& o = ours->second;
        if (cgal != g_Figures.end()) {
            const Figures& g = cgal->second;
            std::printf("%-16s %10.1f %10.1f %7.2f %9.0f/%-6.0f %9.0f/%-6.0f %10.1f %10.1f %7.2f\n", kCaseNames[c],
                o.seconds * 1e3, g.seconds * 1e3, o.seconds / g.seconds, o.residentPerPoint, o.heapPerPoint,
                g.residentPerPoint, g.heapPerPoint, o.cpuSeconds * 1e3, g.cpuSeconds * 1e3,
                o.cpuSeconds / g.cpuSeconds);
        } else {
            std::printf("%-16s %10.1f %10s %7s %9.0f/%-6.0f %16s\n", kCaseNames[c], o.seconds * 1e3, "-", "-",
                o.residentPerPoint, o.heapPerPoint, "-");
        }
    }
    auto a = g_Figures.find({kRandom1e5, false});
    auto b = g_Figures.find({kRandom1e6, false});
    if (a != g_Figures.end() && b != g_Figures.end())
        std::printf("ours, random 1e5 -> 1e6: time grows %.2fx\n", b->second.seconds / a->second.seconds);
    auto ca = g_Figures.find({kRandom1e5, true});
    auto cb = g_Figures.find({kRandom1e6, true});
    if (ca != g_Figures.end() && cb != g_Figures.end())
        std::printf("CGAL, random 1e5 -> 1e6: time grows %.2fx\n", cb->second.seconds / ca->second.seconds);
    std::printf("times (wall and thread CPU) are the best of the iterations; memory the largest\n");

    // The targets: time against CGAL on random points and on the circle,
    // and memory per point at 1e6 random points.
    std::printf("\n%-40s %9s %9s  %s\n", "target", "measured", "limit", "");
    auto timeTarget = [](int c, double limit) {
        auto o = g_Figures.find({c, false});
        auto g = g_Figures.find({c, true});
        if (o == g_Figures.end() || g == g_Figures.end() || g->second.seconds <= 0)
            return;
        const double ratio = o->second.seconds / g->second.seconds;
        std::printf("%-40s %8.2fx %8.2fx  %s\n", (std::string(kCaseNames[c]) + ": time / CGAL").c_str(), ratio,
            limit, ratio <= limit ? "ok" : "OVER");
    };
    timeTarget(kRandom1e6, 0.9);
    timeTarget(kCircle, 1.0);
    if (b != g_Figures.end()) {
        const double bytes = std::max(b->second.residentPerPoint, b->second.heapPerPoint);
        std::printf("%-40s %9.0f %9.0f  %s\n", "random 1e6: bytes per point (RSS, heap)", bytes, 200.0,
            bytes <= 200.0 ? "ok" : "OVER");
    }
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
