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

KIVNode::KIVNode() : KIVNode(NodeIdentity{}) {}

KIVNode::KIVNode(const NodeIdentity& identity) : m_identity(identity) {}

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

    std::unique_ptr<KIVNode> node;
    const CDKResult result = Initialize(info, node);
    if (result != CDKResultSuccess) {
        return result;
    }
    {
        KivLock lock(node->m_processMutex);
        node->m_skipMonitorFrames = 0;
    }
    info->hNodeSession = node.release();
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

// The node is made only once its identity is known, so that the identity can
// be const; on a failure after that, `node` holds what is to be destroyed.
CDKResult KIVNode::Initialize(ChiNodeCreateInfo* info, std::unique_ptr<KIVNode>& node)
{
    KIV_LOG_VERBOSE("Initialize start!");

    if (g_chiNodeInterface.pGetCameraID == nullptr) {
        KIV_LOG_ERROR("chiNodeInterface pGetCameraID is nullptr");
        return CDKResultEInvalidPointer;
    }
    NodeIdentity identity;
    identity.m_hChiSession     = info->hChiSession;
    identity.m_nodeId          = info->nodeId;
    identity.m_nodeCapsMask    = info->nodeCaps;
    identity.m_nodeFlags       = info->nodeFlags;
    identity.m_nodeInstanceId  = info->nodeInstanceId;
    identity.m_requestIdOffset = info->requestIdOffset;
    identity.m_cameraId   = static_cast<int32_t>(g_chiNodeInterface.pGetCameraID(identity.m_hChiSession));
    identity.m_streamType = StreamTypeOfInstance(identity.m_nodeInstanceId);
    if (identity.m_nodeInstanceId == kPostIppInstance) {
        identity.m_hasExtStreamInfo =
            QvKiv::ChiFramework::QvExtensionModule::GetInstance()->GetExtStreamInfo(
                identity.m_cameraId, &identity.m_extStreamInfo, sizeof(identity.m_extStreamInfo)) != 0;
        KIV_LOG_INFO("get exstreaminfo ret=[%d], size=[%dx%d]", identity.m_hasExtStreamInfo ? 1 : 0,
                     identity.m_extStreamInfo.width, identity.m_extStreamInfo.height);
    }
    node          = std::make_unique<KIVNode>(identity);
    KIVNode& self = *node;

    self.m_host.Bind(&g_chiNodeInterface, self.m_identity.m_hChiSession);
    if (memset_s(self.m_cameras.m_cameraConfigs, sizeof(self.m_cameras.m_cameraConfigs), 0,
                 sizeof(self.m_cameras.m_cameraConfigs)) != 0) {
        KIV_LOG_WARN("memcpy_s failed!");
    }
    self.m_cameras.m_numPhysicalCameras = 1;

    // The property id is not looked at: any property can ask for the flag.
    for (uint32_t i = 0; i < info->nodePropertyCount && info->pNodeProperties != nullptr; ++i) {
        const char* value = static_cast<const char*>(info->pNodeProperties[i].pValue);
        if (value != nullptr && (ParsePropertyValue(value) & kPropertyTinyBypassBit) != 0) {
            info->nodeFlags |= ChiNodeFlagPropertyRequested;
        }
    }

    self.m_nodeAdapter.RegisterGetBufferCbKiv(self.m_identity.m_nodeInstanceId,
                                              [node = &self]() { return node->GetOutputBuffer(); });
    self.m_nodeAdapter.RegisterProccessCb(
        self.m_identity.m_nodeInstanceId,
        [node = &self](std::shared_ptr<ZqCamera::Frame> frame) { node->NotifyProcessDone(frame); });

    if (!self.m_nodeAdapter.InitBridge(self.m_identity.m_nodeInstanceId, self.m_identity.m_cameraId)) {
        KIV_LOG_ERROR("init bridge failed, instance id : %d, device id : %d",
                      self.m_identity.m_nodeInstanceId, self.m_identity.m_cameraId);
        // The bridge must not keep callbacks into a node that is about to be freed.
        self.WithdrawBridgeCallbacks();
        return CDKResultEFailed;
    }

    {
        // Before the event set-up: the framework may deliver an event as soon
        // as the callback is handed over, and delivery needs the cache.
        KivLock lock(self.m_nodeMutex);
        self.m_metadataCache = std::make_unique<MetadataCache>();
    }

    self.InitEvent();

    if (self.m_identity.m_nodeInstanceId == kStatIppInstance) {
        KivLock nodeLock(self.m_nodeMutex);
        (void)self.m_faceUtil.Init(self.m_host);
    }

    self.m_threadPool = std::make_unique<ThreadPool>(1, std::thread::hardware_concurrency(), false);
    return CDKResultSuccess;
}

void KIVNode::InitEvent()
{
    std::shared_ptr<Kiv::IEventAgency> agency =
        Kiv::Adapter::Common::KIVProxy::GetInstance()->GetEventAgency(-1);
    if (agency == nullptr) {
        KIV_LOG_WARN("GetEventAgency is null, openId=%d", m_identity.m_cameraId);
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
    m_nodeAdapter.UnRegisterProccessCb(m_identity.m_nodeInstanceId);
    m_nodeAdapter.UnRegisterGetBufferCb(m_identity.m_nodeInstanceId, m_identity.m_streamType);
}

void KIVNode::Uninitialize()
{
    KIV_LOG_VERBOSE("KIVNode Uninitialize %d", m_identity.m_nodeInstanceId);
    WithdrawBridgeCallbacks();
    (void)m_nodeAdapter.UninitBridge(m_identity.m_nodeInstanceId);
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
