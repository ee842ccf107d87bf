/*
 * Lays out camera-configuration values as raw bytes: each value starts as a zero-filled vector,
 * and every field is copied in at an offset taken from the layout constants, so the result never
 * depends on how the compiler packs SimCameraEntry. The shorter PhysicalCameraConfigsValue passes
 * the number of cameras as both count and room to the longer one, and StoreSensorMode serves both
 * the mode nested in an entry and the standalone sensor mode value. Publishing is a separate last
 * step that hands finished bytes to the host once per pool.
 */
#include "sim/host/SimCameraConfigs.h"

#include <cstring>

#include "platform/chi/ChiCameraConfig.h"
#include "sim/host/SimHost.h"

namespace KivSim {
namespace {

// Copies with memcpy because `at` need not be aligned for T. Nothing is bounds-checked: the vector
// must already hold at least at + sizeof(T) bytes.
template <typename T> void StoreAt(std::vector<uint8_t>& bytes, size_t at, const T& value)
{
    std::memcpy(bytes.data() + at, &value, sizeof(value));
}

void StoreSensorMode(std::vector<uint8_t>& bytes, size_t at, uint32_t modeIndex, uint32_t width,
                     uint32_t height)
{
    StoreAt(bytes, at + ChiSensorModeInfoLayout::kModeIndexAt, modeIndex);
    StoreAt(bytes, at + ChiSensorModeInfoLayout::kOutputWidthAt, width);
    StoreAt(bytes, at + ChiSensorModeInfoLayout::kOutputHeightAt, height);
}

} // namespace

SimCameraEntry PlainCamera(uint32_t cameraId, uint32_t activeWidth, uint32_t activeHeight,
                           uint32_t sensorWidth, uint32_t sensorHeight)
{
    SimCameraEntry camera;
    camera.cameraId           = cameraId;
    camera.activeArray        = {0, 0, static_cast<int32_t>(activeWidth), static_cast<int32_t>(activeHeight)};
    camera.sensorOutputWidth  = sensorWidth;
    camera.sensorOutputHeight = sensorHeight;
    return camera;
}

std::vector<uint8_t> PhysicalCameraConfigsValue(uint32_t count, const std::vector<SimCameraEntry>& cameras,
                                                uint32_t slots)
{
    using Entry = ChiCameraConfigLayout;
    // Widening `slots` before the multiplication keeps the size computation out of 32-bit
    // arithmetic.
    std::vector<uint8_t> value(ChiPhysicalCameraConfigsLayout::kEntriesAt + size_t{slots} * Entry::kSize, 0);
    // The count is written as given, independent of `slots`: count 3 with one slot gives a value
    // that says 3 and holds one entry.
    StoreAt(value, ChiPhysicalCameraConfigsLayout::kCountAt, count);
    for (size_t i = 0; i < cameras.size() && i < slots; ++i) {
        const SimCameraEntry& camera = cameras[i];
        const size_t at              = ChiPhysicalCameraConfigsLayout::kEntriesAt + i * Entry::kSize;
        StoreAt(value, at + Entry::kCameraIdAt, camera.cameraId);
        StoreAt(value, at + Entry::kMasterValueAt, camera.masterValue);
        StoreAt(value, at + Entry::kActiveArrayAt, camera.activeArray);
        StoreAt(value, at + Entry::kSensorFullArrayAt, camera.sensorFullArray);
        StoreSensorMode(value, at + Entry::kSensorModeAt, camera.sensorModeIndex, camera.sensorOutputWidth,
                        camera.sensorOutputHeight);
        // The CFA word is stored here and not in StoreSensorMode, so SensorModeInfoValue leaves it
        // zero.
        StoreAt(value, at + Entry::kSensorModeAt + ChiSensorModeInfoLayout::kCfaWordAt,
                camera.sensorModeCfaWord);
        StoreAt(value, at + Entry::kActiveArrayCropWindowAt, camera.activeArrayCropWindow);
        StoreAt(value, at + Entry::kFullSizeCropWindowAt, camera.fullSizeCropWindow);
    }
    return value;
}

std::vector<uint8_t> PhysicalCameraConfigsValue(const std::vector<SimCameraEntry>& cameras)
{
    const auto count = static_cast<uint32_t>(cameras.size());
    return PhysicalCameraConfigsValue(count, cameras, count);
}

void PublishPhysicalCameraConfigs(SimHost& host, const std::vector<uint8_t>& value,
                                  std::initializer_list<uint32_t> pools)
{
    for (uint32_t pool : pools) {
        host.SetTagValue("com.qti.chi.cameraconfiguration", "PhysicalCameraConfigs", pool, 0, value.data(),
                         value.size());
    }
}

std::vector<uint8_t> SensorModeInfoValue(uint32_t modeIndex, uint32_t outputWidth, uint32_t outputHeight)
{
    std::vector<uint8_t> value(ChiSensorModeInfoLayout::kSize, 0);
    StoreSensorMode(value, 0, modeIndex, outputWidth, outputHeight);
    return value;
}

} // namespace KivSim
