#pragma once
// Reading a field out of a host record or tag value: raw bytes with fields at
// stated byte offsets and no alignment promise, so every field is copied out
// rather than read through a cast. The one way the node reads such bytes.
//
// Thread-safe: functions of their arguments only.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ChiRecord {

// The value of type T at `byteOffset` of a record.
template <typename T> T LoadAt(const void* record, size_t byteOffset)
{
    T value{};
    std::memcpy(&value, static_cast<const uint8_t*>(record) + byteOffset, sizeof(value));
    return value;
}

// Element `index` of a record of 32-bit unsigned values.
inline uint32_t U32At(const void* record, size_t index)
{
    return LoadAt<uint32_t>(record, index * sizeof(uint32_t));
}

} // namespace ChiRecord
