// The host's process-request entry: the dependency protocol, then the choice
// of how a ready request is served (frame processing, tiny bypass, or the
// copy fallback for a camera the framework does not handle).
//
// Nothing here waits: the host may call for different requests on different
// threads, and serialisation of the actual work happens under m_processMutex
// in OnProcess and through the sequential run the node asks of the host.
#include <algorithm>
#include <cstddef>

#include "feature/node/KIVNode/HostSession.h"
#include "feature/node/KIVNode/KIVNode.h"
#include "feature/node/KIVNode/KIVNodeLog.h"
#include "feature/node/KIVNode/KIVNodeRecordCheck.h"
#include "platform/chi/ChiRecord.h"

namespace Kiv {
namespace Adapter {
namespace Node {

namespace {

constexpr uint32_t kSensorTimestampTag = 0x000E0010; // Android sensor timestamp
// From this distance to the last flush on, a request waits for its predecessor.
constexpr uint64_t kSequentialRunDistance = 2;
constexpr int32_t kSequenceReported       = 1;
constexpr int32_t kSequenceAfterPrevious  = 2;

// The fields read before a request is known to be ready end with the input
// count; a record too short to hold them is not a request.
constexpr size_t kDependencyStepsBytes =
    offsetof(ChiNodeProcessRequestInfo, inputNum) + sizeof(ChiNodeProcessRequestInfo::inputNum);
// The dependency record is written up to its reporting flag.
constexpr size_t kDependencyRecordBytes =
    offsetof(ChiDependencyInfo, hasDependency) + sizeof(ChiDependencyInfo::hasDependency);

bool IsDispatchable(const ChiNodeProcessRequestInfo* request)
{
    return RecordHolds(request, kDependencyStepsBytes) && request->hNodeSession != nullptr &&
           RecordHolds(request->pDependency, kDependencyRecordBytes);
}

// The last flushed frame number of the session, 0 when the host has none.
uint64_t LastFlushedFrame(CHIHANDLE session)
{
    if (g_chiNodeInterface.pGetFlushInfo == nullptr) {
        return 0;
    }
    ChiFlushInfo info{};
    if (g_chiNodeInterface.pGetFlushInfo(session, &info) != CDKResultSuccess) {
        return 0;
    }
    return info.lastFlushedFrameNumber;
}

} // namespace

CDKResult KIVNode::KIVNodeProcRequest(ChiNodeProcessRequestInfo* request)
{
    if (!IsDispatchable(request)) {
        KIV_LOG_ERROR("Invalid argument");
        return CDKResultEInvalidPointer;
    }
    return static_cast<KIVNode*>(request->hNodeSession)->ProcessRequest(request);
}

CDKResult KIVNode::ProcessRequest(ChiNodeProcessRequestInfo* request)
{
    const bool ready = ReportDependencies(request);
    KIV_LOG_VERBOSE("input number:%d", request->inputNum);
    if (!ready) {
        return CDKResultSuccess;
    }
    // From here on the request is served in this call: each host value it
    // needs is asked of the host once.
    RequestReads reads(m_host);
    // Only a ready request is read beyond its dependency fields.
    if (request->size != ChiNodeProcessRequestInfoSize) {
        KIV_LOG_ERROR("Invalid argument");
        return CDKResultEInvalidPointer;
    }

    const bool bypass = m_identity.m_nodeInstanceId == kStatIppInstance && TinyBypass(request->requestId);
    if (!Kiv::Adapter::Common::KIVCapability::GetInstance()->IsKivCapbilitySupported(m_identity.m_cameraId)) {
        KIV_LOG_VERBOSE("Kiv Capbility not Supported, do CopyImage");
        CopyInputsToOutputs(request);
        return CDKResultSuccess;
    }
    if (!bypass) {
        OnProcess(request);
        return CDKResultSuccess;
    }
    // The request id at byte 100 is what the publication is keyed on.
    PublishMetaData(request->requestId);
    CopyInputsToOutputs(request);
    return CDKResultSuccess;
}

// True when the request may be served now; otherwise the dependency record
// says what it waits for and the host calls again once that is met.
bool KIVNode::ReportDependencies(ChiNodeProcessRequestInfo* request)
{
    ChiDependencyInfo& dependency = *request->pDependency;
    uint64_t lastFlushed          = LastFlushedFrame(m_identity.m_hChiSession);
    if (request->frameNum <= lastFlushed) {
        lastFlushed = 0;
    }
    const uint64_t distance = request->frameNum - lastFlushed;

    bool ready = true;
    if (m_host.ReadList(HostRead::kMetadata, request->frameNum, kSensorTimestampTag, 1) == nullptr) {
        dependency.count         = 1;
        dependency.properties[0] = kSensorTimestampTag;
        dependency.offsets[0]    = 0;
        ready                    = false;
    } else if (dependency.inputBufferDependencyPending != 0) {
        dependency.count = 0;
        ready            = false;
    }
    if (!ready) {
        dependency.hNodeSession      = m_identity.m_hChiSession;
        dependency.processSequenceId = kSequenceReported;
        dependency.hasDependency     = 1;
    }

    // Right after a flush there is no predecessor to wait for.
    if (distance >= kSequentialRunDistance && dependency.processSequenceId <= kSequenceReported) {
        dependency.sequentialExecutionNeeded = 1;
        dependency.processSequenceId         = kSequenceAfterPrevious;
        ready                                = false;
    } else {
        dependency.sequentialExecutionNeeded = 0;
    }
    return ready;
}

bool KIVNode::TinyBypass(uint32_t requestId)
{
    uint32_t supportTag = 0;
    if (m_host.Lookup(HostTag::kSupportTinyBypass, &supportTag) != CDKResultSuccess) {
        KIV_LOG_WARN("get supportTinyBypass tag failed.");
        return false;
    }
    const void* support =
        m_host.ReadList(HostRead::kMetadata, requestId, supportTag | ChiTagStaticPoolFlag, 1);
    if (support == nullptr) {
        KIV_LOG_INFO("get tag supportTinyBypass data failed.");
        return false;
    }
    if (ChiRecord::LoadAt<uint8_t>(support, 0) != 1) {
        KIV_LOG_INFO("do not support tiny bypass.");
        return false;
    }
    uint32_t masterTag = 0;
    if (m_host.Lookup(HostTag::kMasterCamera, &masterTag) != CDKResultSuccess) {
        KIV_LOG_WARN("get MasterCamera tag failed.");
        return false;
    }
    const void* master = m_host.ReadList(HostRead::kMetadata, requestId, masterTag | ChiTagInputPoolFlag, 1);
    if (master == nullptr) {
        KIV_LOG_WARN("get cameraId failed!.");
        return false;
    }
    const uint8_t isMaster = ChiRecord::LoadAt<uint8_t>(master, 0);
    KIV_LOG_INFO("isMasterCamera %d", isMaster);
    return isMaster == 0;
}

// Output i becomes a copy of input i, for as many pairs as both lists hold.
void KIVNode::CopyInputsToOutputs(ChiNodeProcessRequestInfo* request)
{
    const uint32_t pairs = std::min(request->outputNum, request->inputNum);
    if (pairs == 0) {
        return;
    }
    if (request->phOutputBuffer == nullptr || request->phInputBuffer == nullptr) {
        KIV_LOG_WARN("no buffer array for %u outputs and %u inputs, nothing copied", request->outputNum,
                     request->inputNum);
        return;
    }
    for (uint32_t i = 0; i < pairs; ++i) {
        CopyImage(request->phOutputBuffer[i], request->phInputBuffer[i]);
    }
}

} // namespace Node
} // namespace Adapter
} // namespace Kiv
