#include "tools/kivnode-sim/CameraPlan.h"

#include <algorithm>
#include <cmath>

namespace KivNodeSim {

std::vector<KivSim::SimCameraFrame> PlanCameras(const Scenario& s)
{
    std::vector<float> zoom;
    for (uint32_t frame = 1; frame <= s.frames; ++frame) {
        zoom.push_back(static_cast<float>(ZoomAt(s, frame)));
    }
    if (s.cameras == CameraRig::Dual) {
        return KivSim::SimDualCamera::Plan(zoom);
    }
    std::vector<KivSim::SimCameraFrame> plan(zoom.size());
    for (size_t i = 0; i < plan.size(); ++i) {
        KivSim::SimCameraFrame& f = plan[i];
        f.master                  = s.cameraId;
        f.zoom                    = zoom[i];
        // The centred crop of the zoom, in even sizes so that it stays centred on whole pixels.
        const double z     = std::max(1.0, static_cast<double>(zoom[i]));
        const auto width   = static_cast<int32_t>(std::lround(s.sensor.width / z / 2.0) * 2);
        const auto height  = static_cast<int32_t>(std::lround(s.sensor.height / z / 2.0) * 2);
        f.crop             = {(static_cast<int32_t>(s.sensor.width) - width) / 2,
                              (static_cast<int32_t>(s.sensor.height) - height) / 2, width, height};
        f.masterView       = f.crop;
        f.activeCameraMask = 1u << (s.cameraId & 31u);
    }
    return plan;
}

const KivSim::SimCameraFrame& CameraFrameOf(const std::vector<KivSim::SimCameraFrame>& plan, uint32_t frame)
{
    static const KivSim::SimCameraFrame none;
    if (plan.empty()) {
        return none;
    }
    const size_t index = frame == 0 ? 0 : std::min<size_t>(frame - 1, plan.size() - 1);
    return plan[index];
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
    const double sx = view.width > 0 ? static_cast<double>(size.width) / view.width : 0.0;
    const double sy = view.height > 0 ? static_cast<double>(size.height) / view.height : 0.0;
    return {(box.left - view.left) * sx, (box.top - view.top) * sy, (box.right - view.left) * sx,
            (box.bottom - view.top) * sy};
}

} // namespace KivNodeSim
