#pragma once
// What a host publishes about the camera before it creates the nodes, built
// by the stand-in host (SimCameraConfigs.h): the physical camera
// configuration (id, active array, the sensor mode's output size), the
// current sensor mode, and the multi-camera information of a single master
// camera.
#include <cstdint>

#include "sim/host/SimHost.h"

namespace KivNodeSim {

struct CameraSetup {
    uint32_t cameraId     = 0;
    uint32_t activeWidth  = 4000;
    uint32_t activeHeight = 3000;
    // The sensor mode's output; the whole active array unless binned or cropped.
    uint32_t sensorWidth  = 4000;
    uint32_t sensorHeight = 3000;
};

void PublishCameraConfiguration(KivSim::SimHost& host, const CameraSetup& camera);
// Sensor mode and multi-camera values the face service reads for every request.
void PublishSensorAndMultiCamera(KivSim::SimHost& host, const CameraSetup& camera);

} // namespace KivNodeSim
