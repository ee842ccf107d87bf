// kivnode-sim: the command-line CHI host that exercises zid.ire.zuri.kiv.so
// off the phone, with the stand-in framework beside it.
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "platform/android/Android.h"
#include "tools/kivnode-sim/LifecycleCommand.h"
#include "tools/kivnode-sim/TagsCommand.h"

namespace {

// Both commands return 1 when their work fails, so 2 lets a calling script tell a mistyped command
// line from a node that misbehaved.
constexpr int kUsageError = 2;

void PrintUsage(std::ostream& out)
{
    out << "usage: kivnode-sim [--json] [--node PATH] [--verbose]\n"
           "       kivnode-sim tags [--json] [--node PATH] [--verbose]\n"
           "\n"
           "  (no command)  load the node, create one node of each instance id 256-265\n"
           "                through its callback table, destroy them, and report\n"
           "  tags          print the vendor-tag catalogue as the host registered it\n"
           "\n"
           "  --json        one JSON document instead of text\n"
           "  --node PATH   the node library (default: zid.ire.zuri.kiv.so of the build)\n"
           "  --verbose     show every node log line on stderr (default: warnings and errors)\n"
           "  --help        this text\n";
}

} // namespace

int main(int argc, char** argv)
{
    std::string command;
    std::string nodePath;
    bool json    = false;
    bool verbose = false;
    // Nothing is loaded until the whole line has been parsed, so options may stand before or after
    // the command word: `tags --json` and `--json tags` do the same.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--json") {
            json = true;
        } else if (arg == "--verbose") {
            verbose = true;
        } else if (arg == "--node") {
            if (i + 1 >= argc) {
                std::cerr << "kivnode-sim: --node needs a path\n";
                return kUsageError;
            }
            // The increment makes the loop skip the path. Whatever follows is taken as it stands,
            // so `--node --json` sets the path to "--json" and leaves json false.
            nodePath = argv[++i];
        } else if (arg == "--help" || arg == "-h") {
            // Help ends the run at once: arguments before it have been checked, later ones are not
            // looked at.
            PrintUsage(std::cout);
            return 0;
        } else if (command.empty() && !arg.empty() && arg[0] != '-') {
            // One bare word is accepted here; a second one falls through to the unknown-argument
            // error. Whether the word names a command is checked after the loop.
            command = arg;
        } else {
            std::cerr << "kivnode-sim: unknown argument '" << arg << "'\n";
            PrintUsage(std::cerr);
            return kUsageError;
        }
    }
    // The node logs every step; people usually want only what went wrong.
    __android_log_set_minimum_priority(verbose ? ANDROID_LOG_VERBOSE : ANDROID_LOG_WARN);

    if (command.empty()) {
        return RunLifecycleCommand(json, std::cout, std::cerr, nodePath);
    }
    if (command == "tags") {
        return RunTagsCommand(json, std::cout, std::cerr, nodePath);
    }
    std::cerr << "kivnode-sim: unknown command '" << command << "'\n";
    PrintUsage(std::cerr);
    return kUsageError;
}
