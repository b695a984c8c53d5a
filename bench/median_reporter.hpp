#pragma once
// Runs the registered benchmarks and keeps each one's median (in the unit it
// was registered with), so a bench can print its ratio against the baseline
// it measured in the same run.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace velmora::bench {

class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs)
            if (run.aggregate_name == "median") {
                medians[run.run_name.function_name] = run.GetAdjustedRealTime();
                cpu_medians[run.run_name.function_name] = run.GetAdjustedCPUTime();
            }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians;
    // The time on this thread's CPU: steadier than the wall clock where
    // the machine is shared, for benches that run on one thread.
    std::map<std::string, double> cpu_medians;
};

}  // namespace velmora::bench
