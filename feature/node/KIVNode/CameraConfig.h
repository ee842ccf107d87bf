#pragma once
// One entry of the host's "PhysicalCameraConfigs" value, kept byte for byte
// and read at the positions of ChiCameraConfigLayout. Every reader of a
// camera entry in the node goes through this.
#include <cstddef>
#include <cstdint>

#include "platform/chi/ChiCameraConfig.h"
#include "platform/chi/ChiRecord.h"
#include "platform/chi/ChiTypes.h"

namespace Kiv {
namespace Adapter {
namespace Node {

struct CameraConfig {
    using Layout                                     = ChiCameraConfigLayout;
    using SensorMode                                 = ChiSensorModeInfoLayout;
    static constexpr size_t kSize                    = Layout::kSize;
    static constexpr size_t kEntriesAt               = ChiPhysicalCameraConfigsLayout::kEntriesAt;
    static constexpr size_t kCountAt                 = ChiPhysicalCameraConfigsLayout::kCountAt;
    static constexpr size_t kCameraIdAt              = Layout::kCameraIdAt;
    static constexpr size_t kMasterValueAt           = Layout::kMasterValueAt;
    static constexpr size_t kActiveArrayAt           = Layout::kActiveArrayAt;
    static constexpr size_t kSensorFullArrayAt       = Layout::kSensorFullArrayAt;
    static constexpr size_t kSensorModeAt            = Layout::kSensorModeAt;
    static constexpr size_t kSensorModeSize          = SensorMode::kSize;
    static constexpr size_t kSensorModeIndexAt       = kSensorModeAt + SensorMode::kModeIndexAt;
    static constexpr size_t kSensorModeCfaWordAt     = kSensorModeAt + SensorMode::kCfaWordAt;
    static constexpr size_t kSensorOutputWidthAt     = kSensorModeAt + SensorMode::kOutputWidthAt;
    static constexpr size_t kSensorOutputHeightAt    = kSensorModeAt + SensorMode::kOutputHeightAt;
    static constexpr size_t kActiveArrayCropWindowAt = Layout::kActiveArrayCropWindowAt;
    static constexpr size_t kFullSizeCropWindowAt    = Layout::kFullSizeCropWindowAt;

    uint8_t bytes[kSize];

    uint32_t CameraId() const { return Read<uint32_t>(kCameraIdAt); }
    int32_t MasterValue() const { return Read<int32_t>(kMasterValueAt); }
    CHIRectangle ActiveArray() const { return Read<CHIRectangle>(kActiveArrayAt); }
    CHIRectangle SensorFullArray() const { return Read<CHIRectangle>(kSensorFullArrayAt); }
    uint32_t SensorModeIndex() const { return Read<uint32_t>(kSensorModeIndexAt); }
    uint32_t SensorOutputWidth() const { return Read<uint32_t>(kSensorOutputWidthAt); }
    uint32_t SensorOutputHeight() const { return Read<uint32_t>(kSensorOutputHeightAt); }
    CHIRectangle ActiveArrayCropWindow() const { return Read<CHIRectangle>(kActiveArrayCropWindowAt); }
    CHIRectangle FullSizeCropWindow() const { return Read<CHIRectangle>(kFullSizeCropWindowAt); }
    uint8_t* SensorModeRecord() { return bytes + kSensorModeAt; }

    // Entry `index` of a host value; the caller has checked that the value
    // holds it (kEntriesAt + (index + 1) * kSize bytes).
    static const uint8_t* EntryOf(const void* value, uint32_t index)
    {
        return static_cast<const uint8_t*>(value) + kEntriesAt + size_t{index} * kSize;
    }
    // A copy of entry `index`, under the same condition.
    static CameraConfig At(const void* value, uint32_t index)
    {
        return ChiRecord::LoadAt<CameraConfig>(EntryOf(value, index), 0);
    }
    // The camera count the value claims, whatever it holds.
    static uint32_t ClaimedCount(const void* value) { return ChiRecord::LoadAt<uint32_t>(value, kCountAt); }

    template <typename T> T Read(size_t at) const
    {
        static_assert(sizeof(T) <= kSize, "field larger than the entry");
        return ChiRecord::LoadAt<T>(bytes, at);
    }
};
static_assert(sizeof(CameraConfig) == CameraConfig::kSize, "a camera entry is 984 bytes");

} // namespace Node
} // namespace Adapter
} // namespace Kiv
