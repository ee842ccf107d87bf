// Where the host first meets the node: the exported entry point, the callback
// table it fills, and the small callbacks that need no node object.
#include "feature/node/KIVNode/KIVNode.h"
#include "feature/node/KIVNode/KIVNodeLog.h"
#include "platform/KivExport.h"
#include "platform/chi/ChiNodeUtils.h"

ChiNodeInterface g_chiNodeInterface = {};

namespace Kiv {
namespace Adapter {
namespace Node {

CDKResult KIVNode::GetKIVNodeCaps(ChiNodeCapsInfo* caps)
{
    // The host's defaults describe this node; nothing to add.
    (void)caps;
    return CDKResultSuccess;
}

CDKResult KIVNode::GetKIVNodeFlushResponseTime(ChiNodeResponseInfo* info)
{
    (void)info;
    return CDKResultSuccess;
}

void KIVNode::KIVNodeSetNodeInterface(ChiNodeInterface* iface)
{
    if (iface == nullptr || iface->size < ChiNodeInterfaceSize) {
        return;
    }
    const int res = memcpy_s(&g_chiNodeInterface, ChiNodeInterfaceSize, iface, ChiNodeInterfaceSize);
    if (res != 0) {
        KIV_LOG_WARN("memcpy_s res: %d", res);
    }
    // The component's own base is not kept: the node names its tags by section
    // and tag name, and converts inner ids through the tag relation instead.
    uint32_t componentBase = 0;
    (void)ChiNodeUtils::GetVendorTagBase(&g_chiNodeInterface, "zid.ire.zuri.kiv", nullptr, &componentBase);
}

} // namespace Node
} // namespace Adapter
} // namespace Kiv

extern "C" KIV_EXPORT void ChiNodeEntry(ChiNodeCallbacks* pNodeCallbacks)
{
    using Kiv::Adapter::Node::KIVNode;
    if (pNodeCallbacks == nullptr) {
        KIV_LOG_VERBOSE("Invalid Argument: %p", static_cast<void*>(pNodeCallbacks));
        return;
    }
    // The size field is the host's; the node writes only its versions and entries.
    pNodeCallbacks->majorVersion                = 0;
    pNodeCallbacks->minorVersion                = 0;
    pNodeCallbacks->pGetCapabilities            = KIVNode::GetKIVNodeCaps;
    pNodeCallbacks->pQueryVendorTag             = KIVNode::QueryKIVNodeVendorTag;
    pNodeCallbacks->pCreate                     = KIVNode::CreateKIVNode;
    pNodeCallbacks->pDestroy                    = KIVNode::DestroyKIVNode;
    pNodeCallbacks->pQueryBufferInfo            = KIVNode::QueryKIVNodeBufferInfo;
    pNodeCallbacks->pSetBufferInfo              = KIVNode::SetKIVNodeBufferInfo;
    pNodeCallbacks->pProcessRequest             = KIVNode::KIVNodeProcRequest;
    pNodeCallbacks->pChiNodeSetNodeInterface    = KIVNode::KIVNodeSetNodeInterface;
    pNodeCallbacks->pOnStreamOn                 = KIVNode::KIVNodeStreamOn;
    pNodeCallbacks->pOnStreamOff                = KIVNode::KIVNodeStreamOff;
    pNodeCallbacks->pFlushRequest               = KIVNode::KIVNodeFlushRequest;
    pNodeCallbacks->pGetFlushResponse           = KIVNode::GetKIVNodeFlushResponseTime;
    pNodeCallbacks->pFlushAll                   = KIVNode::KIVNodeFlushAll;
    pNodeCallbacks->pSetupRequestInBackwardWalk = KIVNode::KIVNodeSetupRequestInBackwardWalk;
}
