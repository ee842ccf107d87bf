/*
 * Turns the numbers of one CameraSetup into the tag values a host publishes. The physical
 * configuration goes to the usecase and session pools, while the sensor mode and multi-camera
 * values go to the input pool. Both functions must be given the same setup, or the published
 * values describe different cameras.
 */
#include "tools/kivnode-sim/CameraSetup.h"

#include <vector>

#include "sim/host/SimCameraConfigs.h"

namespace KivNodeSim {
namespace {

constexpr const char* kMultiCamera = "com.qti.chi.multicamerainfo";

KivSim::SimCameraEntry EntryOf(const CameraSetup& camera)
{
    return KivSim::PlainCamera(camera.cameraId, camera.activeWidth, camera.activeHeight, camera.sensorWidth,
                               camera.sensorHeight);
}

} // namespace

void PublishCameraConfiguration(KivSim::SimHost& host, const CameraSetup& camera)
{
    KivSim::PublishPhysicalCameraConfigs(host, KivSim::PhysicalCameraConfigsValue({EntryOf(camera)}),
                                         {ChiTagUsecasePoolFlag, ChiTagSessionPoolFlag});
}

void PublishSensorAndMultiCamera(KivSim::SimHost& host, const CameraSetup& camera)
{
    const std::vector<uint8_t> mode = KivSim::SensorModeInfoValue(0, camera.sensorWidth, camera.sensorHeight);
    host.SetTagValue("org.codeaurora.qcamera3.sensor_meta_data", "sensor_mode_info", ChiTagInputPoolFlag, 0,
                     mode.data(), mode.size());
    // The value has two places but there is one camera, so its id fills both; lowPower below has
    // the same two places.
    const uint32_t ids[2]      = {camera.cameraId, camera.cameraId};
    const uint32_t master      = 1;
    const uint32_t lowPower[2] = {0, 0};
    // One bit per camera id: camera 2 gives 4. Masking with 31 keeps the shift defined for larger
    // ids.
    const uint32_t mask        = 1u << (camera.cameraId & 31u);
    host.SetTagValue(kMultiCamera, "MultiCameraIds", ChiTagInputPoolFlag, 0, ids, sizeof(ids));
    host.SetTagValue(kMultiCamera, "MasterCamera", ChiTagInputPoolFlag, 0, &master, sizeof(master));
    host.SetTagValue(kMultiCamera, "LowPowerMode", ChiTagInputPoolFlag, 0, lowPower, sizeof(lowPower));
    host.SetTagValue(kMultiCamera, "ActiveCameraMask", ChiTagInputPoolFlag, 0, &mask, sizeof(mask));
}

} // namespace KivNodeSim
