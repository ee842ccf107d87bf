// `kivnode-sim run` end to end: the built node driven through a whole camera
// session by the stand-in host and framework, judged by the tool's checks.
// The default session holds; a behaviour broken on purpose in the stand-ins
// fails the check that covers it, and only that one; the trace and the
// metadata lines are what their readers expect; the two recorded
// sessions under data/ replay without a difference.
//
// When the node's behaviour changes on purpose, record the sessions again:
// kivnode-sim run --scenario data/NAME.json --record data/NAME.kivrec.json, and
// kivnode-sim run --scenario dual-camera-zoom --record data/dual-camera-zoom.kivrec.json
#include <algorithm>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <vector>

#include "tests/tools/ToolRun.h"
#include "tests/tools/TraceChecker.h"
#include "tools/kivnode-sim/PhoneChecks.h"
#include "tools/kivnode-sim/ReplayComparison.h"
#include "tools/kivnode-sim/SessionChecks.h"

namespace {

using KivTest::ToolResult;
using nlohmann::json;
namespace CheckName = KivNodeSim::CheckName;

const std::string kData = TOOLS_TEST_DATA;

class SessionRun : public KivTest::ToolRun {
protected:
    // Runs with --json and answers the summary; the exit code is checked by the caller.
    json Summary(const std::string& arguments, ToolResult* result) const
    {
        *result = Run("run --json " + arguments);
        return json::parse(result->out, nullptr, false);
    }

    static std::map<std::string, std::string> Statuses(const json& summary)
    {
        std::map<std::string, std::string> statuses;
        for (const json& check : summary["checks"]) {
            statuses[check["check"].get<std::string>()] = check["status"].get<std::string>();
        }
        return statuses;
    }

    // The short session's scenario with the fields of `change` replaced.
    std::string Changed(const std::string& name, const json& change) const
    {
        return Changed(name, kData + "/short-session.json", change);
    }

    // A scenario (a file or a built-in scenario's name) with the fields of `change` replaced.
    std::string Changed(const std::string& name, const std::string& base, const json& change) const
    {
        json scenario = Scenario(base);
        scenario.update(change);
        return Write(name, scenario.dump());
    }

    json Scenario(const std::string& base) const
    {
        const ToolResult written = Run("run --scenario " + base + " --write-scenario base.json");
        EXPECT_EQ(written.exitCode, 0) << written.err;
        return json::parse(Read(folder / "base.json"), nullptr, false);
    }
};

TEST_F(SessionRun, DefaultScenarioHoldsEveryCheck)
{
    ToolResult result;
    const json summary = Summary("", &result);
    ASSERT_FALSE(summary.is_discarded()) << result.out << result.err;
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_EQ(summary["verdict"], "PASS");
    const std::map<std::string, std::string> statuses = Statuses(summary);
    for (const char* check :
         {CheckName::kServedOnce, CheckName::kNoNodeError, CheckName::kTrackedBox, CheckName::kTouch,
          CheckName::kTimeout, CheckName::kFlushUnmonitored, CheckName::kCounts, CheckName::kRoundTrip}) {
        EXPECT_EQ(statuses.count(check) ? statuses.at(check) : "missing", "PASS") << check;
    }
    uint32_t framework = 0, requests = 0;
    for (const json& instance : summary["instances"]) {
        requests += instance["requests"].get<uint32_t>();
        framework += instance["paths"]["framework"].get<uint32_t>();
    }
    EXPECT_EQ(requests, 3 * 300u + 1); // 256, 257 and 260 every frame, one capture on 259
    EXPECT_EQ(framework, requests);
    EXPECT_GE(summary["roundTripError"]["frames"].get<uint32_t>(), 200u);
    EXPECT_LE(summary["roundTripError"]["maxPixels"].get<double>(), 25.0);
    EXPECT_EQ(summary["timeouts"].get<uint32_t>() >= 1, true);
}

TEST_F(SessionRun, TextSummaryEndsWithTheVerdict)
{
    const ToolResult result = Run("run");
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    const std::string last = "verdict: PASS (9 held, 0 failed, 7 not applicable)\n";
    ASSERT_GE(result.out.size(), last.size());
    EXPECT_EQ(result.out.substr(result.out.size() - last.size()), last);
    EXPECT_NE(result.out.find("  257      StatIpp"), std::string::npos) << result.out;
    // Not a terminal: no progress line.
    EXPECT_EQ(result.err.find("frame 10 of"), std::string::npos) << result.err;
}

// Every built-in scenario holds every check it gives something to judge,
// and its trace keeps the trace-event rules.
class BuiltinScenario : public SessionRun, public ::testing::WithParamInterface<const char*> {};

TEST_P(BuiltinScenario, HoldsOnTheNode)
{
    ToolResult result;
    const json summary = Summary(std::string("--scenario ") + GetParam() + " --trace trace.json", &result);
    ASSERT_FALSE(summary.is_discarded()) << result.out << result.err;
    EXPECT_EQ(result.exitCode, 0) << result.out;
    EXPECT_EQ(summary["verdict"], "PASS");
    for (const json& check : summary["checks"]) {
        EXPECT_NE(check["status"], "FAIL") << check.dump();
    }
    const std::vector<std::string> breaches =
        KivTest::TraceBreaches(json::parse(Read(folder / "trace.json"), nullptr, false));
    EXPECT_TRUE(breaches.empty()) << breaches.size() << " breaches, first: " << breaches.front();
}

INSTANTIATE_TEST_SUITE_P(Names, BuiltinScenario, ::testing::Values("dual-camera-zoom", "scene-tour", "faces"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                             std::string name = param.param;
                             name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                             return name;
                         });

struct FaultCase {
    const char* name;
    const char* base;   // a built-in scenario, or "" for the short session
    const char* change; // JSON merged into the base scenario
    std::vector<const char*> failingChecks;
    const char* detail; // part of the first failing check's detail
};

class InjectedFault : public SessionRun, public ::testing::WithParamInterface<FaultCase> {
protected:
    // How the checks stand on the base scenario without the fault, run once per base.
    std::map<std::string, std::string> BaseStatuses(const std::string& base)
    {
        static std::map<std::string, std::map<std::string, std::string>> cache;
        auto found = cache.find(base);
        if (found == cache.end()) {
            ToolResult result;
            const json summary =
                Summary("--scenario " + Changed("base-run.json", Base(base), json::object()), &result);
            EXPECT_EQ(result.exitCode, 0) << base << ": " << result.out << result.err;
            found = cache.emplace(base, Statuses(summary)).first;
        }
        return found->second;
    }

