#pragma once
// Byte positions of the host's camera-configuration values, the ones the
// node reads. The host's records nest the crop windows inside the sensor-mode
// record, so these values are kept as bytes and read at these positions with
// ChiRecord; the node (CameraConfig) and the stand-in host both take them
// from here.
#include <cstddef>
#include <cstdint>

#include "platform/chi/ChiTypes.h"

// "sensor_mode_info" (section "org.codeaurora.qcamera3.sensor_meta_data"),
// and the same record inside every camera entry.
struct ChiSensorModeInfoLayout {
    static constexpr size_t kSize           = 632;
    static constexpr size_t kModeIndexAt    = 4;
    static constexpr size_t kOutputWidthAt  = 20;
    static constexpr size_t kOutputHeightAt = 24;
    static constexpr size_t kCfaWordAt      = 64;
};

// One entry of "PhysicalCameraConfigs" (section
// "com.qti.chi.cameraconfiguration").
struct ChiCameraConfigLayout {
    static constexpr size_t kSize                    = 984;
    static constexpr size_t kCameraIdAt              = 0;
    static constexpr size_t kMasterValueAt           = 20;
    static constexpr size_t kActiveArrayAt           = 36;
    static constexpr size_t kSensorFullArrayAt       = 88;
    static constexpr size_t kSensorModeAt            = 336;
    static constexpr size_t kActiveArrayCropWindowAt = 820;
    static constexpr size_t kFullSizeCropWindowAt    = 852;
};
static_assert(ChiCameraConfigLayout::kSensorModeAt + ChiSensorModeInfoLayout::kSize <=
                  ChiCameraConfigLayout::kSize,
              "the sensor mode record lies inside the entry");
static_assert(ChiCameraConfigLayout::kFullSizeCropWindowAt + sizeof(CHIRectangle) <=
                  ChiCameraConfigLayout::kSize,
              "the crop windows lie inside the entry");

// The whole "PhysicalCameraConfigs" value: a 32-bit camera count, padding to
// eight bytes, then the entries; the host registers room for nine.
struct ChiPhysicalCameraConfigsLayout {
    static constexpr size_t kCountAt      = 0;
    static constexpr size_t kEntriesAt    = 8;
    static constexpr uint32_t kMaxEntries = 9;
    static constexpr size_t kMaxSize      = kEntriesAt + kMaxEntries * ChiCameraConfigLayout::kSize;
};
