/*
 * Carries out the run command: settles the scenario, plays the session and writes what was asked
 * for. The scenario comes from the defaults, a file, a built-in, footage or a recording, and must
 * be final before the judge, the statistics and the pickers are built from it. During RunSession
 * the completed frames go to a list of sinks; afterwards their gathered state becomes the checks,
 * the summary, the report files and the exit code. Bad input and unwritable outputs are refused
 * before the session starts.
 */
#include "tools/kivnode-sim/RunCommand.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "tools/kivnode-sim/BuiltinScenarios.h"
#include "tools/kivnode-sim/FootageScene.h"
#include "tools/kivnode-sim/FootageSnapshot.h"
#include "tools/kivnode-sim/FootageSnapshotPicker.h"
#include "tools/kivnode-sim/FrameRowWriter.h"
#include "tools/kivnode-sim/JunitReport.h"
#include "tools/kivnode-sim/MetadataWriter.h"
#include "tools/kivnode-sim/OutputFiles.h"
#include "tools/kivnode-sim/ReplayComparison.h"
#include "tools/kivnode-sim/ReportPage.h"
#include "tools/kivnode-sim/ReportSeries.h"
#include "tools/kivnode-sim/ScenarioJson.h"
#include "tools/kivnode-sim/SessionChecks.h"
#include "tools/kivnode-sim/SessionDriver.h"
#include "tools/kivnode-sim/SessionFeed.h"
#include "tools/kivnode-sim/SessionRecording.h"
#include "tools/kivnode-sim/SessionReport.h"
#include "tools/kivnode-sim/SessionSnapshots.h"
#include "tools/kivnode-sim/SessionStats.h"
#include "tools/kivnode-sim/SnapshotPicker.h"
#include "tools/kivnode-sim/StopSignal.h"
#include "tools/kivnode-sim/TraceWriter.h"

namespace KivNodeSim {
namespace {

constexpr const char* kPrefix = "kivnode-sim run: ";

// A progress line only for a person watching a terminal.
std::function<void(uint32_t, uint32_t)> ProgressLine()
{
    if (isatty(STDERR_FILENO) == 0) {
        return nullptr;
    }
    return [](uint32_t frame, uint32_t frames) {
        // The carriage return overwrites the line in place. A session of 95 frames shows the
        // multiples of ten and then 95, where the newline ends the line.
        if (frame % 10 == 0 || frame == frames) {
            (void)std::fprintf(stderr, "\rkivnode-sim run: frame %u of %u%s", frame, frames,
                               frame == frames ? "\n" : "");
            (void)std::fflush(stderr);
        }
    };
}

// Lists just the outputs that were asked for. Their order here is the order in which they are
// checked, and so decides which refusal is reported when several would fail. A new output option
// needs an entry here to be checked ahead of the session.
std::vector<OutputPath> OutputsOf(const RunOptions& options)
{
    std::vector<OutputPath> outputs;
    auto add = [&outputs](const char* option, const std::string& path, bool folder) {
        if (!path.empty()) {
            outputs.push_back(OutputPath{option, path, folder});
        }
    };
    add("--trace", options.traceFile, false);
    add("--metadata", options.metadataFile, false);
    add("--frames", options.framesFile, false);
    add("--snapshots", options.snapshotFolder, true);
    add("--report", options.reportFolder, true);
    add("--junit", options.junitFile, false);
    add("--record", options.recordFile, false);
    return outputs;
}

// The files written as the session goes; each but the trace (which the
// session's tap writes) is a sink of the session.
struct StreamingOutputs {
    TraceWriter trace;
    FrameRowWriter frames;
    MetadataWriter metadata;
    RecordingWriter recording;
    std::vector<FrameSink*> sinks;

    // Stops at the first file that cannot be opened. The sinks point at members of this object, so
    // it must not be copied or moved afterwards, and must stay alive while the session runs.
    bool Open(const RunOptions& options, const Scenario& scenario, std::string* error)
    {
        if (!options.traceFile.empty() && !trace.Open(options.traceFile, error)) {
            return false;
        }
        if (!options.framesFile.empty()) {
            if (!frames.Open(options.framesFile, error)) {
                return false;
            }
            sinks.push_back(&frames);
        }
        if (!options.metadataFile.empty()) {
            if (!metadata.Open(options.metadataFile, error)) {
                return false;
            }
            sinks.push_back(&metadata);
        }
        if (!options.recordFile.empty()) {
            if (!recording.Open(options.recordFile, scenario, error)) {
                return false;
            }
            sinks.push_back(&recording);
        }
        return true;
    }