    static std::string Base(const std::string& base)
    {
        return base.empty() ? kData + "/short-session.json" : base;
    }
};

TEST_P(InjectedFault, FailsTheChecksThatCoverItAndNoOther)
{
    const FaultCase c                                = GetParam();
    const std::map<std::string, std::string> without = BaseStatuses(c.base);
    ToolResult result;
    const json summary =
        Summary("--scenario " + Changed("faulty.json", Base(c.base), json::parse(c.change)), &result);
    ASSERT_FALSE(summary.is_discarded()) << result.out << result.err;
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(summary["verdict"], "FAIL");
    for (const json& check : summary["checks"]) {
        const std::string name = check["check"];
        const bool covers =
            std::find(c.failingChecks.begin(), c.failingChecks.end(), name) != c.failingChecks.end();
        if (covers) {
            EXPECT_EQ(check["status"], "FAIL") << check.dump();
        } else {
            // Every other check stands as it does without the fault (it holds, or has nothing to judge).
            ASSERT_EQ(without.count(name), 1u) << name;
            EXPECT_EQ(check["status"], without.at(name)) << check.dump();
            EXPECT_NE(check["status"], "FAIL") << check.dump();
        }
        if (name == c.failingChecks.front()) {
            EXPECT_NE(check["detail"].get<std::string>().find(c.detail), std::string::npos) << check.dump();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    StandIns, InjectedFault,
    ::testing::Values(
        // The framework reports its boxes in coordinates 1.5 times too large.
        FaultCase{"box",
                  "",
                  R"({"faults": {"detectorBoxScale": 1.5}})",
                  {CheckName::kTrackedBox},
                  "0 of 51 tracked frames within 25 x 25"},
        // The host never sends one preview request.
        FaultCase{"drop",
                  "",
                  R"({"faults": {"droppedRequests": [{"instance": 260, "frame": 33}]}})",
                  {CheckName::kServedOnce},
                  "instance 260 frame 33: never sent by the host"},
        // The framework refuses the preview node's bridge: the node logs an error and is never made.
        FaultCase{"bridge",
                  "",
                  R"({"faults": {"bridgeInitFails": [260]}})",
                  {CheckName::kServedOnce, CheckName::kNoNodeError},
                  "instance 260 was not created (result 1)"},
        // The host leaves the analysis node out of its flush: its next requests stay monitored.
        FaultCase{"flush",
                  "",
                  R"({"faults": {"flushSkips": [257]}})",
                  {CheckName::kFlushUnmonitored},
                  "frame 40: request 1 after the flush was time-monitored"},
        // The slow frame falls in a scene mode the node does not monitor: no time-out where one was due.
        FaultCase{"scene",
                  "",
                  R"({"sceneModes": [{"fromFrame": 1, "mode": 0}, {"fromFrame": 45, "mode": 5}]})",
                  {CheckName::kTimeout},
                  "frame 50: the slow transform was not time-monitored"},
        // The host moves the touch off the scripted region; the framework still finds the object from there.
        FaultCase{"touch",
                  "",
                  R"({"faults": {"touchOffset": {"x": 200, "y": -150}}})",
                  {CheckName::kTouch},
                  "frame 10: the framework saw [88, 20, 136, 68], expected [72, 32, 120, 80]"},
        // The host registers the tracker's state record with one value fewer than the node publishes.
        FaultCase{"count",
                  "",
                  R"({"faults": {"shrunkTagCounts": [{"tag": "com.zentavo.capture.metadata.autoTrackSotInfo",
                                                      "count": 6}]}})",
                  {CheckName::kCounts},
                  "autoTrackSotInfo: 7 values, catalogue count 6 as the host registered it"},
        // The framework's tracker reports the faces 3 analysis pixels right of where its face records have
        // them.
        FaultCase{
            "facetrack",
            "faces",
            R"({"faults": {"faceTrackShift": 3}})",
            {CheckName::kFaceBoxes},
            "frame 1 face 1: published [575, 612, 900, 987], in analysis pixels [46.0, 49.0, 72.0, 79.0], "
            "truth [43, 49, 69, 79]"},
        // The framework reports every yaw 5 degrees off the scene's.
        FaultCase{"yaw",
                  "faces",
                  R"({"faults": {"yawOffset": 5}})",
                  {CheckName::kFaceValues},
                  "frame 1: angles [4, -25, 10, 5, 10, 0, -12], the scene's [4, -30, 10, 5, 5, 0, -12]"},
        // The host leaves scene 19 out of the smile scene list it publishes.
        FaultCase{"smilescene",
                  "scene-tour",
                  R"({"faults": {"smileScenesDropped": [19]}})",
                  {CheckName::kSmile},
                  "frame 160 (scene 19): no smile value, expected 131162"},
        // The framework reports each magic moment again with the next frame.
        FaultCase{"magicecho",
                  "faces",
                  R"({"faults": {"magicMomentEcho": true}})",
                  {CheckName::kMagicMoments},
                  "frame 31: a magic moment published on a frame without one"},
        // The host reports scene 74 where the session is in 73 (live photo).
        FaultCase{"sceneremap",
                  "scene-tour",
                  R"({"faults": {"sceneModeRemap": {"from": 73, "to": 74}}})",
                  {CheckName::kSceneResults},
                  "instance 257 frame 80 (scene 73): 1 live photo and 0 offset publications, due 2 and 0"},
        // The tracker keeps the wide camera's box on the first frame of the tele.
        FaultCase{"trackerhold",
                  "dual-camera-zoom",
                  R"({"faults": {"trackerHoldsOverSwitch": true}})",
                  {CheckName::kTrackedAcrossSwitch},
                  "frame 80 (switch on 80): published [152.0, 81.9, 184.0, 119.8]"},
        // The host never sets the camera-switch flag during the transitions.
        FaultCase{"switchflag",
                  "dual-camera-zoom",
                  R"({"faults": {"switchFlagDropped": true}})",
                  {CheckName::kCameraSwitch},
                  "frame 78: key 0x8431 written 0, the host set 1"},
        // The host marks the other camera's small image as the master's.
        FaultCase{"secondmaster",
                  "dual-camera-zoom",
                  R"({"faults": {"secondCameraAsMaster": true}})",
                  {CheckName::kSecondCameraBypass},
                  "frame 78: handed to the framework"}),
    [](const ::testing::TestParamInfo<FaultCase>& param) { return std::string(param.param.name); });

