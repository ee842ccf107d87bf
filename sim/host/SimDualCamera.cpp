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
    const auto height = static_cast<int32_t>(std::lround(kActiveHeight / z / 2.0) * 2);
    return {(static_cast<int32_t>(kActiveWidth) - width) / 2,
            (static_cast<int32_t>(kActiveHeight) - height) / 2, width, height};
}

CHIRectangle SimDualCamera::ViewOf(uint32_t cameraId, const CHIRectangle& crop)
{
    if (cameraId != kTeleId) {
        return crop;
    }
    if (crop.width >= kTeleView.width || crop.height >= kTeleView.height) {
        return kTeleView;
    }
    return MovedInside(crop, kTeleView);
}

std::vector<SimCameraFrame> SimDualCamera::Plan(const std::vector<float>& zoomPerFrame)
{
    std::vector<SimCameraFrame> frames(zoomPerFrame.size());
    // The master of every frame first, then the frames where it changes.
    std::vector<size_t> switches;
    uint32_t master = kWideId;
    for (size_t i = 0; i < frames.size(); ++i) {
        const uint32_t wanted = zoomPerFrame[i] >= kSwitchZoom ? kTeleId : kWideId;
        if (wanted != master && i > 0) {
            switches.push_back(i);
        }
        master           = wanted;
        frames[i].master = master;
    }
    for (size_t i = 0; i < frames.size(); ++i) {
        SimCameraFrame& f = frames[i];
        f.zoom            = zoomPerFrame[i];
        f.crop            = CropRegion(f.zoom);
        f.masterView      = ViewOf(f.master, f.crop);
        for (size_t at : switches) {
            const size_t from = at >= kTransitionFrames ? at - kTransitionFrames : 0;
            if (i >= from && i <= at + kTransitionFrames) {
                f.secondRunning = true;
            }
        }
        f.second           = f.master == kWideId ? kTeleId : kWideId;
        f.switchFlag       = f.secondRunning ? 1 : 0;
        f.secondView       = f.secondRunning ? ViewOf(f.second, f.crop) : CHIRectangle{};
        f.activeCameraMask = (1u << f.master) | (f.secondRunning ? 1u << f.second : 0u);
    }
    return frames;
}

} // namespace KivSim
