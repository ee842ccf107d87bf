#include "feature/node/KIVNode/KIVNodeLog.h"

#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace KivNodeLog {

namespace {

constexpr const char* kAndroidTag = "ChiX";

// What the Android log keeps of a printed line, its terminator included. The
// message is formatted into a buffer of this size and the "ChiX" line built
// here is cut at the same length, so both lines read as they did when each
// sink formatted the message itself.
constexpr size_t kLineBytes = 1024;

// One "ChiX" line, put together from finished pieces without a second pass
// through the formatter. Only what is written is cleared.
class Line {
public:
    Line() { m_text[0] = '\0'; }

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

    const char* Text() const { return m_text; }

private:
    char m_text[kLineBytes];
    size_t m_length = 0;
};

} // namespace

void Write(ChiLogLevel level, const char* letter, const char* prefix, int priority, const char* file,
           const char* operation, int line, const char* format, ...)
{
    // The host log takes every message whose level is switched on (the caller
    // checked); the Android log takes it only while the system log is on and
    // the Android log would keep a line of this priority and tag.
    const bool android =
        g_enableSystemLog == 1 && __android_log_is_loggable(priority, kAndroidTag, ANDROID_LOG_VERBOSE) != 0;

    char message[kLineBytes];
    va_list args;
    va_start(args, format);
    (void)vsnprintf(message, sizeof(message), format, args);
    va_end(args);

    ChiLog::LogSystem(level, letter, "[ChiNode]", file, operation, line, "%s", message);
    if (!android) {
        return;
    }
    // "<prefix>[ChiNode] <file>:<line> <operation>() <message>\n"
    Line text;
    text.Append(prefix);
    text.Append("[ChiNode] ");
    text.Append(file);
    text.Append(":");
    text.Append(line);
    text.Append(" ");
    text.Append(operation);
    text.Append("() ");
    text.Append(message);
    text.Append("\n");
    (void)__android_log_write(priority, kAndroidTag, text.Text());
}

} // namespace KivNodeLog
