#pragma once
// The node's one log macro family. Every message goes, while its level is
// enabled in g_enableChxLogs, to the host log and, while g_enableSystemLog is
// 1, to the Android log under "ChiX" with the level prefix, "[ChiNode]", the
// file's base name, the line and the function.
#include "platform/android/Android.h"
#include "platform/chi/ChiLog.h"

#ifdef __FILE_NAME__
#define KIV_FILE_BASENAME __FILE_NAME__
#else
#define KIV_FILE_BASENAME __FILE__
#endif

#define KIV_NODE_LOG(level, letter, prefix, priority, fmt, ...)                                              \
    do {                                                                                                     \
        if (ChiLog::IsEnabled(level)) {                                                                      \
            ChiLog::LogSystem(level, letter, "[ChiNode]", KIV_FILE_BASENAME, __func__, __LINE__, fmt,        \
                              ##__VA_ARGS__);                                                                \
            if (g_enableSystemLog == 1) {                                                                    \
                __android_log_print(priority, "ChiX", prefix "%s %s:%d %s() " fmt "\n", "[ChiNode]",         \
                                    KIV_FILE_BASENAME, __LINE__, __func__, ##__VA_ARGS__);                   \
            }                                                                                                \
        }                                                                                                    \
    } while (0)

#define KIV_LOG_ERROR(fmt, ...) KIV_NODE_LOG(ChiLogLevelError, "E", "[ERROR]", 6, fmt, ##__VA_ARGS__)
#define KIV_LOG_WARN(fmt, ...) KIV_NODE_LOG(ChiLogLevelWarn, "W", "[ WARN]", 5, fmt, ##__VA_ARGS__)
#define KIV_LOG_INFO(fmt, ...) KIV_NODE_LOG(ChiLogLevelInfo, "I", "[ INFO]", 4, fmt, ##__VA_ARGS__)
#define KIV_LOG_DEBUG(fmt, ...) KIV_NODE_LOG(ChiLogLevelDebug, "D", "[DEBUG]", 3, fmt, ##__VA_ARGS__)
// VERBOSE is written at the Android INFO priority (4), as the host does.
#define KIV_LOG_VERBOSE(fmt, ...) KIV_NODE_LOG(ChiLogLevelVerbose, "V", "[VERBOSE]", 4, fmt, ##__VA_ARGS__)
