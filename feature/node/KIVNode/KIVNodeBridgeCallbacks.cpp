// The two callbacks the bridge calls on framework threads: the output buffer
// supply and the return of a processed frame.
#include "feature/frame/FrameImpl.h"
#include "feature/node/KIVNode/KIVNode.h"
#include "feature/node/KIVNode/KIVNodeLog.h"

namespace Kiv {
namespace Adapter {
namespace Node {

namespace {
constexpr uint32_t kStatIppInstance = 257;
}

std::shared_ptr<ZqCamera::Frame> KIVNode::GetOutputBuffer()
{
    KIV_LOG_VERBOSE("enter this:%p m_nodeInstanceId:%u", static_cast<void*>(this), m_nodeInstanceId);
    // Valid only while a request is in progress; the request path owns it.
    ChiNodeProcessRequestInfo* request = m_pCurrentRequest;
    if (request == nullptr) {
        return nullptr;
    }
    if (request->phOutputBuffer == nullptr || request->outputNum == 0) {
        KIV_LOG_VERBOSE("phOutputBuffer=%p", static_cast<void*>(request->phOutputBuffer));
        return nullptr;
    }
    CHINODEBUFFERHANDLE output = request->phOutputBuffer[0];
    if (g_chiNodeInterface.pCacheOps != nullptr) {
        (void)g_chiNodeInterface.pCacheOps(output, 1, 0);
    }
    KIV_LOG_VERBOSE("pChilImageList %p enter", static_cast<void*>(output));
    std::shared_ptr<ZqCamera::ICameraBuffer> camBuffer =
        ZqCamera::CameraBufferConvert::ConvertChiImageListToCameraBuffer(output, "Unknown");
    KIV_LOG_VERBOSE("camBuffer %p enter", static_cast<void*>(camBuffer.get()));
    std::vector<std::shared_ptr<ZqCamera::ICameraBuffer>> buffers;
    if (camBuffer != nullptr) {
        buffers.push_back(camBuffer);
    }

    // The frame's view of the request's metadata; shared by the frame and
    // whoever the framework hands it on to, released with the last of them.
    auto metadata                              = std::make_shared<ZqCamera::KivFrameMetadata>();
    metadata->requestId                        = request->frameNum;
    metadata->pChiNodeInterface                = &g_chiNodeInterface;
    metadata->hChiSession                      = m_hChiSession;
    metadata->skipInputMask                    = (m_nodeFlags & ChiNodeFlagPlainInputMetadata) != 0 ? 1 : 0;
    std::shared_ptr<ZqCamera::FrameImpl> frame = std::make_shared<ZqCamera::FrameImpl>(buffers, metadata);
    frame->SetStreamType(StreamTypeOfInstance(m_nodeInstanceId));
    frame->SetFrameNumber(static_cast<int>(m_frameNumber));
    frame->SetChiFrameNumber(m_chiFrameNumber);
    if (g_chiNodeInterface.pCacheOps != nullptr) {
        (void)g_chiNodeInterface.pCacheOps(output, 0, 1);
    }
    m_outputSupplied = true;
    KIV_LOG_VERBOSE("exit, outFrame = %p", static_cast<void*>(frame.get()));
    return frame;
}

void KIVNode::NotifyProcessDone(std::shared_ptr<ZqCamera::Frame> frame)
{
    if (m_nodeInstanceId == kStatIppInstance) {
        if (frame != nullptr) {
            std::vector<std::shared_ptr<ZqCamera::ICameraBuffer>> buffers = frame->getCameraBuffers();
            if (!buffers.empty()) {
                PutTinyBuffer(buffers.front());
            }
        }
        return;
    }
    KIV_LOG_VERBOSE("enter m_frameNumber %u.", m_frameNumber);
    {
        std::lock_guard<std::mutex> lock(m_processMutex);
        m_processDone = true;
    }
    m_processDoneCv.notify_one();
    KIV_LOG_VERBOSE("exit m_frameNumber %u.", m_frameNumber);
}

void KIVNode::PutTinyBuffer(std::shared_ptr<ZqCamera::ICameraBuffer> buffer)
{
    if (m_tinyBufferPool == nullptr) {
        KIV_LOG_ERROR("tinybufferPool is nullptr");
        return;
    }
    m_tinyBufferPool->PutBuffer(buffer);
}

} // namespace Node
} // namespace Adapter
} // namespace Kiv