    // The list is built in full before the loop body runs, so all four writers are closed, in this
    // order, even when an earlier one fails. Writers whose option was not given are closed too.
    bool Close(std::ostream& err)
    {
        bool ok = true;
        std::string error;
        for (bool closed :
             {trace.Finish(&error), frames.Close(&error), metadata.Close(&error), recording.Close(&error)}) {
            if (!closed) {
                err << kPrefix << error << "\n";
                ok = false;
            }
        }
        return ok;
    }
};

std::vector<uint32_t> TouchFrames(const Scenario& scenario)
{
    std::vector<uint32_t> frames;
    for (const TouchRequest& touch : scenario.touches) {
        frames.push_back(touch.frame);
    }
    return frames;
}

// The snapshots, the report page and the JUnit file, from what the session's
// feed gathered as it went.
bool WriteReportOutputs(const RunOptions& options, const SessionRecord& record, const nlohmann::json& summary,
                        const ReportSeries& series, const SnapshotPicker& picker,
                        const FootageSnapshotPicker& footagePicker, const std::vector<CheckResult>& checks,
                        std::ostream& err)
{
    std::string error;
    bool ok   = true;
    // Reports whatever `error` holds at the time, and lets the function go on: a snapshot folder
    // that cannot be written does not cost the user the report or the JUnit file.
    auto fail = [&]() {
        err << kPrefix << error << "\n";
        ok = false;
    };
    std::vector<Snapshot> snapshots;
    // The report embeds the pictures, so they are drawn for either option, and only once when both
    // are given.
    if (!options.snapshotFolder.empty() || !options.reportFolder.empty()) {
        // Footage has no truth to pick frames by: its frames are fixed before it plays.
        snapshots =
            HasGroundTruth(record.scenario)
                ? DrawSessionSnapshots(record.scenario, picker.Chosen(), options.snapshotScale, &error)
                : DrawFootageSnapshots(record.scenario, footagePicker.Pictures(record.scenario),
                                       options.snapshotScale, &error);
        // No pictures without an error text is a valid outcome, for example when no frame was
        // picked; only a text makes it a failure.
        if (snapshots.empty() && !error.empty()) {
            fail();
        }
    }
    if (!options.snapshotFolder.empty() && !WriteSnapshotFiles(options.snapshotFolder, snapshots, &error)) {
        fail();
    }
    if (!options.reportFolder.empty() &&
        !WriteReport(options.reportFolder, ReportHtml(summary, series.Json(), snapshots), &error)) {
        fail();
    }
    // The duration is divided from nanoseconds into seconds: 2500000000 becomes 2.5.
    const JunitSuite suite{"kivnode-sim run", record.scenario.name,
                           static_cast<double>(record.duration) / 1e9};
    if (!options.junitFile.empty() && !WriteJunit(options.junitFile, suite, checks, &error)) {
        fail();
    }
    return ok;
}

bool Footage(const RunOptions& options)
{
    return !options.videoFile.empty() || !options.dumpPath.empty();
}

// `--scenario`: a file of that name first, then the built-in scenarios.
bool LoadScenario(const std::string& name, Scenario* scenario, std::ostream& err)
{
    // With an error code the existence test does not throw; a path that cannot be examined counts
    // as no file, and the built-in names are tried.
    std::error_code ignored;
    if (std::filesystem::exists(name, ignored)) {
        ScenarioError error;
        // A file that exists but cannot be read as a scenario is refused, without falling back to
        // a built-in of the same name.
        if (!ReadScenarioFile(name, scenario, &error)) {
            err << kPrefix << error.Message() << "\n";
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
    err << kPrefix << "--scenario " << name << ": no such file, and no built-in scenario of that name ("
        << names << ")\n";
    return false;
}

// What to play, before a recording is looked at: the default, footage, or a
// scenario by file or name.
int ReadScenario(const RunOptions& options, Scenario* scenario, std::ostream& err)
{
    // With a replay both branches are skipped, since the recording brings its own scenario later.
    // Otherwise footage goes before a scenario file, and with neither the caller's default stays
    // as it is.
    if (Footage(options) && options.replayFile.empty()) {
        std::string error;
        if (!FootageScenarioFromOptions(options, scenario, &error)) {
            err << kPrefix << error << "\n";
            return kExitBadInput;
        }
    } else if (!options.scenarioFile.empty() && options.replayFile.empty() &&
               !LoadScenario(options.scenarioFile, scenario, err)) {
        return kExitBadInput;
    }
    return kExitHolds;
}

void PrintReplay(std::ostream& out, const std::string& file, const ReplayComparison& replay)
{
    out << "\nreplay of " << file << ": "
        << (replay.Count() == 0 ? "the node answered exactly as recorded"
                                : std::to_string(replay.Count()) + " differences")
        << "\n";
    const std::vector<ReplayDifference> listed = replay.Listed();
    // People get at most twenty lines, while the number above is the full count: 1500 differences
    // are announced as 1500 and the first 20 shown.
    for (size_t i = 0; i < listed.size() && i < 20; ++i) {
        out << "  " << listed[i].Text() << "\n";
    }
}

// The summary's account of a replay: the first differences whole, and how
// many more there are when there are more than it lists.
nlohmann::json ReplayJson(const std::string& file, const ReplayComparison& replay)
{
    nlohmann::json list = nlohmann::json::array();
    for (const ReplayDifference& difference : replay.Listed()) {
        list.push_back(difference.Json());
    }
    nlohmann::json doc = {{"file", file}, {"differences", list}};
    // With 1500 differences the list holds 1000 and "unlisted" is 500; the key is absent when the
    // list is complete.
    if (replay.Count() > list.size()) {
        doc["unlisted"] = replay.Count() - list.size();
    }
    return doc;
}

} // namespace

// Fills the scene from the options and writes *scenario only on success, so a refused call leaves
// it untouched. If both a video and a dump are given, the video is played.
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
        // The third conversion catches trailing text: "1920x1080" converts two items and passes,
        // "1920x1080p" converts three and "1920" one, and both are refused.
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
        // A stride or slice height of 0 means not given: rows and planes are then taken to follow
        // each other without padding.
        scene.dump.stride      = options.dumpStride != 0 ? options.dumpStride : width;
        scene.dump.sliceHeight = options.dumpSliceHeight != 0 ? options.dumpSliceHeight : height;
    }
    uint32_t frames = options.footageFrames;
    // Footage is opened here only to ask for its length. With a frame count given it is not
    // opened, so a missing file is not noticed at this point.
    if (frames == 0) {
        std::unique_ptr<KivSim::SimSceneSource> source = OpenFootage(scene, error);
        if (!source) {
            return false;
        }
        frames = source->Length();
        if (frames == 0) {
            *error = scene.path + ": the footage does not tell its length; give --footage-frames";
            return false;
        }
    }
    *scenario = FootageScenario(scene, frames);
    return true;
}

int RunRunCommand(const RunOptions& options, std::ostream& out, std::ostream& err)
{
    // Returns in the first pass, so only the first empty output is reported. The helper is called
    // for its message; its result is not needed.
    for (const std::string& option : options.emptyOutputs) {
        std::string error;
        (void)RefuseEmptyPath(OutputPath{option, "", option == "--snapshots" || option == "--report"},
                              &error);
        err << kPrefix << error << "\n";
        return kExitBadInput;
    }
    if (options.listScenarios) {
        // Summaries start in column 18: a name of 10 characters is followed by 8 spaces, and one
        // of 17 or more still by one.
        for (const BuiltinScenario& builtin : BuiltinScenarios()) {
            out << builtin.name
                << std::string(18 - std::min<size_t>(17, std::string(builtin.name).size()), ' ')
                << builtin.summary << "\n";
        }
        return kExitHolds;
    }
    Scenario scenario  = DefaultScenario();
    const bool footage = Footage(options);
    // Checked before any file is read, because these options would otherwise be ignored without a
    // word.
    if (!footage && (options.footageFrames != 0 || options.loop)) {
        err << kPrefix << "--footage-frames and --loop are for footage (--video or --dump)\n";
        return kExitBadInput;
    }
    if (const int refused = ReadScenario(options, &scenario, err); refused != kExitHolds) {
        return refused;
    }
    // Writing the scenario is a run of its own: it ends here, before any other output is checked
    // or a session started.
    if (!options.writeScenarioFile.empty()) {
        std::string error;
        if (!WriteScenarioFile(options.writeScenarioFile, scenario, &error)) {
            err << kPrefix << error << "\n";
            return kExitEnvironment;
        }
        out << kPrefix << "wrote the " << (footage ? "footage" : scenario.name) << " scenario to "
            << options.writeScenarioFile << "\n";
        return kExitHolds;
    }
    ReplayComparison replay;
    if (!options.replayFile.empty()) {
        std::string error;
        RecordingFile recording;
        // Reading the recording fills in `scenario`, so it has to come before everything built
        // from it below, including the header of a new recording.
        if (!ReadRecording(options.replayFile, &recording, &scenario, &error) ||
            !replay.Open(recording, &error)) {
            err << kPrefix << error << "\n";
            return kExitBadInput;
        }
    }
    // Every output is known writable before minutes of session go by.
    for (const OutputPath& output : OutputsOf(options)) {
        std::string error;
        if (!CheckWritable(output, &error)) {
            err << kPrefix << error << "\n";
            return kExitEnvironment;
        }
    }
    // Opened only after all outputs passed the check, so a refusal of one does not leave another
    // already begun by its writer.
    StreamingOutputs streaming;
    if (std::string error; !streaming.Open(options, scenario, &error)) {
        err << kPrefix << error << "\n";
        return kExitEnvironment;
    }

    // From here on `scenario` must not change. These objects are locals that the session reaches
    // by pointer, so they have to live until RunSession has returned and their results have been
    // read.
    SessionJudge judge(scenario);
    SessionStats stats(scenario);
    ReportSeries series;
    SnapshotPicker picker(TouchFrames(scenario), options.snapshotFrames);
    SessionFeed feed(scenario, &series, &picker, &streaming.trace);
    FootageSnapshotPicker footagePicker(scenario, options.snapshotFrames);
    SessionOptions session;
    session.nodePath = options.nodePath;
    session.progress = ProgressLine();
    session.trace    = &streaming.trace;
    // The sinks that gather for the checks, the summary and the report are always present; file
    // writers, the replay and the footage picker join only when their options ask for them.
    session.sinks    = {&judge, &stats, &feed};
    session.sinks.insert(session.sinks.end(), streaming.sinks.begin(), streaming.sinks.end());
    if (!options.replayFile.empty()) {
        session.sinks.push_back(&replay);
    }
    // Scenes with ground truth get their pictures from `picker`, which the feed serves, so this
    // sink is for the others, and only when pictures are wanted.
    if (!HasGroundTruth(scenario) && (!options.snapshotFolder.empty() || !options.reportFolder.empty())) {
        session.sinks.push_back(&footagePicker);
    }
    StopSignal::Install();
    const SessionRecord record = RunSession(scenario, session);
    // A setup fault ends the command without checks, summary or reports. The two kinds differ in
    // the exit code: the environment's fault, or the input's.
    if (record.setupFault == SetupFault::Environment) {
        err << kPrefix << "cannot load the node: " << record.setupError << "\n";
        return kExitEnvironment;
    }
    if (record.setupFault == SetupFault::Scenario) {
        err << kPrefix << (options.scenarioFile.empty() ? std::string("the scenario") : options.scenarioFile)
            << ": " << record.setupError << "\n";
        return kExitBadInput;
    }
    const std::vector<CheckResult> checks = judge.Verdicts(record);

    nlohmann::json summary = SummaryJson(record, stats, checks);
    // Added before the reports are written, so that the report page and the JSON output carry the
    // same account of the replay.
    if (!options.replayFile.empty()) {
        summary["replay"] = ReplayJson(options.replayFile, replay);
    }
    bool written = streaming.Close(err);
    // The call stands before `&& written` on purpose: the other way round, a failed close would
    // skip the reports altogether.
    written =
        WriteReportOutputs(options, record, summary, series, picker, footagePicker, checks, err) && written;
    if (options.json) {
        out << summary.dump(2) << "\n";
    } else {
        PrintSummary(out, record, stats, checks);
        if (!options.replayFile.empty()) {
            PrintReplay(out, options.replayFile, replay);
        }
    }
    // std::_Exit below runs no destructors, so the text has to be flushed here, and the streamed
    // files were closed above for the same reason.
    out.flush();
    if (record.aborted) {
        // A host thread is still inside the node; ending the process is the only way out.
        (void)std::fflush(stdout);
        std::_Exit(kExitFails);
    }
    // The order of these tests is the precedence of the exit codes: an aborted session first, then
    // a failed write, then an interruption, and the verdict last.
    if (!written) {
        return kExitEnvironment;
    }
    if (record.interrupted) {
        return kExitInterrupted;
    }
    // In a replay the differences alone decide: a session whose checks fail, but which the node
    // answers exactly as recorded, still exits with kExitHolds.
    const bool holds = options.replayFile.empty() ? AllHold(checks) : replay.Count() == 0;
    return holds ? kExitHolds : kExitFails;
}

} // namespace KivNodeSim
