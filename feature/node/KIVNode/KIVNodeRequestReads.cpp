// Three per-request reads that frame processing delegates: the OIS samples
// around the frame's sensor timestamp, the sensor mode record of one camera
// entry, and the capture intent the framework database holds.
//
// All three run on the request thread under m_processMutex. GetOisData
// writes no node field; the NCS service is registered and unregistered
// around every call, nothing of it is kept between requests.
#include <cstring>

#include "feature/node/KIVNode/HostSession.h"
#include "feature/node/KIVNode/KIVNode.h"
#include "feature/node/KIVNode/KIVNodeLog.h"
#include "platform/chi/ChiNodeUtils.h"
#include "platform/chi/ChiRecord.h"

namespace Kiv {
namespace Adapter {
namespace Node {

namespace {

using QvKiv::ChiFramework::ChiNCSOps;
using QvKiv::ChiFramework::ChiNCSQuery;
using QvKiv::ChiFramework::ChiNCSSample;
using QvKiv::ChiFramework::ChiNCSService;
using QvKiv::ChiFramework::ChiNCSWindowRequest;

constexpr uint32_t kOisSensorType                = 6;
constexpr uint64_t kOisWindowNs                  = 66000000;
constexpr uint32_t kMaxOisSamples                = 256;
constexpr size_t kOisRecordSize                  = 96;
constexpr size_t kOisTimestampAt                 = 0;
constexpr size_t kOisXAt                         = 16;
constexpr size_t kOisYAt                         = 24;
constexpr size_t kOisAreaSize                    = kMaxOisSamples * kOisRecordSize;
constexpr uint32_t kCaptureIntentKey             = 0x3011;
constexpr uint32_t kCaptureTriggerKey            = 0xc002014d;
constexpr uint32_t kLightPaintingRelayoutModeKey = 0xc0020080;
constexpr uint32_t kSuperCameraRelayoutModeKey   = 0xc0020184;
constexpr uint8_t kRelayoutCaptureIntent         = 2;

// The window around the timestamp, when both bounds stay inside the 64-bit
// range and away from 0: a wrapped window would ask for samples of a time
// the frame never saw.
bool OisWindow(uint64_t timestamp, ChiNCSWindowRequest* window)
{
    if (timestamp <= kOisWindowNs || timestamp > UINT64_MAX - kOisWindowNs) {
        return false;
    }
    window->size      = sizeof(ChiNCSWindowRequest);
    window->startTime = timestamp - kOisWindowNs;
    window->endTime   = timestamp + kOisWindowNs;
    return true;
}

void StoreOisRecord(uint8_t* record, const ChiNCSSample& sample)
{
    const double x = sample.x;
    const double y = sample.y;
    std::memcpy(record + kOisTimestampAt, &sample.timestamp, sizeof(sample.timestamp));
    std::memcpy(record + kOisXAt, &x, sizeof(x));
    std::memcpy(record + kOisYAt, &y, sizeof(y));
}

} // namespace

void KIVNode::GetOisData(std::shared_ptr<ZqCamera::Frame> frame, uint64_t timestamp, uint32_t cameraId) const
{
    alignas(8) uint8_t area[kOisAreaSize];
    (void)memset_s(area, sizeof(area), 0, sizeof(area));
    ChiNCSService service      = {};
    ChiNCSWindowRequest window = {};
    ChiNCSQuery windowQuery    = {};
    ChiNCSService sampleQuery  = {};
    ChiNCSQuery sampleIndex    = {};
    ChiNCSOps ops              = {};
    QvKiv::ChiFramework::QvExtensionModule::GetInstance()->GetNcsOps(&ops);
    if (ops.pNcsRegisterService == nullptr) {
        KIV_LOG_ERROR("invalid param. ncsOps.pNcsRegisterService %p",
                      reinterpret_cast<void*>(ops.pNcsRegisterService));
        return;
    }

    service.sensorType    = kOisSensorType;
    const bool registered = ops.pNcsRegisterService(&service, cameraId) == 0;
    if (registered) {
        // The service's handle is an opaque word; it is logged as the address it stands for.
        // NOLINTNEXTLINE(performance-no-int-to-ptr)
        void* const handle = reinterpret_cast<void*>(static_cast<uintptr_t>(service.handle));
        KIV_LOG_INFO("ZCTest register success. phycamid = %u handle = %p", cameraId, handle);
    } else {
        KIV_LOG_ERROR("no available NCS OIS service for cameraId : %u", cameraId);
    }

    uint32_t count     = 0;
    bool attachToFrame = registered;
    if (registered && OisWindow(timestamp, &window) && ops.pNcsGetData != nullptr) {
        windowQuery.type    = QvKiv::ChiFramework::ChiNCSQueryWindow;
        windowQuery.pWindow = &window;
        uint32_t reported   = 0;
        void* data          = ops.pNcsGetData(&service, &windowQuery, &reported);
        count               = reported < kMaxOisSamples ? reported : kMaxOisSamples;
        if (data == nullptr || count == 0) {
            // An empty window leaves the frame as it was.
            attachToFrame = false;
        } else {
            sampleQuery.sensorType = service.sensorType;
            sampleQuery.handle     = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(data));
            sampleIndex.type       = QvKiv::ChiFramework::ChiNCSQuerySample;
            for (uint32_t i = 0; i < count; ++i) {
                sampleIndex.sampleIndex = i;
                const void* answer      = ops.pNcsGetData(&sampleQuery, &sampleIndex, nullptr);
                if (answer == nullptr) {
                    continue;
                }
                const ChiNCSSample sample = ChiRecord::LoadAt<ChiNCSSample>(answer, 0);
                StoreOisRecord(area + static_cast<size_t>(i) * kOisRecordSize, sample);
                KIV_LOG_VERBOSE("NCS OisData index: %d, (x: %f, y:%f, z:%f, w:%f), timestap:%lu.", i,
                                static_cast<double>(sample.x), static_cast<double>(sample.y),
                                static_cast<double>(sample.z), static_cast<double>(sample.w),
                                static_cast<unsigned long>(sample.timestamp));
            }
        }
        // Every data handle the service answered goes back, also for an empty window.
        if (data != nullptr && ops.pNcsPutData != nullptr) {
            (void)ops.pNcsPutData(&service, data);
        }
    }

