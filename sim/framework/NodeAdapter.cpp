#include "platform/kiv/NodeAdapter.h"

#include "platform/kiv/ZqaIppFrame.h"
#include "sim/framework/SimBridge.h"
#include "sim/framework/SimCallClock.h"
#include "sim/framework/SimTimeline.h"

namespace Kiv {
namespace Adapter {
namespace Node {

NodeAdapter::NodeAdapter() : m_impl(MakeNodeAdapterImpl()) {}

NodeAdapter::~NodeAdapter()
{
    // Explicit because the implementation is shared: the simulation's helpers can hold a reference
    // of their own for a while, so dropping m_impl alone would not be sure to end callbacks and
    // workers at this point.
    m_impl->Shutdown();
}

void NodeAdapter::RegisterGetBufferCbKiv(uint32_t instanceId, GetBufferCallback supplier)
{
    KIVSIM_TIMED_CALL();
    KIVSIM_NOTE_FRAMEWORK("framework.bridge.RegisterGetBufferCbKiv instance=%u", instanceId);
    m_impl->RegisterGetBuffer(instanceId, std::move(supplier));
}

void NodeAdapter::RegisterProccessCb(uint32_t instanceId, ProcessCallback receiver)
{
    KIVSIM_TIMED_CALL();
    KIVSIM_NOTE_FRAMEWORK("framework.bridge.RegisterProccessCb instance=%u", instanceId);
    m_impl->RegisterProcess(instanceId, std::move(receiver));
}

void NodeAdapter::UnRegisterProccessCb(uint32_t instanceId)
{
    KIVSIM_TIMED_CALL();
    KIVSIM_NOTE_FRAMEWORK("framework.bridge.UnRegisterProccessCb instance=%u", instanceId);
    m_impl->UnRegisterProcess(instanceId);
}

void NodeAdapter::UnRegisterGetBufferCb(uint32_t instanceId, QvKiv::KIVStreamType streamType)
{
    KIVSIM_TIMED_CALL();
    KIVSIM_NOTE_FRAMEWORK("framework.bridge.UnRegisterGetBufferCb instance=%u", instanceId);
    m_impl->UnRegisterGetBuffer(instanceId, streamType);
}

bool NodeAdapter::InitBridge(uint32_t instanceId, int32_t cameraId)
{
    KIVSIM_TIMED_CALL();
    KIVSIM_NOTE_FRAMEWORK("framework.bridge.InitBridge instance=%u camera=%d", instanceId, cameraId);
    return m_impl->Init(instanceId, cameraId);
}

bool NodeAdapter::UninitBridge(uint32_t instanceId)
{
    KIVSIM_TIMED_CALL();
    KIVSIM_NOTE_FRAMEWORK("framework.bridge.UninitBridge instance=%u", instanceId);
    return m_impl->Uninit(instanceId);
}

bool NodeAdapter::StartBridge(uint32_t instanceId)
{
    KIVSIM_TIMED_CALL();
    KIVSIM_NOTE_FRAMEWORK("framework.bridge.StartBridge instance=%u", instanceId);
    return m_impl->Start(instanceId);
}

bool NodeAdapter::StopBridge(uint32_t instanceId)
{
    KIVSIM_TIMED_CALL();
    KIVSIM_NOTE_FRAMEWORK("framework.bridge.StopBridge instance=%u", instanceId);
    return m_impl->Stop(instanceId);
}

bool NodeAdapter::Flush(uint32_t instanceId)
{
    KIVSIM_TIMED_CALL();
    KIVSIM_NOTE_FRAMEWORK("framework.bridge.Flush instance=%u", instanceId);
    return m_impl->Flush(instanceId);
}

void NodeAdapter::SetFrameInfo(const FrameInfo& frameInfo)
{
    KIVSIM_TIMED_CALL();
    KIVSIM_NOTE_FRAMEWORK("framework.bridge.SetFrameInfo frame=%u inputs=%u", frameInfo.frameNumber,
                          frameInfo.inputCount);
    m_impl->SetFrameInfo(frameInfo);
}

int32_t NodeAdapter::TransformFrame(uint32_t instanceId, std::shared_ptr<zq::ZqaIppFrame> frame)
{
    KIVSIM_TIMED_CALL();
    KIVSIM_NOTE_FRAMEWORK("framework.bridge.TransformFrame instance=%u frame=%d", instanceId,
                          frame ? frame->getFrameNum(0) : -1);
    return m_impl->Transform(instanceId, std::move(frame));
}

} // namespace Node
} // namespace Adapter
} // namespace Kiv
