#include "tools/kivnode-sim/RunCommand.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <filesystem>

#include "tools/kivnode-sim/BuiltinScenarios.h"
#include "tools/kivnode-sim/FootageScene.h"
#include "tools/kivnode-sim/FootageSnapshot.h"
#include "tools/kivnode-sim/JunitReport.h"
#include "tools/kivnode-sim/MetadataWriter.h"
#include "tools/kivnode-sim/ReportPage.h"
#include "tools/kivnode-sim/ReportSeries.h"
#include "tools/kivnode-sim/ScenarioJson.h"
#include "tools/kivnode-sim/SessionChecks.h"
#include "tools/kivnode-sim/SessionDriver.h"
#include "tools/kivnode-sim/SessionFeed.h"
#include "tools/kivnode-sim/SessionRecording.h"
#include "tools/kivnode-sim/SessionReport.h"
#include "tools/kivnode-sim/SessionSnapshots.h"
#include "tools/kivnode-sim/SessionTrace.h"
#include "tools/kivnode-sim/SnapshotPicker.h"
#include "tools/kivnode-sim/TraceWriter.h"

namespace KivNodeSim {
namespace {

// A progress line only for a person watching a terminal.
std::function<void(uint32_t, uint32_t)> ProgressLine()
{
    if (isatty(STDERR_FILENO) == 0) {
        return nullptr;
    }
    return [](uint32_t frame, uint32_t frames) {
        if (frame % 10 == 0 || frame == frames) {
            (void)std::fprintf(stderr, "\rkivnode-sim run: frame %u of %u%s", frame, frames,
                               frame == frames ? "\n" : "");
            (void)std::fflush(stderr);
        }
    };
}

// The snapshots, the report page and the JUnit file, from one pass over the session.
bool WriteReportOutputs(const RunOptions& options, const SessionRecord& record,
                        const std::vector<CheckResult>& checks, std::ostream& err)
{
    if (options.snapshotFolder.empty() && options.reportFolder.empty() && options.junitFile.empty()) {
        return true;
    }
    std::string error;
    bool ok   = true;
    auto fail = [&]() {
        err << "kivnode-sim run: " << error << "\n";
        ok = false;
    };
    std::vector<uint32_t> touchFrames;
    for (const TouchRequest& touch : record.scenario.touches) {
        touchFrames.push_back(touch.frame);
    }
    ReportSeries series;
    SnapshotPicker picker(touchFrames, options.snapshotFrames);
    FeedSession(record, &series, &picker);
    std::vector<Snapshot> snapshots;
    if (!options.snapshotFolder.empty() || !options.reportFolder.empty()) {
        snapshots =
            HasGroundTruth(record.scenario)
                ? DrawSessionSnapshots(record.scenario, picker.Chosen(), options.snapshotScale, &error)
                : DrawFootageSnapshots(record, FootageSnapshotFrames(record, options.snapshotFrames),
                                       options.snapshotScale, &error);
        if (snapshots.empty() && !error.empty()) {
            fail();
        }
    }
    if (!options.snapshotFolder.empty() && !WriteSnapshotFiles(options.snapshotFolder, snapshots, &error)) {
        fail();
    }
    if (!options.reportFolder.empty() &&
        !WriteReport(options.reportFolder, ReportHtml(SummaryJson(record, checks), series.Json(), snapshots),
                     &error)) {
        fail();
    }
    const JunitSuite suite{"kivnode-sim run", record.scenario.name,
                           static_cast<double>(record.duration) / 1e9};
    if (!options.junitFile.empty() && !WriteJunit(options.junitFile, suite, checks, &error)) {
        fail();
    }
    return ok;
}

bool WriteOutputs(const RunOptions& options, const SessionRecord& record,
                  const std::vector<CheckResult>& checks, TraceWriter& trace, std::ostream& err)
{
    std::string error;
    bool ok = WriteReportOutputs(options, record, checks, err);
    WriteTrackingErrors(trace, record);
    if (!trace.Finish(&error)) {
        err << "kivnode-sim run: " << error << "\n";
        ok = false;
    }
    if (!options.metadataFile.empty() && !WriteMetadata(options.metadataFile, record, &error)) {
        err << "kivnode-sim run: " << error << "\n";
        ok = false;
    }
    if (!options.recordFile.empty() && !WriteRecording(options.recordFile, record, &error)) {
        err << "kivnode-sim run: " << error << "\n";
        ok = false;
    }
    return ok;
}

// `--scenario`: a file of that name first, then the built-in scenarios.
bool LoadScenario(const std::string& name, Scenario* scenario, std::ostream& err)
{
    std::error_code ignored;
    if (std::filesystem::exists(name, ignored)) {
        ScenarioError error;
        if (!ReadScenarioFile(name, scenario, &error)) {
            err << "kivnode-sim run: " << error.Message() << "\n";
            return false;
        }
        return true;
    }
    if (FindBuiltinScenario(name, scenario)) {
        return true;
    }
    std::string names;
    for (const BuiltinScenario& builtin : BuiltinScenarios()) {
        names += std::string(names.empty() ? "" : ", ") + builtin.name;
    }
    err << "kivnode-sim run: --scenario " << name << ": no such file, and no built-in scenario of that name ("
        << names << ")\n";
    return false;
}

} // namespace

bool FootageScenarioFromOptions(const RunOptions& options, Scenario* scenario, std::string* error)
{
    SceneSource scene;
    scene.loop = options.loop;
    if (!options.videoFile.empty()) {
        scene.kind = SceneKind::Video;
        scene.path = options.videoFile;
    } else {
        scene.kind     = SceneKind::RawDump;
        scene.path     = options.dumpPath;
        unsigned width = 0, height = 0;
        char tail = 0;
        if (std::sscanf(options.dumpSize.c_str(), "%ux%u%c", &width, &height, &tail) != 2) {
            *error = "--dump needs --dump-size WIDTHxHEIGHT (got \"" + options.dumpSize + "\")";
            return false;
        }
        if (!KivSim::RawFormatFromName(options.dumpFormat, &scene.dump.format)) {
            *error = "--dump-format: one of nv12, nv21, i420 (got \"" + options.dumpFormat + "\")";
            return false;
        }
        scene.dump.width       = width;
        scene.dump.height      = height;
        scene.dump.stride      = options.dumpStride != 0 ? options.dumpStride : width;
        scene.dump.sliceHeight = options.dumpSliceHeight != 0 ? options.dumpSliceHeight : height;
    }
    uint32_t frames = options.frames;
    if (frames == 0) {
        std::unique_ptr<KivSim::SimSceneSource> source = OpenFootage(scene, error);
        if (!source) {
            return false;
        }
        frames = source->Length();
        if (frames == 0) {
            *error = scene.path + ": the footage does not tell its length; give --frames";
            return false;
        }
    }
    *scenario = FootageScenario(scene, frames);
    return true;
}

int RunRunCommand(const RunOptions& options, std::ostream& out, std::ostream& err)
{
    if (options.listScenarios) {
        for (const BuiltinScenario& builtin : BuiltinScenarios()) {
            out << builtin.name
                << std::string(18 - std::min<size_t>(17, std::string(builtin.name).size()), ' ')
                << builtin.summary << "\n";
        }
        return kRunHolds;
    }
    Scenario scenario  = DefaultScenario();
    const bool footage = !options.videoFile.empty() || !options.dumpPath.empty();
    if (!footage && (options.frames != 0 || options.loop)) {
        err << "kivnode-sim run: --frames and --loop are for footage (--video or --dump)\n";
        return kRunBadRequest;
    }
    if (footage && options.replayFile.empty()) {
        std::string error;
        if (!FootageScenarioFromOptions(options, &scenario, &error)) {
            err << "kivnode-sim run: " << error << "\n";
            return kRunBadRequest;
        }
    } else if (!options.scenarioFile.empty() && options.replayFile.empty() &&
               !LoadScenario(options.scenarioFile, &scenario, err)) {
        return kRunBadRequest;
    }
    if (!options.writeScenarioFile.empty()) {
        std::string error;
        if (!WriteScenarioFile(options.writeScenarioFile, scenario, &error)) {
            err << "kivnode-sim run: " << error << "\n";
            return kRunFails;
        }
        out << "kivnode-sim run: wrote the " << (footage ? "footage" : scenario.name) << " scenario to "
            << options.writeScenarioFile << "\n";
        return kRunHolds;
    }
    nlohmann::json recording;
    if (!options.replayFile.empty()) {
        std::string error;
        if (!ReadRecording(options.replayFile, &recording, &scenario, &error)) {
            err << "kivnode-sim run: " << error << "\n";
            return kRunBadRequest;
        }
    }

    // The trace is written while the session runs: its file is opened first.
    TraceWriter trace;
    if (!options.traceFile.empty()) {
        std::string error;
        if (!trace.Open(options.traceFile, &error)) {
            err << "kivnode-sim run: " << error << "\n";
            return kRunFails;
        }
    }
    SessionOptions session;
    session.trace                         = &trace;
    session.nodePath                      = options.nodePath;
    session.progress                      = ProgressLine();
    SessionRecord record                  = RunSession(scenario, session);
    const std::vector<CheckResult> checks = JudgeSession(record);

    const bool written = WriteOutputs(options, record, checks, trace, err);
    std::vector<std::string> differences;
    if (!options.replayFile.empty()) {
        differences = CompareWithRecording(recording, record);
    }
    if (options.json) {
        nlohmann::json summary = SummaryJson(record, checks);
        if (!options.replayFile.empty()) {
            summary["replay"] = {{"file", options.replayFile}, {"differences", differences}};
        }
        out << summary.dump(2) << "\n";
    } else {
        PrintSummary(out, record, checks);
        if (!options.replayFile.empty()) {
            out << "\nreplay of " << options.replayFile << ": "
                << (differences.empty() ? "the node answered exactly as recorded"
                                        : std::to_string(differences.size()) + " differences")
                << "\n";
            for (size_t i = 0; i < differences.size() && i < 20; ++i) {
                out << "  " << differences[i] << "\n";
            }
        }
    }
    out.flush();
    if (record.aborted) {
        // A host thread is still inside the node; ending the process is the only way out.
        (void)std::fflush(stdout);
        std::_Exit(kRunFails);
    }
    if (!options.replayFile.empty()) {
        return differences.empty() && written ? kRunHolds : kRunFails;
    }
    return AllHold(checks) && written ? kRunHolds : kRunFails;
}

} // namespace KivNodeSim
