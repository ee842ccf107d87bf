#pragma once
// What the tool's exit code tells a script or CI job, for every command.
namespace KivNodeSim {

enum ExitCode : int {
    kExitHolds       = 0,   // every check holds (or the command did what it was asked)
    kExitFails       = 1,   // a check fails, or the replay differs from the recording
    kExitBadInput    = 2,   // bad arguments, or a malformed scenario or recording; nothing ran
    kExitEnvironment = 3,   // the node library is missing or no node, or an output cannot be written
    kExitInterrupted = 130, // stopped by Ctrl-C; what the session had was still written
};

} // namespace KivNodeSim
