#pragma once
// What the host recorded of a published tag, read back as the element type a
// test expects; bytes past the last whole element are left out.
#include <cstring>
#include <vector>

#include "sim/host/SimMetadataStore.h"

namespace KivTest {

template <typename T> std::vector<T> ValuesOf(const KivSim::SimMetadataStore::PublishedTag& tag)
{
    std::vector<T> values(tag.bytes.size() / sizeof(T));
    if (!values.empty()) {
        std::memcpy(values.data(), tag.bytes.data(), values.size() * sizeof(T));
    }
    return values;
}

} // namespace KivTest
