#pragma once
// The node's ways of reaching host metadata: a vendor-tag lookup by section
// and tag name, and the one sized read of a tag's value. A value is used only
// when the host holds as many elements as the reader takes from it; a shorter
// one counts as no value and is reported, so a host that publishes a
// truncated value is seen in the log rather than over-read.
#include <cstdint>

#include "platform/chi/Chi.h"
#include "platform/chi/ChiNodeUtils.h"

namespace Kiv {
namespace Adapter {
namespace Node {

// Host id of (section, tag) through g_chiNodeInterface; 0 means *tagId is
// valid. A host without the lookup operation answers CDKResultEInvalidPointer.
CDKResult LookupVendorTag(const char* section, const char* tag, uint32_t* tagId);

// Value of `tagId | mask` for `number` in the session through
// g_chiNodeInterface, with the element count the host reported.
ChiTagValue ReadTagValue(CHIHANDLE session, uint64_t number, uint32_t tagId, uint32_t mask);

// The value when it holds at least `minCount` elements, else null; a value
// that is present but shorter logs a WARN naming the tag.
const void* RequireCount(const ChiTagValue& value, uint32_t tagId, uint64_t minCount);

// ReadTagValue followed by RequireCount.
const void* ReadTag(CHIHANDLE session, uint64_t number, uint32_t tagId, uint32_t mask, uint64_t minCount);

// The same through the host's data-list operation (the values the pipeline
// gathered for the request).
const void* ReadDataList(CHIHANDLE session, uint64_t number, uint32_t tagId, uint32_t mask,
                         uint64_t minCount);

} // namespace Node
} // namespace Adapter
} // namespace Kiv
