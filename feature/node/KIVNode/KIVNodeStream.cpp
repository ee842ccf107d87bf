// Stream on and off, flush: starting and stopping the bridge, the result
// event subscription, and the transform time-out exemption after a flush.
#include "feature/node/KIVNode/KIVNode.h"
#include "feature/node/KIVNode/KIVNodeLog.h"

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

// A template because the stream-on and stream-off records are separate types that share these two
// fields. The size test precedes the handle test, so a record that declares itself too short is
// refused before its hNodeSession is read.
template <typename StreamInfo> KIVNode* NodeOfStreamInfo(StreamInfo* info)
{
    if (info == nullptr || info->size < ChiNodeStreamInfoMinSize || info->hNodeSession == nullptr) {
        return nullptr;
    }
    return static_cast<KIVNode*>(info->hNodeSession);
}
} // namespace

CDKResult KIVNode::KIVNodeStreamOn(ChiNodeOnStreamOnInfo* info)
{
    return OnStreamOn(info);
}

CDKResult KIVNode::KIVNodeStreamOff(ChiNodeOnStreamOffInfo* info)
{
    return OnStreamOff(info);
}

// The record checks carry the same names as the steps they start, so that
// every line of stream on or off is logged under one function name.
CDKResult KIVNode::OnStreamOn(ChiNodeOnStreamOnInfo* info)
{
    KIVNode* node = NodeOfStreamInfo(info);
    if (node == nullptr) {
        KIV_LOG_ERROR("Invalid argument");
        return CDKResultEInvalidPointer;
    }
    return node->OnStreamOn();
}

CDKResult KIVNode::OnStreamOff(ChiNodeOnStreamOffInfo* info)
{
    KIVNode* node = NodeOfStreamInfo(info);
    if (node == nullptr) {
        KIV_LOG_ERROR("Invalid argument");
        return CDKResultEInvalidPointer;
    }
    return node->OnStreamOff();
}

// The bridge starts first: if it fails, m_streamOn keeps its value, no waiter is woken and no
// event is subscribed.
CDKResult KIVNode::OnStreamOn()
{
    KIV_LOG_VERBOSE("instance id = %d", m_nodeInstanceId);
    if (!m_nodeAdapter.StartBridge(m_nodeInstanceId)) {
        return CDKResultEFailed;
    }
    // Held until the function returns, so a waiter that uses this mutex resumes only after the
    // subscriptions below have been tried.
    std::lock_guard<std::mutex> lock(m_streamMutex);
    m_streamOn = true;
    m_streamCv.notify_all();
    KIV_LOG_DEBUG("[KIVProc] notify stream on done");
    if (m_eventClient != nullptr) {
        // The second call is made whatever the first returns. A nonzero sum is only logged, and
        // stream on still succeeds, since the bridge is already running.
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
        // The flag and the bridge stop share one lock scope, which ends before the unsubscribing.
        std::lock_guard<std::mutex> lock(m_streamMutex);
        m_streamOn = false;
        (void)m_nodeAdapter.StopBridge(m_nodeInstanceId);
    }
    // Events are unsubscribed before the cache is cleared; in the reverse order, one arriving in
    // between could leave an entry of the ended stream.
    if (m_eventClient != nullptr) {
        const int32_t ret = m_eventClient->UnsubscribeEvents(kMetadataEvent) +
                            m_eventClient->UnsubscribeEvents(kPartialMetadataEvent);
        if (ret == 0) {
            KIV_LOG_VERBOSE("UnsubscribeEvents success");
        } else {
            KIV_LOG_WARN("UnsubscribeEvents failed, ret = %d", ret);
        }
    }
    // The cache's own lock protects its entries; m_nodeMutex is not needed here.
    if (m_metadataCache != nullptr) {
        m_metadataCache->Clear();
    }
    if (memset_s(m_faceRects, sizeof(m_faceRects), 0, sizeof(m_faceRects)) != 0) {
        KIV_LOG_WARN("memset_s failed!");
    }
    // Reset even when the wipe above fails, so the count does not cover old rectangles.
    m_faceRectsCount = 0;
    return CDKResultSuccess;
}

void KIVNode::KIVNodeFlushAll(void* nodeSession)
{
    if (nodeSession == nullptr) {
        return;
    }
    static_cast<KIVNode*>(nodeSession)->FlushAll();
}

void KIVNode::FlushAll()
{
    // FlushRequest takes the same mutex, so the bridge flush and the counter update of one flush
    // cannot interleave with those of another.
    std::lock_guard<std::mutex> lock(m_processMutex);
    KIV_LOG_VERBOSE("KIVNode flushAll m_hChiSession = %d, this = %p",
                    static_cast<int>(reinterpret_cast<intptr_t>(m_hChiSession)), static_cast<void*>(this));
    (void)m_nodeAdapter.Flush(m_nodeInstanceId);
    m_skipMonitorFrames = kFramesUnmonitoredAfterFlush;
    KIV_LOG_VERBOSE("KIVNode flushAll finished...");
}

CDKResult KIVNode::KIVNodeFlushRequest(ChiNodeFlushRequestInfo* info)
{
    // Unlike stream on and off, a missing record or session is reported as success, with nothing
    // flushed.
    if (info == nullptr || info->hNodeSession == nullptr) {
        return CDKResultSuccess;
    }
    return static_cast<KIVNode*>(info->hNodeSession)->FlushRequest(info->frameNum);
}

CDKResult KIVNode::FlushRequest(uint64_t frameNumber)
{
    std::lock_guard<std::mutex> lock(m_processMutex);
    KIV_LOG_VERBOSE("KIVNode FlushRequest m_hChiSession = %d, this = %p, frameNum = %lu",
                    static_cast<int>(reinterpret_cast<intptr_t>(m_hChiSession)), static_cast<void*>(this),
                    static_cast<unsigned long>(frameNumber));
    // The bridge flushes a whole instance; the frame number is only reported.
    (void)m_nodeAdapter.Flush(m_nodeInstanceId);
    m_skipMonitorFrames = kFramesUnmonitoredAfterFlush;
    KIV_LOG_VERBOSE("KIVNode FlushRequest finished...");
    return CDKResultSuccess;
}

} // namespace Node
} // namespace Adapter
} // namespace Kiv