// The time-out check reads what the stand-ins saw (the node's pool worker
// ended while the slow request was served), not a log line: it holds at the
// phone's default log level and at every other, and still fails when the
// slow frame falls where the node does not monitor its transform.
TEST_F(SessionRun, TimeoutCheckJudgesAtEveryLogLevel)
{
    struct Case {
        const char* levelOption; // before the command; "" is the tool's default
        const char* change;      // merged into the short session
        const char* status;
        const char* detail;
        uint32_t timeouts;
    };
    const char* const kUnmonitored =
        R"({"sceneModes": [{"fromFrame": 1, "mode": 0}, {"fromFrame": 45, "mode": 5}]})";
    const Case cases[] = {
        {"", "{}", "PASS", "1 slow frame(s) timed out, completed, and the pool served the next", 1},
        {"--log-level error", "{}", "PASS", "1 slow frame(s) timed out, completed", 1},
        {"--log-level verbose", "{}", "PASS", "1 slow frame(s) timed out, completed", 1},
        {"", kUnmonitored, "FAIL", "frame 50: the slow transform was not time-monitored", 0},
        {"--log-level error", kUnmonitored, "FAIL", "frame 50: the slow transform was not time-monitored", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.levelOption) + " " + c.change);
        const std::string scenario = Changed("timeout.json", json::parse(c.change));
        const ToolResult result    = Run(std::string(c.levelOption) + " run --json --scenario " + scenario);
        const json summary         = json::parse(result.out, nullptr, false);
        ASSERT_FALSE(summary.is_discarded()) << result.out << result.err;
        EXPECT_EQ(result.exitCode, std::string(c.status) == "PASS" ? 0 : 1) << result.out << result.err;
        const auto check = std::find_if(summary["checks"].begin(), summary["checks"].end(),
                                        [](const json& x) { return x["id"] == "timeout-recovers"; });
        ASSERT_NE(check, summary["checks"].end()) << summary.dump();
        EXPECT_EQ((*check)["check"], CheckName::kTimeout);
        EXPECT_EQ((*check)["status"], c.status) << check->dump();
        EXPECT_NE((*check)["detail"].get<std::string>().find(c.detail), std::string::npos) << check->dump();
        EXPECT_EQ(summary["timeouts"].get<uint32_t>(), c.timeouts);
    }
}

