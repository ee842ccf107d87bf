#include "feature/node/KIVNode/TinyBufferPool.h"

#include "feature/node/KIVNode/KIVNodeLog.h"

#include <algorithm>

namespace Kiv {
namespace Adapter {
namespace Node {

std::shared_ptr<ZqCamera::ICameraBuffer> TinyBufferPool::Create(ChiImageList*& imageList)
{
    std::shared_ptr<ZqCamera::ICameraBuffer> buffer =
        ZqCamera::CameraBufferConvert::ChiImageToNewBuffer(imageList, kBufferName);
    if (buffer != nullptr) {
        KivLock lock(m_madeMutex);
        m_made.erase(
            std::remove_if(m_made.begin(), m_made.end(),
                           [](const std::weak_ptr<ZqCamera::ICameraBuffer>& made) { return made.expired(); }),
            m_made.end());
        m_made.push_back(buffer);
    }
    return buffer;
}

bool TinyBufferPool::Made(const std::shared_ptr<ZqCamera::ICameraBuffer>& buffer) const
{
    if (buffer == nullptr) {
        return false;
    }
    KivLock lock(m_madeMutex);
    return std::any_of(m_made.begin(), m_made.end(),
                       [&buffer](const std::weak_ptr<ZqCamera::ICameraBuffer>& made) {
                           return !made.owner_before(buffer) && !buffer.owner_before(made);
                       });
}

void TinyBufferPool::AllocateBuffer(ChiImageList*& imageList)
{
    for (int i = 0; i < kInitialBuffers; ++i) {
        std::shared_ptr<ZqCamera::ICameraBuffer> buffer = Create(imageList);
        KIV_LOG_VERBOSE("initial buffer[%d] = %p", i, static_cast<void*>(buffer.get()));
        if (buffer != nullptr) {
            m_tinyCamBufferQue.Push(buffer);
            KIV_LOG_VERBOSE("m_tinyCamBufferQue size = %d", m_tinyCamBufferQue.Size());
        } else {
            KIV_LOG_ERROR("initial buffer[%d] is nullptr", i);
        }
    }
}

std::shared_ptr<ZqCamera::ICameraBuffer> TinyBufferPool::GetBuffer(ChiImageList*& imageList)
{
    if (m_tinyCamBufferQue.Size() <= 0) {
        std::shared_ptr<ZqCamera::ICameraBuffer> grown = Create(imageList);
        if (grown == nullptr) {
            KIV_LOG_ERROR("new buffer is nullptr");
            return nullptr;
        }
        m_tinyCamBufferQue.Push(grown);
        KIV_LOG_VERBOSE("new buffer = %p, CreateBuffer m_tinyCamBufferQue size = %d",
                        static_cast<void*>(grown.get()), m_tinyCamBufferQue.Size());
    }

    std::optional<std::shared_ptr<ZqCamera::ICameraBuffer>> popped = m_tinyCamBufferQue.Pop(kPopTimeoutMs);
    if (!popped.has_value()) {
        KIV_LOG_ERROR("get camera buff from Queue failed");
        return nullptr;
    }

    std::shared_ptr<ZqCamera::ICameraBuffer> buffer = std::move(*popped);
    const int ret = ZqCamera::CameraBufferConvert::CopyImageToTinyBuffer(imageList, buffer);
    if (ret != 0) {
        // The buffer leaves the pool: its content is not known to be whole.
        KIV_LOG_ERROR("copy chi image to camera buff fail ret = %d", ret);
        KIV_LOG_ERROR("get camera buff from Queue failed");
        return nullptr;
    }
    return buffer;
}

void TinyBufferPool::PutBuffer(std::shared_ptr<ZqCamera::ICameraBuffer> buffer)
{
    // An empty entry in the ring would be handed out as a request's buffer.
    if (buffer == nullptr) {
        KIV_LOG_WARN("empty buffer is not given back");
        return;
    }
    const int32_t size = m_tinyCamBufferQue.Size();
    KIV_LOG_VERBOSE("m_tinyCamBufferQue size = %d", size);
    if (size < kTrimAt) {
        m_tinyCamBufferQue.Push(buffer);
        return;
    }
    // Enough buffers are queued: drop one queued and the returned one.
    std::optional<std::shared_ptr<ZqCamera::ICameraBuffer>> trimmed = m_tinyCamBufferQue.Pop(kPopTimeoutMs);
    trimmed.reset();
    buffer.reset();
    KIV_LOG_VERBOSE("resize m_tinyCamBufferQue");
}

} // namespace Node
} // namespace Adapter
} // namespace Kiv
