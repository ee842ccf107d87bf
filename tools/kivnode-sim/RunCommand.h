#pragma once
// `kivnode-sim run`: one camera session through the node on a scenario (a
// built-in one by name, the default one, or a file), judged by the checks;
// with the optional trace, metadata lines, per-frame rows, snapshots, report
// page, JUnit file, recording or replay; footage (a video or a raw dump)
// through the short forms. Exit codes: ExitCode.h.
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "tools/kivnode-sim/ExitCode.h"
#include "tools/kivnode-sim/Scenario.h"

namespace KivNodeSim {

struct RunOptions {
    bool json = false;
    std::string nodePath;
    std::string scenarioFile; // a scenario file, or the name of a built-in scenario
    bool listScenarios = false;
    std::string writeScenarioFile;
    std::string traceFile;
    std::string metadataFile;
    std::string framesFile;
    std::string snapshotFolder;
    std::vector<uint32_t> snapshotFrames; // besides the touch, first-off and largest-error frames
    uint32_t snapshotScale = 3;
    std::string reportFolder;
    std::string junitFile;
    std::string recordFile;
    std::string replayFile;
    // Options given with an empty value ("--trace ''"): refused, never taken as "not given".
    std::vector<std::string> emptyOutputs;
    // Short forms of a footage scenario: the default session on a video or
    // a raw dump, with the OpenCV framework.
    std::string videoFile;
    std::string dumpPath;
    std::string dumpFormat = "nv12";
    std::string dumpSize;         // "WIDTHxHEIGHT"
    uint32_t dumpStride      = 0; // 0: the width
    uint32_t dumpSliceHeight = 0; // 0: the height
    uint32_t footageFrames   = 0; // 0: as many as the footage holds
    bool loop                = false;
};

// The scenario of the footage short forms; false with `error` set when the
// options do not make one.
bool FootageScenarioFromOptions(const RunOptions& options, Scenario* scenario, std::string* error);

int RunRunCommand(const RunOptions& options, std::ostream& out = std::cout, std::ostream& err = std::cerr);

} // namespace KivNodeSim