// The default session and the short one (a flush, a capture, a touch and a
// time-out): each trace keeps the rules a viewer's importer relies on, has a
// track per thread, the request steps, a flow per framework request, the
// marks, the node's own time of every request and the tracking error of
// every tracked frame.
TEST_F(SessionRun, TraceKeepsTheTraceEventRules)
{
    for (const std::string& scenario : {std::string(), "--scenario " + kData + "/short-session.json"}) {
        SCOPED_TRACE(scenario.empty() ? "default session" : scenario);
        ToolResult result;
        const json summary = Summary(scenario + " --trace trace.json", &result);
        ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
        const json trace = json::parse(Read(folder / "trace.json"), nullptr, false);
        ASSERT_FALSE(trace.is_discarded());
        const std::vector<std::string> breaches = KivTest::TraceBreaches(trace);
        EXPECT_TRUE(breaches.empty()) << breaches.size() << " breaches, first: " << breaches.front();

        std::map<int, std::string> threads;
        std::set<std::string> spans, marks;
        std::set<uint64_t> flows;
        std::map<std::string, uint32_t> counters;
        for (const json& event : trace["traceEvents"]) {
            const std::string phase = event["ph"];
            if (phase == "M" && event["name"] == "thread_name") {
                threads[event["tid"].get<int>()] = event["args"]["name"];
            } else if (phase == "X") {
                spans.insert(event["name"].get<std::string>());
            } else if (phase == "i") {
                marks.insert(event["name"].get<std::string>());
            } else if (phase == "s") {
                flows.insert(event["id"].get<uint64_t>());
            } else if (phase == "C") {
                ++counters[event["name"].get<std::string>()];
            }
        }
        std::set<std::string> names;
        for (const auto& thread : threads) {
            names.insert(thread.second.substr(0, thread.second.find(" #")));
        }
        for (const char* track : {"host control", "host 256", "host 257", "host 259", "host 260",
                                  "framework 257", "framework 256", "framework 260", "pool worker 257"}) {
            EXPECT_EQ(names.count(track), 1u) << track;
        }
        for (const char* span :
             {"dependency call", "process request", "request set-up", "input conversion and frame",
              "framework transform", "publication", "outputs and copy", "wait for processed frame",
              "transform", "TransformFrame", "detect", "flush all"}) {
            EXPECT_EQ(spans.count(span), 1u) << span;
        }
        EXPECT_EQ(marks.count("transform time-out"), 1u);
        EXPECT_EQ(marks.count("flush"), 1u);
        uint32_t framework = 0;
        for (const json& instance : summary["instances"]) {
            framework += instance["paths"]["framework"].get<uint32_t>();
            EXPECT_EQ(counters["node own time " + std::to_string(instance["instance"].get<uint32_t>())],
                      instance["requests"].get<uint32_t>());
        }
        EXPECT_EQ(flows.size(), framework);
        EXPECT_EQ(counters["tracking error"], summary["roundTripError"]["frames"].get<uint32_t>());
    }
}

