// Stream on and off, flush: starting and stopping the bridge, the result
// event subscription, and the transform time-out exemption after a flush.
#include "feature/node/KIVNode/KIVNode.h"
#include "feature/node/KIVNode/KIVNodeLog.h"
#include "feature/node/KIVNode/KIVNodeRecordCheck.h"

namespace Kiv {
namespace Adapter {
namespace Node {

namespace {
// Assigned to m_skipMonitorFrames by both flush paths, not added, so two flushes in a row leave 4
// and not 8.
constexpr int32_t kFramesUnmonitoredAfterFlush = 4;
// Stream on and stream off pass the same two lists, one event each; an event added to only one
// side would be left subscribed or be unsubscribed without need.
const std::vector<uint32_t> kMetadataEvent{Kiv::KIV_EVENT_METADATA};
const std::vector<uint32_t> kPartialMetadataEvent{Kiv::KIV_EVENT_METADATA_PARTIAL};

// A record must reach past the session handle it carries at byte 8; a size
// of 8 would hand the node bytes the host never filled. A refused record is
// logged under the step it would have started (`operation`), so that every
// line of stream on or off is logged under one function name.
template <typename StreamInfo> KIVNode* NodeOfStreamInfo(StreamInfo* info, const char* operation)
{
    if (!RecordHoldsSession(info)) {
        KIV_LOG_ERROR_AS(operation, "Invalid argument");
        return nullptr;
    }
    return static_cast<KIVNode*>(info->hNodeSession);
}
} // namespace

CDKResult KIVNode::KIVNodeStreamOn(ChiNodeOnStreamOnInfo* info)
{
    KIVNode* node = NodeOfStreamInfo(info, "OnStreamOn");
    return node != nullptr ? node->OnStreamOn() : CDKResultEInvalidPointer;
}

CDKResult KIVNode::KIVNodeStreamOff(ChiNodeOnStreamOffInfo* info)
{
    KIVNode* node = NodeOfStreamInfo(info, "OnStreamOff");
    return node != nullptr ? node->OnStreamOff() : CDKResultEInvalidPointer;
}

CDKResult KIVNode::OnStreamOn()
{
    KIV_LOG_VERBOSE("instance id = %d", m_identity.m_nodeInstanceId);
    if (!m_nodeAdapter.StartBridge(m_identity.m_nodeInstanceId)) {
        return CDKResultEFailed;
    }
    KivLock lock(m_stream.m_streamMutex);
    m_stream.m_streamOn = true;
    m_stream.m_streamCv.NotifyAll();
    KIV_LOG_DEBUG("[KIVProc] notify stream on done");
    if (m_eventClient != nullptr) {
        const int32_t ret = m_eventClient->SubscribeEvents(kMetadataEvent) +
                            m_eventClient->SubscribeEvents(kPartialMetadataEvent);
        if (ret == 0) {
            KIV_LOG_VERBOSE("SubscribeEvents success");
        } else {
            KIV_LOG_WARN("SubscribeEvents failed, ret = %d", ret);
        }
    }
    return CDKResultSuccess;
}

CDKResult KIVNode::OnStreamOff()
{
    {
        KivLock lock(m_stream.m_streamMutex);
        m_stream.m_streamOn = false;
        (void)m_nodeAdapter.StopBridge(m_identity.m_nodeInstanceId);
    }
    if (m_eventClient != nullptr) {
        const int32_t ret = m_eventClient->UnsubscribeEvents(kMetadataEvent) +
                            m_eventClient->UnsubscribeEvents(kPartialMetadataEvent);
        if (ret == 0) {
            KIV_LOG_VERBOSE("UnsubscribeEvents success");
        } else {
            KIV_LOG_WARN("UnsubscribeEvents failed, ret = %d", ret);
        }
    }
    // The face values are what a request on another host thread republishes
    // under m_nodeMutex; clearing them without it would race with that.
    KivLock lock(m_nodeMutex);
    if (m_metadataCache != nullptr) {
        m_metadataCache->Clear();
    }
    if (memset_s(m_results.m_faceRects, sizeof(m_results.m_faceRects), 0, sizeof(m_results.m_faceRects)) !=
        0) {
        KIV_LOG_WARN("memset_s failed!");
    }
    m_results.m_faceRectsCount = 0;
    return CDKResultSuccess;
}

void KIVNode::KIVNodeFlushAll(void* nodeSession)
{
    if (nodeSession == nullptr) {
        return;
    }
    static_cast<KIVNode*>(nodeSession)->FlushAll();
}

void KIVNode::ReleaseFrameWaiter()
{
    ++m_processed.m_flushCount;
    m_processDoneCv.NotifyAll();
}

void KIVNode::FlushAll()
{
    KivLock lock(m_processMutex);
    KIV_LOG_VERBOSE("KIVNode flushAll m_hChiSession = %d, this = %p",
                    static_cast<int>(reinterpret_cast<intptr_t>(m_identity.m_hChiSession)),
                    static_cast<void*>(this));
    (void)m_nodeAdapter.Flush(m_identity.m_nodeInstanceId);
    m_skipMonitorFrames = kFramesUnmonitoredAfterFlush;
    ReleaseFrameWaiter();
    KIV_LOG_VERBOSE("KIVNode flushAll finished...");
}

CDKResult KIVNode::KIVNodeFlushRequest(ChiNodeFlushRequestInfo* info)
{
    // The frame number at byte 16 is read too, so the record must hold it.
    if (!RecordHoldsSession(info) ||
        !RecordHolds(info, offsetof(ChiNodeFlushRequestInfo, frameNum) + sizeof(info->frameNum))) {
        return CDKResultSuccess;
    }
    return static_cast<KIVNode*>(info->hNodeSession)->FlushRequest(info->frameNum);
}

CDKResult KIVNode::FlushRequest(uint64_t frameNumber)
{
    KivLock lock(m_processMutex);
    KIV_LOG_VERBOSE("KIVNode FlushRequest m_hChiSession = %d, this = %p, frameNum = %lu",
                    static_cast<int>(reinterpret_cast<intptr_t>(m_identity.m_hChiSession)),
                    static_cast<void*>(this), static_cast<unsigned long>(frameNumber));
    // The bridge flushes a whole instance; the frame number is only reported.
    (void)m_nodeAdapter.Flush(m_identity.m_nodeInstanceId);
    m_skipMonitorFrames = kFramesUnmonitoredAfterFlush;
    ReleaseFrameWaiter();
    KIV_LOG_VERBOSE("KIVNode FlushRequest finished...");
    return CDKResultSuccess;
}

} // namespace Node
} // namespace Adapter
} // namespace Kiv
