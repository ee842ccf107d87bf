/*
 * Renders a finished session twice from the same three inputs, the record, the gathered statistics
 * and the check results: once as a JSON document and once as a text table. Both renderings take
 * their counts, percentiles and verdict through the same helpers, so the two agree. Nothing is
 * judged here: the checks arrive with their results, and the verdict is what AllHold makes of
 * them.
 */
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

// The paths SummaryJson writes for an instance. It loops over this table and not over the counted
// paths, so a path that never occurred still appears, with 0. A new RequestPath has to be added
// here and, by hand, as a column in PrintSummary.
const RequestPath kPaths[] = {RequestPath::Framework, RequestPath::Copy,    RequestPath::Bypass,
                              RequestPath::Skipped,   RequestPath::Refused, RequestPath::Unserved,
                              RequestPath::NotSent};

// Counts of a path in an instance's figures.
uint64_t Count(const InstanceStats& s, RequestPath path)
{
    // find and not operator[]: the map is const and holds only the paths that occurred, so a
    // missing entry means zero.
    auto it = s.paths.find(path);
    return it == s.paths.end() ? 0 : it->second;
}

// The histograms hold nanoseconds and the report shows microseconds: a percentile of 12500 becomes
// 12.5. The share is a fraction, so 0.99 asks for p99.
double Micros(const LogHistogram& nanos, double share)
{
    return nanos.Percentile(share) / 1000.0;
}

// Adds up the occurrences of each kind: two kinds seen 3 and 4 times give 7 lines, where
// warningKinds.size() gives 2.
uint64_t WarningLines(const SessionRecord& record)
{
    uint64_t lines = 0;
    for (const auto& kind : record.nodeLog.warningKinds) {
        lines += kind.second;
    }
    return lines;
}

} // namespace

// Fields that depend on the session (setupError, aborted, footage) are left out when they do not
// apply, not written as null, so a script must test for the key. Renaming or dropping a field here
// calls for a higher kSummarySchemaVersion.
json SummaryJson(const SessionRecord& record, const SessionStats& stats,
                 const std::vector<CheckResult>& checks)
{
    json doc;
    doc["schemaVersion"] = kSummarySchemaVersion;
    doc["scenario"]      = record.scenario.name;
    doc["node"]          = record.nodePath;
    doc["frames"]        = record.scenario.frames;
    doc["framesPlayed"]  = record.framesPlayed;
    // Nanoseconds to milliseconds, keeping the fraction: 2500400000 becomes 2500.4.
    doc["durationMs"]    = static_cast<double>(record.duration) / 1e6;
    if (!record.setupError.empty()) {
        doc["setupError"] = record.setupError;
    }
    // The value is the reason and not a flag; that the key is there at all says the session was
    // aborted.
    if (record.aborted) {
        doc["aborted"] = record.abortReason;
    }
    doc["interrupted"] = record.interrupted;
    json instances     = json::array();
    // A std::map, so the instances come out in ascending order of their ids on each run.
    for (const auto& entry : stats.Instances()) {
        const InstanceStats& s = entry.second;
        json paths;
        for (RequestPath path : kPaths) {
            paths[PathName(path)] = Count(s, path);
        }
        instances.push_back(
            {{"instance", entry.first},
             {"name", NameOfInstance(entry.first)},
             {"requests", s.requests},
             {"paths", paths},
             {"nodeOwnUs", {{"median", Micros(s.nodeOwnNs, 0.5)}, {"p99", Micros(s.nodeOwnNs, 0.99)}}},
             {"wallUs", {{"median", Micros(s.wallNs, 0.5)}, {"p99", Micros(s.wallNs, 0.99)}}},
             {"monitoredTransforms", s.monitored}});
    }
    doc["instances"]           = instances;
    doc["timeouts"]            = record.nodeLog.timeouts;
    doc["nodeLog"]             = {{"errors", record.nodeErrors}, {"warnings", record.nodeLog.warningKinds}};
    doc["published"]           = stats.PublishedByTag();
    const LogHistogram& errors = stats.BoxErrors();
    const RoundTrip trip       = stats.Boxes();
    auto kind                  = [](const RoundTripKind& k) {
        return json{{"reported", k.reported}, {"published", k.published}};
    };
    // These distances are in pixels of the analysis image, unlike roundTripError below, which is
    // in active-array pixels; the two cannot be compared directly.
    doc["boxes"] = {{"faces", kind(trip.faces)},
                    {"bodies", kind(trip.bodies)},
                    {"tracked", kind(trip.tracked)},
                    {"roundTripMedianPixels", trip.medianError},
                    {"roundTripMaxPixels", trip.maxError}};
    if (!record.footage.empty()) {
        doc["footage"] = {{"source", record.footage}, {"error", record.footageError}};
    }
    // Written even for a scenario without a ground truth, where PrintSummary drops its line. A
    // reader should look at frames first: with 0 frames the median and the maximum say nothing.
    doc["roundTripError"] = {
        {"frames", errors.Count()}, {"medianPixels", errors.Percentile(0.5)}, {"maxPixels", errors.Max()}};
    json list = json::array();
    for (const CheckResult& check : checks) {
        list.push_back({{"id", check.id},
                        {"check", check.name},
                        {"status", StatusName(check.status)},
                        {"detail", check.detail}});
    }
    doc["checks"]  = list;
    doc["verdict"] = AllHold(checks) ? "PASS" : "FAIL";
    return doc;
}

