#pragma once
// The console reporter, keeping what every run measured for the table of
// ratios a program prints after its last run. A program registers its
// workloads and hands main over to RunAndPrint with its own table.
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include <benchmark/benchmark.h>

namespace Bench {

// What one run reported, as the console printed it.
struct RunFigures {
    std::string function; // the name it was registered under
    std::string name;     // with its arguments
    bool iteration;       // a run of its own, not one of the library's aggregates
    double realTime;      // in the run's time unit
    std::map<std::string, double> counters;

    // Zero for a counter the run did not set.
    double Counter(const std::string& counter) const
    {
        auto it = counters.find(counter);
        return it == counters.end() ? 0.0 : it->second;
    }
};

class FigureReporter : public benchmark::ConsoleReporter {
public:
    explicit FigureReporter(OutputOptions options) : ConsoleReporter(options) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            RunFigures figures{run.run_name.function_name,
                               run.benchmark_name(),
                               run.run_type == Run::RT_Iteration,
                               run.GetAdjustedRealTime(),
                               {}};
            for (const auto& [counter, value] : run.counters) {
                figures.counters[counter] = value.value;
            }
            m_runs.push_back(std::move(figures));
        }
    }

    // In the order the runs ended.
    const std::vector<RunFigures>& Runs() const { return m_runs; }

private:
    std::vector<RunFigures> m_runs;
};

// Colours on a terminal, plain columns where the output is kept.
inline benchmark::ConsoleReporter::OutputOptions ConsoleOptions()
{
    return isatty(STDOUT_FILENO) != 0 ? benchmark::ConsoleReporter::OO_Defaults
                                      : benchmark::ConsoleReporter::OO_Tabular;
}

// The rest of main: runs what was registered, then prints the table from
// every run's figures. Returns main's exit code.
inline int RunAndPrint(int argc, char** argv, benchmark::ConsoleReporter::OutputOptions options,
                       const std::function<void(const std::vector<RunFigures>&)>& printTable)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    FigureReporter reporter(options);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printTable(reporter.Runs());
    benchmark::Shutdown();
    return 0;
}

} // namespace Bench
