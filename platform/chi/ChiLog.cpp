#include "platform/chi/ChiLog.h"

#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/android/Android.h"

uint32_t g_enableChxLogs   = ChiLogShippedLevels;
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

constexpr const char* kHostLogTag = "ChiHost";

// What the Android log keeps of a printed line, its terminator included.
constexpr size_t kLineBytes = 1024;

// A host log line put together from finished pieces and the formatted message.
// Only what is written is cleared: a line is built for every message taken.
class LineText {
public:
    LineText() { m_text[0] = '\0'; }

    void Append(const char* text)
    {
        const size_t count = strnlen(text, kLineBytes - 1 - m_length);
        std::memcpy(m_text + m_length, text, count);
        m_length += count;
        m_text[m_length] = '\0';
    }

    void Append(int value)
    {
        char digits[16];
        const std::to_chars_result end = std::to_chars(digits, digits + sizeof(digits) - 1, value);
        *end.ptr                       = '\0';
        Append(digits);
    }

    __attribute__((format(printf, 2, 0))) void AppendFormatted(const char* format, va_list args)
    {
        (void)vsnprintf(m_text + m_length, kLineBytes - m_length, format, args);
    }

    const char* Text() const { return m_text; }

private:
    char m_text[kLineBytes];
    size_t m_length = 0;
};

} // namespace

// One line of the host log: "<letter> <tag> <file>:<line> <function>() <message>",
// cut where the Android log cuts a printed line. Nothing is put together for a
// line the Android log would not keep.
void ChiLog::LogSystem(ChiLogLevel level, const char* letter, const char* tag, const char* file,
                       const char* function, int line, const char* format, ...)
{
    const int priority = AndroidPriorityOf(level);
    if (__android_log_is_loggable(priority, kHostLogTag, ANDROID_LOG_VERBOSE) == 0) {
        return;
    }
    LineText text;
    text.Append(letter);
    text.Append(" ");
    text.Append(tag);
    text.Append(" ");
    text.Append(file);
    text.Append(":");
    text.Append(line);
    text.Append(" ");
    text.Append(function);
    text.Append("() ");
    va_list args;
    va_start(args, format);
    if (std::strcmp(format, "%s") == 0) {
        text.Append(va_arg(args, const char*));
    } else {
        text.AppendFormatted(format, args);
    }
    va_end(args);
    (void)__android_log_write(priority, kHostLogTag, text.Text());
}
