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

std::vector<CheckResult> JudgePhoneSession(const SessionRecord& record);

} // namespace KivNodeSim
