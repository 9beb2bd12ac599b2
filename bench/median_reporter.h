#pragma once

#include <benchmark/benchmark.h>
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

} // namespace lumo::bench
