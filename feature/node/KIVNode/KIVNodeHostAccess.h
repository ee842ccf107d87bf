#pragma once
// The node's two ways of reaching host metadata: a vendor-tag lookup by
// section and tag name, and a read of one tag's value for a request.
#include <cstdint>

#include "platform/chi/Chi.h"

namespace Kiv {
namespace Adapter {
namespace Node {

// Host id of (section, tag) through g_chiNodeInterface; 0 means *tagId is
// valid. A host without the lookup operation answers CDKResultEInvalidPointer.
CDKResult LookupVendorTag(const char* section, const char* tag, uint32_t* tagId);

// Value of `tagId | mask` for `number` in the session, or null.
const void* ReadTag(CHIHANDLE session, uint64_t number, uint32_t tagId, uint32_t mask);

} // namespace Node
} // namespace Adapter
} // namespace Kiv
