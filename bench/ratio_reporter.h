// Console reporter that, after the usual table, prints the time of each
// kernel benchmark divided by the time of its reference, side by side.
#ifndef TRELVIK_BENCH_RATIO_REPORTER_H
#define TRELVIK_BENCH_RATIO_REPORTER_H

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace trelvik_bench {

// Pairs are (kernel benchmark name prefix, reference name prefix); the rest
// of the names (arguments, thread counts) must match.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(std::vector<std::pair<std::string, std::string>> pairs, double limit)
        : m_pairs(std::move(pairs)), m_limit(limit) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        // Repetitions overwrite each other; aggregates (_mean, _median...)
        // carry their own names and pair up the same way.
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median")
                m_times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-44s %14s %14s %8s  (limit %.1fx)\n", "kernel / reference", "kernel",
                    "reference", "ratio", m_limit);
        for (const auto& [name, time] : m_times) {
            for (const auto& [kernel, reference] : m_pairs) {
                if (name.compare(0, kernel.size(), kernel) != 0) continue;
                const std::string other = reference + name.substr(kernel.size());
                auto it = m_times.find(other);
                if (it == m_times.end() || it->second <= 0) continue;
                const double ratio = time / it->second;
                std::printf("%-44s %14.2f %14.2f %7.2fx  %s\n", name.c_str(), time, it->second, ratio,
                            ratio <= m_limit ? "ok" : "OVER");
            }
        }
    }

private:
    std::vector<std::pair<std::string, std::string>> m_pairs;
    double m_limit;
    std::map<std::string, double> m_times;
};

inline int RunWithRatios(int argc, char** argv, RatioReporter& reporter) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace trelvik_bench

#endif
