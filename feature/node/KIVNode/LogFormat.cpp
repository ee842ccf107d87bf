#include "feature/node/KIVNode/LogFormat.h"

#include <algorithm>
#include <charconv>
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

} // namespace

size_t FormatMessage(char* out, size_t capacity, const char* format, va_list args)
{
    Output text(out, capacity);
    va_list rest;
    va_copy(rest, args);
    bool plain = true;
    for (const char* at = format; plain && *at != '\0'; ++at) {
        if (*at != '%') {
            text.Put(*at);
            continue;
        }
        ++at;
        if (*at == '%') {
            text.Put('%');
            continue;
        }
        const Size size = ReadSize(at);
        switch (*at) {
        case 'd':
        case 'i':
            PutNumber(text, SignedArgument(size, rest), 10, false);
            break;
        case 'u':
            PutNumber(text, UnsignedArgument(size, rest), 10, false);
            break;
        case 'x':
        case 'X':
            PutNumber(text, UnsignedArgument(size, rest), 16, *at == 'X');
            break;
        case 'c':
            plain = size == Size::Int; // not a wide character
            if (plain) {
                text.Put(static_cast<char>(va_arg(rest, int)));
            }
            break;
        case 's':
            plain = size == Size::Int; // not a wide string
            if (plain) {
                const char* value = va_arg(rest, const char*);
                if (value == nullptr) {
                    value = "(null)";
                }
                text.Put(value, std::strlen(value));
            }
            break;
        case 'p':
            plain = size == Size::Int;
            if (plain) {
                const void* value = va_arg(rest, const void*);
                if (value == nullptr) {
                    text.Put("(nil)", 5);
                } else {
                    text.Put("0x", 2);
                    PutNumber(text, reinterpret_cast<uintptr_t>(value), 16, false);
                }
            }
            break;
        case 'f':
            plain = size == Size::Int || size == Size::Long;
            if (plain) {
                // Rounding a double to six places is the formatter's own work.
                char digits[512];
                const int count = std::snprintf(digits, sizeof(digits), "%f", va_arg(rest, double));
                text.Put(digits, count < 0 ? 0 : std::min(static_cast<size_t>(count), sizeof(digits) - 1));
            }
            break;
        default:
            plain = false; // flags, width, precision or another conversion
            break;
        }
        if (*at == '\0') {
            break; // a format that ends in a lone '%' or a modifier
        }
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
