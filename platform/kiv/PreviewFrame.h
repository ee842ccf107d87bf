#pragma once
// Preview frames of the dissolve feature: the description of a camera buffer
// the framework blends between preview pictures.
#include <cstdint>
#include <memory>

#include "platform/kiv/CameraBuffer.h"
#include "platform/kiv/KivApi.h"

namespace Kiv {

// A plain record, filled by one thread and then handed over.
struct PreviewFrame {
    uint32_t frameNumber                 = 0;
    uint32_t width                       = 0;
    uint32_t height                      = 0;
    uint32_t stride                      = 0;
    uint32_t sliceHeight                 = 0;
    uint32_t size                        = 0;
    uint32_t format                      = 0;
    uint64_t dataAddr                    = 0;
    ZqCamera::BufferHandle* bufferHandle = nullptr; // borrowed from buffer
    int32_t fd                           = -1;
    // Keeps the described memory (and bufferHandle) alive while the preview frame lives.
    std::shared_ptr<ZqCamera::ICameraBuffer> buffer;
};

// Process-wide singleton; thread-safe.
class KIVFW_API PreviewFrameMgr {
public:
    static PreviewFrameMgr* GetPreviewFrameMgrInstance(); // never null
    // The manager keeps a share of the frame until the next dissolve replaces it.
    void UpdatePreviewFrameDissolve(std::shared_ptr<PreviewFrame> previewFrame);

private:
    PreviewFrameMgr() = default;
};

} // namespace Kiv
