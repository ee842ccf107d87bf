#pragma once
// Prints every repetition as the console reporter does, then a summary of
// each measured figure (median and spread over the repetitions, per peer) and
// the ratios kiv / peer of the medians (below 1: the pool is faster).
//
// A figure is a counter of a run named "Workload/peer[/threads]..."; its row
// is the workload, the thread count and the counter's name.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

namespace Bench {

class SummaryReporter : public benchmark::ConsoleReporter {
public:
    explicit SummaryReporter(OutputOptions options) : ConsoleReporter(options) {}

    void ReportRuns(const std::vector<Run>& runs) override;
    void PrintSummary() const;

private:
    using SamplesByPeer = std::map<std::string, std::vector<double>>;
    // Rows in the order the workloads ran.
    SamplesByPeer& Row(const std::string& row);

    std::vector<std::pair<std::string, SamplesByPeer>> m_rows;
};

} // namespace Bench
