#include "platform/chi/ChiLog.h"

#include <algorithm>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/KivTextCopy.h"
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
// Nothing is cleared: a line is built for every message taken, and it is
// terminated once, when it is done.
class LineText {
public:
    void Append(const char* text, size_t length)
    {
        const size_t count = std::min(length, kLineBytes - 1 - m_length);
        KivText::Copy(m_text + m_length, text, count);
        m_length += count;
    }
    void Append(const char* text) { Append(text, std::strlen(text)); }
    void Append(char c)
    {
        if (m_length < kLineBytes - 1) {
            m_text[m_length++] = c;
        }
    }
    void Append(int value)
    {
        char digits[16];
        const std::to_chars_result end = std::to_chars(digits, digits + sizeof(digits), value);
        const size_t count = std::min(static_cast<size_t>(end.ptr - digits), kLineBytes - 1 - m_length);
        std::memcpy(m_text + m_length, digits, count);
        m_length += count;
    }

    // "<letter> <tag> <file>:<line> <function>() ". The pieces are measured
    // once; while the whole start fits, as it nearly always does, it is copied
    // without a check per piece.
    void AppendStart(const char* letter, const char* tag, const char* file, int line, const char* function)
    {
        constexpr size_t kSeparators = 7;  // ' ', ' ', ':', ' ' and "() "
        constexpr size_t kLineDigits = 11; // the most an int takes
        const size_t letterLength    = std::strlen(letter);
        const size_t tagLength       = std::strlen(tag);
        const size_t fileLength      = std::strlen(file);
        const size_t functionLength  = std::strlen(function);
        const size_t longest =
            letterLength + tagLength + fileLength + functionLength + kSeparators + kLineDigits;
        if (longest > kLineBytes - 1 - m_length) {
            AppendStartCut(letter, tag, file, line, function);
            return;
        }
        char* at = m_text + m_length;
        at       = Put(at, letter, letterLength, ' ');
        at       = Put(at, tag, tagLength, ' ');
        at       = Put(at, file, fileLength, ':');
        at       = std::to_chars(at, at + kLineDigits, line).ptr;
        *at++    = ' ';
        KivText::Copy(at, function, functionLength);
        at += functionLength;
        KivText::Copy(at, "() ", 3);
        m_length = static_cast<size_t>(at + 3 - m_text);
    }

    __attribute__((format(printf, 2, 0))) void AppendFormatted(const char* format, va_list args)
    {
        const int count = vsnprintf(m_text + m_length, kLineBytes - m_length, format, args);
        m_length += count < 0 ? 0 : std::min(static_cast<size_t>(count), kLineBytes - 1 - m_length);
    }

    const char* Text()
    {
        m_text[m_length] = '\0';
        return m_text;
    }

private:
    static char* Put(char* at, const char* text, size_t length, char separator)
    {
        KivText::Copy(at, text, length);
        at[length] = separator;
        return at + length + 1;
    }

    // The same start, cut where the line ends.
    void AppendStartCut(const char* letter, const char* tag, const char* file, int line, const char* function)
    {
        Append(letter);
        Append(' ');
        Append(tag);
        Append(' ');
        Append(file);
        Append(':');
        Append(line);
        Append(' ');
        Append(function);
        Append("() ", 3);
    }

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
    text.AppendStart(letter, tag, file, line, function);
    va_list args;
    va_start(args, format);
    if (format[0] == '%' && format[1] == 's' && format[2] == '\0') {
        const char* message = va_arg(args, const char*);
        text.Append(message, strnlen(message, kLineBytes));
    } else {
        text.AppendFormatted(format, args);
    }
    va_end(args);
    // Loggability is checked above; liblog need not check it again.
    __android_logger_data data{sizeof(__android_logger_data), LOG_ID_MAIN, priority, kHostLogTag, nullptr, 0};
    __android_log_write_logger_data(&data, text.Text());
}
