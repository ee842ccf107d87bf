#pragma once
// The node's one log macro family. Every message goes, while its level is
// enabled in g_enableChxLogs, to the host log and, while g_enableSystemLog is
// 1, to the Android log under "ChiX" with the level prefix, "[ChiNode]", the
// file's base name, the line and the function. A level that is switched off
// costs one test and formats nothing; a message taken is formatted once and
// the text handed to both sinks.
#include "feature/node/KIVNode/LogFormat.h"
#include "platform/android/Android.h"
#include "platform/chi/ChiLog.h"

#include <cstddef>
#include <cstdint>

// 64-bit values handed to a log format: a signed one prints through "%d" as
// its low 32 bits, as the node's lines have always shown it; an unsigned one
// through "%llu", whole.
inline int AsLog(int64_t value)
{
    return static_cast<int>(value);
}
inline unsigned long long AsLog(uint64_t value)
{
    return static_cast<unsigned long long>(value);
}

#ifdef __FILE_NAME__
#define KIV_FILE_BASENAME __FILE_NAME__
#else
#define KIV_FILE_BASENAME __FILE__
#endif

#define KIV_LOG_STRINGIFY_(x) #x
#define KIV_LOG_STRINGIFY(x) KIV_LOG_STRINGIFY_(x)

namespace KivNodeLog {

// A string literal with its length, counted when the line is compiled.
struct Literal {
    template <size_t N> constexpr Literal(const char (&literal)[N]) : text(literal), length(N - 1) {}
    const char* text;
    size_t length;
};

// What a call site knows of its lines when it is compiled: the level, the
// host log's letter, the Android priority, and the whole start of the "ChiX"
// line up to the function name ("<prefix>[ChiNode] <file>:<line> ") and the
// format's plan, put together by the compiler so that a line written costs
// no piece of them.
struct Site {
    ChiLogLevel level;
    const char* letter;
    int priority;
    Literal head;
    const char* file; // base name
    int line;
    FormatSteps format; // the line's format cut into its steps
};

// Writes one node message whose level the caller found enabled: the message
// is formatted once and the same text goes to the host log and, when the
// Android log would keep it, to "ChiX"; each line cut where the Android log
// cuts a printed line.
void Write(const Site& site, const char* operation, size_t operationLength, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

} // namespace KivNodeLog

// `operation` is the function name the line is written under: __func__, or,
// for a helper that reports on behalf of the callback or step that called it,
// that caller's name (the _AS forms below); the compiler counts its length
// when it is a literal or __func__. A disabled level costs one test.
#define KIV_NODE_LOG(level, letter, prefix, priority, operation, fmt, ...)                                   \
    do {                                                                                                     \
        if (ChiLog::IsEnabled(level)) {                                                                      \
            static constexpr ::KivNodeLog::FormatPlan<::KivNodeLog::FormatStepsOf(fmt)> kivLogPlan{fmt};     \
            static constexpr ::KivNodeLog::Site kivLogSite{level,                                            \
                                                           letter,                                           \
                                                           priority,                                         \
                                                           prefix "[ChiNode] " KIV_FILE_BASENAME             \
                                                                  ":" KIV_LOG_STRINGIFY(__LINE__) " ",       \
                                                           KIV_FILE_BASENAME,                                \
                                                           __LINE__,                                         \
                                                           ::KivNodeLog::StepsOf(kivLogPlan)};               \
            ::KivNodeLog::Write(kivLogSite, operation, __builtin_strlen(operation), fmt, ##__VA_ARGS__);     \
        }                                                                                                    \
    } while (0)

#define KIV_LOG_ERROR_AS(operation, fmt, ...)                                                                \
    KIV_NODE_LOG(ChiLogLevelError, "E", "[ERROR]", 6, operation, fmt, ##__VA_ARGS__)
#define KIV_LOG_WARN_AS(operation, fmt, ...)                                                                 \
    KIV_NODE_LOG(ChiLogLevelWarn, "W", "[ WARN]", 5, operation, fmt, ##__VA_ARGS__)
#define KIV_LOG_INFO_AS(operation, fmt, ...)                                                                 \
    KIV_NODE_LOG(ChiLogLevelInfo, "I", "[ INFO]", 4, operation, fmt, ##__VA_ARGS__)
#define KIV_LOG_DEBUG_AS(operation, fmt, ...)                                                                \
    KIV_NODE_LOG(ChiLogLevelDebug, "D", "[DEBUG]", 3, operation, fmt, ##__VA_ARGS__)
// VERBOSE is written at the Android INFO priority (4), as the host does.
#define KIV_LOG_VERBOSE_AS(operation, fmt, ...)                                                              \
    KIV_NODE_LOG(ChiLogLevelVerbose, "V", "[VERBOSE]", 4, operation, fmt, ##__VA_ARGS__)

#define KIV_LOG_ERROR(fmt, ...) KIV_LOG_ERROR_AS(__func__, fmt, ##__VA_ARGS__)
#define KIV_LOG_WARN(fmt, ...) KIV_LOG_WARN_AS(__func__, fmt, ##__VA_ARGS__)
#define KIV_LOG_INFO(fmt, ...) KIV_LOG_INFO_AS(__func__, fmt, ##__VA_ARGS__)
#define KIV_LOG_DEBUG(fmt, ...) KIV_LOG_DEBUG_AS(__func__, fmt, ##__VA_ARGS__)
#define KIV_LOG_VERBOSE(fmt, ...) KIV_LOG_VERBOSE_AS(__func__, fmt, ##__VA_ARGS__)