// One row per request, in both formats: the analysis rows carry the truth,
// the published box and its error; the slow frame's row is the time-out; the
// node's own time never exceeds the wall time it is part of.
std::vector<json> CsvRows(const std::string& text)
{
    std::istringstream lines(text);
    std::string line;
    std::vector<std::string> header;
    std::vector<json> rows;
    auto cells = [](const std::string& l) {
        std::vector<std::string> out(1);
        for (char c : l) {
            if (c == ',') {
                out.emplace_back();
            } else {
                out.back().push_back(c);
            }
        }
        return out;
    };
    std::getline(lines, line);
    header = cells(line);
    while (std::getline(lines, line)) {
        const std::vector<std::string> values = cells(line);
        EXPECT_EQ(values.size(), header.size()) << line;
        json row;
        for (size_t i = 0; i < header.size() && i < values.size(); ++i) {
            row[header[i]] = values[i];
        }
        auto box = [&row](const std::string& name) {
            return row[name + "_left"] == ""
                       ? json()
                       : json::array({std::stoi(row[name + "_left"].get<std::string>()),
                                      std::stoi(row[name + "_top"].get<std::string>()),
                                      std::stoi(row[name + "_right"].get<std::string>()),
                                      std::stoi(row[name + "_bottom"].get<std::string>())});
        };
        rows.push_back(
            {{"frame", std::stoi(row["frame"].get<std::string>())},
             {"instance", std::stoi(row["instance"].get<std::string>())},
             {"nodeOwnUs", std::stod(row["node_own_us"].get<std::string>())},
             {"wallUs", std::stod(row["wall_us"].get<std::string>())},
             {"monitored", row["monitored"] == "1"},
             {"timedOut", row["timed_out"] == "1"},
             {"truth", box("truth")},
             {"published", box("published")},
             {"error", row["error"] == "" ? json() : json(std::stoi(row["error"].get<std::string>()))}});
    }
    return rows;
}

std::vector<json> JsonLineRows(const std::string& text)
{
    std::istringstream lines(text);
    std::string line;
    std::vector<json> rows;
    while (std::getline(lines, line)) {
        rows.push_back(json::parse(line, nullptr, false));
        EXPECT_TRUE(rows.back().is_object()) << line;
    }
    return rows;
}

TEST_F(SessionRun, FramesHaveOneRowPerRequestInCsvAndJsonLines)
{
    for (const char* file : {"rows.csv", "rows.jsonl"}) {
        SCOPED_TRACE(file);
        ToolResult result;
        const json summary = Summary("--scenario " + kData + "/short-session.json --frames " + file, &result);
        ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
        uint64_t requests = 0;
        for (const json& instance : summary["instances"]) {
            requests += instance["requests"].get<uint64_t>();
        }
        const std::string text = Read(folder / file);
        const std::vector<json> rows =
            std::string(file).find(".csv") != std::string::npos ? CsvRows(text) : JsonLineRows(text);
        uint64_t tracked = 0, timedOut = 0;
        for (const json& row : rows) {
            EXPECT_LE(row["nodeOwnUs"].get<double>(), row["wallUs"].get<double>()) << row.dump();
            EXPECT_GE(row["nodeOwnUs"].get<double>(), 0.0) << row.dump();
            const bool analysis = row["instance"] == 257;
            EXPECT_EQ(row["truth"].is_array(), analysis) << row.dump();
            if (row["published"].is_array()) {
                ++tracked;
                EXPECT_TRUE(analysis) << row.dump();
                EXPECT_LE(row["error"].get<int>(), 25) << row.dump();
            }
            if (row["timedOut"] == true) {
                ++timedOut;
                EXPECT_EQ(row["frame"], 50) << row.dump();
                EXPECT_EQ(row["monitored"], true) << row.dump();
            }
        }
        EXPECT_EQ(rows.size(), requests);
        EXPECT_EQ(tracked, summary["roundTripError"]["frames"].get<uint64_t>());
        EXPECT_EQ(timedOut, 1u);
    }
}

// Ctrl-C stops the session at the next frame and still writes what it had:
// the summary of the frames played, every per-frame row of them and the
// trace, and the tool says so with exit 130.
TEST_F(SessionRun, InterruptStopsAtTheNextFrameAndWritesWhatItHas)
{
    const std::string scenario = Changed("long.json", {{"frames", 20000}});
    const ToolResult result    = RunInterruptedOnceRowsWritten("run --json --scenario " + scenario +
                                                               " --frames rows.jsonl --trace trace.json");
    EXPECT_EQ(result.exitCode, 130) << result.err;
    const json summary = json::parse(result.out, nullptr, false);
    ASSERT_TRUE(summary.is_object()) << result.out;
    EXPECT_EQ(summary["interrupted"], true);
    const uint32_t played = summary["framesPlayed"].get<uint32_t>();
    EXPECT_GT(played, 0u);
    EXPECT_LT(played, 20000u);
    uint64_t requests = 0;
    for (const json& instance : summary["instances"]) {
        requests += instance["requests"].get<uint64_t>();
    }
    const std::vector<json> rows = JsonLineRows(Read(folder / "rows.jsonl"));
    EXPECT_EQ(rows.size(), requests);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back()["frame"].get<uint32_t>(), played);
    // The trace it was streaming is closed whole, keeps every rule and ends with the frames played.
    const json trace = json::parse(Read(folder / "trace.json"), nullptr, false);
    ASSERT_TRUE(trace.is_object());
    const std::vector<std::string> breaches = KivTest::TraceBreaches(trace);
    EXPECT_TRUE(breaches.empty()) << breaches.size() << " breaches, first: " << breaches.front();
    uint32_t lastFrame = 0;
    for (const json& event : trace["traceEvents"]) {
        if (event["name"] == "process request") {
            lastFrame = std::max(lastFrame, event["args"]["frame"].get<uint32_t>());
        }
    }
    EXPECT_EQ(lastFrame, played);
}

