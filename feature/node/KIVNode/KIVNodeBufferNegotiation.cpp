// Buffer negotiation and request set-up: sizes, the physical camera table,
// and the inputs a request does without.
#include "feature/node/KIVNode/HostSession.h"
#include "feature/node/KIVNode/KIVNode.h"
#include "feature/node/KIVNode/KIVNodeLog.h"
#include "feature/node/KIVNode/KIVNodeRecordCheck.h"
#include "platform/chi/ChiNodeUtils.h"
#include "platform/chi/ChiRecord.h"

namespace Kiv {
namespace Adapter {
namespace Node {

namespace {
constexpr uint32_t kDisabledSlaveInputPort = 1;

// Minimum, maximum and optimum are set to the same size, which leaves the negotiation no range to
// choose from.
void ForceSize(ChiNodeBufferRequirement& requirement, uint32_t width, uint32_t height)
{
    requirement.minW     = width;
    requirement.minH     = height;
    requirement.maxW     = width;
    requirement.maxH     = height;
    requirement.optimalW = width;
    requirement.optimalH = height;
}
} // namespace

CDKResult KIVNode::QueryKIVNodeBufferInfo(ChiNodeQueryBufferInfo* info)
{
    if (info == nullptr || info->size < ChiNodeQueryBufferInfoMinSize || info->hNodeSession == nullptr) {
        KIV_LOG_ERROR("Invalid argument: pQueryBufferInfo %p", static_cast<void*>(info));
        return CDKResultEInvalidPointer;
    }
    // A record the host's own negotiation refused (a port count beyond what
    // the host's records allow, a port array missing behind its count) is
    // not the node's to fill either: its counts do not describe its arrays.
    // Requirements that merely contradict each other leave a sound record,
    // which the override below replaces anyway.
    const CDKResult negotiated = ChiNodeUtils::DefaultBufferNegotiation(info);
    if (negotiated == CDKResultEInvalidArg || negotiated == CDKResultEInvalidPointer ||
        info->numOutputPorts > ChiNodeMaxPorts || info->numInputPorts > ChiNodeMaxPorts) {
        KIV_LOG_WARN("buffer query record refused by the default negotiation: %d, ports %u/%u", negotiated,
                     info->numOutputPorts, info->numInputPorts);
        return CDKResultSuccess;
    }

    const KIVNode* node  = static_cast<KIVNode*>(info->hNodeSession);
    const int32_t width  = node->m_identity.m_extStreamInfo.width;
    const int32_t height = node->m_identity.m_extStreamInfo.height;
    if (node->m_identity.m_nodeInstanceId == kPostIppInstance && node->m_identity.m_hasExtStreamInfo &&
        width >= 1 && height >= 1) {
        for (uint32_t i = 0; i < info->numOutputPorts; ++i) {
            ForceSize(info->pOutputPortQueryInfo[i].outputBufferOption, width, height);
        }
        for (uint32_t i = 0; i < info->numInputPorts; ++i) {
            ForceSize(info->pInputOptions[i].inputBufferOption, width, height);
        }
        KIV_LOG_INFO("override the buffer info, size=[%dx%d]", width, height);
    }
    return CDKResultSuccess;
}

CDKResult KIVNode::SetKIVNodeBufferInfo(ChiNodeSetBufferPropertiesInfo* info)
{
    if (!RecordHoldsSession(info)) {
        return CDKResultEInvalidPointer;
    }
    return static_cast<KIVNode*>(info->hNodeSession)->GetPerCameraConfig();
}

CDKResult KIVNode::GetPerCameraConfig()
{
    uint32_t tagId         = 0;
    const CDKResult lookup = m_host.Lookup(HostTag::kPhysicalCameraConfigs, &tagId);
    if (lookup != CDKResultSuccess) {
        return lookup;
    }
    // A byte value: the camera count, then that many entries. The count is
    // checked against what the host holds before any entry is read.
    const ChiTagValue configs = m_host.Fetch(HostRead::kMetadata, 0, tagId | ChiTagSessionPoolFlag);
    const auto* value =
        static_cast<const uint8_t*>(RequireCount(configs, tagId | ChiTagSessionPoolFlag, sizeof(uint32_t)));
    if (value == nullptr) {
        return CDKResultSuccess;
    }
    const uint32_t count = CameraConfig::ClaimedCount(value);
    if (count <= kMaxPhysicalCameras &&
        RequireCount(configs, tagId | ChiTagSessionPoolFlag,
                     CameraConfig::kEntriesAt + uint64_t{count} * CameraConfig::kSize) == nullptr) {
        return CDKResultSuccess;
    }
    KIV_LOG_INFO("number of physical cameras %d", count);
    if (count > kMaxPhysicalCameras) {
        KIV_LOG_ERROR("Number of linked cameras %d, exceeds max supported linked cameras %d ", count,
                      kMaxPhysicalCameras);
        return CDKResultEFailed;
    }
    m_cameras.m_numPhysicalCameras = count;
    for (uint32_t i = 0; i < count; ++i) {
        if (memcpy_s(&m_cameras.m_cameraConfigs[i], sizeof(CameraConfig), CameraConfig::EntryOf(value, i),
                     CameraConfig::kSize) != 0) {
            KIV_LOG_WARN("memcpy_s failed!");
        }
        const CameraConfig& c   = m_cameras.m_cameraConfigs[i];
        const CHIRectangle full = c.SensorFullArray();
        const CHIRectangle act  = c.ActiveArray();
        const CHIRectangle fcw  = c.FullSizeCropWindow();
        const CHIRectangle acw  = c.ActiveArrayCropWindow();
        KIV_LOG_INFO("Sensor idx:%d Sensor mode:%d sensorFullArray[%d %d %d %d] activeArray[%d %d %d %d] "
                     "fullSizeArrayCropWindow[%d %d %d %d] activeArrayCropWindow[%d %d %d %d]",
                     i, c.SensorModeIndex(), full.left, full.top, full.width, full.height, act.left, act.top,
                     act.width, act.height, fcw.left, fcw.top, fcw.width, fcw.height, acw.left, acw.top,
                     acw.width, acw.height);
    }
    return CDKResultSuccess;
}

CDKResult KIVNode::KIVNodeSetupRequestInBackwardWalk(void* nodeSession, const ChiNodeSetupRequestInput* input,
                                                     ChiNodeSetupRequestOutput* output)
{
    if (input == nullptr || output == nullptr || nodeSession == nullptr) {
        KIV_LOG_ERROR("Invalid argument: pSetupRequestInfo: %p, pSetupRequestOutput: %p",
                      static_cast<const void*>(input), static_cast<void*>(output));
        return CDKResultEInvalidArg;
    }
    KIVNode* node         = static_cast<KIVNode*>(nodeSession);
    const int32_t slaveId = node->GetSlaveCameraId(input->requestId);
    if (node->m_identity.m_nodeInstanceId == kPostIppInstance && slaveId == -1) {
        node->GetDisabledPortsInBackwardWalkPerRequest(input->requestId, output);
    }
    return CDKResultSuccess;
}

int32_t KIVNode::GetSlaveCameraId(uint64_t requestId)
{
    uint32_t tagId    = 0;
    const void* value = nullptr;
    if (m_host.Lookup(HostTag::kSlaveCameraId, &tagId) == CDKResultSuccess) {
        value = m_host.ReadList(HostRead::kMetadata, requestId, tagId | ChiTagInputPoolFlag, 1);
    }
    if (value == nullptr) {
        KIV_LOG_VERBOSE("slaveCameraId is null");
        return -1;
    }
    const int32_t slaveId = ChiRecord::LoadAt<int32_t>(value, 0);
    KIV_LOG_VERBOSE("slaveCameraId %d", slaveId);
    return slaveId;
}

void KIVNode::GetDisabledPortsInBackwardWalkPerRequest(uint64_t requestId, ChiNodeSetupRequestOutput* output)
{
    output->disabledInputPortIds[0] = kDisabledSlaveInputPort;
    KIV_LOG_INFO("Node::KIVNode %d Request: %lu,Disable InputPortId: %d", m_identity.m_nodeInstanceId,
                 static_cast<unsigned long>(requestId), output->disabledInputPortIds[0]);
    output->numDisabledInputPorts = 1;
}

} // namespace Node
} // namespace Adapter
} // namespace Kiv
