/*
 * Forwards each adapter call to one shared implementation object, which keeps the per-instance
 * state and runs the callbacks, and passes its results straight back. The adapter adds no checks
 * and no locking of its own.
 */
#include "platform/kiv/NodeAdapter.h"

#include "sim/framework/SimBridge.h"

namespace Kiv::Adapter::Node {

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
    m_impl->RegisterGetBuffer(instanceId, std::move(supplier));
}

void NodeAdapter::RegisterProccessCb(uint32_t instanceId, ProcessCallback receiver)
{
    m_impl->RegisterProcess(instanceId, std::move(receiver));
}

void NodeAdapter::UnRegisterProccessCb(uint32_t instanceId)
{
    m_impl->UnRegisterProcess(instanceId);
}

void NodeAdapter::UnRegisterGetBufferCb(uint32_t instanceId, QvKiv::KIVStreamType streamType)
{
    m_impl->UnRegisterGetBuffer(instanceId, streamType);
}

bool NodeAdapter::InitBridge(uint32_t instanceId, int32_t cameraId)
{
    return m_impl->Init(instanceId, cameraId);
}

bool NodeAdapter::UninitBridge(uint32_t instanceId)
{
    return m_impl->Uninit(instanceId);
}

bool NodeAdapter::StartBridge(uint32_t instanceId)
{
    return m_impl->Start(instanceId);
}

bool NodeAdapter::StopBridge(uint32_t instanceId)
{
    return m_impl->Stop(instanceId);
}

bool NodeAdapter::Flush(uint32_t instanceId)
{
    return m_impl->Flush(instanceId);
}

void NodeAdapter::SetFrameInfo(const FrameInfo& frameInfo)
{
    m_impl->SetFrameInfo(frameInfo);
}

int32_t NodeAdapter::TransformFrame(uint32_t instanceId, std::shared_ptr<zq::ZqaIppFrame> frame)
{
    return m_impl->Transform(instanceId, std::move(frame));
}

} // namespace Kiv::Adapter::Node
