#include "sim/framework/SimBridge.h"

#include <algorithm>
#include <cstring>
#include <future>
#include <thread>

#include "platform/kiv/ZqaIppFrame.h"
#include "sim/framework/SimCallClock.h"
#include "sim/framework/SimState.h"
#include "sim/framework/SimTimeline.h"

namespace Kiv {
namespace Adapter {
namespace Node {
namespace {

using KivSim::BridgeCall;
using KivSim::BridgeRecord;

// Every bridge and every record ever made; mutex guards all records' fields.
struct BridgeRegistry {
    KivMutex mutex;
    uint64_t nextId KIV_GUARDED_BY(mutex) = 1;
    std::vector<std::weak_ptr<NodeAdapterImpl>> bridges KIV_GUARDED_BY(mutex);
    // The records' own fields are guarded by mutex too; their type is the
    // framework's public snapshot, so the analysis cannot be told.
    std::vector<std::shared_ptr<BridgeRecord>> records KIV_GUARDED_BY(mutex);
};

BridgeRegistry& Registry()
{
    // Never deleted, so a thread still running while statics are destroyed finds a valid registry.
    static BridgeRegistry* registry = new BridgeRegistry();
    return *registry;
}

// What the test scripted for the instance; true when it scripted nothing.
bool ScriptedResult(std::map<uint32_t, bool> KivSim::SimState::*results, uint32_t instanceId)
{
    KivSim::SimLock lock(KivSim::State().mutex);
    const std::map<uint32_t, bool>& scripted = KivSim::State().*results;
    auto it                                  = scripted.find(instanceId);
    return it == scripted.end() || it->second;
}

} // namespace

std::shared_ptr<NodeAdapterImpl> MakeNodeAdapterImpl()
{
    BridgeRegistry& registry = Registry();
    KivSim::SimLock lock(registry.mutex);
    KivSim::PruneExpired(registry.bridges);
    KivSim::TrimDeadRecords(registry.records);
    auto impl = std::make_shared<NodeAdapterImpl>(registry.nextId++);
    registry.bridges.push_back(impl);
    return impl;
}

NodeAdapterImpl::Instance& NodeAdapterImpl::Get(uint32_t instanceId)
{
    KivSim::SimLock lock(m_mutex);
    std::unique_ptr<Instance>& entry = m_instances[instanceId];
    if (!entry) {
        entry                     = std::make_unique<Instance>();
        entry->instanceId         = instanceId;
        entry->record             = std::make_shared<BridgeRecord>();
        entry->record->bridgeId   = m_bridgeId;
        entry->record->instanceId = instanceId;
        entry->record->alive      = !m_shutDown;
        KivSim::SimLock registryLock(Registry().mutex);
        Registry().records.push_back(entry->record);
    }
    return *entry;
}

bool NodeAdapterImpl::Serves(uint32_t instanceId)
{
    KivSim::SimLock lock(m_mutex);
    return !m_shutDown && m_instances.count(instanceId) != 0;
}

void NodeAdapterImpl::Shutdown()
{
    std::vector<Instance*> instances;
    {
        KivSim::SimLock lock(m_mutex);
        if (m_shutDown) {
            return;
        }
        m_shutDown = true;
        for (auto& entry : m_instances) {
            instances.push_back(entry.second.get());
        }
    }
    for (Instance* instance : instances) {
        instance->getBuffer.Set(nullptr);
        instance->process.Set(nullptr);
    }
    // Transforms already taken finish (their callers are waiting), without callbacks now.
    m_transformWorker.Stop(true);
    m_returnWorker.Stop(false);
    KivSim::SimLock lock(Registry().mutex);
    for (Instance* instance : instances) {
        instance->record->alive          = false;
        instance->record->hasGetBufferCb = false;
        instance->record->hasProcessCb   = false;
    }
}

void NodeAdapterImpl::RegisterGetBuffer(uint32_t instanceId, GetBufferCallback supplier)
{
    Instance& instance = Get(instanceId);
    const bool set     = static_cast<bool>(supplier);
    instance.getBuffer.Set(std::move(supplier));
    KivSim::SimLock lock(Registry().mutex);
    instance.record->calls.push_back(BridgeCall{BridgeCall::Op::RegisterGetBuffer, 0, 0, true});
    instance.record->hasGetBufferCb = set;
}

void NodeAdapterImpl::RegisterProcess(uint32_t instanceId, ProcessCallback receiver)
{
    Instance& instance = Get(instanceId);
    const bool set     = static_cast<bool>(receiver);
    instance.process.Set(std::move(receiver));
    KivSim::SimLock lock(Registry().mutex);
    instance.record->calls.push_back(BridgeCall{BridgeCall::Op::RegisterProcess, 0, 0, true});
    instance.record->hasProcessCb = set;
}

void NodeAdapterImpl::UnRegisterProcess(uint32_t instanceId)
{
    Instance& instance = Get(instanceId);
    instance.process.Set(nullptr);
    KivSim::SimLock lock(Registry().mutex);
    instance.record->calls.push_back(BridgeCall{BridgeCall::Op::UnRegisterProcess, 0, 0, true});
    instance.record->hasProcessCb = false;
}

void NodeAdapterImpl::UnRegisterGetBuffer(uint32_t instanceId, uint32_t streamType)
{
    Instance& instance = Get(instanceId);
    instance.getBuffer.Set(nullptr);
    KivSim::SimLock lock(Registry().mutex);
    instance.record->calls.push_back(BridgeCall{BridgeCall::Op::UnRegisterGetBuffer, streamType, 0, true});
    instance.record->hasGetBufferCb = false;
}

bool NodeAdapterImpl::Init(uint32_t instanceId, int32_t cameraId)
{
    Instance& instance = Get(instanceId);
    const bool ok      = ScriptedResult(&KivSim::SimState::initBridgeResults, instanceId);
    KivSim::SimLock lock(Registry().mutex);
    instance.record->calls.push_back(BridgeCall{BridgeCall::Op::Init, cameraId, 0, ok});
    if (ok) {
        instance.record->initialised = true;
        instance.record->cameraId    = cameraId;
    }
    return ok;
}

bool NodeAdapterImpl::Uninit(uint32_t instanceId)
{
    Instance& instance = Get(instanceId);
    KivSim::SimLock lock(Registry().mutex);
    const bool ok                = instance.record->initialised;
    instance.record->initialised = false;
    instance.record->started     = false;
    instance.record->calls.push_back(BridgeCall{BridgeCall::Op::Uninit, 0, 0, ok});
    return ok;
}

bool NodeAdapterImpl::Start(uint32_t instanceId)
{
    Instance& instance  = Get(instanceId);
    const bool scripted = ScriptedResult(&KivSim::SimState::startBridgeResults, instanceId);
    KivSim::SimLock lock(Registry().mutex);
    const bool ok = scripted && instance.record->initialised;
    if (ok) {
        instance.record->started = true;
    }
    instance.record->calls.push_back(BridgeCall{BridgeCall::Op::Start, 0, 0, ok});
    return ok;
}

bool NodeAdapterImpl::Stop(uint32_t instanceId)
{
    Instance& instance = Get(instanceId);
    KivSim::SimLock lock(Registry().mutex);
    const bool ok            = instance.record->started;
    instance.record->started = false;
    instance.record->calls.push_back(BridgeCall{BridgeCall::Op::Stop, 0, 0, ok});
    return ok;
}

bool NodeAdapterImpl::Flush(uint32_t instanceId)
{
    Instance& instance = Get(instanceId);
    {
        // Frames waiting for their return are dropped when their turn comes.
        KivSim::SimLock lock(m_mutex);
        ++instance.flushGeneration;
    }
    KivSim::SimLock lock(Registry().mutex);
    const bool ok = instance.record->initialised;
    instance.record->calls.push_back(BridgeCall{BridgeCall::Op::Flush, 0, 0, ok});
    return ok;
}

void NodeAdapterImpl::SetFrameInfo(const FrameInfo& frameInfo)
{
    std::vector<Instance*> instances;
    {
        KivSim::SimLock lock(m_mutex);
        for (auto& entry : m_instances) {
            instances.push_back(entry.second.get());
        }
    }
    KivSim::SimLock lock(Registry().mutex);
    for (Instance* instance : instances) {
        instance->record->calls.push_back(
            BridgeCall{BridgeCall::Op::SetFrameInfo, frameInfo.frameNumber, frameInfo.inputCount, true});
    }
}

int32_t NodeAdapterImpl::Transform(uint32_t instanceId, std::shared_ptr<zq::ZqaIppFrame> frame)
{
    Instance& instance        = Get(instanceId);
    const int64_t frameNumber = frame ? frame->getFrameNum(0) : -1;
    KivSim::TransformScript script;
    KivSim::TransformHook hook;
    {
        KivSim::SimLock lock(KivSim::State().mutex);
        auto it = KivSim::State().transformScripts.find(instanceId);
        if (it != KivSim::State().transformScripts.end()) {
            script = it->second;
        }
        auto hooked = KivSim::State().transformHooks.find(instanceId);
        if (hooked != KivSim::State().transformHooks.end()) {
            hook = hooked->second;
        }
    }
    bool ok = false;
    {
        KivSim::SimLock lock(Registry().mutex);
        // A transform from the bridge's own thread would wait for itself.
        ok = frame && instance.record->initialised && instance.record->started &&
             !m_transformWorker.OnWorkerThread() && !script.refuse;
        instance.record->calls.push_back(BridgeCall{BridgeCall::Op::Transform, frameNumber, 0, ok});
    }
    if (!ok) {
        return -1;
    }
    if (script.onCallerThread) {
        script.onCallerThread(instanceId);
    }
    KivSim::TransformContext context;
    context.instanceId   = instanceId;
    context.input        = std::move(frame);
    context.callerThread = std::this_thread::get_id();

    auto taken             = std::make_shared<std::promise<void>>();
    std::future<void> done = taken->get_future();
    const bool posted      = m_transformWorker.Post([this, &instance, &script, &hook, &context, taken] {
        RunTransform(instance, script, hook, context);
        taken->set_value();
    });
    if (!posted) {
        return -1;
    }
    // The task only borrows this frame's locals: it has finished when the wait ends.
    {
        KIVSIM_BLOCKED_WAIT();
        done.wait();
    }
    {
        KivSim::SimLock lock(Registry().mutex);
        ++instance.record->transforms;
    }
    return 0;
}

void NodeAdapterImpl::RunTransform(Instance& instance, const KivSim::TransformScript& script,
                                   const KivSim::TransformHook& hook, KivSim::TransformContext& context)
{
    if (script.processingTime.count() > 0) {
        std::this_thread::sleep_for(script.processingTime);
    }
    if (script.hold) {
        script.hold->Wait();
    }
    if (script.requestOutput) {
        std::shared_ptr<ZqCamera::Frame> output;
        KIVSIM_NOTE_FRAMEWORK("framework.bridge.callback.GetBuffer instance=%u", instance.instanceId);
        if (instance.getBuffer.Invoke(&output) && output) {
            KivSim::SimLock lock(Registry().mutex);
            ++instance.record->outputsSupplied;
        }
        context.output = std::move(output);
    }
    if (script.outputFill && context.output) {
        std::vector<std::shared_ptr<ZqCamera::ICameraBuffer>> buffers = context.output->getCameraBuffers();
        if (!buffers.empty() && buffers[0] && buffers[0]->GetAddr() != nullptr) {
            std::memset(buffers[0]->GetAddr(), *script.outputFill, buffers[0]->GetSize());
        }
    }
    if (hook) {
        hook(context);
    }
    if (script.action) {
        script.action(context);
    }
    std::shared_ptr<ZqCamera::Frame> processed;
    switch (script.returnFrame) {
    case KivSim::TransformScript::Return::Input:
        // Every frame handed to the bridge is a camera frame of the library.
        processed = std::static_pointer_cast<ZqCamera::Frame>(context.input);
        break;
    case KivSim::TransformScript::Return::Output:
        processed = context.output;
        break;
    case KivSim::TransformScript::Return::None:
        break;
    }
    if (processed) {
        ScheduleReturn(instance, std::move(processed), script.returnDelay, script.holdReturn);
    }
}

void NodeAdapterImpl::ScheduleReturn(Instance& instance, std::shared_ptr<ZqCamera::Frame> frame,
                                     std::chrono::milliseconds delay, std::shared_ptr<KivSim::SimLatch> hold)
{
    uint64_t generation = 0;
    {
        KivSim::SimLock lock(m_mutex);
        generation = instance.flushGeneration;
    }
    m_returnWorker.Post(
        [this, &instance, generation, hold = std::move(hold), frame = std::move(frame)]() mutable {
            if (hold) {
                hold->Wait();
            }
            bool current = false;
            {
                KivSim::SimLock lock(m_mutex);
                current = generation == instance.flushGeneration;
            }
            if (!current) {
                KivSim::SimLock lock(Registry().mutex);
                ++instance.record->framesDropped;
                return;
            }
            KIVSIM_NOTE_FRAMEWORK("framework.bridge.callback.Process instance=%u frame=%d",
                                  instance.instanceId, frame ? frame->getFrameNum(0) : -1);
            if (instance.process.Invoke(std::move(frame))) {
                KivSim::SimLock lock(Registry().mutex);
                ++instance.record->framesReturned;
            }
        },
        delay);
}

std::shared_ptr<ZqCamera::Frame> NodeAdapterImpl::RequestOutput(uint32_t instanceId)
{
    Instance& instance = Get(instanceId);
    auto answer        = std::make_shared<std::promise<std::shared_ptr<ZqCamera::Frame>>>();
    std::future<std::shared_ptr<ZqCamera::Frame>> result = answer->get_future();
    if (!m_returnWorker.Post([&instance, answer] {
            std::shared_ptr<ZqCamera::Frame> output;
            if (instance.getBuffer.Invoke(&output) && output) {
                KivSim::SimLock lock(Registry().mutex);
                ++instance.record->outputsSupplied;
            }
            answer->set_value(std::move(output));
        })) {
        return nullptr;
    }
    try {
        return result.get();
    } catch (const std::future_error&) {
        // The bridge ended before the request could run.
        return nullptr;
    }
}

bool NodeAdapterImpl::ReturnFrame(uint32_t instanceId, std::shared_ptr<ZqCamera::Frame> frame)
{
    Instance& instance       = Get(instanceId);
    auto answer              = std::make_shared<std::promise<bool>>();
    std::future<bool> result = answer->get_future();
    if (!m_returnWorker.Post([&instance, answer, frame = std::move(frame)]() mutable {
            const bool called = instance.process.Invoke(std::move(frame));
            if (called) {
                KivSim::SimLock lock(Registry().mutex);
                ++instance.record->framesReturned;
            }
            answer->set_value(called);
        })) {
        return false;
    }
    try {
        return result.get();
    } catch (const std::future_error&) {
        return false;
    }
}

void NodeAdapterImpl::WaitIdle()
{
    // Transforms post returns, so their worker is waited for first; the other way round, the last
    // transform's return could be missed.
    m_transformWorker.WaitIdle();
    m_returnWorker.WaitIdle();
}

} // namespace Node
} // namespace Adapter
} // namespace Kiv

