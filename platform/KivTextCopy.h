#pragma once
// The copy log lines are built with, by the node's log and by the host log it
// writes through.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace KivText {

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
inline void Copy(char* to, const char* from, size_t count)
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

} // namespace KivText
