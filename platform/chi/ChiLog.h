#pragma once
// The host's log. On the phone this is the CHI host's own logging; here it is
// written to the Android log under the tag "ChiHost", so that a single logger
// installed with __android_log_set_logger sees both sinks of a node message.
#include <cstdint>

// Bit per level in g_enableChxLogs: a message of a level is written (to both
// sinks) only while its bit is set.
enum ChiLogLevel : uint32_t {
    ChiLogLevelError   = 1u << 0,
    ChiLogLevelWarn    = 1u << 1,
    ChiLogLevelInfo    = 1u << 2,
    ChiLogLevelDebug   = 1u << 3,
    ChiLogLevelVerbose = 1u << 4,
};

constexpr uint32_t ChiLogAllLevels =
    ChiLogLevelError | ChiLogLevelWarn | ChiLogLevelInfo | ChiLogLevelDebug | ChiLogLevelVerbose;

// Process-wide switches of the host log; both start fully enabled.
extern uint32_t g_enableChxLogs;
// 1: node messages are also written to the Android log under "ChiX".
extern uint32_t g_enableSystemLog;

class ChiLog {
public:
    static bool IsEnabled(ChiLogLevel level) { return (g_enableChxLogs & level) != 0; }

    static void LogSystem(ChiLogLevel level, const char* letter, const char* tag, const char* file,
                          const char* function, int line, const char* format, ...)
        __attribute__((format(printf, 7, 8)));
};
