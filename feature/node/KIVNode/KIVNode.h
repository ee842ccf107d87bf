#pragma once
// The node object: one per occurrence of the node in a camera pipeline,
// identified by the host through the session handle that creation returned.
//
// Threads: host threads call every callback; the framework calls ReceiveEvent
// and the two bridge callbacks on threads of its own.
// Locks, in order (KIV_ACQUIRED_BEFORE on the fields): m_processMutex before
// m_stream's m_streamMutex, m_supply's m_supplyMutex and m_nodeMutex; the
// buffer supply takes m_supplyMutex alone, the framework's events
// m_nodeMutex alone, and the tiny pool's m_tinyPoolMutex is taken last of
// all. Creation and destruction are not concurrent with other callbacks of
// the same node (the host's contract).
//
// State by how long it lasts: m_identity is const from creation on (what the
// create info and the host's camera id make the node); per-request values
// travel in a RequestContext and live in no field; what a request leaves for
// later ones is m_persistent, under m_processMutex; the results a publication
// repeats are m_results, under m_nodeMutex; the camera table is what the
// buffer properties set. The rest below is what the node's threads hand
// each other (the request slot, the processed frame, the buffer supply,
// stream on), each group with the mutex that guards it.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "feature/frame/FrameImpl.h"
#include "feature/node/KIVNode/CameraConfigTable.h"
#include "feature/node/KIVNode/HostSession.h"
#include "feature/node/KIVNode/KIVNodeFaceUtil.h"
#include "feature/node/KIVNode/MetadataCache.h"
#include "feature/node/KIVNode/NodeIdentity.h"
#include "feature/node/KIVNode/PersistentRequestState.h"
#include "feature/node/KIVNode/RequestContext.h"
#include "feature/node/KIVNode/RequestSlot.h"
#include "feature/node/KIVNode/ResultStore.h"
#include "feature/node/KIVNode/StreamState.h"
#include "feature/node/KIVNode/TinyBufferPool.h"
#include "feature/threadpool/ThreadPool.h"
#include "platform/KivThreadSafety.h"
#include "platform/chi/Chi.h"
#include "platform/chi/ChiNodeInstances.h"
#include "platform/kiv/Kiv.h"

// The process-wide copy of the host's function table; written once by the
// set-node-interface callback before any node exists, only read afterwards.
extern ChiNodeInterface g_chiNodeInterface;

namespace KivTest {
class KIVNodeTestPeer;
} // namespace KivTest

namespace Kiv {
namespace Adapter {
namespace Node {

// Framework stream type of a node instance id; 0 for an id the node does not know.
QvKiv::KIVStreamType StreamTypeOfInstance(uint32_t instanceId);

// Describes the camera buffer in the preview frame of the dissolve feature;
// the preview frame keeps a share of the buffer in place of its previous one.
void FillPreviewFrameInfo(std::shared_ptr<Kiv::PreviewFrame> previewFrame,
                          std::shared_ptr<ZqCamera::ICameraBuffer> buffer, uint64_t frameNumber);

class KIVNode {
public:
    // The node's cache of framework results, under the name its callers use.
    using MetadataCache = Node::MetadataCache;

    static constexpr uint32_t kMaxPhysicalCameras = CameraConfigTable::kMaxPhysicalCameras;
    static constexpr uint32_t kFaceArraySize      = ResultStore::kFaceArraySize;

    KIVNode();
    explicit KIVNode(const NodeIdentity& identity);
    ~KIVNode();
    KIVNode(const KIVNode&)            = delete;
    KIVNode& operator=(const KIVNode&) = delete;

