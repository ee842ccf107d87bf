#pragma once
// The bridge behind Kiv::Adapter::Node::NodeAdapter (internal).
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "platform/KivThreadSafety.h"
#include "platform/kiv/NodeAdapter.h"
#include "sim/framework/SimCallbackSlot.h"
#include "sim/framework/SimFramework.h"
#include "sim/framework/SimWorker.h"

namespace Kiv {
namespace Adapter {
namespace Node {

// One per NodeAdapter. Thread-safe. m_mutex guards m_instances (entries are
// never removed before Shutdown, so references to them stay valid) and each
// entry's flushGeneration; the records are guarded by the registry mutex.
// Two framework threads: m_transformWorker runs TransformFrame's work while
// the caller waits, m_returnWorker hands processed frames back later.
class NodeAdapterImpl : public std::enable_shared_from_this<NodeAdapterImpl> {
public:
    struct Instance {
        uint32_t instanceId = 0;
        KivSim::SimCallbackSlot<std::shared_ptr<ZqCamera::Frame>()> getBuffer;
        KivSim::SimCallbackSlot<void(std::shared_ptr<ZqCamera::Frame>)> process;
        // Shared with the registry, which keeps it after the bridge has gone.
        std::shared_ptr<KivSim::BridgeRecord> record;
        uint64_t flushGeneration = 0;
    };

    explicit NodeAdapterImpl(uint64_t bridgeId) : m_bridgeId(bridgeId) {}

    // Withdraws every callback, finishes taken transforms, drops undelivered
    // frames and ends both threads. Idempotent.
    void Shutdown();

    void RegisterGetBuffer(uint32_t instanceId, GetBufferCallback supplier);
    void RegisterProcess(uint32_t instanceId, ProcessCallback receiver);
    void UnRegisterProcess(uint32_t instanceId);
    void UnRegisterGetBuffer(uint32_t instanceId, uint32_t streamType);
    bool Init(uint32_t instanceId, int32_t cameraId);
    bool Uninit(uint32_t instanceId);
    bool Start(uint32_t instanceId);
    bool Stop(uint32_t instanceId);
    bool Flush(uint32_t instanceId);
    void SetFrameInfo(const FrameInfo& frameInfo);
    int32_t Transform(uint32_t instanceId, std::shared_ptr<zq::ZqaIppFrame> frame);

    // Test entry points: run on m_returnWorker and wait.
    std::shared_ptr<ZqCamera::Frame> RequestOutput(uint32_t instanceId);
    bool ReturnFrame(uint32_t instanceId, std::shared_ptr<ZqCamera::Frame> frame);
    void WaitIdle();
    bool Serves(uint32_t instanceId);

private:
    Instance& Get(uint32_t instanceId);
    void RunTransform(Instance& instance, const KivSim::TransformScript& script,
                      const KivSim::TransformHook& hook, KivSim::TransformContext& context);
    void ScheduleReturn(Instance& instance, std::shared_ptr<ZqCamera::Frame> frame,
                        std::chrono::milliseconds delay, std::shared_ptr<KivSim::SimLatch> hold);

    const uint64_t m_bridgeId;
    KivMutex m_mutex;
    std::map<uint32_t, std::unique_ptr<Instance>> m_instances KIV_GUARDED_BY(m_mutex);
    bool m_shutDown KIV_GUARDED_BY(m_mutex) = false;
    KivSim::SimWorker m_transformWorker;
    KivSim::SimWorker m_returnWorker;
};

// A new bridge, entered in the framework's registry.
std::shared_ptr<NodeAdapterImpl> MakeNodeAdapterImpl();

} // namespace Node
} // namespace Adapter
} // namespace Kiv
