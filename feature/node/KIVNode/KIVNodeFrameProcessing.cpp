// Frame processing of one ready request through the imaging framework.
//
// OnProcess runs on the host's request thread and holds m_processMutex from
// its first step to its last, so a node serves one request at a time and a
// flush waits for the request in progress. The only moment the mutex is let
// go is the wait of instance 259 for its processed frame, so that the
// framework's completion callback can set m_processed.m_processDone under it.
//
// This file holds the request state and what the framework database learns
// about the request; the frame is built in KIVNodeFrameBuilding.cpp, handed
// over in KIVNodeTransform.cpp and completed in KIVNodeCompletion.cpp.
//
// Because that wait releases the mutex, a second request of the node (one
// the host did not order after the first, as right after a flush) waits for
// the request slot instead: otherwise it would take over the request state
// and the two processed frames would collapse into one wake-up.
//
// m_supply.m_pCurrentRequest borrows the host's record for exactly that span: it is
// set before the first call into the bridge and cleared before the mutex is
// released, so the bridge's buffer supply never reads a record the host has
// already taken back. The supply may run on a framework thread after the
// transform has returned; m_supply.m_supplyMutex orders it with the completion.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "feature/node/KIVNode/HostSession.h"
#include "feature/node/KIVNode/KIVNode.h"
#include "feature/node/KIVNode/KIVNodeLog.h"
#include "feature/node/KIVNode/RequestContext.h"
#include "feature/node/KIVNode/TagMapRelation.h"
#include "platform/KivWaitPoint.h"
#include "platform/chi/ChiRecord.h"

