#include "tools/kivnode-sim/SessionReport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "tools/kivnode-sim/InstanceNames.h"
#include "tools/kivnode-sim/RoundTrip.h"

namespace KivNodeSim {
namespace {

using nlohmann::json;

const RequestPath kPaths[] = {RequestPath::Framework, RequestPath::Copy,    RequestPath::Bypass,
                              RequestPath::Skipped,   RequestPath::Refused, RequestPath::Unserved,
                              RequestPath::NotSent};

double Percentile(std::vector<double> values, double share)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const auto at = static_cast<size_t>(std::lround(share * static_cast<double>(values.size() - 1)));
    return values[std::min(at, values.size() - 1)];
}

struct InstanceSummary {
    uint32_t requests = 0;
    std::map<RequestPath, uint32_t> paths;
    std::vector<double> nodeMs;
    uint32_t monitored = 0;
};

std::map<uint32_t, InstanceSummary> ByInstance(const SessionRecord& record)
{
    std::map<uint32_t, InstanceSummary> summary;
    for (const RequestRecord& r : record.requests) {
        InstanceSummary& s = summary[r.instance];
        ++s.requests;
        ++s.paths[r.path];
        if (r.sent && !r.calls.empty()) {
            s.nodeMs.push_back(NodeMilliseconds(r));
        }
        s.monitored += r.monitored ? 1 : 0;
    }
    return summary;
}

std::map<std::string, uint64_t> PublishedByTag(const SessionRecord& record)
{
    std::map<std::string, uint64_t> tags;
    for (const RequestRecord& r : record.requests) {
        for (const PublishedValue& v : r.published) {
            ++tags[v.name];
        }
    }
    for (const PublishedValue& v : record.unattributed) {
        ++tags[v.name];
    }
    return tags;
}

// Warnings of the node by message, numbers left out so that one kind counts once.
std::map<std::string, uint32_t> WarningKinds(const SessionRecord& record)
{
    std::map<std::string, uint32_t> kinds;
    for (const LogLine& line : record.nodeLog) {
        if (line.message.compare(0, 7, "[ WARN]") != 0) {
            continue;
        }
        std::string kind;
        for (char c : line.message) {
            if (c == '\n') {
                break;
            }
            if (c < '0' || c > '9') {
                kind += c;
            } else if (kind.empty() || kind.back() != '#') {
                kind += '#';
            }
        }
        ++kinds[kind];
    }
    return kinds;
}

uint32_t Timeouts(const SessionRecord& record)
{
    uint32_t count = 0;
    for (const LogLine& line : record.nodeLog) {
        count += line.message.find("timeout occured") != std::string::npos ? 1 : 0;
    }
    return count;
}

} // namespace

double NodeMilliseconds(const RequestRecord& r)
{
    Clock total = 0;
    Clock last  = -1;
    for (const ProcessCall& call : r.calls) {
        if (call.start != last) { // calls of one round share the round's time
            total += call.end - call.start;
            last = call.start;
        }
    }
    return static_cast<double>(std::max<Clock>(total - r.frameworkTime, 0)) / 1e6;
}

json SummaryJson(const SessionRecord& record, const std::vector<CheckResult>& checks)
{
    json doc;
    doc["scenario"]   = record.scenario.name;
    doc["node"]       = record.nodePath;
    doc["frames"]     = record.scenario.frames;
    doc["durationMs"] = static_cast<double>(record.duration) / 1e6;
    if (!record.setupError.empty()) {
        doc["setupError"] = record.setupError;
    }
    if (record.aborted) {
        doc["aborted"] = record.abortReason;
    }
    json instances = json::array();
    for (const auto& entry : ByInstance(record)) {
        json paths;
        for (RequestPath path : kPaths) {
            paths[PathName(path)] = entry.second.paths.count(path) ? entry.second.paths.at(path) : 0;
        }
        instances.push_back({{"instance", entry.first},
                             {"name", NameOfInstance(entry.first)},
                             {"requests", entry.second.requests},
                             {"paths", paths},
                             {"nodeMsMedian", Percentile(entry.second.nodeMs, 0.5)},
                             {"nodeMsP99", Percentile(entry.second.nodeMs, 0.99)},
                             {"monitoredTransforms", entry.second.monitored}});
    }
    doc["instances"]                   = instances;
    doc["timeouts"]                    = Timeouts(record);
    doc["nodeLog"]                     = {{"errors", record.nodeErrors}, {"warnings", WarningKinds(record)}};
    doc["published"]                   = PublishedByTag(record);
    const std::vector<BoxError> errors = TrackedBoxErrors(record);
    std::vector<double> values;
    values.reserve(errors.size());
    for (const BoxError& e : errors) {
        values.push_back(e.error);
    }
    doc["roundTripError"] = {
        {"frames", errors.size()},
        {"medianPixels", Percentile(values, 0.5)},
        {"maxPixels", values.empty() ? 0.0 : *std::max_element(values.begin(), values.end())}};
    const RoundTrip trip = JudgeRoundTrip(record);
    auto kind            = [](const RoundTripKind& k) {
        return json{{"reported", k.reported}, {"published", k.published}};
    };
    doc["boxes"] = {{"faces", kind(trip.faces)},
                    {"bodies", kind(trip.bodies)},
                    {"tracked", kind(trip.tracked)},
                    {"roundTripMedianPixels", trip.medianError},
                    {"roundTripMaxPixels", trip.maxError}};
    if (!record.footage.empty()) {
        doc["footage"] = {{"source", record.footage}, {"error", record.footageError}};
    }
    json list = json::array();
    for (const CheckResult& check : checks) {
        list.push_back(
            {{"check", check.name}, {"status", StatusName(check.status)}, {"detail", check.detail}});
    }
    doc["checks"]  = list;
    doc["verdict"] = AllHold(checks) ? "PASS" : "FAIL";
    return doc;
}

