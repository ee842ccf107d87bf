// Creation and destruction of a node object: create info, bridge, event
// client, face service and thread pool.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <thread>

#include "feature/node/KIVNode/KIVNode.h"
#include "feature/node/KIVNode/KIVNodeLog.h"
#include "feature/node/KIVNode/KIVNodeRecordCheck.h"

namespace Kiv {
namespace Adapter {
namespace Node {

namespace {

constexpr int32_t kPropertyTinyBypassBit = 0x800;

// Leading decimal integer of a property value, 0 when there is none. Values
// beyond 32 bits saturate: the node tests a bit of the number, and a wrapped
// or undefined conversion would set or clear it at random.
int32_t ParsePropertyValue(const char* text)
{
    errno             = 0;
    char* end         = nullptr;
    const long long v = std::strtoll(text, &end, 10);
    if (end == text) {
        return 0;
    }
    if (v > INT32_MAX) {
        return INT32_MAX;
    }
    if (v < INT32_MIN) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(v);
}

} // namespace

KIVNode::KIVNode() = default;

// Members go in the reverse of their declaration order: the thread pool
// first, so no job outlives what it could use; the event client last.
KIVNode::~KIVNode() = default;

CDKResult KIVNode::CreateKIVNode(ChiNodeCreateInfo* info)
{
    if (info == nullptr) {
        KIV_LOG_ERROR("Invalid argument: pCreateInfo is NULL");
        return CDKResultEInvalidPointer;
    }
    if (info->size < ChiNodeCreateInfoMinSize) {
        KIV_LOG_ERROR("CHINODECREATEINFO is smaller than expected");
        return CDKResultEFailed;
    }

    KIVNode* node          = new KIVNode();
    const CDKResult result = node->Initialize(info);
    if (result != CDKResultSuccess) {
        delete node;
        return result;
    }
    {
        KivLock lock(node->m_processMutex);
        node->m_skipMonitorFrames = 0;
    }
    info->hNodeSession = node;
    return CDKResultSuccess;
}

CDKResult KIVNode::DestroyKIVNode(ChiNodeDestroyInfo* info)
{
    if (!RecordHoldsSession(info)) {
        KIV_LOG_ERROR("Invalid argument: CHINODEDESTROYINFO is null");
        return CDKResultEInvalidPointer;
    }
    KIVNode* node = static_cast<KIVNode*>(info->hNodeSession);
    node->Uninitialize();
    delete node;
    info->hNodeSession = nullptr;
    return CDKResultSuccess;
}

CDKResult KIVNode::Initialize(ChiNodeCreateInfo* info)
{
    KIV_LOG_VERBOSE("Initialize start!");

    m_hChiSession = info->hChiSession;
    m_host.Bind(&g_chiNodeInterface, m_hChiSession);
    m_nodeId          = info->nodeId;
    m_nodeCapsMask    = info->nodeCaps;
    m_nodeFlags       = info->nodeFlags;
    m_nodeInstanceId  = info->nodeInstanceId;
    m_requestIdOffset = info->requestIdOffset;

    if (memset_s(m_cameraConfigs, sizeof(m_cameraConfigs), 0, sizeof(m_cameraConfigs)) != 0) {
        KIV_LOG_WARN("memcpy_s failed!");
    }
    m_numPhysicalCameras = 1;

    if (g_chiNodeInterface.pGetCameraID == nullptr) {
        KIV_LOG_ERROR("chiNodeInterface pGetCameraID is nullptr");
        return CDKResultEInvalidPointer;
    }
    m_cameraId = static_cast<int32_t>(g_chiNodeInterface.pGetCameraID(m_hChiSession));

    if (m_nodeInstanceId == kPostIppInstance) {
        m_hasExtStreamInfo = QvKiv::ChiFramework::QvExtensionModule::GetInstance()->GetExtStreamInfo(
                                 m_cameraId, &m_extStreamInfo, sizeof(m_extStreamInfo)) != 0;
        KIV_LOG_INFO("get exstreaminfo ret=[%d], size=[%dx%d]", m_hasExtStreamInfo ? 1 : 0,
                     m_extStreamInfo.width, m_extStreamInfo.height);
    }

    // The property id is not looked at: any property can ask for the flag.
    for (uint32_t i = 0; i < info->nodePropertyCount && info->pNodeProperties != nullptr; ++i) {
        const char* value = static_cast<const char*>(info->pNodeProperties[i].pValue);
        if (value != nullptr && (ParsePropertyValue(value) & kPropertyTinyBypassBit) != 0) {
            info->nodeFlags |= ChiNodeFlagPropertyRequested;
        }
    }

    m_nodeAdapter.RegisterGetBufferCbKiv(m_nodeInstanceId, [this]() { return GetOutputBuffer(); });
    m_nodeAdapter.RegisterProccessCb(
        m_nodeInstanceId, [this](std::shared_ptr<ZqCamera::Frame> frame) { NotifyProcessDone(frame); });

    if (!m_nodeAdapter.InitBridge(m_nodeInstanceId, m_cameraId)) {
        KIV_LOG_ERROR("init bridge failed, instance id : %d, device id : %d", m_nodeInstanceId, m_cameraId);
        // The bridge must not keep callbacks into a node that is about to be freed.
        WithdrawBridgeCallbacks();
        return CDKResultEFailed;
    }

    {
        // Before the event set-up: the framework may deliver an event as soon
        // as the callback is handed over, and delivery needs the cache.
        KivLock lock(m_nodeMutex);
        m_metadataCache = std::make_unique<MetadataCache>();
    }

    InitEvent();

    if (m_nodeInstanceId == kStatIppInstance) {
        KivLock nodeLock(m_nodeMutex);
        (void)m_faceUtil.Init(m_host);
    }

    m_threadPool = std::make_unique<ThreadPool>(1, std::thread::hardware_concurrency(), false);
    return CDKResultSuccess;
}

void KIVNode::InitEvent()
{
    std::shared_ptr<Kiv::IEventAgency> agency =
        Kiv::Adapter::Common::KIVProxy::GetInstance()->GetEventAgency(-1);
    if (agency == nullptr) {
        KIV_LOG_WARN("GetEventAgency is null, openId=%d", m_cameraId);
        return;
    }
    m_eventClient = agency->CreateEventClient("KIVNode");
    if (m_eventClient == nullptr) {
        KIV_LOG_WARN("CreateEventClient failed");
        return;
    }
    m_eventClient->SetEventCallback(
        [this](std::shared_ptr<Kiv::IEvent> event) { return ReceiveEvent(event); });
}

void KIVNode::WithdrawBridgeCallbacks()
{
    m_nodeAdapter.UnRegisterProccessCb(m_nodeInstanceId);
    m_nodeAdapter.UnRegisterGetBufferCb(m_nodeInstanceId, StreamTypeOfInstance(m_nodeInstanceId));
}

void KIVNode::Uninitialize()
{
    KIV_LOG_VERBOSE("KIVNode Uninitialize %d", m_nodeInstanceId);
    WithdrawBridgeCallbacks();
    (void)m_nodeAdapter.UninitBridge(m_nodeInstanceId);
    {
        KivLock lock(m_processMutex);
        m_skipMonitorFrames = 0;
    }
    // A node destroyed without stream off is still subscribed; the agency may
    // keep the client, so its callback into this node goes before the node does.
    if (m_eventClient != nullptr) {
        m_eventClient->SetEventCallback(nullptr);
    }
}

} // namespace Node
} // namespace Adapter
} // namespace Kiv
