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

// What a phone's host ships with: errors and warnings. Info, debug and verbose
// are switched on by hand for bring-up; left on, a node's hundred and more
// lines per request would cost more than the node's own work and push other
// processes' lines out of the log buffer.
constexpr uint32_t ChiLogShippedLevels = ChiLogLevelError | ChiLogLevelWarn;

// Process-wide switches of the host log, which the host sets (off the phone
// the stand-in host reaches them by name in the loaded node library, whose
// copy of the host log carries them). g_enableChxLogs starts at
// ChiLogShippedLevels, g_enableSystemLog at 1.
#define KIV_HOST_LOG_SWITCH __attribute__((visibility("default")))
KIV_HOST_LOG_SWITCH extern uint32_t g_enableChxLogs;
// 1: node messages are also written to the Android log under "ChiX".
KIV_HOST_LOG_SWITCH extern uint32_t g_enableSystemLog;

// The host may change the switches while node threads log; they are read as
// relaxed atomics, which costs a plain load.
class ChiLog {
public:
    static bool IsEnabled(ChiLogLevel level)
    {
        return (__atomic_load_n(&g_enableChxLogs, __ATOMIC_RELAXED) & level) != 0;
    }
    static bool IsSystemLogEnabled() { return __atomic_load_n(&g_enableSystemLog, __ATOMIC_RELAXED) == 1; }

    // A format of exactly "%s" takes its one argument as the finished message,
    // so that a caller that formatted the message already pays for no second
    // pass through the formatter.
    static void LogSystem(ChiLogLevel level, const char* letter, const char* tag, const char* file,
                          const char* function, int line, const char* format, ...)
        __attribute__((format(printf, 7, 8)));
};
