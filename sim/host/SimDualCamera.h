#pragma once
// A phone's rear camera pair as the stand-in host runs it: a wide and a tele
// camera behind one logical camera, with the user's zoom deciding which of
// them is the master.
//
// The device
//   wide  camera id 0: 4000 x 3000 active array, sensor mode 0 with a
//         4000 x 3000 output, a 79 degree horizontal field of view. Its
//         active array is the logical camera's: every region the host and the
//         application exchange is in wide active-array pixels.
//   tele  camera id 1: its own 4000 x 3000 active array, sensor mode 3 with a
//         4000 x 3000 output, about 2x the wide's focal length (a 42 degree
//         field of view). Its whole view covers the wide's rectangle
//         kTeleView = (1020, 765, 2000, 1500): half the wide's view in each
//         axis, 20 and 15 wide pixels right of and below the centre, where
//         the two lenses' axes part on a real module.
//   Each camera entry carries its id, active array, sensor mode (index,
//   output size) and its master value (byte 20 of the entry: 1 wide, 2 tele).
//
// The zoom switch
//   The user's zoom z gives the logical crop region, the centred
//   (4000 / z) x (3000 / z) rectangle of the wide's active array. Below
//   kSwitchZoom (2.0x) the wide is the master; from the first frame at or
//   above it the tele is, and it stays so until the zoom falls below the
//   threshold again. Around every change of master both cameras run for
//   kTransitionFrames frames on each side of the switch frame: the one that
//   takes over starts streaming before it, the one that hands over stops
//   after it. On those frames the switch flag is 1.
//
// What a camera shows
//   The master shows the crop region. The tele cannot show more than its own
//   view: a crop region larger than kTeleView gives the whole of it, a
//   smaller one is moved into it where it reaches past its edges. The wide
//   shows the crop region within its active array.
//
// Plain values and pure functions; thread-safe.
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/chi/ChiTypes.h"
#include "sim/host/SimCameraConfigs.h"
#include "sim/host/SimCameraFrame.h"

namespace KivSim {

class SimDualCamera {
public:
    static constexpr uint32_t kWideId           = 0;
    static constexpr uint32_t kTeleId           = 1;
    static constexpr uint32_t kWideSensorMode   = 0;
    static constexpr uint32_t kTeleSensorMode   = 3;
    static constexpr int32_t kWideMasterValue   = 1;
    static constexpr int32_t kTeleMasterValue   = 2;
    static constexpr uint32_t kActiveWidth      = 4000;
    static constexpr uint32_t kActiveHeight     = 3000;
    static constexpr float kSwitchZoom          = 2.0f;
    static constexpr uint32_t kTransitionFrames = 2;
    static constexpr CHIRectangle kTeleView{1020, 765, 2000, 1500};

    // The two entries of "PhysicalCameraConfigs", wide first.
    static std::vector<SimCameraEntry> Entries();
    // The entry's sensor mode as "sensor_mode_info" carries it.
    static std::vector<uint8_t> SensorModeOf(uint32_t cameraId);
    static int32_t MasterValueOf(uint32_t cameraId);

    // The centred crop region of a zoom (at least 1x).
    static CHIRectangle CropRegion(float zoom);
    // What camera `cameraId` shows for a crop region.
    static CHIRectangle ViewOf(uint32_t cameraId, const CHIRectangle& crop);

    // The values of one frame (from 1) of a session of `frames` frames whose
    // zoom on frame f is zoomOf(f): they depend only on the zoom of the
    // frames within kTransitionFrames of it, so a session never keeps a plan.
    static SimCameraFrame FrameAt(const std::function<float(uint32_t)>& zoomOf, uint32_t frames,
                                  uint32_t frame);
    // Every frame's values for a session whose zoom is zoomPerFrame[i] on frame i + 1.
    static std::vector<SimCameraFrame> Plan(const std::vector<float>& zoomPerFrame);
};

} // namespace KivSim
