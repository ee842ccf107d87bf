#pragma once
// The node object: one per occurrence of the node in a camera pipeline,
// identified by the host through the session handle that creation returned.
//
// Threads: host threads call every callback; the framework calls ReceiveEvent
// and the two bridge callbacks on threads of its own.
// Locks, in order: m_processMutex before m_streamMutex; m_nodeMutex before the
// metadata cache's own mutex; m_processMutex may be held while m_nodeMutex is
// taken. Creation and destruction are not concurrent with other callbacks of
// the same node (the host's contract).
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "feature/node/KIVNode/CameraConfig.h"
#include "feature/node/KIVNode/KIVNodeFaceUtil.h"
#include "feature/node/KIVNode/MetadataCache.h"
#include "feature/node/KIVNode/TinyBufferPool.h"
#include "feature/threadpool/ThreadPool.h"
#include "platform/chi/Chi.h"
#include "platform/kiv/Kiv.h"

// The process-wide copy of the host's function table; written once by the
// set-node-interface callback before any node exists, only read afterwards.
extern ChiNodeInterface g_chiNodeInterface;

namespace Kiv {
namespace Adapter {
namespace Node {

// Framework stream type of a node instance id; 0 for an id the node does not know.
QvKiv::KIVStreamType StreamTypeOfInstance(uint32_t instanceId);

class KIVNode {
public:
    static constexpr uint32_t kMaxPhysicalCameras = 4;
    static constexpr uint32_t kFaceArraySize      = 150;

    KIVNode();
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

private:
    CDKResult Initialize(ChiNodeCreateInfo* info);
    void InitEvent();
    void Uninitialize();
    void WithdrawBridgeCallbacks();
    CDKResult OnStreamOn();
    CDKResult OnStreamOff();
    void FlushAll();
    CDKResult FlushRequest(uint64_t frameNumber);
    static CDKResult OnStreamOn(ChiNodeOnStreamOnInfo* info);
    static CDKResult OnStreamOff(ChiNodeOnStreamOffInfo* info);
    CDKResult GetPerCameraConfig();
    int32_t GetSlaveCameraId(uint64_t requestId);
    void GetDisabledPortsInBackwardWalkPerRequest(uint64_t requestId, ChiNodeSetupRequestOutput* output);

    // Bridge callbacks, bound to this node at creation.
    std::shared_ptr<ZqCamera::Frame> GetOutputBuffer();

public:
    void NotifyProcessDone(std::shared_ptr<ZqCamera::Frame> frame);
    void PutTinyBuffer(std::shared_ptr<ZqCamera::ICameraBuffer> buffer);

public:
    // Fields in declaration order; the order fixes the teardown order.

    // The node's client of the framework event agency; shared with the agency,
    // released when the node is destroyed. Null when none could be had.
    std::shared_ptr<Kiv::IEventClient> m_eventClient;
    std::unique_ptr<TinyBufferPool> m_tinyBufferPool;
    std::unique_ptr<MetadataCache> m_metadataCache; // replaced under m_nodeMutex
    std::mutex m_nodeMutex;
    int32_t m_cameraId                                = 0;
    CHIHANDLE m_hChiSession                           = nullptr;
    uint32_t m_nodeId                                 = 0;
    uint32_t m_nodeCapsMask                           = 0;
    uint32_t m_nodeFlags                              = 0;
    CameraConfig m_cameraConfigs[kMaxPhysicalCameras] = {};
    uint32_t m_numPhysicalCameras                     = 1;
    uint32_t m_nodeInstanceId                         = 0;
    NodeAdapter m_nodeAdapter;
    bool m_outputSupplied = false;
    std::mutex m_processMutex;
    std::condition_variable m_processDoneCv;
    bool m_processDone                           = false; // under m_processMutex
    uint32_t m_frameNumber                       = 0;
    uint64_t m_chiFrameNumber                    = 0;
    ChiNodeProcessRequestInfo* m_pCurrentRequest = nullptr; // borrowed for one request
    uint8_t m_captureIntent                      = 0;
    std::string m_jpegName;
    uint32_t m_faceRectsCount           = 1;
    int32_t m_faceRects[kFaceArraySize] = {};
    std::vector<int64_t> m_magicMomentTimestamps;
    std::vector<uint8_t> m_magicMomentFirstFrames;
    uint32_t m_switchCameraFlag               = 0;
    uint32_t m_masterCameraId                 = 0;
    uint32_t m_faceEulerAnglesCount           = 1;
    int32_t m_faceEulerAngles[kFaceArraySize] = {};
    uint32_t m_faceRollsCount                 = 1;
    int32_t m_faceRolls[kFaceArraySize]       = {};
    uint32_t m_facePortraitCount              = 1;
    int32_t m_facePortrait[kFaceArraySize]    = {};
    KIVNodeFaceUtil m_faceUtil;
    std::vector<int64_t> m_lastAutoTrackInfo;
    std::vector<int64_t> m_lastSotInfo;
    std::vector<uint8_t> m_lastAfInfo;
    QvKiv::ChiFramework::ExtStreamInfo m_extStreamInfo = {-1, -1, -1, -1};
    bool m_hasExtStreamInfo                            = false;
    std::mutex m_streamMutex;
    std::condition_variable m_streamCv;
    bool m_streamOn              = false; // under m_streamMutex
    uint64_t m_requestIdOffset   = 0;
    bool m_timeoutMonitorEnabled = false;
    std::unique_ptr<ThreadPool> m_threadPool;
    std::atomic<int32_t> m_skipMonitorFrames{0};
    std::vector<int32_t> m_lastHumanBodyInfo;
};

} // namespace Node
} // namespace Adapter
} // namespace Kiv
