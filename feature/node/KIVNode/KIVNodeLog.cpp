#include "feature/node/KIVNode/KIVNodeLog.h"

#include <algorithm>
#include <cstdarg>

#include "feature/node/KIVNode/LogFormat.h"

namespace KivNodeLog {

namespace {

constexpr const char* kAndroidTag = "ChiX";

// What the Android log keeps of a printed line, its terminator included. The
// message is cut at this length and so is the "ChiX" line, so both sinks read
// as they did when each formatted the message itself.
constexpr size_t kLineBytes = 1024;

// The "ChiX" line is built in place: the pieces before the message, then the
// message formatted right behind them, then the line feed. Nothing is copied
// twice and only what is written is touched.
class Line {
public:
    void Append(const char* text, size_t length)
    {
        const size_t count = std::min(length, kLineBytes - 1 - m_length);
        KivText::Copy(m_text + m_length, text, count);
        m_length += count;
    }

    // Where the message goes behind what is there: kLineBytes bytes, so that
    // it is cut at kLineBytes - 1 characters of its own.
    char* Message() { return m_text + m_length; }
    void MessageWritten(size_t length) { m_messageLength = length; }

    // The line feed after the message, then the whole line cut where the
    // Android log cuts it.
    const char* Finish()
    {
        size_t length                            = m_length + m_messageLength;
        m_text[length++]                         = '\n';
        m_text[std::min(length, kLineBytes - 1)] = '\0';
        return m_text;
    }

private:
    // The pieces before the message take less than kLineBytes, the message at
    // most kLineBytes - 1 and the line feed one more.
    char m_text[2 * kLineBytes + 1];
    size_t m_length        = 0;
    size_t m_messageLength = 0;
};

} // namespace

void Write(const Site& site, const char* operation, size_t operationLength, const char* format, ...)
{
    // The host log takes every message whose level is switched on (the caller
    // checked); the Android log takes it only while the system log is on and
    // the Android log would keep a line of this priority and tag.
    const bool android = ChiLog::IsSystemLogEnabled() &&
                         __android_log_is_loggable(site.priority, kAndroidTag, ANDROID_LOG_VERBOSE) != 0;

    // "<prefix>[ChiNode] <file>:<line> <operation>() <message>\n"
    Line text;
    text.Append(site.head.text, site.head.length);
    text.Append(operation, operationLength);
    text.Append("() ", 3);
    char* const message = text.Message();
    va_list args;
    va_start(args, format);
    const size_t length = FormatMessage(message, kLineBytes, format, site.format, args);
    va_end(args);
    text.MessageWritten(length);

    ChiLog::LogSystem(site.level, site.letter, "[ChiNode]", site.file, operation, site.line, "%s", message);
    if (!android) {
        return;
    }
    // Loggability is checked above; liblog need not check it again.
    __android_logger_data data{
        sizeof(__android_logger_data), LOG_ID_MAIN, site.priority, kAndroidTag, nullptr, 0};
    __android_log_write_logger_data(&data, text.Finish());
}

} // namespace KivNodeLog
