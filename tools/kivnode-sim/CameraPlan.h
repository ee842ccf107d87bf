#pragma once
// Which camera delivers each frame of a scenario and what its image shows:
// the stand-in host's camera pair (sim/host/SimDualCamera.h) for a "dual"
// scenario, the one camera otherwise, both through the user's zoom. The
// session driver publishes these values and the checks take their ground
// truth from them; both compute them here so that they cannot differ.
#include <cstdint>
#include <vector>

#include "sim/host/SimDualCamera.h"
#include "sim/host/SimSceneView.h"
#include "tools/kivnode-sim/Scenario.h"

namespace KivNodeSim {

// The request id of the other camera's small image on a transition frame: its
// own pipeline's numbering, clear of the frames a scenario can have.
constexpr uint32_t kSecondCameraRequestBase = 1u << 20;
constexpr uint32_t SecondCameraRequestId(uint32_t frame)
{
    return kSecondCameraRequestBase + frame;
}

// Framework database keys of the camera switch: the switch flag, the master
// camera id and the master camera's configuration value.
constexpr uint32_t kSwitchFlagKey   = 0x8431;
constexpr uint32_t kMasterCameraKey = 0x8432;
constexpr uint32_t kMasterValueKey  = 0x8433;
constexpr bool IsCameraSwitchKey(uint32_t key)
{
    return key == kSwitchFlagKey || key == kMasterCameraKey || key == kMasterValueKey;
}

// A scenario's camera values, computed for a frame when asked (from the
// zoom of the frames around it), so that nothing grows with the session. It
// keeps a copy of what it needs of the scenario. Thread-safe (const).
class CameraPlan {
public:
    explicit CameraPlan(const Scenario& scenario);
    // The values of a frame (those of the first for frame 0, of the last past the end).
    KivSim::SimCameraFrame At(uint32_t frame) const;

private:
    float ZoomOf(uint32_t frame) const;

    CameraRig m_rig;
    uint32_t m_cameraId;
    Size m_sensor;
    uint32_t m_frames;
    std::vector<ZoomPoint> m_zoom;
};

CameraPlan PlanCameras(const Scenario& scenario);
KivSim::SimCameraFrame CameraFrameOf(const CameraPlan& plan, uint32_t frame);

// The scene's objects on a frame, in drawing order: the bright object (id 0)
// when the scenario has one, then the faces.
std::vector<KivSim::SimSceneObject> SceneObjectsAt(const Scenario& scenario, uint32_t frame);

// A rectangle of the logical active array in the pixels of an image of
// `size` that shows `view`, as the renderer maps its pixel centres: the box
// of pixels an object of that extent covers.
Rect ToImagePixels(const Rect& box, const CHIRectangle& view, const Size& size);
// The other way, for a box the node published: active-array pixels into
// analysis-image pixels of the image that showed `view`, unrounded.
struct ImageBox {
    double left = 0, top = 0, right = 0, bottom = 0;
};
ImageBox FromActiveArray(const Rect& box, const CHIRectangle& view, const Size& size);

} // namespace KivNodeSim
