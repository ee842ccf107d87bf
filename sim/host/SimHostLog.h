#pragma once
// SimHostLog: the stand-in host's log switches (g_enableChxLogs, one bit per
// level, ChiLog.h). On a phone they live in the host's own library; off the
// phone every node library carries its copy of the host log, so the host sets
// the switches in each node library it opened and, for a node linked into the
// program, in the program's copy. A library opened later starts with the
// levels last set. Until something sets them, they are what a phone's host
// ships with (ChiLogShippedLevels: errors and warnings).
//
// Thread-safe for setting; the node reads the switches without a lock, so
// they are set before the node's threads log, as a host sets them at start.
#include <cstdint>

namespace KivSim {

class SimHostLog {
public:
    // Sets the levels everywhere and answers the levels set before.
    static uint32_t SetLevels(uint32_t levels);
    static uint32_t Levels();

    // The switch of a library SimHost has just opened; it takes the levels
    // last set.
    static void Attach(void* library);
};

// The levels of one level name and every level above it:
// "error", "warn", "info", "debug" or "verbose". False for another name.
bool LevelsFromName(const char* name, uint32_t* levels);

} // namespace KivSim