    if (attachToFrame && frame != nullptr) {
        frame->SetStreamGetOisDataStatus(true);
        frame->SetOISData(area, static_cast<int>(count));
        KIV_LOG_INFO("NCS OisData m_oisDataSize: %d, framenum:%d", count, frame->getFrameNum(0));
    }
    if (service.handle != 0 && ops.pNcsUnregisterService != nullptr &&
        ops.pNcsUnregisterService(service.handle) != 0) {
        KIV_LOG_WARN("Error! ncs ois service unregister failed.");
    }
}

void KIVNode::UpdateSensorModeData(uint64_t frameNumber, uint32_t cameraIndex)
{
    // Only the valid entries of the table are refreshed; a single camera
    // (or none configured yet) always works with entry 0.
    const uint32_t validEntries = m_cameras.m_numPhysicalCameras > 1 ? m_cameras.m_numPhysicalCameras : 1;
    if (cameraIndex >= kMaxPhysicalCameras || cameraIndex >= validEntries) {
        KIV_LOG_WARN("camera index %u is not one of the %u valid camera entries", cameraIndex, validEntries);
        return;
    }
    uint32_t tagId = 0;
    if (m_host.Lookup(HostTag::kSensorModeInfo, &tagId) != CDKResultSuccess) {
        return;
    }
    const ChiTagValue value = m_host.Fetch(HostRead::kDataList, frameNumber, tagId | ChiTagInputPoolFlag);
    const void* record      = RequireCount(value, tagId | ChiTagInputPoolFlag, CameraConfig::kSensorModeSize);
    if (record == nullptr) {
        KIV_LOG_VERBOSE("ERROR! Sensor mode index vendor tag not provided! Using default 0!");
        return;
    }
    CameraConfig& entry = m_cameras.m_cameraConfigs[cameraIndex];
    const int res       = memcpy_s(entry.SensorModeRecord(), CameraConfig::kSensorModeSize, record,
                                   CameraConfig::kSensorModeSize);
    if (res != 0) {
        KIV_LOG_WARN("memcpy_s res: %d", res);
    }
    KIV_LOG_INFO("Using vendor tag com.qti.sensorbps mode index %d", entry.SensorModeIndex());
}

void KIVNode::GetCaptureIntent(std::shared_ptr<QvKiv::IDatabaseProxy> proxy)
{
    if (proxy == nullptr) {
        KIV_LOG_WARN("dbProxy is nullptr %d.", m_identity.m_nodeInstanceId);
        return;
    }
    uint8_t captureTrigger    = 0;
    uint8_t captureIntent     = 0;
    uint8_t lightPaintingMode = 0;
    uint8_t superCameraMode   = 0;
    (void)proxy->GetByte(kCaptureTriggerKey, &captureTrigger);
    if (proxy->GetByte(kCaptureIntentKey, &captureIntent)) {
        m_persistent.m_captureIntent = captureIntent;
    }
    (void)proxy->GetByte(kLightPaintingRelayoutModeKey, &lightPaintingMode);
    (void)proxy->GetByte(kSuperCameraRelayoutModeKey, &superCameraMode);
    if (captureTrigger != 0 || lightPaintingMode != 0 || superCameraMode != 0) {
        m_persistent.m_captureIntent = kRelayoutCaptureIntent;
    }
    KIV_LOG_DEBUG("m_captureIntent[%d]", m_persistent.m_captureIntent);
}

} // namespace Node
} // namespace Adapter
} // namespace Kiv
