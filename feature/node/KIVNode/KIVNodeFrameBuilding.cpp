// The frame a request hands the framework: its inputs converted into camera
// buffers (instance 257's small image copied into the node's pool), the
// metadata view, and the attributes the framework reads from it. Runs inside
// OnProcess, under m_processMutex.
#include <cstddef>

#include "feature/node/KIVNode/HostSession.h"
#include "feature/node/KIVNode/KIVNode.h"
#include "feature/node/KIVNode/KIVNodeLog.h"
#include "platform/chi/ChiRecord.h"

namespace Kiv {
namespace Adapter {
namespace Node {

namespace {

constexpr uint32_t kCfaTypeBit = 8;

// A list too short to hold its ordering field keeps the conversion order.
bool GoesFirst(const ChiImageList* imageList)
{
    constexpr size_t kOrderEnd =
        offsetof(ChiImageList, bufferListOrder) + sizeof(ChiImageList::bufferListOrder);
    return imageList != nullptr && imageList->size >= kOrderEnd && imageList->bufferListOrder == 0;
}
} // namespace

void KIVNode::ConvertInputFrame(const RequestContext& context,
                                std::vector<std::shared_ptr<ZqCamera::ICameraBuffer>>& camBuffers)
{
    for (uint32_t i = 0; i < context.inputs; ++i) {
        ChiImageList* input = context.request->phInputBuffer[i];
        KIV_LOG_VERBOSE("pChilImageList %p enter", static_cast<void*>(input));
        std::shared_ptr<ZqCamera::ICameraBuffer> camBuffer;
        if (m_identity.m_nodeInstanceId == kStatIppInstance) {
            // The small image is copied into a pooled buffer, whatever i is.
            ChiImageList* first  = context.request->phInputBuffer[0];
            TinyBufferPool* pool = nullptr;
            {
                KivLock poolLock(m_tinyPoolMutex);
                if (m_tinyBufferPool == nullptr) {
                    CreateTinyBufferPool(first);
                }
                pool = m_tinyBufferPool.get();
            }
            camBuffer = pool->GetBuffer(first);
            KIV_LOG_VERBOSE("STAT_IPP camBuffer %p enter", static_cast<void*>(camBuffer.get()));
        } else {
            camBuffer = ZqCamera::CameraBufferConvert::ConvertChiImageListToCameraBuffer(input, "Unknown");
            KIV_LOG_VERBOSE("POST_IPP camBuffer %p enter", static_cast<void*>(camBuffer.get()));
            // A buffer that could not be made has nothing to describe.
            if (IsEnableFusion(context.request->requestId) && camBuffer != nullptr) {
                auto previewFrame = std::make_shared<Kiv::PreviewFrame>();
                FillPreviewFrameInfo(previewFrame, camBuffer, context.chiFrameNumber);
                Kiv::PreviewFrameMgr::GetPreviewFrameMgrInstance()->UpdatePreviewFrameDissolve(previewFrame);
            }
        }
        KIV_LOG_VERBOSE("camBuffer %p enter", static_cast<void*>(camBuffer.get()));
        if (camBuffer == nullptr) {
            KIV_LOG_WARN("node[%d] input camBuffer convert faile", m_identity.m_nodeInstanceId);
            break;
        }
        if (GoesFirst(input)) {
            camBuffers.insert(camBuffers.begin(), std::move(camBuffer));
            KIV_LOG_INFO("insert camBuffer----0");
        } else {
            camBuffers.push_back(std::move(camBuffer));
            KIV_LOG_INFO("push_back camBuffer----1");
        }
    }
    KIV_LOG_INFO("camBufferVec size is : %d", static_cast<int>(camBuffers.size()));
}

void KIVNode::CreateTinyBufferPool(ChiImageList* imageList)
{
    m_tinyBufferPool = std::make_unique<TinyBufferPool>();
    m_tinyBufferPool->AllocateBuffer(imageList);
    KIV_LOG_VERBOSE("tinybufferPool create succeed");
}

bool KIVNode::IsEnableFusion(uint32_t requestId)
{
    // A failed lookup leaves tag id 0, whose read finds no value.
    uint32_t dissolveTag = 0;
    (void)m_host.Lookup(HostTag::kEnableDissolve, &dissolveTag);
    const void* value = m_host.ReadList(HostRead::kMetadata, requestId, dissolveTag | ChiTagInputPoolFlag, 1);
    bool isFusion     = false;
    if (value == nullptr) {
        KIV_LOG_WARN("Get enableDissolve fail!");
    } else {
        isFusion = ChiRecord::LoadAt<int32_t>(value, 0) != 0;
    }
    KIV_LOG_VERBOSE("isFusion %d", isFusion ? 1 : 0);
    return isFusion;
}

int32_t KIVNode::GetFrameType(uint64_t frameNumber)
{
    uint32_t typeTag  = 0;
    const void* value = nullptr;
    if (m_host.Lookup(HostTag::kFrameType, &typeTag) == CDKResultSuccess) {
        value = m_host.ReadList(HostRead::kMetadata, frameNumber, typeTag, 1);
    }
    if (value == nullptr) {
        KIV_LOG_VERBOSE("ERROR! get frameType failed, requestId = %d.", static_cast<int>(frameNumber));
        return -1;
    }
    return ChiRecord::LoadAt<int32_t>(value, 0);
}

std::shared_ptr<ZqCamera::KivFrameMetadata> KIVNode::MakeFrameMetadata(uint64_t frameNumber) const
{
    // Shared by the request's frames and whoever the framework hands them on
    // to; released with the last of them.
    auto metadata               = std::make_shared<ZqCamera::KivFrameMetadata>();
    metadata->requestId         = frameNumber;
    metadata->pChiNodeInterface = &g_chiNodeInterface;
    metadata->hChiSession       = m_identity.m_hChiSession;
    metadata->skipInputMask     = (m_identity.m_nodeFlags & ChiNodeFlagPlainInputMetadata) != 0 ? 1 : 0;
    return metadata;
}

std::shared_ptr<ZqCamera::FrameImpl>
KIVNode::BuildFrame(const RequestContext& context,
                    std::vector<std::shared_ptr<ZqCamera::ICameraBuffer>>&& camBuffers)
{
    const uint64_t frameNumber = context.request->frameNum;
    const int32_t frameType    = GetFrameType(frameNumber);
    auto frame = std::make_shared<ZqCamera::FrameImpl>(std::move(camBuffers), MakeFrameMetadata(frameNumber));
    if (m_identity.m_nodeInstanceId == kForePpInstance) {
        frame->SetJpegName(m_persistent.m_jpegName);
    }
    if (m_identity.m_nodeInstanceId == kStatIppInstance) {
        frame->setCaptureIntent(m_persistent.m_captureIntent);
    }
    frame->SetInstanceId(m_identity.m_nodeInstanceId);
    frame->SetFrameNumber(static_cast<int>(context.requestId));
    frame->SetChiFrameNumber(context.chiFrameNumber);
    frame->SetAEFrameType(frameType);
    KIV_LOG_VERBOSE("node[%d] get frameType hal requestId %d, frameType %d, set success",
                    m_identity.m_nodeInstanceId, static_cast<int>(frameNumber), frameType);
    SetSensorModeAttributes(*frame, frameNumber);
    return frame;
}

void KIVNode::SetSensorModeAttributes(ZqCamera::FrameImpl& frame, uint64_t frameNumber)
{
    uint32_t index = 0;
    if (m_cameras.m_numPhysicalCameras >= 2) {
        uint32_t ownerTag = 0;
        if (m_host.Lookup(HostTag::kMetadataOwner, &ownerTag) != CDKResultSuccess) {
            KIV_LOG_WARN("Unable to get physical camera configs Tag Id");
            ownerTag = 0;
        }
        if (const void* owner =
                m_host.ReadList(HostRead::kMetadata, frameNumber, ownerTag | ChiTagInputPoolFlag, 1)) {
            const CameraConfig* entry = ValidCameraConfig(ChiRecord::LoadAt<uint32_t>(owner, 0));
            if (entry == nullptr) {
                // No valid entry belongs to the owner: this request goes without a sensor mode.
                KIV_LOG_ERROR("camera %d, exceeds max supported linked cameras %d", -1,
                              static_cast<int>(kMaxPhysicalCameras));
                return;
            }
            index = static_cast<uint32_t>(entry - m_cameras.m_cameraConfigs);
        }
    }
    UpdateSensorModeData(frameNumber, index);
    const CameraConfig& config = m_cameras.m_cameraConfigs[index];
    const uint32_t cfaType = (config.Read<uint32_t>(CameraConfig::kSensorModeCfaWordAt) >> kCfaTypeBit) & 1u;
    const uint32_t modeIndex = config.SensorModeIndex();
    frame.SetColorFilterArrayType(cfaType);
    frame.SetSensorModeIndex(modeIndex);
    KIV_LOG_INFO("seamless sensorModeIndex %u ColorFilterArrayType %u", modeIndex, cfaType);
}

} // namespace Node
} // namespace Adapter
} // namespace Kiv
