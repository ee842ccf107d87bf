#pragma once
// Reading the host's records as the region service receives them: raw
// bytes with fields at stated byte offsets and no alignment promise, so every
// field is copied out with a bounded copy rather than read through a cast.
//
// Thread-safe: functions of their arguments only.
#include <cstddef>
#include <cstdint>

#include "platform/android/Android.h"

namespace Kiv {
namespace Adapter {
namespace Node {
namespace FaceUtilRecord {

// The value of type T at `byteOffset` of a host record.
template <typename T> T LoadAt(const void* record, size_t byteOffset)
{
    T value{};
    (void)memcpy_s(&value, sizeof(value), static_cast<const uint8_t*>(record) + byteOffset, sizeof(value));
    return value;
}

// Element `index` of a record of 32-bit unsigned values.
inline uint32_t U32At(const void* record, size_t index)
{
    return LoadAt<uint32_t>(record, index * sizeof(uint32_t));
}

} // namespace FaceUtilRecord
} // namespace Node
} // namespace Adapter
} // namespace Kiv