    // Host callbacks, installed by ChiNodeEntry.
    static CDKResult GetKIVNodeCaps(ChiNodeCapsInfo* caps);
    static CDKResult QueryKIVNodeVendorTag(ChiQueryVendorTag* query);
    static CDKResult CreateKIVNode(ChiNodeCreateInfo* info);
    static CDKResult DestroyKIVNode(ChiNodeDestroyInfo* info);
    static CDKResult QueryKIVNodeBufferInfo(ChiNodeQueryBufferInfo* info);
    static CDKResult SetKIVNodeBufferInfo(ChiNodeSetBufferPropertiesInfo* info);
    static CDKResult KIVNodeProcRequest(ChiNodeProcessRequestInfo* request);
    static void KIVNodeSetNodeInterface(ChiNodeInterface* iface);
    static CDKResult KIVNodeStreamOn(ChiNodeOnStreamOnInfo* info);
    static CDKResult KIVNodeStreamOff(ChiNodeOnStreamOffInfo* info);
    static CDKResult KIVNodeFlushRequest(ChiNodeFlushRequestInfo* info);
    static CDKResult GetKIVNodeFlushResponseTime(ChiNodeResponseInfo* info);
    static void KIVNodeFlushAll(void* nodeSession);
    static CDKResult KIVNodeSetupRequestInBackwardWalk(void* nodeSession,
                                                       const ChiNodeSetupRequestInput* input,
                                                       ChiNodeSetupRequestOutput* output);

    // Framework event callback; runs on framework threads.
    int ReceiveEvent(std::shared_ptr<Kiv::IEvent> event);

    // Publication of the framework's cached results for one request
    // (KIVNodePublication.cpp): called once per request on its completion
    // path; takes m_nodeMutex for the whole call. requestId is the request
    // record's id; every published tag carries it.
    void PublishMetaData(uint64_t requestId) KIV_EXCLUDES(m_nodeMutex);

    // Single-tag publications of faces and magic moments (KIVNodeFaceResults.cpp),
    // called by PublishMetaData under m_nodeMutex. `values` holds at least
    // `count` int32 and is borrowed for the call.
    void PublishQvFaceInfo(void* values, unsigned int count, uint64_t requestId) KIV_REQUIRES(m_nodeMutex);
    void PublishEulerAnglesInfo(void* values, unsigned int count, uint64_t requestId)
        KIV_REQUIRES(m_nodeMutex);
    void PublishFaceRollsInfo(void* values, unsigned int count, uint64_t requestId) KIV_REQUIRES(m_nodeMutex);
    void PublishPortraitInfo(void* values, unsigned int count, uint64_t requestId) KIV_REQUIRES(m_nodeMutex);
    // One int64 timestamp when isTimestamp is set, else one first-frame byte.
    void PublishMagicMoment(void* value, uint64_t requestId, bool isTimestamp) KIV_REQUIRES(m_nodeMutex);

private:
    // One publication's routing of the drained events (KIVNodePublication.cpp).
    class Publisher;

    // Reads the create info and the camera id, then makes the node in `node`
    // and sets it up; on a failure `node` holds what is left to destroy.
    static CDKResult Initialize(ChiNodeCreateInfo* info, std::unique_ptr<KIVNode>& node);
    void InitEvent();
    void Uninitialize();
    void WithdrawBridgeCallbacks();
    CDKResult OnStreamOn();
    CDKResult OnStreamOff();
    void FlushAll();
    CDKResult FlushRequest(uint64_t frameNumber);
    CDKResult GetPerCameraConfig();
    int32_t GetSlaveCameraId(uint64_t requestId);
    void GetDisabledPortsInBackwardWalkPerRequest(uint64_t requestId, ChiNodeSetupRequestOutput* output);

    // Publication steps.
    // The request's "cameraSceneMode", or -1 when the host has none.
    int32_t ReadSceneMode(uint64_t requestId) const;
    void PublishSingleTag(uint32_t innerId, void* values, uint64_t count, uint64_t requestId) const;
    bool IsQvSEFaceAlgoSupport(uint64_t requestId) const;
    void PublishQvSmileInfo(const int32_t* values, unsigned int count, uint64_t requestId) const;

    // Bridge callbacks, bound to this node at creation.
    std::shared_ptr<ZqCamera::Frame> GetOutputBuffer();

    // Request dispatch (KIVNodeDispatch.cpp).
    CDKResult ProcessRequest(ChiNodeProcessRequestInfo* request);
    bool ReportDependencies(ChiNodeProcessRequestInfo* request);
    bool TinyBypass(uint32_t requestId);
    void CopyInputsToOutputs(ChiNodeProcessRequestInfo* request);

