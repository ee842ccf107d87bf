/*
 * Gathers the counters of every repetition while the benchmarks run and prints them at the end as
 * two tables. ReportRuns takes workload, peer and argument from the run's name and files each
 * counter value under a row, then under its peer. PrintSummary reduces those samples to medians,
 * so it has to come after the benchmarks have run.
 */
#include "bench/ThreadPoolBenchReport.h"

#include <algorithm>
#include <cstdio>

namespace Bench {

namespace {

const char* const kPeers[] = {"kiv", "tbb", "asio", "floor"};

// Takes a copy, as sorting would reorder the caller's samples. They must not be empty: the even
// branch reads n / 2 - 1. For 10, 1, 3, 2 it gives 2.5.
double Median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    const size_t n = samples.size();
    return n % 2 == 1 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2.0;
}

// Drops decimals as the value grows, to keep cells narrow: 1.234 gives 1.23, 12.34 gives 12.3 and
// 123.4 gives 123.
std::string Format(double value)
{
    char text[32];
    if (value >= 100.0) {
        std::snprintf(text, sizeof(text), "%.0f", value);
    } else if (value >= 10.0) {
        std::snprintf(text, sizeof(text), "%.1f", value);
    } else {
        std::snprintf(text, sizeof(text), "%.2f", value);
    }
    return text;
}

// Keeps empty parts and returns at least one, so parts[0] exists even for an empty name.
std::vector<std::string> Split(const std::string& name)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t slash = name.find('/', start);
        parts.push_back(name.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) {
            return parts;
        }
        start = slash + 1;
    }
}

} // namespace

void SummaryReporter::ReportRuns(const std::vector<Run>& runs)
{
    std::vector<Run> iterations;
    for (const Run& run : runs) {
        // The summary gives median and spread; the library's own aggregates
        // (mean, standard deviation) would only repeat it less plainly.
        if (run.run_type != Run::RT_Iteration) {
            continue;
        }
        // Kept before the error check, so a failed run still reaches the console but adds no
        // samples.
        iterations.push_back(run);
        if (run.error_occurred) {
            continue;
        }
        const std::vector<std::string> parts = Split(run.benchmark_name());
        if (parts.size() < 2) {
            continue;
        }
        std::string row = parts[0];
        // Only a part that starts with a digit is an argument: Throughput/tbb/4 becomes the row
        // "Throughput N=4", while library suffixes such as real_time are left out.
        if (parts.size() > 2 && !parts[2].empty() && parts[2][0] >= '0' && parts[2][0] <= '9') {
            row += " N=" + parts[2];
        }
        for (const auto& [counter, value] : run.counters) {
            Row(row + " " + counter)[parts[1]].push_back(value.value);
        }
    }
    if (!iterations.empty()) {
        ConsoleReporter::ReportRuns(iterations);
    }
}

// Searches in order and appends when nothing matches, so the tables list rows in the order they
// first appeared.
SummaryReporter::SamplesByPeer& SummaryReporter::Row(const std::string& row)
{
    for (auto& [name, byPeer] : m_rows) {
        if (name == row) {
            return byPeer;
        }
    }
    m_rows.emplace_back(row, SamplesByPeer());
    return m_rows.back().second;
}

void SummaryReporter::PrintSummary() const
{
    std::printf("\nMedian [min - max] over the repetitions\n");
    std::printf("%-36s", "figure");
    for (const char* peer : kPeers) {
        std::printf(" %24s", peer);
    }
    std::printf("\n");
    for (const auto& [row, byPeer] : m_rows) {
        std::printf("%-36s", row.c_str());
        for (const char* peer : kPeers) {
            auto it = byPeer.find(peer);
            if (it == byPeer.end() || it->second.empty()) {
                std::printf(" %24s", "-");
                continue;
            }
            const auto [least, most] = std::minmax_element(it->second.begin(), it->second.end());
            const std::string cell =
                Format(Median(it->second)) + " [" + Format(*least) + " - " + Format(*most) + "]";
            std::printf(" %24s", cell.c_str());
        }
        std::printf("\n");
    }

    std::printf("\nRatios kiv / peer of the medians (below 1: the pool is faster or leaner)\n");
    std::printf("%-36s %10s %10s %10s\n", "figure", "tbb", "asio", "floor");
    for (const auto& [row, byPeer] : m_rows) {
        auto kiv = byPeer.find("kiv");
        if (kiv == byPeer.end() || kiv->second.empty()) {
            continue;
        }
        const double kivMedian = Median(kiv->second);
        std::printf("%-36s", row.c_str());
        for (const char* peer : {"tbb", "asio", "floor"}) {
            auto it                 = byPeer.find(peer);
            const double peerMedian = it == byPeer.end() || it->second.empty() ? 0.0 : Median(it->second);
            // A peer without samples counts as 0, and so does a true median of 0, such as no
            // allocations; both print a dash instead of dividing by zero.
            if (peerMedian <= 0.0) {
                std::printf(" %10s", "-");
            } else {
                std::printf(" %10.2f", kivMedian / peerMedian);
            }
        }
        std::printf("\n");
    }
}

} // namespace Bench
