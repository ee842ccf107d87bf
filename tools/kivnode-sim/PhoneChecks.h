#pragma once
// The checks of sessions like a phone's, against the ground truth the
// scenario and the stand-ins' camera plan give: face boxes brought back to
// the analysis pixels of the camera that owned the frame, the face values as
// the scene scripts them, the smile decision, magic moments, the
// scene-dependent results, the tracked box across the camera switch, the
// camera-switch values in the framework's database and the bypass of the
// other camera's small image. Like the first seven, each reads only what the
// host and the framework recorded, and is "not applicable" when the
// scenario gives it nothing to look at.
#include <memory>
#include <vector>

#include "tools/kivnode-sim/SessionChecks.h"

namespace KivNodeSim {

namespace CheckName {
inline constexpr const char* kFaceBoxes    = "published face boxes on the ground truth";
inline constexpr const char* kFaceValues   = "face angles, rolls and portrait as the scene has them";
inline constexpr const char* kSmile        = "smile value published exactly when the decision says so";
inline constexpr const char* kMagicMoments = "one magic-moment value of each kind per request";
inline constexpr const char* kSceneResults =
    "live photo, stabilisation offset and monitoring follow the scene";
inline constexpr const char* kTrackedAcrossSwitch = "tracked box stays on the truth across the camera switch";
inline constexpr const char* kCameraSwitch = "camera-switch values reach the framework as the host set them";
inline constexpr const char* kSecondCameraBypass = "the other camera's small image is bypassed";
} // namespace CheckName

// One frame as these checks read it: its requests (the master camera's
// before the other camera's), what the framework found in its analysis
// image, and the camera-switch values written into the framework's database
// while it was served.
struct PhoneFrame {
    uint32_t frame = 0;
    std::vector<const RequestRecord*> requests;
    const AnalysisRecord* analysis = nullptr;
    std::vector<SwitchWrite> switchWrites;
};

// Fed every frame once, in frame order; keeps only its tally, not the frames.
class PhoneCheck {
public:
    virtual ~PhoneCheck()                         = default;
    virtual void OnFrame(const PhoneFrame& frame) = 0;
    virtual CheckResult Verdict() const           = 0;
};

// The eight checks of a scenario, in the order they are reported.
std::vector<std::unique_ptr<PhoneCheck>> MakePhoneChecks(const Scenario& scenario);

} // namespace KivNodeSim
