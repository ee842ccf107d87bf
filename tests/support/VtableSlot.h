#pragma once
// Where a virtual operation sits in its class's table, read from the
// compiler's own member-function pointer (Itanium C++ ABI: a virtual one
// holds 1 + its byte offset in the table). Suites use it to pin the slot
// order a peer built elsewhere relies on.
#include <cstdint>
#include <cstring>

namespace KivTest {

constexpr long kNotVirtual = -1;

template <typename MemberFunction> long SlotOf(MemberFunction member)
{
    static_assert(sizeof(member) == 2 * sizeof(uintptr_t), "Itanium member-function pointer");
    uintptr_t words[2];
    std::memcpy(words, &member, sizeof(words));
    if ((words[0] & 1u) == 0) {
        return kNotVirtual;
    }
    return static_cast<long>((words[0] - 1) / sizeof(void*));
}

} // namespace KivTest
