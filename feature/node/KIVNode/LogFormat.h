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
#include <cstring>

namespace KivNodeLog {

// Writes the formatted message into `out` (`capacity` bytes, at least 1),
// cut and terminated as vsnprintf cuts it; answers the characters written.
size_t FormatMessage(char* out, size_t capacity, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));

// The same for a format whose conversions are all plain ones, into `length`;
// false, with some of `args` taken, for any other format, which the caller
// then hands to FormatMessage with its arguments from the start. A caller
// that can start its arguments twice spares the copy of them FormatMessage
// makes for that second start.
bool FormatPlainMessage(char* out, size_t capacity, const char* format, va_list& args, size_t* length)
    __attribute__((format(printf, 3, 0)));

// The first and the last word of `count` bytes (one to two words' worth),
// which together cover them all.
template <typename Word> void CopyEnds(char* to, const char* from, size_t count)
{
    Word head = 0;
    Word tail = 0;
    std::memcpy(&head, from, sizeof(Word));
    std::memcpy(&tail, from + count - sizeof(Word), sizeof(Word));
    std::memcpy(to, &head, sizeof(Word));
    std::memcpy(to + count - sizeof(Word), &tail, sizeof(Word));
}

// Copies `count` bytes. The pieces of a log line are mostly a few bytes long
// (a number, a separator, a name), where a call into the library's memcpy
// costs more than the copy: up to 16 bytes go as two overlapping words.
inline void CopyText(char* to, const char* from, size_t count)
{
    if (count > 16) {
        std::memcpy(to, from, count);
    } else if (count >= 8) {
        CopyEnds<uint64_t>(to, from, count);
    } else if (count >= 4) {
        CopyEnds<uint32_t>(to, from, count);
    } else if (count > 0) {
        // Read before written: `to` might alias `from` for all the compiler knows.
        const char first  = from[0];
        const char middle = from[count / 2];
        const char last   = from[count - 1];
        to[0]             = first;
        to[count / 2]     = middle;
        to[count - 1]     = last;
    }
}

} // namespace KivNodeLog
