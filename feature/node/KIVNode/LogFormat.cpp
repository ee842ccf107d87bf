#include "feature/node/KIVNode/LogFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace KivNodeLog {

namespace {

// Where the message goes: everything past the capacity is dropped, as
// vsnprintf drops it.
class Output {
public:
    Output(char* out, size_t capacity) : m_out(out), m_limit(capacity - 1) {}

    void Put(const char* text, size_t length)
    {
        const size_t count = std::min(length, m_limit - m_length);
        KivText::Copy(m_out + m_length, text, count);
        m_length += count;
    }
    void Put(char c)
    {
        if (m_length < m_limit) {
            m_out[m_length++] = c;
        }
    }

    // Room for `count` more characters, uncut: where they go; null when
    // they would be cut.
    char* Reserve(size_t count) { return m_limit - m_length >= count ? m_out + m_length : nullptr; }
    void Advance(size_t count) { m_length += count; }

    size_t Finish()
    {
        m_out[m_length] = '\0';
        return m_length;
    }

private:
    char* m_out;
    size_t m_limit;
    size_t m_length = 0;
};

// %z, %j and %t read a long: the node is built for LP64 targets only.
static_assert(sizeof(size_t) == sizeof(long) && sizeof(intmax_t) == sizeof(long) &&
                  sizeof(ptrdiff_t) == sizeof(long),
              "size_t, intmax_t and ptrdiff_t have the width of long");

long long SignedArgument(FormatSize size, va_list& args)
{
    switch (size) {
    case FormatSize::Char:
        return static_cast<signed char>(va_arg(args, int));
    case FormatSize::Short:
        return static_cast<short>(va_arg(args, int));
    case FormatSize::Long:
        return va_arg(args, long);
    case FormatSize::LongLong:
        return va_arg(args, long long);
    case FormatSize::Int:
        break;
    }
    return va_arg(args, int);
}

unsigned long long UnsignedArgument(FormatSize size, va_list& args)
{
    switch (size) {
    case FormatSize::Char:
        return static_cast<unsigned char>(va_arg(args, unsigned int));
    case FormatSize::Short:
        return static_cast<unsigned short>(va_arg(args, unsigned int));
    case FormatSize::Long:
        return va_arg(args, unsigned long);
    case FormatSize::LongLong:
        return va_arg(args, unsigned long long);
    case FormatSize::Int:
        break;
    }
    return va_arg(args, unsigned int);
}

// Written in place while the output has room for the longest number, else
// through a copy that is cut.
template <typename T> void PutNumber(Output& out, T value, int base, bool upper)
{
    constexpr size_t kLongest = 24;
    char digits[kLongest];
    char* const place              = out.Reserve(kLongest);
    char* const first              = place != nullptr ? place : digits;
    const std::to_chars_result end = base == 10 ? std::to_chars(first, first + kLongest, value)
                                                : std::to_chars(first, first + kLongest, value, base);
    if (upper) {
        for (char* c = first; c != end.ptr; ++c) {
            if (*c >= 'a' && *c <= 'f') {
                *c = static_cast<char>(*c - 'a' + 'A');
            }
        }
    }
    const auto length = static_cast<size_t>(end.ptr - first);
    if (place != nullptr) {
        out.Advance(length);
    } else {
        out.Put(digits, length);
    }
}

// A double as "%f" writes it: std::to_chars rounds as printf does; what is
// not a finite number keeps printf's own spelling.
// Apart from the formatter's loop, so that its room for the widest number
// is set aside only for a double.
__attribute__((noinline)) void PutDouble(Output& out, double value)
{
    char digits[512];
    if (std::isfinite(value)) {
        const std::to_chars_result end =
            std::to_chars(digits, digits + sizeof(digits), value, std::chars_format::fixed, 6);
        if (end.ec == std::errc()) {
            out.Put(digits, static_cast<size_t>(end.ptr - digits));
            return;
        }
    }
    const int count = std::snprintf(digits, sizeof(digits), "%f", value);
    out.Put(digits, count < 0 ? 0 : std::min(static_cast<size_t>(count), sizeof(digits) - 1));
}

// One conversion the plan found plain, its argument taken from `args`.
void PutConversion(Output& out, char conversion, FormatSize size, va_list& args)
{
    switch (conversion) {
    // An int, the most common argument, is converted in its own width.
    case 'd':
    case 'i':
        if (size == FormatSize::Int) {
            PutNumber(out, va_arg(args, int), 10, false);
        } else {
            PutNumber(out, SignedArgument(size, args), 10, false);
        }
        return;
    case 'u':
    case 'x':
    case 'X': {
        const int base   = conversion == 'u' ? 10 : 16;
        const bool upper = conversion == 'X';
        if (size == FormatSize::Int) {
            PutNumber(out, va_arg(args, unsigned int), base, upper);
        } else {
            PutNumber(out, UnsignedArgument(size, args), base, upper);
        }
        return;
    }
    case 'c':
        out.Put(static_cast<char>(va_arg(args, int)));
        return;
    case 's': {
        const char* value = va_arg(args, const char*);
        if (value == nullptr) {
            value = "(null)";
        }
        out.Put(value, std::strlen(value));
        return;
    }
    case 'p': {
        const void* value = va_arg(args, const void*);
        if (value == nullptr) {
            out.Put("(nil)", 5);
        } else {
            out.Put("0x", 2);
            PutNumber(out, reinterpret_cast<uintptr_t>(value), 16, false);
        }
        return;
    }
    case 'f':
        PutDouble(out, va_arg(args, double));
        return;
    default:
        return; // not in a plain plan
    }
}

// A plain plan whose longest message fits: no step can be cut, so nothing
// is measured against the room left, and numbers are written in place.
size_t FormatUncut(char* out, size_t capacity, const char* format, const FormatSteps& plan, va_list& args)
{
    char* at        = out;
    char* const end = out + capacity;
    for (size_t i = 0; i < plan.count; ++i) {
        const FormatStep& step = plan.steps[i];
        KivText::Copy(at, format + step.textAt, step.textLength);
        at += step.textLength;
        switch (step.conversion) {
        case '\0':
            break;
        case 'd':
        case 'i':
            at = step.size == FormatSize::Int ? std::to_chars(at, end, va_arg(args, int)).ptr
                                              : std::to_chars(at, end, SignedArgument(step.size, args)).ptr;
            break;
        case 'u':
            at = step.size == FormatSize::Int ? std::to_chars(at, end, va_arg(args, unsigned int)).ptr
                                              : std::to_chars(at, end, UnsignedArgument(step.size, args)).ptr;
            break;
        default: {
            // %x %X %c %p: rarer; written through the checked writer, which
            // cannot cut here either.
            Output rest(at, static_cast<size_t>(end - at));
            PutConversion(rest, step.conversion, step.size, args);
            at += rest.Finish();
            break;
        }
        }
    }
    *at = '\0';
    return static_cast<size_t>(at - out);
}

} // namespace

size_t FormatMessage(char* out, size_t capacity, const char* format, const FormatSteps& plan, va_list& args)
{
    if (!plan.plain) {
        const int count = vsnprintf(out, capacity, format, args);
        return count < 0 ? 0 : std::min(static_cast<size_t>(count), capacity - 1);
    }
    if (plan.longest < capacity) {
        return FormatUncut(out, capacity, format, plan, args);
    }
    Output text(out, capacity);
    for (size_t i = 0; i < plan.count; ++i) {
        const FormatStep& step = plan.steps[i];
        text.Put(format + step.textAt, step.textLength);
        if (step.conversion != '\0') {
            PutConversion(text, step.conversion, step.size, args);
        }
    }
    return text.Finish();
}

} // namespace KivNodeLog
