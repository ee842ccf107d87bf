#pragma once
// The formatter of the node's log messages: vsnprintf's output for every
// format, faster for the plain conversions the node's messages are made of
// (%d %i %u %x %X %c %s %p with the length modifiers h, hh, l, ll, z, j, t,
// %f and %%, without flags, width or precision). A format with anything else
// is handed to vsnprintf whole. glibc's vsnprintf sets up a stream for every
// call, which cost more than the rest of a node line together.
#include <cstdarg>
#include <cstddef>

namespace KivNodeLog {

// Writes the formatted message into `out` (`capacity` bytes, at least 1),
// cut and terminated as vsnprintf cuts it; answers the characters written.
size_t FormatMessage(char* out, size_t capacity, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));

} // namespace KivNodeLog