namespace KivSim {

using Kiv::Adapter::Node::NodeAdapterImpl;

namespace {

std::vector<std::shared_ptr<NodeAdapterImpl>> LiveBridges()
{
    std::vector<std::shared_ptr<NodeAdapterImpl>> live;
    auto& registry = Kiv::Adapter::Node::Registry();
    KivSim::SimLock lock(registry.mutex);
    for (const auto& weak : registry.bridges) {
        if (auto bridge = weak.lock()) {
            live.push_back(std::move(bridge));
        }
    }
    return live;
}

std::shared_ptr<NodeAdapterImpl> NewestBridge(uint32_t instanceId)
{
    std::vector<std::shared_ptr<NodeAdapterImpl>> live = LiveBridges();
    // Walks from newest to oldest. If bridges 1 and 2 serve the instance and 3 does not, the
    // result is 2. Bridges that were shut down are passed over by Serves.
    for (auto it = live.rbegin(); it != live.rend(); ++it) {
        if ((*it)->Serves(instanceId)) {
            return *it;
        }
    }
    return nullptr;
}

} // namespace

void ClearBridgeCalls()
{
    auto& registry = Kiv::Adapter::Node::Registry();
    KivSim::SimLock lock(registry.mutex);
    for (const auto& record : registry.records) {
        record->calls.clear();
    }
}

std::vector<BridgeRecord> SimFramework::Bridges()
{
    auto& registry = Kiv::Adapter::Node::Registry();
    KivSim::SimLock lock(registry.mutex);
    std::vector<BridgeRecord> records;
    for (const auto& record : registry.records) {
        records.push_back(*record);
    }
    return records;
}

std::vector<BridgeRecord> SimFramework::Bridges(uint32_t instanceId)
{
    std::vector<BridgeRecord> records = Bridges();
    records.erase(
        std::remove_if(records.begin(), records.end(),
                       [instanceId](const BridgeRecord& record) { return record.instanceId != instanceId; }),
        records.end());
    return records;
}

std::shared_ptr<ZqCamera::Frame> SimFramework::RequestOutput(uint32_t instanceId)
{
    std::shared_ptr<NodeAdapterImpl> bridge = NewestBridge(instanceId);
    // Null can mean that no live bridge serves the instance or that its supplier gave no frame.
    return bridge ? bridge->RequestOutput(instanceId) : nullptr;
}

bool SimFramework::ReturnFrame(uint32_t instanceId, std::shared_ptr<ZqCamera::Frame> frame)
{
    std::shared_ptr<NodeAdapterImpl> bridge = NewestBridge(instanceId);
    return bridge ? bridge->ReturnFrame(instanceId, std::move(frame)) : false;
}

void SimFramework::WaitBridgesIdle()
{
    // Bridges are waited for one by one; work given to an earlier one meanwhile is not covered.
    for (const auto& bridge : LiveBridges()) {
        bridge->WaitIdle();
    }
}

void ResetBridgeRecords()
{
    auto& registry = Kiv::Adapter::Node::Registry();
    KivSim::SimLock lock(registry.mutex);
    registry.records.erase(
        std::remove_if(registry.records.begin(), registry.records.end(),
                       [](const std::shared_ptr<BridgeRecord>& record) { return !record->alive; }),
        registry.records.end());
    registry.bridges.erase(
        std::remove_if(registry.bridges.begin(), registry.bridges.end(),
                       [](const std::weak_ptr<NodeAdapterImpl>& bridge) { return bridge.expired(); }),
        registry.bridges.end());
}

} // namespace KivSim
