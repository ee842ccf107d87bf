#pragma once
// The formatter of the node's log messages: vsnprintf's output for every
// format, faster for the plain conversions the node's messages are made of
// (%d %i %u %x %X %c %s %p with the length modifiers h, hh, l, ll, z, j, t,
// %f and %%, without flags, width or precision). A format with anything else
// is handed to vsnprintf whole. glibc's vsnprintf sets up a stream for every
// call, which cost more than the rest of a node line together.
#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "platform/KivTextCopy.h"

namespace KivNodeLog {

// The length modifier of a conversion.
enum class FormatSize : uint8_t { Int, Char, Short, Long, LongLong };

// The length modifier at `at`, moved past it.
constexpr FormatSize ReadFormatSize(const char*& at)
{
    switch (*at) {
    case 'h':
        ++at;
        if (*at == 'h') {
            ++at;
            return FormatSize::Char;
        }
        return FormatSize::Short;
    case 'l':
        ++at;
        if (*at == 'l') {
            ++at;
            return FormatSize::LongLong;
        }
        return FormatSize::Long;
    case 'z':
    case 'j':
    case 't':
        ++at;
        return FormatSize::Long;
    default:
        return FormatSize::Int;
    }
}

// The conversions the formatter writes itself; any other (a wide character
// or string, a flag, width or precision, another letter) goes to vsnprintf.
constexpr bool IsPlainConversion(char conversion, FormatSize size)
{
    switch (conversion) {
    case 'd':
    case 'i':
    case 'u':
    case 'x':
    case 'X':
        return true;
    case 'c':
    case 's':
    case 'p':
        return size == FormatSize::Int;
    case 'f':
        return size == FormatSize::Int || size == FormatSize::Long;
    default:
        return false;
    }
}

// The most characters a plain conversion writes; 0 for one whose output has
// no bound fixed by its type (%s, %f).
constexpr size_t LongestOutput(char conversion, FormatSize size)
{
    const bool wide   = size == FormatSize::Long || size == FormatSize::LongLong;
    const bool narrow = size == FormatSize::Char || size == FormatSize::Short;
    switch (conversion) {
    case 'd':
    case 'i':
        return wide ? 20 : (narrow ? 6 : 11);
    case 'u':
        return wide ? 20 : (narrow ? 5 : 10);
    case 'x':
    case 'X':
        return wide ? 16 : (narrow ? 4 : 8);
    case 'c':
        return 1;
    case 'p':
        return 18;
    default:
        return 0;
    }
}

// One piece of a format: text copied as it stands, then one conversion
// ('\0': none, after the format's last text or the first '%' of "%%").
struct FormatStep {
    uint16_t textAt;
    uint16_t textLength;
    char conversion;
    FormatSize size;
};

// A format cut into its steps, once: at compile time for a log line's literal
// format, so that writing the line neither searches the text for '%' nor
// reads a conversion again. `plain` is false for a format with a conversion
// the formatter does not write, or more steps than `Steps`.
template <size_t Steps> struct FormatPlan {
    static constexpr size_t kUnbounded = SIZE_MAX;

    FormatStep steps[Steps] = {};
    size_t count            = 0;
    bool plain              = true;
    // The most characters the message can take, kUnbounded with a %s or %f.
    size_t longest = 0;

    constexpr explicit FormatPlan(const char* format)
    {
        size_t at     = 0;
        size_t textAt = 0;
        for (;;) {
            if (format[at] == '\0') {
                Add(textAt, at, '\0', FormatSize::Int);
                return;
            }
            if (format[at] != '%') {
                ++at;
                continue;
            }
            if (format[at + 1] == '%') {
                Add(textAt, at + 1, '\0', FormatSize::Int);
                at += 2;
                textAt = at;
                continue;
            }
            const char* conversion = format + at + 1;
            const FormatSize size  = ReadFormatSize(conversion);
            if (!IsPlainConversion(*conversion, size)) {
                plain = false;
                return;
            }
            Add(textAt, at, *conversion, size);
            at     = static_cast<size_t>(conversion - format) + 1;
            textAt = at;
        }
    }

private:
    constexpr void Add(size_t textAt, size_t textEnd, char conversion, FormatSize size)
    {
        if (count == Steps || textEnd > UINT16_MAX) {
            plain = false;
            return;
        }
        steps[count++] = FormatStep{static_cast<uint16_t>(textAt), static_cast<uint16_t>(textEnd - textAt),
                                    conversion, size};
        const size_t widest = conversion == '\0' ? 0 : LongestOutput(conversion, size);
        if (longest != kUnbounded) {
            longest =
                (conversion != '\0' && widest == 0) ? kUnbounded : longest + (textEnd - textAt) + widest;
        }
    }
};

// The steps a FormatPlan of `format` needs: one per conversion and per "%%",
// and one for the text after the last.
constexpr size_t FormatStepsOf(const char* format)
{
    size_t steps = 1;
    for (size_t at = 0; format[at] != '\0'; ++at) {
        if (format[at] == '%') {
            ++steps;
            if (format[at + 1] == '\0') {
                break;
            }
            ++at; // past "%%" or the conversion's first character
        }
    }
    return steps;
}

// A plan as the writer of a line takes it, whatever its size.
struct FormatSteps {
    const FormatStep* steps;
    size_t count;
    bool plain;
    size_t longest; // as FormatPlan::longest
};

template <size_t Steps> constexpr FormatSteps StepsOf(const FormatPlan<Steps>& plan)
{
    return FormatSteps{plan.steps, plan.count, plan.plain, plan.longest};
}

// Writes the formatted message into `out` (`capacity` bytes, at least 1),
// cut and terminated as vsnprintf cuts it; answers the characters written.
// A plain plan of `format` is written here, its arguments taken from `args`;
// any other format goes to vsnprintf whole.
size_t FormatMessage(char* out, size_t capacity, const char* format, const FormatSteps& plan, va_list& args)
    __attribute__((format(printf, 3, 0)));

} // namespace KivNodeLog
