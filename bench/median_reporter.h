#pragma once

#include <benchmark/benchmark.h>
#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace lumo::bench {

// The usual console report on standard error, keeping each benchmark's median.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    MedianReporter()
        : benchmark::ConsoleReporter(OO_Tabular) {
        SetOutputStream(&std::cerr);
        SetErrorStream(&std::cerr);
    }
    void ReportRuns(const std::vector<Run>& reports) override {
        for (const Run& run : reports) {
            if (run.error_occurred)
                failed = true;
            else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(reports);
    }

    bool failed = false;
    std::map<std::string, double> medians;
};

// A benchmark program's main: runs the registered benchmarks and prints the medians of
// `measured` and `reference` (ms) on one line of standard output. Returns the exit code.
inline int runAndPrintMedians(int argc, char** argv, const char* program, const char* measured,
                              const char* reference) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto first = reporter.medians.find(measured);
    const auto second = reporter.medians.find(reference);
    if (reporter.failed || first == reporter.medians.end() || second == reporter.medians.end()) {
        std::fprintf(stderr, "%s: a benchmark failed or did not run\n", program);
        return 1;
    }
    std::printf("%.3f %.3f\n", first->second, second->second);
    return 0;
}

} // namespace lumo::bench
