/*
 * Forwards both kinds of access to ChiNodeUtils through the shared g_chiNodeInterface and keeps no
 * state of its own; reads combine the mask with the tag id and ask for dynamic metadata.
 */
#include "feature/node/KIVNode/KIVNodeHostAccess.h"

#include "feature/node/KIVNode/KIVNode.h"
#include "platform/chi/ChiNodeUtils.h"

namespace Kiv {
namespace Adapter {
namespace Node {

CDKResult LookupVendorTag(const char* section, const char* tag, uint32_t* tagId)
{
    return ChiNodeUtils::GetVendorTagBase(&g_chiNodeInterface, section, tag, tagId);
}

const void* ReadTag(CHIHANDLE session, uint64_t number, uint32_t tagId, uint32_t mask)
{
    return ChiNodeUtils::GetMetaData(number, tagId | mask, ChiMetadataDynamic, &g_chiNodeInterface, session,
                                     0);
}

} // namespace Node
} // namespace Adapter
} // namespace Kiv
