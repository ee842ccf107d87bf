// KIVNodeFaceUtil: object, initialisation, sensor geometry, the multi-camera
// query and the host access every other concern of the service shares.
//
// What it owns: its own copy of the host's function table (copied in Init),
// the geometry fields and the face records; it borrows the host session
// handle for the life of the node. No thread enters it except the node's
// request processing, which never runs two of its calls at once, so the
// service takes no lock (see the class comment).
#include "feature/node/KIVNode/KIVNodeFaceUtil.h"

#include "platform/chi/ChiRecord.h"

#include "feature/node/KIVNode/CameraConfig.h"
#include "feature/node/KIVNode/HostSession.h"
#include "feature/node/KIVNode/KIVNodeLog.h"
#include "feature/node/KIVNode/RoiMath.h"
#include "feature/node/KIVNode/TagMapRelation.h"
#include "platform/chi/ChiNodeUtils.h"

namespace Kiv {
namespace Adapter {
namespace Node {
namespace {

// "PhysicalCameraConfigs": the face service looks at no more entries than
// the host registers room for.
constexpr uint32_t kMaxConfigs = ChiPhysicalCameraConfigsLayout::kMaxEntries;

// "sensor_mode_info", copied whole.
using SensorModeInfo                          = ChiSensorModeInfoLayout;
constexpr const char* kNodeNameForMultiCamera = "KivNode";

// The offset is in bytes, not in 32-bit words: the second word of a record is at offset 4.
uint32_t LoadU32(const void* record, size_t byteOffset)
{
    return ChiRecord::LoadAt<uint32_t>(record, byteOffset);
}

// Each step clears the lowest set bit, so the loop runs once per set bit: 1011 becomes 1010, then
// 1000, then 0, giving 3. A zero mask gives 0.
int CountBits(uint32_t mask)
{
    int count = 0;
    for (; mask != 0; mask &= mask - 1) {
        ++count;
    }
    return count;
}

} // namespace

KIVNodeFaceUtil::KIVNodeFaceUtil()
    : m_smoothFactor(0.2), m_preZoom(0.0f), m_curZoom(0.0f), m_currFrameWidth(0), m_currFrameHeight(0),
      m_sensorWidth(0), m_sensorHeight(0), m_inputFrameMap{}, m_camifMap{}, m_activeArrayWidth(0),
      m_activeArrayHeight(0), m_host(&HostSession::Unbound()), m_cameraId(0), m_marginRatio{-1.0f, -1.0f},
      m_previewEISCorrection(0), m_eisEnabled(0), m_requestId(0)
{
}

CDKResult KIVNodeFaceUtil::Init(const HostSession& host)
{
    if (!host.Bound()) {
        KIV_LOG_ERROR(" ERROR pNodeInterface = %p , hNodeSession = %p ",
                      static_cast<const void*>(host.GivenTable()), host.Handle());
        return CDKResultEInvalidArg;
    }
    m_host = &host;
    (void)UpdateSensorModeData();
    m_requestId     = 0;
    m_preZoom       = 0.0f;
    m_curZoom       = 0.0f;
    m_marginRatio.x = -1.0f;
    m_marginRatio.y = -1.0f;
    return CDKResultSuccess;
}

void KIVNodeFaceUtil::StartRequest(uint32_t tinyWidth, uint32_t tinyHeight)
{
    m_currFrameWidth  = tinyWidth;
    m_currFrameHeight = tinyHeight;
}

void KIVNodeFaceUtil::StartPublication(uint64_t requestId)
{
    m_requestId = requestId;
}

CDKResult KIVNodeFaceUtil::UpdateSensorModeData()
{
    uint32_t tag           = 0;
    const CDKResult result = QueryVendorTagLocation(HostTag::kPhysicalCameraConfigs, &tag);
    if (result != CDKResultSuccess) {
        KIV_LOG_ERROR(" ERROR PhysicalCameraConfigs result = %d", result);
        return CDKResultEInvalidState;
    }
    // A byte value: the camera count, then the entries. Only the entries the
    // host's value holds are looked at, whatever the count claims; the first
    // entry is the fallback when none matches, so a value without one whole
    // entry holds nothing the service can use.
    const ChiTagValue value = m_host->Fetch(HostRead::kMetadata, 0, tag | ChiTagUsecasePoolFlag);
    const void* configs =
        RequireCount(value, tag | ChiTagUsecasePoolFlag, CameraConfig::kEntriesAt + CameraConfig::kSize);
    if (configs == nullptr) {
        KIV_LOG_WARN(" ERROR fetch PhysicalCameraConfigs fail");
        return CDKResultEInvalidState;
    }
    if (m_host->Table()->pQueryCameraId != nullptr) {
        (void)m_host->Table()->pQueryCameraId(m_host->Handle(), &m_cameraId);
    }

    const uint32_t count = CameraConfig::ClaimedCount(configs);
    const uint64_t held  = (value.count - CameraConfig::kEntriesAt) / CameraConfig::kSize;
    uint32_t limit       = (count < kMaxConfigs) ? count : kMaxConfigs;
    if (limit > held) {
        KIV_LOG_WARN(" PhysicalCameraConfigs claims %u cameras, holds %llu", count,
                     static_cast<unsigned long long>(held));
        limit = static_cast<uint32_t>(held);
    }
    uint32_t chosen = 0;
    for (uint32_t i = 0; i < limit; ++i) {
        if (CameraConfig::At(configs, i).CameraId() == m_cameraId) {
            chosen = i;
            break;
        }
    }
    const CameraConfig config = CameraConfig::At(configs, chosen);

    m_activeArrayWidth  = static_cast<uint32_t>(config.ActiveArray().width);
    m_activeArrayHeight = static_cast<uint32_t>(config.ActiveArray().height);
    KIV_LOG_DEBUG(" ActiveArray Dimensions:%dx%d", m_activeArrayWidth, m_activeArrayHeight);
    if (m_activeArrayWidth == 0 || m_activeArrayHeight == 0) {
        KIV_LOG_ERROR(" Invalid ActiveArraySize:%dx%d", m_activeArrayWidth, m_activeArrayHeight);
        return CDKResultEFailed;
    }

    m_sensorWidth  = config.SensorOutputWidth();
    m_sensorHeight = config.SensorOutputHeight();
    KIV_LOG_DEBUG(" Sensor output Dimensions(%dx%d)", m_sensorWidth, m_sensorHeight);

    float widthRatio  = 0.0f;
    float heightRatio = 0.0f;
    m_camifMap = RoiMath::CamifMap(m_activeArrayWidth, m_activeArrayHeight, m_sensorWidth, m_sensorHeight,
                                   &widthRatio, &heightRatio);
    KIV_LOG_DEBUG(" widthRatio = %f, heightRatio = %f", widthRatio, heightRatio);
    KIV_LOG_DEBUG(" CAMIF Map in ActiveArray [left:%d, top:%d, width:%d, height:%d]", m_camifMap.left,
                  m_camifMap.top, m_camifMap.width, m_camifMap.height);
    return CDKResultSuccess;
}

void KIVNodeFaceUtil::UpdateSensorDimen()
{
    uint8_t modeInfo[SensorModeInfo::kSize];
    (void)memset_s(modeInfo, sizeof(modeInfo), 0, sizeof(modeInfo));

    uint32_t tag = 0;
    if (QueryVendorTagLocation(HostTag::kSensorModeInfo, &tag) == CDKResultSuccess) {
        KIV_LOG_VERBOSE("UpdateSensorDimen m_chiNodeInterface: %p",
                        static_cast<const void*>(m_host->Table()));
        const void* data = GetDataList(0, tag | ChiTagInputPoolFlag, SensorModeInfo::kSize);
        if (data == nullptr) {
            KIV_LOG_VERBOSE("Sensor mode index vendor tag not provided");
        } else {
            const errno_t error = memcpy_s(modeInfo, sizeof(modeInfo), data, SensorModeInfo::kSize);
            if (error != 0) {
                KIV_LOG_ERROR("memcpy_s res: %d", static_cast<int>(error));
                return;
            }
            m_sensorWidth  = LoadU32(modeInfo, SensorModeInfo::kOutputWidthAt);
            m_sensorHeight = LoadU32(modeInfo, SensorModeInfo::kOutputHeightAt);
            KIV_LOG_INFO("Using vendor tag com.qti.sensorbps mode index %d",
                         LoadU32(modeInfo, SensorModeInfo::kModeIndexAt));

            float widthRatio  = 0.0f;
            float heightRatio = 0.0f;
            m_camifMap        = RoiMath::CamifMap(m_activeArrayWidth, m_activeArrayHeight, m_sensorWidth,
                                                  m_sensorHeight, &widthRatio, &heightRatio);
            KIV_LOG_INFO(" widthRatio = %f, heightRatio = %f", widthRatio, heightRatio);
            KIV_LOG_INFO(" CAMIF Map in ActiveArray [left:%d, top:%d, width:%d, height:%d]", m_camifMap.left,
                         m_camifMap.top, m_camifMap.width, m_camifMap.height);
        }
    }
    KIV_LOG_INFO("UpdateSensorDimen [%d,%d]", LoadU32(modeInfo, SensorModeInfo::kOutputWidthAt),
                 LoadU32(modeInfo, SensorModeInfo::kOutputHeightAt));
}

void KIVNodeFaceUtil::GetMultiCameraInfo(int* isMultiCameraUsecase, unsigned* numberOfCamerasRunning,
                                         unsigned* currentCameraId, int* isMasterCamera)
{
    // Located in this order; the first failure ends the query.
    const struct {
        HostTag tag;
        const char* failure;
    } locations[] = {
        {HostTag::kMultiCameraIds, " failed to get cameraIdTag vendor tag location result = "},
        {HostTag::kMasterCamera, " failed to get MasterCamera vendor tag location result = "},
        {HostTag::kLowPowerMode, " failed to get lpmModeTag vendor tag location result = "},
        {HostTag::kActiveCameraMask, " failed to get activeCameraMaskTag vendor tag location result = "},
    };
    uint32_t tags[4] = {};
    for (size_t i = 0; i < 4; ++i) {
        const CDKResult result = QueryVendorTagLocation(locations[i].tag, &tags[i]);
        if (result != CDKResultSuccess) {
            KIV_LOG_ERROR("%s%d", locations[i].failure, result);
            return;
        }
    }
    const uint32_t idsTag    = tags[0];
    const uint32_t masterTag = tags[1];
    const uint32_t lpmTag    = tags[2];
    const uint32_t maskTag   = tags[3];

    int multiCamera  = 0;
    unsigned running = 1;
    unsigned current = 0;
    int master       = 1;
    if (isMultiCameraUsecase == nullptr || numberOfCamerasRunning == nullptr || isMasterCamera == nullptr) {
        KIV_LOG_ERROR(" Invalid input args");
    } else {
        const void* ids      = GetDataList(0, idsTag | ChiTagInputPoolFlag, 2);
        const void* masterOn = GetDataList(0, masterTag | ChiTagInputPoolFlag, 1);
        const void* lpm      = GetDataList(0, lpmTag | ChiTagInputPoolFlag, 2);
        const void* mask     = GetDataList(0, maskTag | ChiTagInputPoolFlag, 1);
        if (ids == nullptr || masterOn == nullptr || mask == nullptr) {
            KIV_LOG_WARN(" Node::%s : MultiCamera vendor tags data not available %p %p %p",
                         kNodeNameForMultiCamera, ids, masterOn, mask);
        } else {
            const uint32_t lpmEnabled       = (lpm != nullptr) ? LoadU32(lpm, 0) : 0;
            const uint32_t slaveOperational = (lpm != nullptr) ? LoadU32(lpm, 4) : 0;
            const uint32_t activeMask       = LoadU32(mask, 0);
            KIV_LOG_VERBOSE(" currentCameraId=%d, logicalCameraId=%d, isMasterCamera=%d, isLPMEnabled = %d, "
                            "isSlaveOperational=%d activeMask=0x%x",
                            LoadU32(ids, 0), LoadU32(ids, 4), LoadU32(masterOn, 0), lpmEnabled,
                            slaveOperational, activeMask);
            multiCamera = 1;
            current     = LoadU32(ids, 0);
            master      = static_cast<int>(LoadU32(masterOn, 0));
            running     = static_cast<unsigned>(CountBits(activeMask));
            if (master != 0 && lpm != nullptr && lpmEnabled != 0 && slaveOperational != 1) {
                running = 1;
            }
        }
    }
    KIV_LOG_VERBOSE(" Node::%s : isMultiCameraUsecase = %d, numberOfCamerasRunning=%d, isMasterCamera=%d",
                    kNodeNameForMultiCamera, multiCamera, running, master);
    if (isMultiCameraUsecase != nullptr) {
        *isMultiCameraUsecase = multiCamera;
    }
    if (numberOfCamerasRunning != nullptr) {
        *numberOfCamerasRunning = running;
    }
    if (currentCameraId != nullptr) {
        *currentCameraId = current;
    }
    if (isMasterCamera != nullptr) {
        *isMasterCamera = master;
    }
}

// The local starts at 0, so the answer is false when a tag cannot be located. When the tags exist
// but their data is missing, the query writes its default of 1 and the answer is true.
bool KIVNodeFaceUtil::IsMasterCamera()
{
    int multiCamera  = 0;
    unsigned running = 0;
    unsigned current = 0;
    int master       = 0;
    GetMultiCameraInfo(&multiCamera, &running, &current, &master);
    return master != 0;
}

CDKResult KIVNodeFaceUtil::QueryVendorTagLocation(HostTag tag, uint32_t* pTagId) const
{
    const CDKResult result = m_host->Lookup(tag, pTagId);
    KIV_LOG_VERBOSE(" QueryVendorTagLocation %s %s tagId = 0x%u res = %d", NameOf(tag).section,
                    NameOf(tag).tag, *pTagId, result);
    return result;
}

const void* KIVNodeFaceUtil::GetMetaData(uint64_t requestId, uint32_t tag, uint64_t minCount) const
{
    return m_host->ReadList(HostRead::kMetadata, requestId, tag, minCount);
}

const void* KIVNodeFaceUtil::GetDataList(uint64_t requestId, uint32_t tag, uint64_t minCount) const
{
    return m_host->ReadList(HostRead::kDataList, requestId, tag, minCount);
}

const void* KIVNodeFaceUtil::GetPSMetaData(uint64_t requestId, uint32_t tag, uint64_t minCount) const
{
    return m_host->ReadList(HostRead::kPortMetadata, requestId, tag, minCount);
}

uint32_t KIVNodeFaceUtil::GetUsecasePropertyId(const char* name) const
{
    uint32_t id = 0;
    if (m_host->Table()->pGetUsecasePropertyId == nullptr) {
        return 0;
    }
    // A refused lookup gives no id, whatever it left in the output.
    if (m_host->Table()->pGetUsecasePropertyId(m_host->Handle(), name, &id) != CDKResultSuccess) {
        return 0;
    }
    return id;
}

const void* KIVNodeFaceUtil::GetUsecaseProperty(const char* name, uint64_t minCount) const
{
    // Id 0 is a real host tag; reading it would answer some other tag's value.
    const uint32_t id = GetUsecasePropertyId(name);
    return (id != 0) ? GetDataList(0, id, minCount) : nullptr;
}

CDKResult KIVNodeFaceUtil::PublishTagData(uint32_t tagId, const void* data, uint64_t count) const
{
    return m_host->PublishTag(m_requestId, tagId, data, count);
}

// Uses no field of the object, so it does not depend on Init. The relation's result is passed on
// without a check for tags it does not know.
uint32_t KIVNodeFaceUtil::HostTagId(uint32_t innerTag)
{
    return ZqCamera::TagMapRelation::Instance()->ConvertInnerEnum2OutEnum(innerTag);
}

} // namespace Node
} // namespace Adapter
} // namespace Kiv
