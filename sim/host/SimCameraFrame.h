#pragma once
// The camera values a host sets on every request of a logical camera, the
// ones a node reads to learn which physical camera the request's image comes
// from, which camera is the master, and what part of the scene the image
// shows: the multi-camera information, the metadata owner and its sensor
// mode, the camera-switch flag and the optical-zoom master, the crop region,
// the input frame map (as the IFE's applied crop, or per port as the stream
// crop) and the applied zoom.
//
// Functions of their arguments; they write through the host's store, which
// locks itself.
#include <cstdint>
#include <vector>

#include "platform/chi/ChiTypes.h"

namespace KivSim {

class SimHost;

struct SimCameraFrame {
    uint32_t master    = 0;     // camera id of the master (and metadata owner)
    bool secondRunning = false; // the other camera of a pair runs too (a transition frame)
    uint32_t second    = 0;     // its camera id, when it runs
    int32_t switchFlag = 0;     // 1 on transition frames
    float zoom         = 1.0f;
    CHIRectangle crop{};       // the logical crop region, logical active-array pixels
    CHIRectangle masterView{}; // what the master's image shows, in the same pixels
    CHIRectangle secondView{}; // what the other camera's image shows, when it runs
    uint32_t activeCameraMask = 0;
};

struct SimCameraRequest {
    uint32_t cameraId = 0;           // the camera whose image the request carries
    bool master       = true;        // what "MasterCamera" says for it
    bool streamCrop   = false;       // the input frame map as "StreamCropInfo" (port 0), not "AppliedCrop"
    std::vector<uint8_t> sensorMode; // the metadata owner's "sensor_mode_info"
};

// The values of one request (`number`: its request id; the frame number for
// the values read by frame number, which the host keeps equal).
void PublishCameraFrame(SimHost& host, uint64_t number, const SimCameraFrame& frame,
                        const SimCameraRequest& request);

// Usecase-wide: whether the input frame map comes as the stream crop.
void PublishStreamCropEnabled(SimHost& host, bool enabled);

} // namespace KivSim
