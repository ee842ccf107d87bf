// kivnode-sim: the command-line CHI host that exercises zid.ire.zuri.kiv.so
// off the phone, with the stand-in framework beside it.
#include <iostream>
#include <string>

#include <CLI/CLI.hpp>

#include "platform/android/Android.h"
#include "sim/host/SimHostLog.h"
#include "tools/kivnode-sim/ExitCode.h"
#include "tools/kivnode-sim/LifecycleCommand.h"
#include "tools/kivnode-sim/NodeLogEcho.h"
#include "tools/kivnode-sim/RunCommand.h"
#include "tools/kivnode-sim/TagsCommand.h"

namespace {

// What the node's log takes and what of it the tool prints.
struct LogOptions {
    // What a phone's host ships with; no check reads the node's lines below it.
    std::string level              = "warn";
    // Set by AddLogOptions and owned by the CLI::App, so it is valid only while that app lives.
    const CLI::Option* levelOption = nullptr; // to tell an explicit --log-level from the default
    bool verbose                   = false;
    bool quiet                     = false;
};

// The app keeps references to the fields of log and fills them during parse, so log must outlive
// the parsing.
void AddLogOptions(CLI::App& app, LogOptions& log)
{
    // The option is kept because its value cannot show whether the user typed it: warn may be the
    // default or an explicit choice.
    log.levelOption =
        app.add_option("--log-level", log.level,
                       "the levels the stand-in host's log switches on, this one and every one above it: "
                       "error, warn (the default: what a phone ships with), info, debug or verbose; the "
                       "node formats no line of a level that is off")
            ->check(CLI::IsMember({"error", "warn", "info", "debug", "verbose"}))
            ->type_name("LEVEL");
    CLI::Option* verbose = app.add_flag("--verbose", log.verbose,
                                        "print every node line the host's log takes on stderr, each once, "
                                        "with every level switched on unless --log-level says otherwise "
                                        "(default: the first 5 warnings and the first 5 errors, then how "
                                        "many more there were)");
    // The exclusion works in both directions, so quiet and verbose are never both set after a
    // successful parse.
    app.add_flag("--quiet", log.quiet, "print no node line on stderr; the summary still counts them")
        ->excludes(verbose);
}

// Before any node library is loaded, so that it starts with these levels.
void ApplyLogOptions(const LogOptions& log)
{
    // LevelsFromName turns the level's name into the switches that SetLevels takes. For example,
    // --verbose alone uses the name verbose, while --verbose --log-level info keeps info: the
    // first then picks what is printed, the second what is logged.
    uint32_t levels = 0;
    // Asking to see every line without naming a level means every level.
    const std::string level = log.verbose && log.levelOption->count() == 0 ? "verbose" : log.level;
    (void)KivSim::LevelsFromName(level.c_str(), &levels); // the option's check took only known names
    KivSim::SimHostLog::SetLevels(levels);
    // The echo's mode is set before the logger is installed below, so no line reaches the logger
    // ahead of its mode.
    KivNodeSim::NodeLogEcho::Configure(log.quiet     ? KivNodeSim::EchoMode::Quiet
                                       : log.verbose ? KivNodeSim::EchoMode::Everything
                                                     : KivNodeSim::EchoMode::Problems);
    // Every line the switches let through reaches the echo, which chooses.
    __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
    __android_log_set_logger(&KivNodeSim::NodeLogEcho::Logger);
}

// Declares the options, parses them, checks their combinations, sets up logging and then runs
// exactly one command. What it throws outside the parse block is left to main.
int Main(int argc, char** argv)
{
    CLI::App app{
        "kivnode-sim: load the camera node zid.ire.zuri.kiv.so into a stand-in CHI host, with the "
        "stand-in imaging framework beside it, and drive it.\nWithout a command: create and destroy one "
        "node of each instance id 256-265 and report.",
        "kivnode-sim"};
    // Lets an option of the main app be written after the command too, as in run --json.
    // Subcommands take this setting over when they are created, so it has to come before
    // add_subcommand.
    app.fallthrough();
    // At most one command may be given; none is allowed and selects the lifecycle run at the end
    // of this function.
    app.require_subcommand(0, 1);
    // Holds more than the run command's options: --json and --node belong to the main app, and the
    // other two commands get them from here as well.
    KivNodeSim::RunOptions run;
    app.add_flag("--json", run.json, "one JSON document instead of text");
    app.add_option("--node", run.nodePath, "the node library (default: zid.ire.zuri.kiv.so of the build)")
        ->type_name("PATH");
    LogOptions log;
    AddLogOptions(app, log);

    CLI::App* tags = app.add_subcommand("tags", "print the vendor-tag catalogue as the host registered it");
    TagsFilter tagsFilter;
    tags->add_option("--section", tagsFilter.section, "only this section (its full name)")->type_name("NAME");
    tags->add_option("--name", tagsFilter.name, "only the tags of this name")->type_name("TAG");
    CLI::App* runCommand = app.add_subcommand(
        "run",
        "play a whole camera session through the node and judge it (exit 0 only when every check holds)");
    // No check that the file exists, unlike --replay and --video, because the value may also be
    // the name of a built-in scenario.
    CLI::Option* scenario =
        runCommand
            ->add_option("--scenario", run.scenarioFile,
                         "play this scenario: a JSON file or a built-in scenario's name (--list-scenarios)")
            ->type_name("FILE|NAME");
    CLI::Option* listScenarios =
        runCommand->add_flag("--list-scenarios", run.listScenarios, "list the built-in scenarios and stop");
    CLI::Option* writeScenario =
        runCommand
            ->add_option("--write-scenario", run.writeScenarioFile,
                         "write the scenario (the default, or the one --scenario names) and stop")
            ->type_name("FILE");
    runCommand
        ->add_option("--trace", run.traceFile, "write a Chrome trace-event file (opens in the Perfetto UI)")
        ->type_name("FILE");
    runCommand->add_option("--metadata", run.metadataFile, "write every published tag as one JSON line")
        ->type_name("FILE");
    runCommand
        ->add_option("--frames", run.framesFile,
                     "write one row per request: CSV, or JSON lines when FILE ends in .jsonl or .ndjson")
        ->type_name("FILE");
    runCommand
        ->add_option("--snapshots", run.snapshotFolder,
                     "write PNG snapshots of analysis frames, enlarged, with the true and the published box")
        ->type_name("DIR");
    // The list is split at the commas before each number is checked: 5,9 gives two frames, while
    // 5,0 is refused because 0 is not positive.
    runCommand
        ->add_option("--snapshot-frames", run.snapshotFrames,
                     "more analysis frames to snapshot, besides the touch frames, the first frame off the "
                     "truth and the frame of the largest tracking error")
        ->type_name("LIST")
        ->delimiter(',')
        ->check(CLI::PositiveNumber);
    // The default shown in the help is read from run.snapshotScale at this moment, so it follows
    // the struct's initial value. Both ends of the range, 1 and 8, are accepted.
    runCommand->add_option("--snapshot-scale", run.snapshotScale, "how many times the snapshots are enlarged")
        ->capture_default_str()
        ->check(CLI::Range(1, 8));
    runCommand
        ->add_option(
            "--report", run.reportFolder,
            "write DIR/report.html: summary, checks, plots and snapshots in one page that opens offline")
        ->type_name("DIR");
    runCommand->add_option("--junit", run.junitFile, "write the checks as a JUnit XML report, for CI")
        ->type_name("FILE");
    CLI::Option* record =
        runCommand->add_option("--record", run.recordFile, "record what the node did, for --replay")
            ->type_name("FILE");
    CLI::Option* replay =
        runCommand
            ->add_option("--replay", run.replayFile,
                         "play a recorded session again and list where the node now differs")
            ->check(CLI::ExistingFile);
    CLI::Option* video =
        runCommand
            ->add_option(
                "--video", run.videoFile,
                "play this video (any format the system's FFmpeg reads) through the default session, "
                "with the OpenCV framework (faces, people, tracking after the touch)")
            ->check(CLI::ExistingFile);
    // Checked as a path rather than a file, since a folder of frames is accepted too.
    CLI::Option* dump =
        runCommand
            ->add_option("--dump", run.dumpPath,
                         "play a raw camera dump (a file of frames back to back, or a folder of one file per "
                         "frame) the same way")
            ->check(CLI::ExistingPath);
    CLI::Option* dumpFormat = runCommand
                                  ->add_option("--dump-format", run.dumpFormat,
                                               "the dump's pixel format: nv12 (default), nv21, i420")
                                  ->type_name("FORMAT");
    CLI::Option* dumpSize = runCommand->add_option("--dump-size", run.dumpSize, "the dump's frame size")
                                ->type_name("WIDTHxHEIGHT");
    CLI::Option* dumpStride =
        runCommand
            ->add_option("--dump-stride", run.dumpStride, "bytes per row of the dump (default: the width)")
            ->type_name("BYTES");
    CLI::Option* dumpSlice = runCommand
                                 ->add_option("--dump-slice-height", run.dumpSliceHeight,
                                              "rows per plane of the dump (default: the height)")
                                 ->type_name("ROWS");
    // 0 is refused rather than read as no limit; leaving the option out is the way to play all the
    // footage.
    CLI::Option* frames = runCommand
                              ->add_option("--footage-frames", run.footageFrames,
                                           "footage frames to play (default: as many as the footage holds)")
                              ->check(CLI::Range(1, 100000));
    CLI::Option* loop = runCommand->add_flag("--loop", run.loop, "start the footage again at its end");
    // A need works in one direction only: this loop refuses a dump detail without --dump, and the
    // line after it refuses --dump without a size. Format, stride and slice height stay optional.
    for (CLI::Option* option : {dumpFormat, dumpSize, dumpStride, dumpSlice}) {
        option->needs(dump);
    }
    dump->needs(dumpSize);
    for (CLI::Option* option : {frames, loop}) {
        option->excludes(scenario);
    }
    // Each excludes returns the option it was called on, so the whole chain applies to video.
    // Together with the lines below, this makes scenario, replay, video and dump pairwise
    // exclusive: a session has one source at most. A new source needs a pair with each of them.
    video->excludes(dump)->excludes(scenario)->excludes(replay);
    dump->excludes(scenario)->excludes(replay);
    // Listing stops before anything is played or written, so naming a scenario or an output for
    // one beside it is refused.
    listScenarios->excludes(scenario)->excludes(writeScenario);
    // A replay takes its session from the recording, so it accepts no other scenario, and it
    // cannot be recorded again in the same run.
    replay->excludes(scenario)->excludes(writeScenario)->excludes(record);

    // CallForHelp is itself a kind of ParseError, so it has to be caught first; otherwise --help
    // would be reported as bad input. For help, app.exit prints the text and returns 0.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& help) {
        return app.exit(help);
    } catch (const CLI::ParseError& error) {
        // What was wrong, then how the tool is used: the user should not need
        // a second run with --help to find the right spelling.
        std::cerr << error.what() << "\n\n" << app.help();
        return KivNodeSim::kExitBadInput;
    }
    // An output named by an empty string would silently write nothing.
    for (const char* option :
         {"--trace", "--metadata", "--frames", "--snapshots", "--report", "--junit", "--record"}) {
        // The count tells an option given as an empty string from one not given at all. The names
        // in the list must match the options declared above, because looking up an unknown name
        // throws. The findings are only collected here and go to the run command in emptyOutputs.
        if (runCommand->count(option) != 0 && runCommand->get_option(option)->as<std::string>().empty()) {
            run.emptyOutputs.emplace_back(option);
        }
    }
    // Has to follow the parse, which fills log, and precede the commands, which get the node
    // library's path.
    ApplyLogOptions(log);

    int code = 0;
    if (tags->parsed()) {
        code = RunTagsCommand(run.json, std::cout, std::cerr, run.nodePath, tagsFilter);
    } else if (runCommand->parsed()) {
        code = KivNodeSim::RunRunCommand(run, std::cout, std::cerr);
    } else {
        // Reached when neither command was parsed, that is, when the tool is called with no
        // command.
        code = RunLifecycleCommand(run.json, std::cout, std::cerr, run.nodePath);
    }
    // Comes after the command, when the number of lines not printed is final. An exception from
    // the command skips it.
    KivNodeSim::NodeLogEcho::PrintHeldBack();
    return code;
}

} // namespace

int main(int argc, char** argv)
{
    // Keeps an exception from ending the process through std::terminate. Errors in the option
    // declarations arrive here too, since they are made outside the parse block in Main.
    try {
        return Main(argc, argv);
    } catch (const std::exception& error) {
        // A fault of the tool itself (a file it could not encode, memory); the node's faults are verdicts.
        std::cerr << "kivnode-sim: " << error.what() << "\n";
    } catch (...) {
        std::cerr << "kivnode-sim: unexpected failure\n";
    }
    // Shared by both handlers: a successful call has already returned Main's own code.
    return KivNodeSim::kExitFails;
}
