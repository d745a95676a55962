#pragma once
// A console reporter that also remembers each benchmark's real time per
// iteration, so that a benchmark program can print the ratio between ours and
// a baseline measured in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>

namespace voxbench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs)
            if (r.run_type == Run::RT_Iteration || r.aggregate_name == "median")
                times_[r.run_name.function_name] = r.GetAdjustedRealTime();
    }
    double time(const std::string& name) const
    {
        auto it = times_.find(name);
        return it == times_.end() ? 0.0 : it->second;
    }
    // Prints "label: ours / baseline = R (target op T)".
    void PrintRatio(const char* label, const std::string& ours, const std::string& base, const char* target) const
    {
        const double a = time(ours), b = time(base);
        if (a > 0 && b > 0)
            std::printf("%s: %s / %s = %.2f  (target: %s)\n", label, ours.c_str(), base.c_str(), a / b, target);
    }

private:
    std::map<std::string, double> times_;
};

// Initializes the library and runs the registered benchmarks: on `reporter`,
// or on the library's own reporter when --benchmark_format=... is given.
// Returns the exit code when main is done (that format asked for, or an
// argument the library does not know); nothing when `reporter` holds the
// times for main's ratios (main then calls benchmark::Shutdown()).
inline std::optional<int> RunBenchmarks(int& argc, char** argv, RatioReporter& reporter)
{
    bool formatted = false;
    for (int i = 1; i < argc; ++i)
        formatted = formatted || std::strncmp(argv[i], "--benchmark_format", 18) == 0;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    if (formatted) {
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        return 0;
    }
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return std::nullopt;
}

} // namespace voxbench
