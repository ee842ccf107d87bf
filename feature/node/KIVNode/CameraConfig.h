#pragma once
// One entry of the host's "PhysicalCameraConfigs" value, kept byte for byte.
// The host's layout nests the crop windows inside the sensor mode record, so
// the entry is kept as bytes and read at the positions the node relies on.
#include <cstddef>
#include <cstdint>

#include "platform/chi/ChiRecord.h"
#include "platform/chi/ChiTypes.h"

namespace Kiv {
namespace Adapter {
namespace Node {

struct CameraConfig {
    static constexpr size_t kSize                    = 984;
    static constexpr size_t kCameraIdAt              = 0;
    static constexpr size_t kMasterValueAt           = 20;
    static constexpr size_t kActiveArrayAt           = 36;
    static constexpr size_t kSensorFullArrayAt       = 88;
    static constexpr size_t kSensorModeAt            = 336;
    static constexpr size_t kSensorModeSize          = 632;
    static constexpr size_t kSensorModeIndexAt       = kSensorModeAt + 4;
    static constexpr size_t kSensorModeCfaWordAt     = kSensorModeAt + 64;
    static constexpr size_t kActiveArrayCropWindowAt = 820;
    static constexpr size_t kFullSizeCropWindowAt    = 852;

    uint8_t bytes[kSize];

    uint32_t CameraId() const { return Read<uint32_t>(kCameraIdAt); }
    int32_t MasterValue() const { return Read<int32_t>(kMasterValueAt); }
    CHIRectangle ActiveArray() const { return Read<CHIRectangle>(kActiveArrayAt); }
    CHIRectangle SensorFullArray() const { return Read<CHIRectangle>(kSensorFullArrayAt); }
    uint32_t SensorModeIndex() const { return Read<uint32_t>(kSensorModeIndexAt); }
    CHIRectangle ActiveArrayCropWindow() const { return Read<CHIRectangle>(kActiveArrayCropWindowAt); }
    CHIRectangle FullSizeCropWindow() const { return Read<CHIRectangle>(kFullSizeCropWindowAt); }
    uint8_t* SensorModeRecord() { return bytes + kSensorModeAt; }

    template <typename T> T Read(size_t at) const
    {
        static_assert(sizeof(T) <= kSize, "field larger than the entry");
        return ChiRecord::LoadAt<T>(bytes, at);
    }
};
static_assert(sizeof(CameraConfig) == CameraConfig::kSize, "a camera entry is 984 bytes");
static_assert(CameraConfig::kSensorModeAt + CameraConfig::kSensorModeSize <= CameraConfig::kSize,
              "the sensor mode record lies inside the entry");

} // namespace Node
} // namespace Adapter
} // namespace Kiv
