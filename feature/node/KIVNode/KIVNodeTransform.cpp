// The transform: waiting for stream on, the scene's decisions, and handing
// the frame to the framework (on instance 257 under a time limit, on a worker
// of the node's pool). Runs inside OnProcess, under m_processMutex (see
// KIVNodeFrameProcessing.cpp).
//
// A monitored job never outlives the request that submitted it: either its
// future is ready before the deadline, or the time-out flushes the pool,
// which joins the worker and with it the late transform. The job's plain
// pointer to the node is therefore only used while OnProcess runs, and a
// node cannot be destroyed while OnProcess runs (the host's contract).
#include <algorithm>
#include <chrono>
#include <future>

#include "feature/node/KIVNode/HostSession.h"
#include "feature/node/KIVNode/KIVNode.h"
#include "feature/node/KIVNode/KIVNodeLog.h"
#include "platform/KivWaitPoint.h"
#include "platform/chi/ChiRecord.h"

namespace Kiv {
namespace Adapter {
namespace Node {

namespace {

constexpr uint32_t kMonitoredSceneModes = 0x10880001; // scene modes 0, 19, 23 and 28
constexpr int32_t kHighestMonitoredMode = 28;
constexpr int32_t kUrgentCapSceneMode   = 23;
constexpr uint32_t kAeTargetFpsRangeTag = 0x00010005;
constexpr int32_t kHighFrameRate        = 60;
constexpr std::chrono::milliseconds kHighRateLimit{16};
constexpr std::chrono::milliseconds kNormalRateLimit{33};

constexpr uint32_t kOisSceneListMax   = 109;
constexpr uint32_t kOisSceneListEnd   = 0xffffffff;
constexpr uint64_t kCropRegionsValues = 8; // the window is values 4 to 7
constexpr size_t kDzWindowAt          = 16;

// Only the modes of the mask qualify; a shift by 32 or more, or by a
// negative amount, would test no bit of it.
bool IsMonitoredSceneMode(int32_t sceneMode)
{
    return sceneMode >= 0 && sceneMode <= kHighestMonitoredMode &&
           ((kMonitoredSceneModes >> static_cast<uint32_t>(sceneMode)) & 1u) != 0;
}

} // namespace

void KIVNode::WaitForStreamOn()
{
    if (m_stream.m_streamOn.load()) {
        return;
    }
    KivLock lock(m_stream.m_streamMutex);
    if (!m_stream.m_streamOn.load()) {
        KIV_LOG_DEBUG("[KIVProc] node=[%d] wait for streamOn", m_identity.m_nodeInstanceId);
        KivWaitPoint("stream-on wait");
        while (!m_stream.m_streamOn.load()) {
            m_stream.m_streamCv.Wait(m_stream.m_streamMutex, lock);
        }
        KIV_LOG_DEBUG("[KIVProc] node=[%d] go on transform frame", m_identity.m_nodeInstanceId);
    }
}

int32_t KIVNode::GetSceneMode(uint32_t requestId)
{
    uint32_t sceneTag = 0;
    if (m_host.Lookup(HostTag::kSceneMode, &sceneTag) != CDKResultSuccess) {
        return -1;
    }
    const void* value = m_host.ReadList(HostRead::kMetadata, requestId, sceneTag | ChiTagInputPoolFlag, 1);
    return value != nullptr ? ChiRecord::LoadAt<int32_t>(value, 0) : -1;
}

// Whether the request's small image comes from the master camera; a
// missing tag or value is logged under the step that asks.
bool KIVNode::IsMasterCamera(const RequestContext& context, const char* operation)
{
    uint32_t masterTag = 0;
    if (m_host.Lookup(HostTag::kMasterCamera, &masterTag) != CDKResultSuccess) {
        KIV_LOG_WARN_AS(operation, "get MasterCamera tag failed.");
        return false;
    }
    const void* master =
        m_host.ReadList(HostRead::kMetadata, context.requestId, masterTag | ChiTagInputPoolFlag, 1);
    if (master == nullptr) {
        KIV_LOG_WARN_AS(operation, "get tag data failed.");
        return false;
    }
    return ChiRecord::LoadAt<uint8_t>(master, 0) != 0;
}

void KIVNode::IsGetOisData(const RequestContext& context, const std::shared_ptr<ZqCamera::FrameImpl>& frame)
{
    uint32_t supportTag = 0;
    if (m_host.Lookup(HostTag::kSupportStreamGetOis, &supportTag) != CDKResultSuccess) {
        KIV_LOG_WARN("get supporStreamGetOIS tag failed.");
        return;
    }
    const ChiTagValue modes =
        m_host.Fetch(HostRead::kMetadata, context.requestId, supportTag | ChiTagStaticPoolFlag);
    if (RequireCount(modes, supportTag | ChiTagStaticPoolFlag, 1) == nullptr) {
        KIV_LOG_VERBOSE("get tag supporStreamGetOIS data failed.");
        return;
    }
    const uint32_t listed = static_cast<uint32_t>(std::min<uint64_t>(modes.count, kOisSceneListMax));
    bool listedMode       = false;
    for (uint32_t i = 0; i < listed && !listedMode; ++i) {
        const uint32_t mode = ChiRecord::U32At(modes.pData, i);
        if (mode == kOisSceneListEnd) {
            break;
        }
        listedMode = mode == static_cast<uint32_t>(context.sceneMode);
    }
    if (!listedMode) {
        return;
    }

    if (!IsMasterCamera(context, __func__)) {
        return;
    }

    uint32_t idsTag = 0;
    if (m_host.Lookup(HostTag::kMultiCameraIds, &idsTag) != CDKResultSuccess) {
        KIV_LOG_WARN("get MultiCameraIds tag failed.");
        return;
    }
    const void* ids =
        m_host.ReadList(HostRead::kMetadata, context.requestId, idsTag | ChiTagInputPoolFlag, 1);
    if (ids == nullptr) {
        KIV_LOG_WARN("get cameraId failed!.");
        return;
    }
    const uint32_t cameraId = ChiRecord::U32At(ids, 0);

    uint32_t timestampTag = 0;
    if (m_host.Lookup(HostTag::kQtimerTimestamp, &timestampTag) != CDKResultSuccess) {
        KIV_LOG_WARN("get timestamp tag failed!.");
        return;
    }
    const void* timestamp = m_host.ReadList(HostRead::kMetadata, context.requestId, timestampTag, 1);
    if (timestamp == nullptr) {
        KIV_LOG_WARN("get timestamp tag data failed!.");
        return;
    }
    GetOisData(frame, ChiRecord::LoadAt<uint64_t>(timestamp, 0), cameraId);
}

bool KIVNode::DecideTimeoutMonitor()
{
    if (m_skipMonitorFrames < 1) {
        return true;
    }
    --m_skipMonitorFrames;
    KIV_LOG_VERBOSE("m_nodeInstanceId %d, current frame not enable tiemout monitor.",
                    m_identity.m_nodeInstanceId);
    return false;
}

// True when the bridge took the frame on the request thread.
bool KIVNode::TransformRequestFrame(const RequestContext& context,
                                    const std::shared_ptr<ZqCamera::FrameImpl>& frame)
{
    if (m_identity.m_nodeInstanceId == kStatIppInstance) {
        GetDzWindowCropRegion(context, *frame);
        if (m_threadPool != nullptr && IsMonitoredSceneMode(context.sceneMode) && context.monitored) {
            TransformFrameToStats(context, frame);
            return false;
        }
        return PlainTransform(frame) == 0;
    }
    if (m_identity.m_nodeInstanceId == kPostIppInstance && IsSkipUrgentCapFrame(context.requestId)) {
        return false;
    }
    return PlainTransform(frame) == 0;
}

void KIVNode::GetDzWindowCropRegion(const RequestContext& context, ZqCamera::FrameImpl& frame)
{
    if (!IsMasterCamera(context, __func__)) {
        return;
    }
    uint32_t cropTag = 0;
    if (m_host.Lookup(HostTag::kCropRegions, &cropTag) != CDKResultSuccess) {
        KIV_LOG_WARN("get crop_regions tag failed.");
        return;
    }
    const void* crop = m_host.ReadList(HostRead::kMetadata, context.requestId, cropTag | ChiTagInputPoolFlag,
                                       kCropRegionsValues);
    if (crop == nullptr) {
        KIV_LOG_WARN("get tag data failed.");
        return;
    }
    uint32_t timeIndexTag = 0;
    if (m_host.Lookup(HostTag::kTimeIndex, &timeIndexTag) != CDKResultSuccess) {
        KIV_LOG_WARN("get timeIndex tag failed.");
        return;
    }
    const void* timeIndex =
        m_host.ReadList(HostRead::kMetadata, context.requestId, timeIndexTag | ChiTagInputPoolFlag, 1);
    if (timeIndex == nullptr) {
        KIV_LOG_WARN("get tag data failed.");
        return;
    }
    const uint32_t left    = ChiRecord::LoadAt<uint32_t>(crop, kDzWindowAt);
    const uint32_t top     = ChiRecord::LoadAt<uint32_t>(crop, kDzWindowAt + 4);
    const uint32_t width   = ChiRecord::LoadAt<uint32_t>(crop, kDzWindowAt + 8);
    const uint32_t height  = ChiRecord::LoadAt<uint32_t>(crop, kDzWindowAt + 12);
    const int64_t timeStep = ChiRecord::LoadAt<int64_t>(timeIndex, 0);
    KIV_LOG_WARN("timeIndex:%lld dzWindowNoMargin: %u %u %u %u", static_cast<long long>(timeStep), left, top,
                 width, height);
    frame.SetDzWindowCropRegion(RectItem{static_cast<int32_t>(left), static_cast<int32_t>(top),
                                         static_cast<int32_t>(width), static_cast<int32_t>(height)});
    frame.SetSensorTimeIndex(static_cast<unsigned long>(timeStep));
}

void KIVNode::TransformFrameToStats(const RequestContext& context,
                                    const std::shared_ptr<ZqCamera::FrameImpl>& frame)
{
    int32_t fps = 0;
    if (const void* range = m_host.ReadList(HostRead::kMetadata, context.requestId,
                                            kAeTargetFpsRangeTag | ChiTagInputPoolFlag, 2)) {
        fps = ChiRecord::LoadAt<int32_t>(range, sizeof(int32_t));
    }
    const std::chrono::milliseconds limit = fps == kHighFrameRate ? kHighRateLimit : kNormalRateLimit;
    KIV_LOG_VERBOSE("check current frameNumber: %d, fps: %d, need monitor timeout (%dms)",
                    static_cast<int>(context.requestId), fps, static_cast<int>(limit.count()));

    // The job's share of the frame keeps it valid whatever the request does meanwhile.
    std::shared_ptr<ZqCamera::FrameImpl> share = frame->shared_from_this();
    std::function<void()> job                  = [this, share]() {
        (void)m_nodeAdapter.TransformFrame(m_identity.m_nodeInstanceId, share);
    };
    KIV_LOG_VERBOSE("TransformFrameToStats (IN)");
    // The limit runs from the moment the job is handed over: a pool that has
    // to start its worker again after a time-out spends that start-up inside
    // the frame interval instead of adding it to the wait.
    const std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() + limit;
    std::future<void> done                               = m_threadPool->SubmitJob(std::move(job));
    const std::future_status status                      = done.wait_until(deadline);
    KIV_LOG_VERBOSE("TransformFrameToStats (OUT)");
    if (status != std::future_status::ready) {
        KIV_LOG_VERBOSE("current frameNumber: %d, timeout occured (%dms)",
                        static_cast<int>(context.requestId), static_cast<int>(limit.count()));
        KivWaitPoint("monitored transform late");
        // Joins the worker, so the late transform has finished when this returns.
        (void)m_threadPool->Flush();
    }
}

bool KIVNode::IsSkipUrgentCapFrame(uint32_t requestId)
{
    // The value is one byte wide in the catalogue.
    uint32_t urgentTag = 0;
    const void* urgent = nullptr;
    if (m_host.Lookup(HostTag::kUrgentCapSkip, &urgentTag) == CDKResultSuccess) {
        const uint32_t mask =
            (m_identity.m_nodeFlags & ChiNodeFlagPlainInputMetadata) != 0 ? 0 : ChiTagInputPoolFlag;
        urgent = m_host.ReadList(HostRead::kMetadata, requestId, urgentTag | mask, 1);
    }
    uint8_t urgentCapSkip = 0;
    if (urgent == nullptr) {
        KIV_LOG_WARN("Get urgentCapSkip fail!");
    } else {
        urgentCapSkip = ChiRecord::LoadAt<uint8_t>(urgent, 0);
        KIV_LOG_DEBUG("urgentCapSkip:%d", urgentCapSkip);
    }

    uint32_t thumbnailTag = 0;
    const void* thumbnail = nullptr;
    if (m_host.Lookup(HostTag::kThumbnailUsePreviewFrame, &thumbnailTag) == CDKResultSuccess) {
        thumbnail = m_host.ReadList(HostRead::kMetadata, requestId, thumbnailTag | ChiTagStaticPoolFlag, 1);
    }
    bool thumbnailUsesPreview = false;
    if (thumbnail == nullptr) {
        KIV_LOG_WARN("Get isThumbnailUsePreviewFrame fail!");
    } else {
        const uint8_t flag = ChiRecord::LoadAt<uint8_t>(thumbnail, 0);
        KIV_LOG_DEBUG("isThumbnailUsePreviewFrame:%d", flag);
        thumbnailUsesPreview = flag != 0;
    }

    const bool isSkip =
        GetSceneMode(requestId) == kUrgentCapSceneMode && urgentCapSkip != 0 && thumbnailUsesPreview;
    KIV_LOG_INFO("urgentCapSkip:%d, isSkip %d requestId %d", urgentCapSkip, isSkip ? 1 : 0, requestId);
    if (isSkip) {
        KIV_LOG_DEBUG("skip UrgentCapFrame, requestId %u, m_nodeInstanceId %d, requestId %d", requestId,
                      m_identity.m_nodeInstanceId, requestId);
    }
    return isSkip;
}

int32_t KIVNode::PlainTransform(const std::shared_ptr<ZqCamera::FrameImpl>& frame)
{
    return m_nodeAdapter.TransformFrame(m_identity.m_nodeInstanceId, frame);
}

} // namespace Node
} // namespace Adapter
} // namespace Kiv
