#pragma once
// Frames of the camera-buffer library for the bridge tests.
#include <memory>
#include <vector>

#include "feature/frame/FrameImpl.h"
#include "platform/kiv/CameraBuffer.h"

namespace KivTest {

// A frame over one zero-filled blob buffer of the given size.
inline std::shared_ptr<ZqCamera::FrameImpl> MakeFrame(int frameNumber, uint32_t bytes = 64)
{
    std::vector<std::shared_ptr<ZqCamera::ICameraBuffer>> buffers{
        ZqCamera::CameraBufferInterface::AllocCamBuffer(bytes, 1, 0x101, 0, "test")};
    auto frame = std::make_shared<ZqCamera::FrameImpl>(buffers);
    frame->SetFrameNumber(frameNumber);
    return frame;
}

} // namespace KivTest