namespace Kiv {
namespace Adapter {
namespace Node {

namespace {

constexpr uint32_t kPostIppInputSizeKey = 0x8405;
constexpr uint32_t kStatIppInputSizeKey = 0x8406;
constexpr uint32_t kSwitchCameraKey     = 0x8431;
constexpr uint32_t kMasterCameraKey     = 0x8432;
constexpr uint32_t kMasterValueKey      = 0x8433;
constexpr int32_t kNoMasterValue        = -1;
constexpr uint32_t kTinySizeInnerId     = 0xc0000108;

// The optical zoom output is a byte record; the master camera id is its first 32-bit word.
constexpr uint64_t kOpticalZoomBytesRead = sizeof(uint32_t);
constexpr size_t kJpegNameMaxBytes       = 512;

} // namespace

// Inputs the request really offers: a count without its array offers none.
uint32_t KIVNode::InputCount(const ChiNodeProcessRequestInfo* request)
{
    if (request->inputNum > 0 && request->phInputBuffer == nullptr) {
        KIV_LOG_WARN("%u inputs without an input array, none used", request->inputNum);
        return 0;
    }
    return request->inputNum;
}

void KIVNode::OnProcess(ChiNodeProcessRequestInfo* request)
{
    KivLock processLock(m_processMutex);
    if (m_slot.m_requestInProgress) {
        KIV_LOG_DEBUG("[KIVProc] node=[%d] request %u waits for request %u in progress",
                      m_identity.m_nodeInstanceId, request->requestId, m_slot.m_frameNumber);
        KivWaitPoint("request slot wait");
        while (m_slot.m_requestInProgress) {
            m_requestSlotCv.Wait(m_processMutex, processLock);
        }
    }
    m_slot.m_requestInProgress = true;
    m_slot.m_frameNumber       = request->requestId;
    Kiv::Adapter::CSVE::CSVEPlatformImpl::GetInstance()->UpdateCameraFrameInfo(m_slot.m_frameNumber);
    {
        KivLock supplyLock(m_supply.m_supplyMutex);
        m_supply.m_pCurrentRequest = request;
    }
    RequestContext context;
    context.request        = request;
    context.requestId      = request->requestId;
    context.chiFrameNumber = request->chiFrameNumber;
    context.inputs         = InputCount(request);
    context.dbProxy = Kiv::Adapter::Common::KIVProxy::GetInstance()->GetDatabaseProxy(m_identity.m_cameraId);
    if (context.dbProxy != nullptr) {
        WriteRequestDatabase(context, *context.dbProxy);
    }

    KIV_LOG_VERBOSE("enter m_frameNumber %u. m_nodeInstanceId:%d, inputNum", m_slot.m_frameNumber,
                    m_identity.m_nodeInstanceId);
    {
        KivLock supplyLock(m_supply.m_supplyMutex);
        m_supply.m_outputSupplied = false;
    }
    m_nodeAdapter.SetFrameInfo(FrameInfo{m_slot.m_frameNumber, request->inputNum});
    GetJpegName(context);
    GetCaptureIntent(context.dbProxy);
    for (uint32_t i = 0; i < context.inputs; ++i) {
        HostCacheOp(request->phInputBuffer[i], 1, 0);
    }

    // Shares of the converted inputs, in frame order; handed on to the frame,
    // which holds them from then on (one list less to allocate per request).
    std::vector<std::shared_ptr<ZqCamera::ICameraBuffer>> camBuffers;
    ConvertInputFrame(context, camBuffers);
    // The request's frame: shared with the framework (and a monitored job)
    // while it works on it; this share goes when the request ends.
    std::shared_ptr<ZqCamera::FrameImpl> frame = BuildFrame(context, std::move(camBuffers));

    WaitForStreamOn();
    context.sceneMode = GetSceneMode(context.requestId);
    if (m_identity.m_nodeInstanceId == kStatIppInstance) {
        IsGetOisData(context, frame);
    }
    context.monitored = DecideTimeoutMonitor();
    const bool taken  = TransformRequestFrame(context, frame);
    for (uint32_t i = 0; i < context.inputs; ++i) {
        HostCacheOp(request->phInputBuffer[i], 0, 1);
    }
    if (m_identity.m_nodeInstanceId == kForePpInstance) {
        // A frame the bridge refused never comes back.
        if (taken) {
            WaitForProcessedFrame(processLock);
        } else {
            KIV_LOG_WARN("node[%d] frame %u not taken by the bridge, no processed frame to wait for",
                         m_identity.m_nodeInstanceId, m_slot.m_frameNumber);
        }
    }
    KIV_LOG_VERBOSE("in kivnode OnProcess, m_frameNumber %u, m_nodeInstanceId %d, requestId %d",
                    m_slot.m_frameNumber, m_identity.m_nodeInstanceId, request->requestId);
    FinishRequest(context, *frame);
    KIV_LOG_VERBOSE("exit m_frameNumber %u. m_nodeInstanceId = %d", m_slot.m_frameNumber,
                    m_identity.m_nodeInstanceId);

    frame.reset();
    context.dbProxy.reset();
    m_slot.m_requestInProgress = false;
    processLock.Unlock();
    m_requestSlotCv.NotifyOne();
}

void KIVNode::HostCacheOp(ChiImageList* buffer, uint32_t invalidate, uint32_t clean)
{
    if (g_chiNodeInterface.pCacheOps != nullptr) {
        (void)g_chiNodeInterface.pCacheOps(buffer, invalidate, clean);
    }
}

void KIVNode::WriteRequestDatabase(const RequestContext& context, QvKiv::IDatabaseProxy& dbProxy)
{
    // Without an input there is no size to tell.
    ChiImageList* first = context.inputs > 0 ? context.request->phInputBuffer[0] : nullptr;
    if (first != nullptr && m_identity.m_nodeInstanceId == kPostIppInstance) {
        const uint32_t size[2] = {first->format.width, first->format.height};
        (void)dbProxy.SetDimension(kPostIppInputSizeKey, size);
    }
    if (m_identity.m_nodeInstanceId == kStatIppInstance) {
        if (first != nullptr) {
            const uint32_t size[2] = {first->format.width, first->format.height};
            (void)dbProxy.SetDimension(kStatIppInputSizeKey, size);
            PublishTinySize(context.request->requestId, size);
        }
        // The region service is the publications' too (m_nodeMutex).
        KivLock nodeLock(m_nodeMutex);
        if (first != nullptr) {
            // The face service computes with the small-image size of this request.
            m_faceUtil.StartRequest(first->format.width, first->format.height);
        }
        m_faceUtil.UpdateSensorDimen();
        (void)m_faceUtil.TranslateROIRequest();
    }
    if (m_identity.m_nodeInstanceId == kPostIppInstance ||
        m_identity.m_nodeInstanceId == kPreviewVideoIppInstance) {
        UpdateCameraSwitch(context, dbProxy);
    }
}

void KIVNode::PublishTinySize(uint32_t requestId, const uint32_t (&widthHeight)[2])
{
    std::shared_ptr<ZqCamera::TagMapRelation> relation = ZqCamera::TagMapRelation::Instance();
    if (relation == nullptr) {
        return;
    }
    (void)m_host.PublishTag(requestId, relation->ConvertInnerEnum2OutEnum(kTinySizeInnerId), widthHeight, 2);
}

void KIVNode::UpdateCameraSwitch(const RequestContext& context, QvKiv::IDatabaseProxy& dbProxy)
{
    uint32_t switchTag = 0;
    if (m_host.Lookup(HostTag::kSwitchCameraFlag, &switchTag) != CDKResultSuccess) {
        KIV_LOG_WARN("get switch_camera_flag tag failed.");
    } else if (const void* value = m_host.ReadList(HostRead::kMetadata, context.requestId, switchTag, 1)) {
        m_persistent.m_switchCameraFlag = ChiRecord::LoadAt<uint32_t>(value, 0);
        KIV_LOG_INFO("get tag data switchCameraFlag %d.", m_persistent.m_switchCameraFlag);
    } else {
        KIV_LOG_VERBOSE("get tag data failed.");
    }

    uint32_t zoomTag = 0;
    if (m_host.Lookup(HostTag::kOpticalZoom, &zoomTag) != CDKResultSuccess) {
        KIV_LOG_WARN("get OpticalZoom tag failed.");
    } else if (const void* value =
                   m_host.ReadList(HostRead::kMetadata, context.requestId, zoomTag, kOpticalZoomBytesRead)) {
        m_persistent.m_masterCameraId = ChiRecord::LoadAt<uint32_t>(value, 0);
        KIV_LOG_INFO("get tag data masterCamId %u", m_persistent.m_masterCameraId);
    } else {
        KIV_LOG_WARN("get tag data failed.");
    }

    // What earlier requests read stands when this one's reads failed.
    (void)dbProxy.SetUint32(kSwitchCameraKey, m_persistent.m_switchCameraFlag);
    (void)dbProxy.SetUint32(kMasterCameraKey, m_persistent.m_masterCameraId);
    if (m_cameras.m_numPhysicalCameras >= 2) {
        int32_t masterValue = kNoMasterValue;
        if (const CameraConfig* master = ValidCameraConfig(m_persistent.m_masterCameraId)) {
            masterValue = master->MasterValue();
        }
        (void)dbProxy.SetInt32(kMasterValueKey, masterValue);
    }
}

// The first valid camera entry of that camera id, or null.
const CameraConfig* KIVNode::ValidCameraConfig(uint32_t cameraId) const
{
    const uint32_t valid = std::min(m_cameras.m_numPhysicalCameras, kMaxPhysicalCameras);
    for (uint32_t i = 0; i < valid; ++i) {
        if (m_cameras.m_cameraConfigs[i].CameraId() == cameraId) {
            return &m_cameras.m_cameraConfigs[i];
        }
    }
    return nullptr;
}

void KIVNode::GetJpegName(const RequestContext& context)
{
    if (m_identity.m_nodeInstanceId == kPostIppInstance) {
        // Only asked for: the framework reads these lists itself.
        uint32_t cc13Tag = 0;
        if (m_host.Lookup(HostTag::kCc13Info, &cc13Tag) != CDKResultSuccess) {
            KIV_LOG_VERBOSE("get CC13Info failed.");
            return;
        }
        if (m_host.ReadList(HostRead::kDataList, context.requestId, cc13Tag | ChiTagSessionPoolFlag, 1) ==
            nullptr) {
            KIV_LOG_VERBOSE("get CC13Info data failed.");
        } else {
            KIV_LOG_VERBOSE("get CC13Info data succ.");
        }
        uint32_t gammaTag = 0;
        if (m_host.Lookup(HostTag::kIpeGammaPreOutput, &gammaTag) != CDKResultSuccess) {
            KIV_LOG_VERBOSE("get IPEGammaPreOutput failed.");
        } else if (m_host.ReadList(HostRead::kDataList, context.requestId, gammaTag | ChiTagInputPoolFlag,
                                   1) == nullptr) {
            KIV_LOG_VERBOSE("get IPEGammaPreOutput tag data failed.");
        } else {
            KIV_LOG_VERBOSE("get IPEGammaPreOutput tag data succ.");
        }
        return;
    }
    if (m_identity.m_nodeInstanceId != kForePpInstance) {
        return;
    }
    uint32_t nameTag = 0;
    if (m_host.Lookup(HostTag::kJpegFileName, &nameTag) != CDKResultSuccess) {
        KIV_LOG_VERBOSE("get zq-jpeg-filename failed.");
        return;
    }
    const ChiTagValue value =
        m_host.Fetch(HostRead::kMetadata, context.requestId, nameTag | ChiTagInputPoolFlag);
    const char* name = static_cast<const char*>(RequireCount(value, nameTag | ChiTagInputPoolFlag, 1));
    if (name == nullptr) {
        KIV_LOG_VERBOSE("get tag data failed.");
        return;
    }
    // The name ends at its terminator or at the end of what the host holds.
    const size_t bound = static_cast<size_t>(std::min<uint64_t>(value.count, kJpegNameMaxBytes));
    m_persistent.m_jpegName.assign(name, strnlen(name, bound));
    KIV_LOG_VERBOSE("jpegName = %s", m_persistent.m_jpegName.c_str());
}

} // namespace Node
} // namespace Adapter
} // namespace Kiv