    // Frame processing (KIVNodeFrameProcessing.cpp): the request state and
    // what the framework database learns about the request.
    void OnProcess(ChiNodeProcessRequestInfo* request);
    static uint32_t InputCount(const ChiNodeProcessRequestInfo* request);
    static void HostCacheOp(ChiImageList* buffer, uint32_t invalidate, uint32_t clean);
    void WriteRequestDatabase(const RequestContext& context, QvKiv::IDatabaseProxy& dbProxy)
        KIV_REQUIRES(m_processMutex);
    void PublishTinySize(uint32_t requestId, const uint32_t (&widthHeight)[2]);
    void UpdateCameraSwitch(const RequestContext& context, QvKiv::IDatabaseProxy& dbProxy)
        KIV_REQUIRES(m_processMutex);
    const CameraConfig* ValidCameraConfig(uint32_t cameraId) const;
    void GetJpegName(const RequestContext& context) KIV_REQUIRES(m_processMutex);

    // Frame building (KIVNodeFrameBuilding.cpp): the inputs as camera
    // buffers, the frame and its attributes.
    void ConvertInputFrame(const RequestContext& context,
                           std::vector<std::shared_ptr<ZqCamera::ICameraBuffer>>& camBuffers);
    void CreateTinyBufferPool(ChiImageList* imageList) KIV_REQUIRES(m_tinyPoolMutex);
    bool IsEnableFusion(uint32_t requestId);
    int32_t GetFrameType(uint64_t frameNumber);
    std::shared_ptr<ZqCamera::KivFrameMetadata> MakeFrameMetadata(uint64_t frameNumber) const;
    std::shared_ptr<ZqCamera::FrameImpl>
    BuildFrame(const RequestContext& context,
               std::vector<std::shared_ptr<ZqCamera::ICameraBuffer>>&& camBuffers)
        KIV_REQUIRES(m_processMutex);
    void SetSensorModeAttributes(ZqCamera::FrameImpl& frame, uint64_t frameNumber);

    // Transform (KIVNodeTransform.cpp): stream on, the scene's decisions and
    // the hand-over to the framework.
    void WaitForStreamOn();
    int32_t GetSceneMode(uint32_t requestId);
    bool IsMasterCamera(const RequestContext& context, const char* operation);
    void IsGetOisData(const RequestContext& context, const std::shared_ptr<ZqCamera::FrameImpl>& frame);
    // Whether this request's analysis transform runs under a time limit.
    bool DecideTimeoutMonitor() KIV_REQUIRES(m_processMutex);
    bool TransformRequestFrame(const RequestContext& context,
                               const std::shared_ptr<ZqCamera::FrameImpl>& frame);
    void GetDzWindowCropRegion(const RequestContext& context, ZqCamera::FrameImpl& frame);
    void TransformFrameToStats(const RequestContext& context,
                               const std::shared_ptr<ZqCamera::FrameImpl>& frame);
    bool IsSkipUrgentCapFrame(uint32_t requestId);
    int32_t PlainTransform(const std::shared_ptr<ZqCamera::FrameImpl>& frame);

    // Completion (KIVNodeCompletion.cpp): the processed frame, the
    // publication, the flash flag and the outputs.
    void WaitForProcessedFrame(KivLock& processLock) KIV_REQUIRES(m_processMutex);
    // After a flush of the bridge: a request waiting for its processed frame goes on.
    void ReleaseFrameWaiter() KIV_REQUIRES(m_processMutex);
    void FinishRequest(const RequestContext& context, ZqCamera::FrameImpl& frame);
    void PublishRequestMetaData(uint32_t requestId);
    bool GetIsFlashOnCapture(const RequestContext& context);
    void CompleteOutputs(ChiNodeProcessRequestInfo* request, uint32_t inputs, ZqCamera::FrameImpl& frame)
        KIV_REQUIRES(m_supply.m_supplyMutex);
    void SetBypass(ChiNodeProcessRequestInfo* request, uint32_t isBypassNeeded);

public:
    void NotifyProcessDone(std::shared_ptr<ZqCamera::Frame> frame);
    void PutTinyBuffer(std::shared_ptr<ZqCamera::ICameraBuffer> buffer);