void PrintSummary(std::ostream& out, const SessionRecord& record, const SessionStats& stats,
                  const std::vector<CheckResult>& checks)
{
    // One buffer serves all the formatted rows, so each must reach the stream before the next
    // snprintf overwrites it. A row too long for it is cut at 511 characters and does not overrun.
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
    if (record.interrupted) {
        out << "  stopped by Ctrl-C after frame " << record.framesPlayed << " of " << record.scenario.frames
            << "; the checks judge the frames played\n";
    }
    out << "\nrequests by instance (node own us: host-thread CPU time in the node, the stand-ins and the\n"
           "tool's recording left out; wall us: the whole process call; median and p99)\n";
    (void)std::snprintf(line, sizeof(line), "  %-8s %-16s %5s %9s %5s %6s %7s %7s %8s %8s %8s %8s %8s %8s\n",
                        "instance", "name", "sent", "framework", "copy", "bypass", "skipped", "refused",
                        "unserved", "not sent", "own med", "own p99", "wall med", "wall p99");
    out << line;
    // Summed while the rows are printed, so the total can only be shown after the loop.
    uint64_t monitored = 0;
    for (const auto& entry : stats.Instances()) {
        const InstanceStats& s = entry.second;
        // Widened to unsigned long long because uint64_t is a different type on some platforms and
        // %llu accepts just this one. The "sent" column is derived from it: 30 requests of which 2
        // were not sent print 28. It cannot go below zero, since SessionStats counts a request and
        // its path together.
        auto n                 = [&s](RequestPath p) { return static_cast<unsigned long long>(Count(s, p)); };
        (void)std::snprintf(
            line, sizeof(line),
            "  %-8u %-16s %5llu %9llu %5llu %6llu %7llu %7llu %8llu %8llu %8.1f %8.1f %8.1f %8.1f\n",
            entry.first, NameOfInstance(entry.first),
            static_cast<unsigned long long>(s.requests) - n(RequestPath::NotSent), n(RequestPath::Framework),
            n(RequestPath::Copy), n(RequestPath::Bypass), n(RequestPath::Skipped), n(RequestPath::Refused),
            n(RequestPath::Unserved), n(RequestPath::NotSent), Micros(s.nodeOwnNs, 0.5),
            Micros(s.nodeOwnNs, 0.99), Micros(s.wallNs, 0.5), Micros(s.wallNs, 0.99));
        out << line;
        monitored += s.monitored;
    }
    out << "\nmonitored transforms: " << monitored << ", time-outs: " << record.nodeLog.timeouts << "\n";
    out << "node log: " << record.nodeErrors << " errors, " << WarningLines(record) << " warnings of "
        << record.nodeLog.warningKinds.size() << " kinds (--json lists them, --verbose shows every line)\n";
    out << "\npublished tags (set-metadata entries over the session)\n";
    for (const auto& entry : stats.PublishedByTag()) {
        (void)std::snprintf(line, sizeof(line), "  %-60s %6llu\n", entry.first.c_str(),
                            static_cast<unsigned long long>(entry.second));
        out << line;
    }
    const RoundTrip trip = stats.Boxes();
    (void)std::snprintf(
        line, sizeof(line),
        "\nboxes the framework reported / the node published: faces %llu / %llu, bodies %llu / "
        "%llu, tracked %llu / %llu\nround-trip error of the reported boxes (analysis pixels): "
        "median %.2f, max %.2f over %llu boxes\n",
        static_cast<unsigned long long>(trip.faces.reported),
        static_cast<unsigned long long>(trip.faces.published),
        static_cast<unsigned long long>(trip.bodies.reported),
        static_cast<unsigned long long>(trip.bodies.published),
        static_cast<unsigned long long>(trip.tracked.reported),
        static_cast<unsigned long long>(trip.tracked.published), trip.medianError, trip.maxError,
        static_cast<unsigned long long>(trip.found));
    out << line;
    const LogHistogram& errors = stats.BoxErrors();
    (void)std::snprintf(
        line, sizeof(line),
        "\nround-trip error of the tracked box (active-array pixels): median %.0f, max %llu over "
        "%llu frames\n",
        errors.Percentile(0.5), static_cast<unsigned long long>(errors.Max()),
        static_cast<unsigned long long>(errors.Count()));
    // The line was formatted above in any case; without a ground truth there is no error to speak
    // of, so it is not printed.
    if (HasGroundTruth(record.scenario)) {
        out << line;
    }
    out << "\nchecks\n";
    // Only failures and passes are counted. The verdict line takes the rest as not applicable: of
    // 12 checks with 9 held and 1 failed, 2 remain.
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
