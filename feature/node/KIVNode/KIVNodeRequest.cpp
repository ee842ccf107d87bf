// The host's process-request entry.
#include "feature/node/KIVNode/KIVNode.h"
#include "feature/node/KIVNode/KIVNodeLog.h"

namespace Kiv {
namespace Adapter {
namespace Node {

CDKResult KIVNode::KIVNodeProcRequest(ChiNodeProcessRequestInfo* request)
{
    if (request == nullptr || request->hNodeSession == nullptr) {
        KIV_LOG_ERROR("Invalid argument");
        return CDKResultEInvalidPointer;
    }
    // The request path (dependencies, frame processing, copy fallback) is not
    // part of this build; refuse rather than report a request as served.
    KIV_LOG_ERROR("request processing is not available in this build, request %u", request->requestId);
    return CDKResultEFailed;
}

} // namespace Node
} // namespace Adapter
} // namespace Kiv