TEST_F(SessionRun, MetadataHasOneJsonLinePerPublishedTag)
{
    ToolResult result;
    const json summary =
        Summary("--scenario " + kData + "/short-session.json --metadata tags.jsonl", &result);
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    uint64_t expected = 0;
    for (const auto& entry : summary["published"].items()) {
        expected += entry.value().get<uint64_t>();
    }
    std::istringstream lines(Read(folder / "tags.jsonl"));
    std::string line;
    uint64_t count       = 0;
    bool sawTrackRequest = false;
    while (std::getline(lines, line)) {
        const json value = json::parse(line, nullptr, false);
        ASSERT_TRUE(value.is_object()) << line;
        for (const char* field : {"request", "tag", "hostId", "type", "count", "values"}) {
            EXPECT_TRUE(value.contains(field)) << field << " in " << line;
        }
        EXPECT_EQ(value["values"].size(), value["count"].get<size_t>()) << line;
        if (value["tag"] == "com.zentavo.capture.metadata.tryUserTrackObj") {
            sawTrackRequest = true;
            EXPECT_EQ(value["frame"], 10);
            EXPECT_EQ(value["instance"], 257);
            EXPECT_EQ(value["values"], json::parse("[1, 0, 72, 32, 120, 80, 0, 0]")) << line;
        }
        ++count;
    }
    EXPECT_EQ(count, expected);
    EXPECT_TRUE(sawTrackRequest);
}

class RecordedSession : public SessionRun, public ::testing::WithParamInterface<const char*> {};

TEST_P(RecordedSession, ReplaysWithoutADifference)
{
    const std::string file  = kData + "/" + GetParam() + ".kivrec.json";
    const ToolResult result = Run("run --replay '" + file + "'");
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("the node answered exactly as recorded"), std::string::npos) << result.out;
}

INSTANTIATE_TEST_SUITE_P(Data, RecordedSession,
                         ::testing::Values("short-session", "cycle-session", "dual-camera-zoom"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                             std::string name = param.param;
                             name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                             return name;
                         });

// The published entry `tag` of instance 257's request for frame 31 in `recording`.
json* PublishedAt31(json& recording, const std::string& tag)
{
    for (json& request : recording["requests"]) {
        if (request["instance"] == 257 && request["frame"] == 31) {
            for (json& value : request["published"]) {
                if (value["tag"] == tag) {
                    return &value;
                }
            }
        }
    }
    return nullptr;
}

TEST_F(SessionRun, ReplayNamesTheRequestWhereTheNodeNowDiffersWithItsDecodedValues)
{
    // The recording says the node published other face rectangles on one request.
    const std::string tag = "com.zentavo.capture.metadata.orlixFaceRects";
    json recording        = json::parse(Read(kData + "/short-session.kivrec.json"));
    json* rects           = PublishedAt31(recording, tag);
    ASSERT_NE(rects, nullptr);
    ASSERT_EQ((*rects)["type"], "int32");
    ASSERT_EQ((*rects)["values"].size(), 7u) << rects->dump();
    const json published = (*rects)["values"];
    json changed         = published;
    for (size_t i = 0; i < 4; ++i) {
        changed[i + 2] = std::vector<int>{12, 40, 100, 80}[i];
    }
    ASSERT_NE(changed, published);
    (*rects)["values"]      = changed;
    const std::string file  = Write("changed.kivrec.json", recording.dump());
    const ToolResult result = Run("run --replay " + file);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.out.find("1 differences"), std::string::npos) << result.out << result.err;
    const auto listed = [](const json& values) {
        std::string text = "[";
        for (size_t i = 0; i < values.size(); ++i) {
            text += (i == 0 ? "" : ", ") + values[i].dump();
        }
        return text + "]";
    };
    const std::string line = "instance 257 frame 31: published value 2 (" + tag + ") was " + listed(changed) +
                             ", now " + listed(published);
    EXPECT_NE(result.out.find(line), std::string::npos) << line << "\n" << result.out;
    EXPECT_NE(result.out.find(", 12, 40, 100, 80, "), std::string::npos) << result.out;

    // For machines, each difference is its fields, the values decoded.
    ToolResult asJson;
    const json summary = Summary("--replay " + file, &asJson);
    EXPECT_EQ(asJson.exitCode, 1);
    ASSERT_EQ(summary["replay"]["differences"].size(), 1u) << asJson.out;
    const json& difference = summary["replay"]["differences"][0];
    EXPECT_EQ(difference["instance"], 257);
    EXPECT_EQ(difference["frame"], 31);
    EXPECT_EQ(difference["field"], "published value 2");
    EXPECT_EQ(difference["tag"], tag);
    EXPECT_EQ(difference["was"], changed);
    EXPECT_EQ(difference["now"], published);
}

