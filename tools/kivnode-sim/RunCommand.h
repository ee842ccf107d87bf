#pragma once
// `kivnode-sim run`: one camera session through the node on a scenario (a
// built-in one by name, the default one, or a file), judged by the checks;
// with the optional trace, metadata lines, snapshots, report page, JUnit
// file, recording or replay.
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

namespace KivNodeSim {

struct RunOptions {
    bool json = false;
    std::string nodePath;
    std::string scenarioFile; // a scenario file, or the name of a built-in scenario
    bool listScenarios = false;
    std::string writeScenarioFile;
    std::string traceFile;
    std::string metadataFile;
    std::string snapshotFolder;
    std::vector<uint32_t> snapshotFrames; // besides the touch, first-off and largest-error frames
    uint32_t snapshotScale = 3;
    std::string reportFolder;
    std::string junitFile;
    std::string recordFile;
    std::string replayFile;
};

constexpr int kRunHolds      = 0;
constexpr int kRunFails      = 1;
constexpr int kRunBadRequest = 2; // bad arguments or a malformed scenario; nothing ran

int RunRunCommand(const RunOptions& options, std::ostream& out = std::cout, std::ostream& err = std::cerr);

} // namespace KivNodeSim
