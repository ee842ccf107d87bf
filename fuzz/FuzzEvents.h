#pragma once
// Framework result events as a faulty framework might send them, for the fuzz
// targets: any tag (mostly in the node's own sections, where the catalogue
// has names), any type code, any count, and a value list of any type and
// length, or none at all.
#include <cstdint>
#include <vector>

#include "fuzz/FuzzHost.h"
#include "platform/kiv/Event.h"

namespace KivFuzz {

template <typename T> std::vector<T> TakeEventList(Input& input)
{
    std::vector<T> values(input.Take<uint8_t>() % 48);
    for (T& value : values) {
        value = input.Take<T>();
    }
    return values;
}

inline ZqCamera::EventMeta TakeMeta(Input& input)
{
    ZqCamera::EventMeta meta;
    // Mostly the node's own sections, where the catalogue has names.
    const uint8_t pick = input.Take<uint8_t>();
    meta.tagId         = pick < 200 ? 0xC0000000u | (uint32_t{pick % 12u} << 16) | input.Take<uint8_t>()
                                    : input.Take<uint32_t>();
    meta.type          = input.Take<uint8_t>() % 7;
    meta.count         = input.Take<uint8_t>() < 230 ? input.Take<uint8_t>() : input.Take<uint32_t>();
    switch (input.Take<uint8_t>() % 6) {
    case 0:
        meta.byteValues = TakeEventList<uint8_t>(input);
        break;
    case 1:
        meta.int32Values = TakeEventList<int32_t>(input);
        break;
    case 2:
        meta.floatValues = TakeEventList<float>(input);
        break;
    case 3:
        meta.int64Values = TakeEventList<int64_t>(input);
        break;
    case 4:
        meta.doubleValues = TakeEventList<double>(input);
        break;
    default:
        break; // no values at all, whatever the count says
    }
    return meta;
}

} // namespace KivFuzz