TEST_F(SessionRun, ReplayOfAFaultyDetectorShowsTheFaceRectanglesScaled)
{
    // The recorded scenario now has a detector whose boxes are 1.5 times as large:
    // the node publishes other face rectangles, and each difference holds them decoded.
    json recording = json::parse(Read(kData + "/short-session.kivrec.json"));
    recording["scenario"]["faults"]["detectorBoxScale"] = 1.5;
    ToolResult result;
    const json summary = Summary("--replay " + Write("scaled.kivrec.json", recording.dump()), &result);
    EXPECT_EQ(result.exitCode, 1) << result.err;
    size_t rectangles = 0;
    for (const json& difference : summary["replay"]["differences"]) {
        if (difference.value("tag", "") != "com.zentavo.capture.metadata.orlixFaceRects") {
            continue;
        }
        ++rectangles;
        const json& was = difference["was"];
        const json& now = difference["now"];
        ASSERT_TRUE(was.is_array() && now.is_array()) << difference.dump();
        ASSERT_EQ(was.size(), 7u) << difference.dump();
        ASSERT_EQ(now.size(), 7u) << difference.dump();
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(now[i], was[i]) << "count, id and kind stay; " << difference.dump();
        }
        for (size_t i = 3; i < 7; ++i) {
            EXPECT_NEAR(now[i].get<double>(), 1.5 * was[i].get<double>(), 1.0) << difference.dump();
        }
    }
    EXPECT_GT(rectangles, 100u) << summary["replay"].dump();
}

TEST_F(SessionRun, ReplayListsTheRecordedRequestsThenTheAnalysisThenTheRequestsNotRecorded)
{
    // Frame by frame as the session goes, yet listed as a reader of the whole
    // recording would: its requests in order (one changed, one of a frame the
    // session never plays), its analysed frames, then the requests the
    // recording lacks (frame 5's, removed) by instance.
    json recording = json::parse(Read(kData + "/short-session.kivrec.json"));
    json requests  = json::array();
    std::vector<uint32_t> removed;
    for (json& request : recording["requests"]) {
        if (request["frame"] == 5) {
            removed.push_back(request["instance"].get<uint32_t>());
            continue;
        }
        if (request["frame"] == 31 && request["instance"] == 257) {
            request["path"] = "copy";
        }
        requests.push_back(request);
    }
    ASSERT_FALSE(removed.empty());
    std::sort(removed.begin(), removed.end());
    json unplayed     = requests.back();
    unplayed["frame"] = 999;
    requests.push_back(unplayed);
    recording["requests"] = requests;
    for (json& analysed : recording["analysis"]) {
        if (analysed["frame"] == 3) {
            analysed["detection"] = {1, 2, 3, 4};
        }
    }
    ToolResult result;
    const json summary = Summary("--replay " + Write("mixed.kivrec.json", recording.dump(1)), &result);
    EXPECT_EQ(result.exitCode, 1) << result.err;
    std::vector<std::string> expected = {"257/31 path", unplayed["instance"].dump() + "/999 request",
                                         "0/3 detection"};
    for (uint32_t instance : removed) {
        expected.push_back(std::to_string(instance) + "/5 request");
    }
    std::vector<std::string> listed;
    for (const json& difference : summary["replay"]["differences"]) {
        listed.push_back(difference["instance"].dump() + "/" + difference["frame"].dump() + " " +
                         difference["field"].get<std::string>());
    }
    EXPECT_EQ(listed, expected) << summary["replay"].dump();
    EXPECT_EQ(summary["replay"]["differences"][1]["was"], "recorded");
    EXPECT_EQ(summary["replay"]["differences"][3]["now"], "made");
    EXPECT_FALSE(summary["replay"].contains("unlisted"));
}

