#pragma once
// Where a virtual operation sits in its class's table, read from the
// compiler's own member-function pointer. Itanium C++ ABI: a virtual one holds
// 1 + its byte offset in the table. ARM's variant of it (the phone's ABI) keeps
// the plain offset and marks a virtual one in the low bit of the this-adjustment
// word instead, because code addresses there may be odd. Suites use it to pin
// the slot order a peer built elsewhere relies on.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

namespace KivTest {

constexpr long kNotVirtual = -1;

template <typename MemberFunction> long SlotOf(MemberFunction member)
{
    static_assert(sizeof(member) == 2 * sizeof(uintptr_t), "Itanium member-function pointer");
    uintptr_t words[2];
    std::memcpy(words, &member, sizeof(words));
#if defined(__aarch64__) || defined(__arm__)
    const bool isVirtual     = (words[1] & 1u) != 0;
    const uintptr_t position = words[0];
#else
    const bool isVirtual     = (words[0] & 1u) != 0;
    const uintptr_t position = words[0] - 1;
#endif
    if (!isVirtual) {
        return kNotVirtual;
    }
    return static_cast<long>(position / sizeof(void*));
}

// One operation: the slot a peer relies on, its name, and where it sits.
struct SlotCase {
    long slot;
    const char* name;
    long actual;
};

template <size_t N> void ExpectSlots(const SlotCase (&cases)[N])
{
    for (const SlotCase& c : cases) {
        EXPECT_EQ(c.actual, c.slot) << c.name;
    }
}

} // namespace KivTest
