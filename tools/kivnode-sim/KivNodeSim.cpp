// kivnode-sim: the command-line CHI host that exercises zid.ire.zuri.kiv.so
// off the phone, with the stand-in framework beside it.
#include <iostream>
#include <string>

#include <CLI/CLI.hpp>

#include "platform/android/Android.h"
#include "tools/kivnode-sim/LifecycleCommand.h"
#include "tools/kivnode-sim/RunCommand.h"
#include "tools/kivnode-sim/TagsCommand.h"

namespace {

constexpr int kUsageError = 2;

int Main(int argc, char** argv)
{
    CLI::App app{
        "kivnode-sim: load the camera node zid.ire.zuri.kiv.so into a stand-in CHI host, with the "
        "stand-in imaging framework beside it, and drive it.\nWithout a command: create and destroy one "
        "node of each instance id 256-265 and report.",
        "kivnode-sim"};
    app.fallthrough();
    app.require_subcommand(0, 1);
    KivNodeSim::RunOptions run;
    app.add_flag("--json", run.json, "one JSON document instead of text");
    app.add_option("--node", run.nodePath, "the node library (default: zid.ire.zuri.kiv.so of the build)")
        ->type_name("PATH");
    app.add_flag("--verbose", run.verbose,
                 "show every node log line on stderr (default: warnings and errors)");

    CLI::App* tags = app.add_subcommand("tags", "print the vendor-tag catalogue as the host registered it");
    CLI::App* runCommand = app.add_subcommand(
        "run",
        "play a whole camera session through the node and judge it (exit 0 only when every check holds)");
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
        ->add_option("--snapshots", run.snapshotFolder,
                     "write PNG snapshots of analysis frames with the true and the published box")
        ->type_name("DIR");
    CLI::Option* record =
        runCommand->add_option("--record", run.recordFile, "record what the node did, for --replay")
            ->type_name("FILE");
    CLI::Option* replay =
        runCommand
            ->add_option("--replay", run.replayFile,
                         "play a recorded session again and list where the node now differs")
            ->check(CLI::ExistingFile);
    listScenarios->excludes(scenario)->excludes(writeScenario);
    replay->excludes(scenario)->excludes(writeScenario)->excludes(record);

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& help) {
        return app.exit(help);
    } catch (const CLI::ParseError& error) {
        // What was wrong, then how the tool is used: the user should not need
        // a second run with --help to find the right spelling.
        std::cerr << error.what() << "\n\n" << app.help();
        return kUsageError;
    }
    // The node logs every step; people usually want only what went wrong.
    __android_log_set_minimum_priority(run.verbose ? ANDROID_LOG_VERBOSE : ANDROID_LOG_WARN);

    if (tags->parsed()) {
        return RunTagsCommand(run.json, std::cout, std::cerr, run.nodePath);
    }
    if (runCommand->parsed()) {
        return KivNodeSim::RunRunCommand(run, std::cout, std::cerr);
    }
    return RunLifecycleCommand(run.json, std::cout, std::cerr, run.nodePath);
}

} // namespace

int main(int argc, char** argv)
{
    try {
        return Main(argc, argv);
    } catch (const std::exception& error) {
        // A fault of the tool itself (a file it could not encode, memory); the node's faults are verdicts.
        std::cerr << "kivnode-sim: " << error.what() << "\n";
    } catch (...) {
        std::cerr << "kivnode-sim: unexpected failure\n";
    }
    return 1;
}
