/*
 * Computes what a wide and tele pair reports on each frame from nothing but the zoom curve.
 * FrameAt picks the master from the frame's own zoom, derives the crop region and the views from
 * it, then looks at neighbouring frames for a change of master to decide whether the second camera
 * runs. Plan calls FrameAt for each frame of a zoom list; no state is carried from one frame to
 * the next, so frames can be computed in any order.
 */
#include "sim/host/SimDualCamera.h"

#include <algorithm>
#include <cmath>

namespace KivSim {
namespace {

SimCameraEntry EntryOf(uint32_t cameraId, uint32_t modeIndex, int32_t masterValue)
{
    SimCameraEntry camera  = PlainCamera(cameraId, SimDualCamera::kActiveWidth, SimDualCamera::kActiveHeight,
                                         SimDualCamera::kActiveWidth, SimDualCamera::kActiveHeight);
    camera.sensorModeIndex = modeIndex;
    camera.masterValue     = masterValue;
    camera.sensorFullArray = camera.activeArray;
    return camera;
}

// Moves `inner` (no larger than `outer`) so that it lies inside `outer`.
CHIRectangle MovedInside(CHIRectangle inner, const CHIRectangle& outer)
{
    // The size precondition keeps the upper bound at or above the lower one, which std::clamp
    // requires.
    inner.left = std::clamp(inner.left, outer.left, outer.left + outer.width - inner.width);
    inner.top  = std::clamp(inner.top, outer.top, outer.top + outer.height - inner.height);
    return inner;
}

} // namespace

std::vector<SimCameraEntry> SimDualCamera::Entries()
{
    return {EntryOf(kWideId, kWideSensorMode, kWideMasterValue),
            EntryOf(kTeleId, kTeleSensorMode, kTeleMasterValue)};
}

std::vector<uint8_t> SimDualCamera::SensorModeOf(uint32_t cameraId)
{
    // An id other than the tele's is treated as the wide, here as in MasterValueOf and ViewOf.
    return SensorModeInfoValue(cameraId == kTeleId ? kTeleSensorMode : kWideSensorMode, kActiveWidth,
                               kActiveHeight);
}

int32_t SimDualCamera::MasterValueOf(uint32_t cameraId)
{
    return cameraId == kTeleId ? kTeleMasterValue : kWideMasterValue;
}

CHIRectangle SimDualCamera::CropRegion(float zoom)
{
    const double z = std::max(1.0, static_cast<double>(zoom));
    // Even sizes keep the region centred on whole pixels.
    const auto width  = static_cast<int32_t>(std::lround(kActiveWidth / z / 2.0) * 2);
    // At zoom 3 the width is 666.67 rounded to 667 and doubled to 1334, the height 1000, which
    // puts the region at (1333, 1000).
    const auto height = static_cast<int32_t>(std::lround(kActiveHeight / z / 2.0) * 2);
    return {(static_cast<int32_t>(kActiveWidth) - width) / 2,
            (static_cast<int32_t>(kActiveHeight) - height) / 2, width, height};
}

CHIRectangle SimDualCamera::ViewOf(uint32_t cameraId, const CHIRectangle& crop)
{
    if (cameraId != kTeleId) {
        return crop;
    }
    // Reaching the tele's size in either axis gives the whole view, which also guarantees
    // MovedInside a crop that fits. At zoom 2.01 the crop (1005, 754, 1990, 1492) fits and moves
    // to (1020, 765).
    if (crop.width >= kTeleView.width || crop.height >= kTeleView.height) {
        return kTeleView;
    }
    return MovedInside(crop, kTeleView);
}

SimCameraFrame SimDualCamera::FrameAt(const std::function<float(uint32_t)>& zoomOf, uint32_t frames,
                                      uint32_t frame)
{
    auto masterOf = [&zoomOf](uint32_t f) { return zoomOf(f) >= kSwitchZoom ? kTeleId : kWideId; };
    SimCameraFrame f;
    f.master     = masterOf(frame);
    f.zoom       = zoomOf(frame);
    f.crop       = CropRegion(f.zoom);
    f.masterView = ViewOf(f.master, f.crop);
    // The master changes on frame s (from the second frame on) when its zoom
    // crosses the threshold; both run within kTransitionFrames of such a frame.
    const uint32_t first = frame > kTransitionFrames ? frame - kTransitionFrames : 1;
    // Starting at 2 keeps s - 1 a real frame. If the master changes on frame 10, frames 8 to 12
    // find that change in their window and have both cameras running.
    for (uint32_t s = std::max(first, 2u); s <= frame + kTransitionFrames && s <= frames; ++s) {
        f.secondRunning = f.secondRunning || masterOf(s) != masterOf(s - 1);
    }
    f.second           = f.master == kWideId ? kTeleId : kWideId;
    f.switchFlag       = f.secondRunning ? 1 : 0;
    f.secondView       = f.secondRunning ? ViewOf(f.second, f.crop) : CHIRectangle{};
    // One bit per camera id: 1 for the wide alone, 2 for the tele alone, 3 while both run.
    f.activeCameraMask = (1u << f.master) | (f.secondRunning ? 1u << f.second : 0u);
    return f;
}

std::vector<SimCameraFrame> SimDualCamera::Plan(const std::vector<float>& zoomPerFrame)
{
    const auto frames = static_cast<uint32_t>(zoomPerFrame.size());
    // Frames count from 1 and the vector from 0; FrameAt asks only for frames 1 to `frames`, so
    // the index stays in range.
    auto zoomOf       = [&zoomPerFrame](uint32_t f) { return zoomPerFrame[f - 1]; };
    std::vector<SimCameraFrame> plan;
    plan.reserve(frames);
    for (uint32_t frame = 1; frame <= frames; ++frame) {
        plan.push_back(FrameAt(zoomOf, frames, frame));
    }
    return plan;
}

} // namespace KivSim
