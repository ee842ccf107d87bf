#pragma once
// The bridge between one node and the imaging framework: the node registers
// its two callbacks, opens and starts the bridge and hands it frames.
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/kiv/KivApi.h"

namespace zq {
class ZqaIppFrame;
}
namespace ZqCamera {
class Frame;
}

namespace QvKiv {

// Stream types of the framework, named by their number; the node's instance
// table says which instance feeds which.
enum KIVStreamType : uint32_t {
    KIV_STREAM_TYPE_0  = 0,  // StatIpp, RecordVideoIpp
    KIV_STREAM_TYPE_1  = 1,  // PostIpp, PreviewVideoIpp, StreamingForeIpp, StreamingPreviewIpp
    KIV_STREAM_TYPE_2  = 2,  // StreamingRecordVideo
    KIV_STREAM_TYPE_8  = 8,  // PostPp, ForePp
    KIV_STREAM_TYPE_11 = 11, // PreviewSat
};

} // namespace QvKiv

namespace Kiv {
namespace Adapter {
namespace Node {

struct FrameInfo {
    uint32_t frameNumber;
    uint32_t inputCount;
};

// Buffer supply: the framework asks for a frame wrapping the current
// request's output; an empty answer means the node offers none.
using GetBufferCallback = std::function<std::shared_ptr<ZqCamera::Frame>()>;
// Processed frame: the framework is done with a frame the node handed over.
using ProcessCallback = std::function<void(std::shared_ptr<ZqCamera::Frame>)>;

class NodeAdapterImpl;

// One bridge per node, held by value. Thread-safe: the node calls it from
// host threads and pool workers while the framework calls back on threads of
// its own. Callbacks are never called on the thread that is inside
// TransformFrame, and never after their UnRegister call has returned
// (unless withdrawn from inside that very callback, which then finishes).
// Do not hold a lock that a callback takes while withdrawing it.
class KIVFW_API NodeAdapter {
public:
    NodeAdapter();
    // Withdraws both callbacks, drops undelivered frames and ends the bridge's threads.
    ~NodeAdapter();
    NodeAdapter(const NodeAdapter&)            = delete;
    NodeAdapter& operator=(const NodeAdapter&) = delete;

    void RegisterGetBufferCbKiv(uint32_t instanceId, GetBufferCallback supplier);
    void RegisterProccessCb(uint32_t instanceId, ProcessCallback receiver);
    void UnRegisterProccessCb(uint32_t instanceId);
    void UnRegisterGetBufferCb(uint32_t instanceId, QvKiv::KIVStreamType streamType);

    bool InitBridge(uint32_t instanceId, int32_t cameraId); // true on success
    bool UninitBridge(uint32_t instanceId);
    bool StartBridge(uint32_t instanceId); // true on success
    bool StopBridge(uint32_t instanceId);
    // Drops the frames of the instance that the framework has not returned yet.
    bool Flush(uint32_t instanceId);

    void SetFrameInfo(const FrameInfo& frameInfo);
    // Processes the frame on a framework thread and returns when the
    // framework has taken it; processed frames come back later through the
    // processed-frame callback. 0 when taken, negative when refused (no
    // frame, bridge not open or not started).
    int32_t TransformFrame(uint32_t instanceId, std::shared_ptr<zq::ZqaIppFrame> frame);

private:
    // Shared with the bridge's threads, which keep it alive while they finish.
    std::shared_ptr<NodeAdapterImpl> m_impl;
};

} // namespace Node
} // namespace Adapter
} // namespace Kiv
