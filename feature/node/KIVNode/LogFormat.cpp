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
        CopyText(m_out + m_length, text, count);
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

enum class Size { Int, Char, Short, Long, LongLong };

// %z, %j and %t read a long: the node is built for LP64 targets only.
static_assert(sizeof(size_t) == sizeof(long) && sizeof(intmax_t) == sizeof(long) &&
                  sizeof(ptrdiff_t) == sizeof(long),
              "size_t, intmax_t and ptrdiff_t have the width of long");

// The length modifier at `at`, moved past it.
Size ReadSize(const char*& at)
{
    switch (*at) {
    case 'h':
        ++at;
        if (*at == 'h') {
            ++at;
            return Size::Char;
        }
        return Size::Short;
    case 'l':
        ++at;
        if (*at == 'l') {
            ++at;
            return Size::LongLong;
        }
        return Size::Long;
    case 'z':
    case 'j':
    case 't':
        ++at;
        return Size::Long;
    default:
        return Size::Int;
    }
}

long long SignedArgument(Size size, va_list& args)
{
    switch (size) {
    case Size::Char:
        return static_cast<signed char>(va_arg(args, int));
    case Size::Short:
        return static_cast<short>(va_arg(args, int));
    case Size::Long:
        return va_arg(args, long);
    case Size::LongLong:
        return va_arg(args, long long);
    case Size::Int:
        break;
    }
    return va_arg(args, int);
}

unsigned long long UnsignedArgument(Size size, va_list& args)
{
    switch (size) {
    case Size::Char:
        return static_cast<unsigned char>(va_arg(args, unsigned int));
    case Size::Short:
        return static_cast<unsigned short>(va_arg(args, unsigned int));
    case Size::Long:
        return va_arg(args, unsigned long);
    case Size::LongLong:
        return va_arg(args, unsigned long long);
    case Size::Int:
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

// One conversion of the plain kind, its argument taken from `args`; false,
// with nothing taken, for any other.
bool PutConversion(Output& out, char conversion, Size size, va_list& args)
{
    switch (conversion) {
    // An int, the most common argument, is converted in its own width.
    case 'd':
    case 'i':
        if (size == Size::Int) {
            PutNumber(out, va_arg(args, int), 10, false);
        } else {
            PutNumber(out, SignedArgument(size, args), 10, false);
        }
        return true;
    case 'u':
    case 'x':
    case 'X': {
        const int base   = conversion == 'u' ? 10 : 16;
        const bool upper = conversion == 'X';
        if (size == Size::Int) {
            PutNumber(out, va_arg(args, unsigned int), base, upper);
        } else {
            PutNumber(out, UnsignedArgument(size, args), base, upper);
        }
        return true;
    }
    case 'c':
        if (size != Size::Int) {
            return false; // a wide character
        }
        out.Put(static_cast<char>(va_arg(args, int)));
        return true;
    case 's': {
        if (size != Size::Int) {
            return false; // a wide string
        }
        const char* value = va_arg(args, const char*);
        if (value == nullptr) {
            value = "(null)";
        }
        out.Put(value, std::strlen(value));
        return true;
    }
    case 'p': {
        if (size != Size::Int) {
            return false;
        }
        const void* value = va_arg(args, const void*);
        if (value == nullptr) {
            out.Put("(nil)", 5);
        } else {
            out.Put("0x", 2);
            PutNumber(out, reinterpret_cast<uintptr_t>(value), 16, false);
        }
        return true;
    }
    case 'f':
        if (size != Size::Int && size != Size::Long) {
            return false;
        }
        PutDouble(out, va_arg(args, double));
        return true;
    default:
        return false; // flags, width, precision or another conversion
    }
}

} // namespace

bool FormatPlainMessage(char* out, size_t capacity, const char* format, va_list& args, size_t* length)
{
    Output text(out, capacity);
    const char* at = format;
    for (;;) {
        // The text up to the next conversion, in one piece.
        const char* conversion = strchrnul(at, '%');
        text.Put(at, static_cast<size_t>(conversion - at));
        if (*conversion == '\0') {
            break;
        }
        at = conversion + 1;
        if (*at == '%') {
            text.Put('%');
            ++at;
            continue;
        }
        // A format that ends in a lone '%' or a modifier is not plain either.
        const Size size = ReadSize(at);
        if (!PutConversion(text, *at, size, args)) {
            return false;
        }
        ++at;
    }
    *length = text.Finish();
    return true;
}

size_t FormatMessage(char* out, size_t capacity, const char* format, va_list args)
{
    va_list plainArgs;
    va_copy(plainArgs, args);
    size_t length    = 0;
    const bool plain = FormatPlainMessage(out, capacity, format, plainArgs, &length);
    va_end(plainArgs);
    if (plain) {
        return length;
    }
    // Started again from the first argument: vsnprintf writes the whole message.
    const int count = vsnprintf(out, capacity, format, args);
    return count < 0 ? 0 : std::min(static_cast<size_t>(count), capacity - 1);
}

} // namespace KivNodeLog