    // Request path, on the request thread under m_processMutex.
    // Makes the output a copy of the input, description and pixels, keeping
    // the output's own row layout where the two were allocated differently.
    void CopyImage(ChiImageList* output, ChiImageList* input);
    // Attaches the OIS samples around the sensor timestamp to the frame.
    void GetOisData(std::shared_ptr<ZqCamera::Frame> frame, uint64_t timestamp, uint32_t cameraId) const;
    // Refreshes the sensor mode record of one valid camera entry.
    void UpdateSensorModeData(uint64_t frameNumber, uint32_t cameraIndex);
    void GetCaptureIntent(std::shared_ptr<QvKiv::IDatabaseProxy> proxy) KIV_REQUIRES(m_processMutex);

private:
    // Tests reach the inside through this one peer (tests/support).
    friend class ::KivTest::KIVNodeTestPeer;

    // Fields in declaration order; the order fixes the teardown order.

    // The node's client of the framework event agency; shared with the agency,
    // released when the node is destroyed. Null when none could be had.
    std::shared_ptr<Kiv::IEventClient> m_eventClient;
    // Made by the first request of instance 257 on the request thread, used
    // by the framework's returns of its buffers; lives as long as the node,
    // so a pointer taken under m_tinyPoolMutex stays good.
    KivMutex m_tinyPoolMutex;
    std::unique_ptr<TinyBufferPool> m_tinyBufferPool KIV_GUARDED_BY(m_tinyPoolMutex);
    std::unique_ptr<MetadataCache> m_metadataCache KIV_GUARDED_BY(m_nodeMutex) KIV_PT_GUARDED_BY(m_nodeMutex);
    KivMutex m_nodeMutex;
    // Instance, camera, session, flags, stream type and the extension stream
    // information: fixed before the node is made (Initialize), the same for
    // every callback after.
    const NodeIdentity m_identity;
    // The host table, this node's session and the tag ids the host gave it;
    // bound in Initialize, shared with m_faceUtil.
    HostSession m_host;
    // The physical cameras the buffer properties described.
    CameraConfigTable m_cameras;
    NodeAdapter m_nodeAdapter;
    KivMutex m_processMutex KIV_ACQUIRED_BEFORE(m_stream.m_streamMutex, m_supply.m_supplyMutex, m_nodeMutex);
    // The processed frame instance 259 waits for, and the flushes that let it go on.
    KivCondition m_processDoneCv;
    ProcessedFrameWait m_processed KIV_GUARDED_BY(m_processMutex);
    // The one request in frame processing (RequestSlot.h).
    KivCondition m_requestSlotCv;
    RequestSlot m_slot KIV_GUARDED_BY(m_processMutex);
    // The request the bridge's buffer supply reads, under its own mutex.
    BufferSupplySlot m_supply;
    // What a request leaves for the next ones (the jpeg name, the
    // camera-switch values, a capture intent the database did not give).
    PersistentRequestState m_persistent KIV_GUARDED_BY(m_processMutex);
    // Request translation on the request thread, publications on the
    // completion path: both under m_nodeMutex.
    KIVNodeFaceUtil m_faceUtil KIV_GUARDED_BY(m_nodeMutex);
    // What the publications keep across requests: the face lists, the
    // magic-moment queues and the last focus, auto-track, SOT and body
    // results; the publication reads and writes them.
    ResultStore m_results KIV_GUARDED_BY(m_nodeMutex);
    // Stream on and the wait of a request that came before it.
    StreamState m_stream;
    std::unique_ptr<ThreadPool> m_threadPool;
    // Requests left unmonitored after a flush.
    int32_t m_skipMonitorFrames KIV_GUARDED_BY(m_processMutex) = 0;
};

} // namespace Node
} // namespace Adapter
} // namespace Kiv