void PrintSummary(std::ostream& out, const SessionRecord& record, const std::vector<CheckResult>& checks)
{
    char line[512];
    out << "kivnode-sim run: scenario \"" << record.scenario.name << "\", " << record.scenario.frames
        << " frames at " << record.scenario.fps << " fps, node " << record.nodePath << "\n";
    if (!record.footage.empty()) {
        out << "  footage: " << record.footage << ", analysed by the OpenCV framework\n";
    }
    if (!record.footageError.empty()) {
        out << "  the footage could not be read on; the session ended there: " << record.footageError << "\n";
    }
    if (!record.setupError.empty()) {
        out << "  the session could not start: " << record.setupError << "\n";
    }
    if (record.aborted) {
        out << "  the session stopped early: " << record.abortReason << "\n";
    }
    out << "\nrequests by instance (node ms: its own time per request, framework work left out)\n";
    (void)std::snprintf(line, sizeof(line), "  %-8s %-16s %5s %9s %5s %6s %7s %7s %8s %8s %8s %8s\n",
                        "instance", "name", "sent", "framework", "copy", "bypass", "skipped", "refused",
                        "unserved", "not sent", "median", "p99");
    out << line;
    const std::map<uint32_t, InstanceSummary> instances = ByInstance(record);
    uint32_t monitored                                  = 0;
    for (const auto& entry : instances) {
        const InstanceSummary& s = entry.second;
        auto n                   = [&s](RequestPath p) { return s.paths.count(p) ? s.paths.at(p) : 0u; };
        (void)std::snprintf(line, sizeof(line), "  %-8u %-16s %5u %9u %5u %6u %7u %7u %8u %8u %8.3f %8.3f\n",
                            entry.first, NameOfInstance(entry.first), s.requests - n(RequestPath::NotSent),
                            n(RequestPath::Framework), n(RequestPath::Copy), n(RequestPath::Bypass),
                            n(RequestPath::Skipped), n(RequestPath::Refused), n(RequestPath::Unserved),
                            n(RequestPath::NotSent), Percentile(s.nodeMs, 0.5), Percentile(s.nodeMs, 0.99));
        out << line;
        monitored += s.monitored;
    }
    out << "\nmonitored transforms: " << monitored << ", time-outs: " << Timeouts(record) << "\n";
    const std::map<std::string, uint32_t> warnings = WarningKinds(record);
    uint32_t warningLines                          = 0;
    for (const auto& kind : warnings) {
        warningLines += kind.second;
    }
    out << "node log: " << record.nodeErrors << " errors, " << warningLines << " warnings of "
        << warnings.size() << " kinds (--json lists them, --verbose shows every line)\n";
    out << "\npublished tags (set-metadata entries over the session)\n";
    for (const auto& entry : PublishedByTag(record)) {
        (void)std::snprintf(line, sizeof(line), "  %-60s %6llu\n", entry.first.c_str(),
                            static_cast<unsigned long long>(entry.second));
        out << line;
    }
    const RoundTrip trip = JudgeRoundTrip(record);
    (void)std::snprintf(
        line, sizeof(line),
        "\nboxes the framework reported / the node published: faces %llu / %llu, bodies %llu / "
        "%llu, tracked %llu / %llu\nround-trip error of the reported boxes (analysis pixels): "
        "median %.2f, max %.2f over %zu boxes\n",
        static_cast<unsigned long long>(trip.faces.reported),
        static_cast<unsigned long long>(trip.faces.published),
        static_cast<unsigned long long>(trip.bodies.reported),
        static_cast<unsigned long long>(trip.bodies.published),
        static_cast<unsigned long long>(trip.tracked.reported),
        static_cast<unsigned long long>(trip.tracked.published), trip.medianError, trip.maxError,
        static_cast<size_t>(trip.found));
    out << line;
    const std::vector<BoxError> errors = TrackedBoxErrors(record);
    std::vector<double> values;
    values.reserve(errors.size());
    for (const BoxError& e : errors) {
        values.push_back(e.error);
    }
    if (!HasGroundTruth(record.scenario)) {
        values.clear();
    }
    (void)std::snprintf(
        line, sizeof(line),
        "\nround-trip error of the tracked box (active-array pixels): median %.0f, max %.0f over "
        "%zu frames\n",
        Percentile(values, 0.5), values.empty() ? 0.0 : *std::max_element(values.begin(), values.end()),
        values.size());
    if (HasGroundTruth(record.scenario)) {
        out << line;
    }
    out << "\nchecks\n";
    uint32_t failed = 0, held = 0;
    for (const CheckResult& check : checks) {
        out << "  " << StatusName(check.status) << "  " << check.name << ": " << check.detail << "\n";
        failed += check.status == CheckStatus::Fail ? 1 : 0;
        held += check.status == CheckStatus::Pass ? 1 : 0;
    }
    out << "\nverdict: " << (AllHold(checks) ? "PASS" : "FAIL") << " (" << held << " held, " << failed
        << " failed, " << (checks.size() - held - failed) << " not applicable)\n";
}

} // namespace KivNodeSim
