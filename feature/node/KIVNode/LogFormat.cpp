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
        std::memcpy(m_out + m_length, text, count);
        m_length += count;
    }
    void Put(char c)
    {
        if (m_length < m_limit) {
            m_out[m_length++] = c;
        }
    }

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

template <typename T> void PutNumber(Output& out, T value, int base, bool upper)
{
    char digits[24];
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof(digits), value, base);
    if (upper) {
        for (char* c = digits; c != end.ptr; ++c) {
            if (*c >= 'a' && *c <= 'f') {
                *c = static_cast<char>(*c - 'a' + 'A');
            }
        }
    }
    out.Put(digits, static_cast<size_t>(end.ptr - digits));
}

// A double as "%f" writes it: std::to_chars rounds as printf does; what is
// not a finite number keeps printf's own spelling.
void PutDouble(Output& out, double value)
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
    case 'd':
    case 'i':
        PutNumber(out, SignedArgument(size, args), 10, false);
        return true;
    case 'u':
        PutNumber(out, UnsignedArgument(size, args), 10, false);
        return true;
    case 'x':
    case 'X':
        PutNumber(out, UnsignedArgument(size, args), 16, conversion == 'X');
        return true;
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

size_t FormatMessage(char* out, size_t capacity, const char* format, va_list args)
{
    Output text(out, capacity);
    va_list rest;
    va_copy(rest, args);
    bool plain    = true;
    const char* at = format;
    while (plain) {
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
        plain           = PutConversion(text, *at, size, rest);
        ++at;
    }
    va_end(rest);
    if (!plain) {
        // Started again from the first argument: vsnprintf writes the whole message.
        const int count = vsnprintf(out, capacity, format, args);
        return count < 0 ? 0 : std::min(static_cast<size_t>(count), capacity - 1);
    }
    return text.Finish();
}

} // namespace KivNodeLog
