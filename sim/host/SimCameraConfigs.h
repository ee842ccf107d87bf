#pragma once
// The host's camera-configuration values as a host publishes them for a
// session: "PhysicalCameraConfigs" (a camera count, then one 984-byte entry
// a camera) and "sensor_mode_info". Fields go to the byte positions of
// platform/chi/ChiCameraConfig.h, the ones the node reads; what a camera
// does not set stays zero. Used by the tests, the fuzz host and the tool.
//
// Thread-safe: functions of their arguments (the publishing ones write
// through the host's store, which locks itself).
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "platform/chi/ChiTypes.h"

namespace KivSim {

class SimHost;

struct SimCameraEntry {
    uint32_t cameraId   = 0;
    int32_t masterValue = 0;
    CHIRectangle activeArray{};
    CHIRectangle sensorFullArray{};
    uint32_t sensorModeIndex    = 0;
    uint32_t sensorOutputWidth  = 0;
    uint32_t sensorOutputHeight = 0;
    uint32_t sensorModeCfaWord  = 0; // the sensor mode's CFA word; bit 8 is the CFA type
    CHIRectangle activeArrayCropWindow{};
    CHIRectangle fullSizeCropWindow{};
};

// The usual camera of a test or a session: its id, an active array at the
// origin, and the sensor mode's output size.
SimCameraEntry PlainCamera(uint32_t cameraId, uint32_t activeWidth, uint32_t activeHeight,
                           uint32_t sensorWidth, uint32_t sensorHeight);

// A value that claims `count` cameras and has room for `slots` entries, the
// given cameras first; cameras beyond `slots` are left out. Count and room
// differ where a test shows a value that claims more than it holds.
std::vector<uint8_t> PhysicalCameraConfigsValue(uint32_t count, const std::vector<SimCameraEntry>& cameras,
                                                uint32_t slots);

// The value for exactly these cameras.
std::vector<uint8_t> PhysicalCameraConfigsValue(const std::vector<SimCameraEntry>& cameras);

// The value in each of the pools given (ChiTag*PoolFlag), for request 0.
void PublishPhysicalCameraConfigs(SimHost& host, const std::vector<uint8_t>& value,
                                  std::initializer_list<uint32_t> pools);

// "sensor_mode_info" with its mode index and sensor output size.
std::vector<uint8_t> SensorModeInfoValue(uint32_t modeIndex, uint32_t outputWidth, uint32_t outputHeight);

} // namespace KivSim
