#include "platform/chi/ChiLog.h"

#include <cstdarg>
#include <cstdio>

#include "platform/android/Android.h"

uint32_t g_enableChxLogs   = ChiLogAllLevels;
uint32_t g_enableSystemLog = 1;

namespace {
int AndroidPriorityOf(ChiLogLevel level)
{
    switch (level) {
    case ChiLogLevelError:
        return ANDROID_LOG_ERROR;
    case ChiLogLevelWarn:
        return ANDROID_LOG_WARN;
    case ChiLogLevelInfo:
        return ANDROID_LOG_INFO;
    case ChiLogLevelDebug:
        return ANDROID_LOG_DEBUG;
    case ChiLogLevelVerbose:
        return ANDROID_LOG_INFO;
    }
    return ANDROID_LOG_INFO;
}
} // namespace

void ChiLog::LogSystem(ChiLogLevel level, const char* letter, const char* tag, const char* file,
                       const char* function, int line, const char* format, ...)
{
    // One line of the host log: "<letter> <tag> <file>:<line> <function>() <message>".
    char message[1024];
    va_list args;
    va_start(args, format);
    // A longer message is cut at the buffer, as the host log cuts it.
    (void)vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    __android_log_print(AndroidPriorityOf(level), "ChiHost", "%s %s %s:%d %s() %s", letter, tag, file, line,
                        function, message);
}
