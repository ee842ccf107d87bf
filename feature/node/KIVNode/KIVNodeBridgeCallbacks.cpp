// The two callbacks the bridge calls on framework threads, the output buffer
// supply and the return of a processed frame, and the preview-frame
// description of the dissolve feature.
//
// The buffer supply reads the request in progress under m_supply.m_supplyMutex, never
// m_processMutex: the bridge calls it while OnProcess holds that one, from
// inside TransformFrame or on its own thread once the transform returned.
// NotifyProcessDone takes m_processMutex on every instance but 257, so the
// bridge must not call it on a thread that holds the mutex.
#include "feature/frame/FrameImpl.h"
#include "feature/node/KIVNode/KIVNode.h"
#include "feature/node/KIVNode/KIVNodeLog.h"

namespace Kiv {
namespace Adapter {
namespace Node {

std::shared_ptr<ZqCamera::Frame> KIVNode::GetOutputBuffer()
{
    KIV_LOG_VERBOSE("enter this:%p m_nodeInstanceId:%u", static_cast<void*>(this),
                    m_identity.m_nodeInstanceId);
    // Held until the frame is made: the request cannot complete meanwhile.
    KivLock supplyLock(m_supply.m_supplyMutex);
    ChiNodeProcessRequestInfo* request = m_supply.m_pCurrentRequest;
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

    // The same view of the request's metadata as the request's own frame.
    std::shared_ptr<ZqCamera::FrameImpl> frame =
        std::make_shared<ZqCamera::FrameImpl>(buffers, MakeFrameMetadata(request->frameNum));
    frame->SetStreamType(m_identity.m_streamType);
    // The request thread's m_slot.m_frameNumber is its own (m_processMutex); the
    // numbers come from the record it set them from.
    frame->SetFrameNumber(static_cast<int>(static_cast<uint32_t>(request->requestId)));
    frame->SetChiFrameNumber(request->chiFrameNumber);
    if (g_chiNodeInterface.pCacheOps != nullptr) {
        (void)g_chiNodeInterface.pCacheOps(output, 0, 1);
    }
    m_supply.m_outputSupplied = true;
    KIV_LOG_VERBOSE("exit, outFrame = %p", static_cast<void*>(frame.get()));
    return frame;
}

void KIVNode::NotifyProcessDone(std::shared_ptr<ZqCamera::Frame> frame)
{
    if (m_identity.m_nodeInstanceId == kStatIppInstance) {
        if (frame != nullptr) {
            std::vector<std::shared_ptr<ZqCamera::ICameraBuffer>> buffers = frame->getCameraBuffers();
            // Only a real buffer goes back: the pool hands out what it holds.
            if (!buffers.empty() && buffers.front() != nullptr) {
                PutTinyBuffer(buffers.front());
            }
        }
        return;
    }
    // The request path writes m_slot.m_frameNumber under m_processMutex, and the
    // next request may already be writing it; the log reads it there too.
    KivLock lock(m_processMutex);
    const uint32_t frameNumber = m_slot.m_frameNumber;
    KIV_LOG_VERBOSE("enter m_frameNumber %u.", frameNumber);
    m_processed.m_processDone = true;
    lock.Unlock();
    m_processDoneCv.NotifyOne();
    KIV_LOG_VERBOSE("exit m_frameNumber %u.", frameNumber);
}

void KIVNode::PutTinyBuffer(std::shared_ptr<ZqCamera::ICameraBuffer> buffer)
{
    TinyBufferPool* pool = nullptr;
    {
        KivLock poolLock(m_tinyPoolMutex);
        pool = m_tinyBufferPool.get();
    }
    if (pool == nullptr) {
        KIV_LOG_ERROR("tinybufferPool is nullptr");
        return;
    }
    if (!pool->Made(buffer)) {
        KIV_LOG_WARN("a buffer the pool did not make is not given back");
        return;
    }
    pool->PutBuffer(buffer);
}

void FillPreviewFrameInfo(std::shared_ptr<Kiv::PreviewFrame> previewFrame,
                          std::shared_ptr<ZqCamera::ICameraBuffer> buffer, uint64_t frameNumber)
{
    if (previewFrame == nullptr) {
        KIV_LOG_WARN("Invalid argument: previewFrame is nullptr");
        return;
    }
    previewFrame->frameNumber = static_cast<uint32_t>(frameNumber);
    // A failed input conversion leaves nothing to describe.
    if (buffer == nullptr) {
        KIV_LOG_WARN("Invalid argument: buffer is nullptr");
        return;
    }
    previewFrame->width       = buffer->GetWidth();
    previewFrame->height      = buffer->GetHeight();
    previewFrame->stride      = buffer->GetStride();
    previewFrame->sliceHeight = buffer->GetSliceHeight();
    previewFrame->size        = buffer->GetSize();
    previewFrame->format      = buffer->GetFormat();
    previewFrame->dataAddr    = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(buffer->GetAddr()));
    // The buffer owns its handle; the share kept below keeps it alive.
    previewFrame->bufferHandle = buffer->GetHandle().get();
    previewFrame->fd           = buffer->GetFd(0);
    previewFrame->buffer       = std::move(buffer);
}

} // namespace Node
} // namespace Adapter
} // namespace Kiv
