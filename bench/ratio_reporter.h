// Console reporters shared by the benchmark programs. After the usual table,
// RatioReporter prints the time of each kernel benchmark beside the time of
// its reference and the ratio between them; ScalingReporter prints, for each
// benchmark run over several sizes, the cost per element and the ratio of
// each size's time to the time of the size before it.
#ifndef TRELVIK_BENCH_RATIO_REPORTER_H
#define TRELVIK_BENCH_RATIO_REPORTER_H

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace trelvik_bench {

// Whether a run is the one to report: a single run as it is, repeated runs
// by their median.
inline bool IsReportedRun(const benchmark::BenchmarkReporter::Run& run) {
    if (run.run_type == benchmark::BenchmarkReporter::Run::RT_Iteration) return run.repetitions <= 1;
    return run.aggregate_name == "median";
}

// Pairs are (kernel benchmark name prefix, reference name prefix); the rest
// of the names (arguments, thread counts) must match. With kNoLimit the
// ratios are printed without a verdict.
constexpr double kNoLimit = 0.0;

class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(std::vector<std::pair<std::string, std::string>> pairs, double limit)
        : m_pairs(std::move(pairs)), m_limit(limit) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (IsReportedRun(run)) m_times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-44s %14s %14s %8s", "kernel / reference", "kernel", "reference", "ratio");
        if (m_limit > 0) std::printf("  (limit %.1fx)", m_limit);
        std::printf("\n");
        for (const auto& [name, time] : m_times) {
            for (const auto& [kernel, reference] : m_pairs) {
                if (name.compare(0, kernel.size(), kernel) != 0) continue;
                const std::string other = reference + name.substr(kernel.size());
                auto it = m_times.find(other);
                if (it == m_times.end() || it->second <= 0) continue;
                const double ratio = time / it->second;
                const char* verdict = m_limit <= 0 ? "" : ratio <= m_limit ? "ok" : "OVER";
                std::printf("%-44s %14.2f %14.2f %7.2fx  %s\n", name.c_str(), time, it->second, ratio, verdict);
            }
        }
    }

private:
    std::vector<std::pair<std::string, std::string>> m_pairs;
    double m_limit;
    std::map<std::string, double> m_times;
};

// Groups the runs of each benchmark function that set the counter `size`
// (the number of elements the run handled), by rising size (runs of one
// size in the order they ran), and prints the time per element, the ratio
// of each time to the one before it and the ratio an n log n cost would
// give. Rising size, not the order of the runs, so that sizes whose
// repetitions were interleaved still read in order.
class ScalingReporter : public benchmark::ConsoleReporter {
public:
    enum class Clock { Real, Cpu };

    explicit ScalingReporter(std::string size = "edges", Clock clock = Clock::Real)
        : m_size(std::move(size)), m_clock(clock) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (!IsReportedRun(run)) continue;
            auto size = run.counters.find(m_size);
            if (size == run.counters.end() || size->second.value <= 0) continue;
            const double time = m_clock == Clock::Cpu ? run.GetAdjustedCPUTime() : run.GetAdjustedRealTime();
            const double seconds = time / benchmark::GetTimeUnitMultiplier(run.time_unit);
            m_results[run.run_name.function_name].push_back({size->second.value, seconds});
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        const std::string perElement = "ns per element";
        std::printf("\n%-28s %10s %12s %16s %14s %10s\n", "benchmark", m_size.c_str(),
                    m_clock == Clock::Cpu ? "cpu (ms)" : "time (ms)", perElement.c_str(), "ratio to prev",
                    "n log n");
        for (auto& [name, list] : m_results) {
            std::stable_sort(list.begin(), list.end(),
                             [](const Point& a, const Point& b) { return a.size < b.size; });
            for (std::size_t i = 0; i < list.size(); ++i) {
                const Point& p = list[i];
                std::printf("%-28s %10.0f %12.3f %16.1f", name.c_str(), p.size, p.seconds * 1e3,
                            p.seconds * 1e9 / p.size);
                if (i == 0 || list[i - 1].seconds <= 0 || list[i - 1].size <= 1) {
                    std::printf(" %14s %10s\n", "-", "-");
                    continue;
                }
                const double n0 = list[i - 1].size, n1 = p.size;
                const double nlogn = n1 * std::log(n1) / (n0 * std::log(n0));
                std::printf(" %13.2fx %9.2fx\n", p.seconds / list[i - 1].seconds, nlogn);
            }
        }
    }

private:
    struct Point {
        double size;
        double seconds;
    };
    std::string m_size;
    Clock m_clock;
    std::map<std::string, std::vector<Point>> m_results;
};

inline int RunWithReporter(int argc, char** argv, benchmark::BenchmarkReporter& reporter) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace trelvik_bench

#endif
