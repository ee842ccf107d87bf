#pragma once
// Reusable small analysis buffers of the node instance that receives the tiny
// image. The request path takes a buffer and has the CHI input copied into it;
// the framework's completion path gives it back.
//
// Thread-safe: GetBuffer (request path) and PutBuffer (framework thread) may
// run at once; the ring's own mutex guards every access. A size read and the
// push or pop after it are not atomic together, which is why every pop here
// is bounded by kPopTimeoutMs.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "feature/node/KIVNode/TRingBufferQueue.h"
#include "platform/KivThreadSafety.h"
#include "platform/chi/Chi.h"
#include "platform/kiv/CameraBuffer.h"

namespace Kiv {
namespace Adapter {
namespace Node {

class TinyBufferPool {
public:
    static constexpr int kInitialBuffers     = 5;
    static constexpr long kPopTimeoutMs      = 20;
    static constexpr int32_t kTrimAt         = 6;
    static constexpr const char* kBufferName = "STAT_IPP";

    void AllocateBuffer(ChiImageList*& imageList);
    // A pool buffer holding a copy of the image; null when none could be had.
    std::shared_ptr<ZqCamera::ICameraBuffer> GetBuffer(ChiImageList*& imageList);
    void PutBuffer(std::shared_ptr<ZqCamera::ICameraBuffer> buffer);

    int32_t QueuedCount() const { return m_tinyCamBufferQue.Size(); }

    // Whether the pool made this buffer. A processed frame may carry another
    // buffer first (the output the framework was supplied with): queued, it
    // would have a later request's small image written into host memory.
    bool Made(const std::shared_ptr<ZqCamera::ICameraBuffer>& buffer) const;

private:
    std::shared_ptr<ZqCamera::ICameraBuffer> Create(ChiImageList*& imageList);

    // What the pool made, as weak references: a buffer that died is never
    // mistaken for a new one at the same address.
    mutable KivMutex m_madeMutex;
    std::vector<std::weak_ptr<ZqCamera::ICameraBuffer>> m_made KIV_GUARDED_BY(m_madeMutex);
    // Owns the queued buffers; a buffer handed out by GetBuffer belongs to the
    // caller (then to the frame) until PutBuffer brings it back.
    TRingBufferQueue<std::shared_ptr<ZqCamera::ICameraBuffer>, 16, std::mutex> m_tinyCamBufferQue;
};

} // namespace Node
} // namespace Adapter
} // namespace Kiv
