/*
 * Fetches tag values from the host through g_chiNodeInterface and puts metadata and data-list
 * answers through one count check, so a reader gets a pointer with enough elements or null.
 */
#include "feature/node/KIVNode/KIVNodeHostAccess.h"

#include "feature/node/KIVNode/KIVNode.h"
#include "feature/node/KIVNode/KIVNodeLog.h"

namespace Kiv {
namespace Adapter {
namespace Node {

CDKResult LookupVendorTag(const char* section, const char* tag, uint32_t* tagId)
{
    return ChiNodeUtils::GetVendorTagBase(&g_chiNodeInterface, section, tag, tagId);
}

ChiTagValue ReadTagValue(CHIHANDLE session, uint64_t number, uint32_t tagId, uint32_t mask)
{
    return ChiNodeUtils::GetMetaData(number, tagId | mask, ChiMetadataDynamic, &g_chiNodeInterface, session,
                                     0);
}

const void* RequireCount(const ChiTagValue& value, uint32_t tagId, uint64_t minCount)
{
    if (value.pData == nullptr) {
        return nullptr;
    }
    // With minCount 4, a count of 3 gives null and 4 or more passes. The element type is not
    // checked, so the caller's cast must match the tag.
    if (value.count < minCount) {
        // The casts match %llu where uint64_t is unsigned long.
        KIV_LOG_WARN("tag 0x%x holds %llu values, %llu needed; read as no value", tagId,
                     static_cast<unsigned long long>(value.count), static_cast<unsigned long long>(minCount));
        return nullptr;
    }
    return value.pData;
}

const void* ReadTag(CHIHANDLE session, uint64_t number, uint32_t tagId, uint32_t mask, uint64_t minCount)
{
    return RequireCount(ReadTagValue(session, number, tagId, mask), tagId | mask, minCount);
}

const void* ReadDataList(CHIHANDLE session, uint64_t number, uint32_t tagId, uint32_t mask, uint64_t minCount)
{
    // The id goes in with its mask bits, so a warning names exactly what the host was asked for.
    return RequireCount(
        ChiNodeUtils::GetDataList(number, tagId | mask, ChiMetadataDynamic, &g_chiNodeInterface, session, 0),
        tagId | mask, minCount);
}

} // namespace Node
} // namespace Adapter
} // namespace Kiv
