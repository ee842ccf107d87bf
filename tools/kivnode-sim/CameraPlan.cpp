/*
 * Computes which part of the scene a frame's camera shows and converts boxes between active-array
 * and image pixels. CameraPlan copies its inputs from the scenario and works out each frame on
 * request, handing a dual rig to SimDualCamera and cropping the sensor itself for a single camera.
 * The free functions take the resulting view rectangle, so a box has to be converted with the view
 * of the frame it belongs to.
 */
#include "tools/kivnode-sim/CameraPlan.h"

#include <algorithm>
#include <cmath>

namespace KivNodeSim {

CameraPlan::CameraPlan(const Scenario& s)
    : m_rig(s.cameras), m_cameraId(s.cameraId), m_sensor(s.sensor), m_frames(s.frames), m_zoom(s.zoom)
{
}

float CameraPlan::ZoomOf(uint32_t frame) const
{
    return static_cast<float>(ZoomAlong(m_zoom, frame));
}

KivSim::SimCameraFrame CameraPlan::At(uint32_t frame) const
{
    // The inner max keeps the upper bound at 1 or more for a plan without frames, since std::clamp
    // is undefined when its bounds cross.
    frame = std::clamp(frame, 1u, std::max(m_frames, 1u));
    if (m_rig == CameraRig::Dual) {
        return KivSim::SimDualCamera::FrameAt([this](uint32_t f) { return ZoomOf(f); }, m_frames, frame);
    }
    KivSim::SimCameraFrame f;
    f.master = m_cameraId;
    f.zoom   = ZoomOf(frame);
    // The centred crop of the zoom, in even sizes so that it stays centred on whole pixels.
    const double z     = std::max(1.0, static_cast<double>(f.zoom));
    // Rounding half the size and doubling it gives the even number. At 3x a width of 4000 gives
    // 666.67, then 667, then 1334, and the crop starts at (4000 - 1334) / 2 = 1333. Zooms below 1
    // count as 1, so the crop never exceeds the sensor.
    const auto width   = static_cast<int32_t>(std::lround(m_sensor.width / z / 2.0) * 2);
    const auto height  = static_cast<int32_t>(std::lround(m_sensor.height / z / 2.0) * 2);
    f.crop             = {(static_cast<int32_t>(m_sensor.width) - width) / 2,
                          (static_cast<int32_t>(m_sensor.height) - height) / 2, width, height};
    f.masterView       = f.crop;
    // The mask keeps the shift below 32, beyond which it would be undefined; camera 33 shares bit
    // 1 with camera 1.
    f.activeCameraMask = 1u << (m_cameraId & 31u);
    return f;
}

CameraPlan PlanCameras(const Scenario& s)
{
    return CameraPlan(s);
}

KivSim::SimCameraFrame CameraFrameOf(const CameraPlan& plan, uint32_t frame)
{
    return plan.At(frame);
}

std::vector<KivSim::SimSceneObject> SceneObjectsAt(const Scenario& s, uint32_t frame)
{
    std::vector<KivSim::SimSceneObject> objects;
    if (HasObject(s)) {
        const Rect box = ObjectBoxAt(s, frame);
        objects.push_back({0, {box.left, box.top, box.right, box.bottom}, s.object.brightness});
    }
    for (const SceneFace& face : s.faces) {
        const Rect box = FaceBoxAt(face, frame);
        objects.push_back({face.id, {box.left, box.top, box.right, box.bottom}, face.brightness});
    }
    return objects;
}

Rect ToImagePixels(const Rect& box, const CHIRectangle& view, const Size& size)
{
    const KivSim::SimBox p = KivSim::SimSceneView::ObjectPixels({box.left, box.top, box.right, box.bottom},
                                                                view, size.width, size.height);
    return {p.left, p.top, p.right, p.bottom};
}

ImageBox FromActiveArray(const Rect& box, const CHIRectangle& view, const Size& size)
{
    // An empty view scales to 0 instead of dividing by zero. With a view 2000 wide starting at
    // 1000 and an image 640 wide, x = 1500 maps to 500 * 0.32 = 160. Nothing is clipped, so a box
    // outside the view gets coordinates outside the image.
    const double sx = view.width > 0 ? static_cast<double>(size.width) / view.width : 0.0;
    const double sy = view.height > 0 ? static_cast<double>(size.height) / view.height : 0.0;
    return {(box.left - view.left) * sx, (box.top - view.top) * sy, (box.right - view.left) * sx,
            (box.bottom - view.top) * sy};
}

} // namespace KivNodeSim
