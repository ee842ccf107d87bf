// Framework result events: taken on the framework's threads into the
// metadata cache, published later on the request path.
#include "feature/node/KIVNode/KIVNode.h"
#include "feature/node/KIVNode/KIVNodeLog.h"

namespace Kiv {
namespace Adapter {
namespace Node {

namespace {
constexpr int kEventRefused = -22;

bool IsMetadataEvent(uint32_t id)
{
    return id == Kiv::KIV_EVENT_METADATA || id == Kiv::KIV_EVENT_METADATA_PARTIAL;
}
} // namespace

int KIVNode::ReceiveEvent(std::shared_ptr<Kiv::IEvent> event)
{
    if (event == nullptr) {
        return kEventRefused;
    }
    const uint32_t id = event->GetEventId();
    if (!IsMetadataEvent(id)) {
        KIV_LOG_ERROR("unknow event id = %u", id);
        return kEventRefused;
    }
    KivLock lock(m_nodeMutex);
    if (m_metadataCache == nullptr) {
        return 0;
    }
    std::shared_ptr<Kiv::MetaEvent> metaEvent = event->GetMetaEvent();
    if (metaEvent != nullptr && IsMetadataEvent(metaEvent->GetEventId())) {
        m_metadataCache->Add(metaEvent->GetEventMeta());
    }
    return 0;
}

} // namespace Node
} // namespace Adapter
} // namespace Kiv