TEST_F(SessionRun, ReplayPastTheListedBoundCountsEveryDifferenceAndListsTheFirst)
{
    // Eight fields changed on every request: far more differences than a summary lists.
    json recording = json::parse(Read(kData + "/short-session.kivrec.json"));
    for (json& request : recording["requests"]) {
        for (const char* text : {"input", "state", "path", "hostReadDigest"}) {
            request[text] = "not " + request[text].get<std::string>();
        }
        for (const char* number : {"transforms", "hostReads"}) {
            request[number] = request[number].get<uint32_t>() + 1;
        }
        request["monitored"] = !request["monitored"].get<bool>();
        request["calls"].push_back(json::array({0, 0, 0, 0, 0}));
    }
    const size_t differences = 8 * recording["requests"].size();
    ASSERT_GT(differences, KivNodeSim::kListedDifferences);
    const std::string file = Write("changed.kivrec.json", recording.dump());
    ToolResult result;
    const json summary = Summary("--replay " + file, &result);
    EXPECT_EQ(result.exitCode, 1) << result.err;
    const json& listed = summary["replay"]["differences"];
    ASSERT_EQ(listed.size(), KivNodeSim::kListedDifferences) << result.out.substr(0, 2000);
    EXPECT_EQ(summary["replay"]["unlisted"], differences - KivNodeSim::kListedDifferences);
    EXPECT_EQ(listed[0]["frame"], 1);
    EXPECT_EQ(listed[0]["field"], "input");
    EXPECT_EQ(listed[8]["field"], "input") << "the next request's first field";
    const ToolResult text = Run("run --replay " + file);
    EXPECT_EQ(text.exitCode, 1);
    EXPECT_NE(text.out.find(std::to_string(differences) + " differences"), std::string::npos) << text.out;
}

// What a difference shows when the recording is changed in other ways: a
// value beyond the bound a recording keeps whole is its count and digest,
// and an entry that names another tag is shown whole.
struct PublishedChange {
    const char* name;
    const char* tag;                                    // the entry at frame 31 to change
    std::function<void(json* entry)> change;            // applied to the recorded entry
    std::function<json(const json& entry)> expectedWas; // from the changed entry
    std::function<json(const json& entry)> expectedNow; // from the entry as recorded
    bool namesTheTag;
};

class ReplayedChange : public SessionRun, public ::testing::WithParamInterface<PublishedChange> {};

TEST_P(ReplayedChange, ShowsWhatDiffers)
{
    const PublishedChange& c = GetParam();
    json recording           = json::parse(Read(kData + "/short-session.kivrec.json"));
    json* entry              = PublishedAt31(recording, c.tag);
    ASSERT_NE(entry, nullptr);
    const json recorded = *entry;
    c.change(entry);
    const json changed = *entry;
    ASSERT_NE(changed, recorded);
    ToolResult result;
    const json summary = Summary("--replay " + Write("changed.kivrec.json", recording.dump()), &result);
    EXPECT_EQ(result.exitCode, 1) << result.err;
    ASSERT_EQ(summary["replay"]["differences"].size(), 1u) << result.out;
    const json& difference = summary["replay"]["differences"][0];
    EXPECT_EQ(difference["frame"], 31);
    EXPECT_EQ(difference["was"], c.expectedWas(changed)) << difference.dump();
    EXPECT_EQ(difference["now"], c.expectedNow(recorded)) << difference.dump();
    EXPECT_EQ(difference.contains("tag"), c.namesTheTag) << difference.dump();
}

INSTANTIATE_TEST_SUITE_P(
    Recording, ReplayedChange,
    ::testing::Values(PublishedChange{"DigestBeyondTheBound", "com.zentavo.capture.metadata.autoTrackInfos",
                                      [](json* e) { (*e)["digest"] = "0000000000000000"; },
                                      [](const json&) {
                                          return json{{"count", 1443}, {"digest", "0000000000000000"}};
                                      },
                                      [](const json& e) {
                                          EXPECT_FALSE(e.contains("values"))
                                              << "1443 values are beyond the bound";
                                          return json{{"count", e["count"]}, {"digest", e["digest"]}};
                                      },
                                      true},
                      PublishedChange{"AnotherTag", "com.zentavo.capture.metadata.tinysize",
                                      [](json* e) { (*e)["tag"] = "com.zentavo.capture.metadata.otherSize"; },
                                      [](const json& e) { return e; }, [](const json& e) { return e; },
                                      false},
                      PublishedChange{"FewerValues", "com.zentavo.capture.metadata.tinysize",
                                      [](json* e) { (*e)["values"] = json::array({320}); },
                                      [](const json&) { return json::array({320}); },
                                      [](const json&) {
                                          return json::array({320, 240});
                                      },
                                      true}),
    [](const ::testing::TestParamInfo<PublishedChange>& param) { return std::string(param.param.name); });

} // namespace
