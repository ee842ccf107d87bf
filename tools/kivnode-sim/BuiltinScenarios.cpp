/*
 * Builds the scenarios that can be asked for by name and finds them in a table. Each builder
 * starts from DefaultScenario() and overwrites fields, so a field it does not mention keeps the
 * default value, and one it must not inherit has to be reset explicitly. The table holds function
 * pointers rather than finished scenarios: FindBuiltinScenario runs the builder of the matching
 * entry, and each caller gets a fresh copy to change. Touches are derived from the faces they aim
 * at, so a face must have its size and waypoints before TouchOn is called.
 */
#include "tools/kivnode-sim/BuiltinScenarios.h"

namespace KivNodeSim {
namespace {

// A face standing still at a centre.
SceneFace StillFace(int32_t id, uint8_t brightness, int32_t centerX, int32_t centerY)
{
    // A single waypoint at frame 1 gives the face nowhere to move to, so the same centre serves
    // for the whole session.
    SceneFace face;
    face.id         = id;
    face.brightness = brightness;
    face.width      = 200;
    face.height     = 240;
    face.waypoints  = {{1, centerX, centerY}};
    return face;
}

// A touch a little larger than the face's box on that frame.
TouchRequest TouchOn(const SceneFace& face, uint32_t frame)
{
    // The box is taken on the frame of the touch itself, which matters for a moving face. With 60
    // pixels added on each side, a 200 by 240 box becomes 320 by 360.
    const Rect box = FaceBoxAt(face, frame);
    return {frame, {box.left - 60, box.top - 60, box.right + 60, box.bottom + 60}};
}

// Has the exact signature BuiltinScenario::make points to, and passes the default scenario on
// unchanged.
Scenario DefaultNamed()
{
    return DefaultScenario();
}

} // namespace

Scenario DualCameraZoomScenario()
{
    Scenario s = DefaultScenario();
    s.name     = "dual-camera-zoom";
    s.description =
        "wide and tele behind one logical camera: zoom 1x to 3x and back to 1.5x, switching at 2x, "
        "look-ahead stabilisation, three faces, one tracked";
    s.cameras   = CameraRig::Dual;
    // The frame numbers used below all lie within these 240 frames; when shortening the scenario,
    // move the zoom points, the flush and the slow frame too.
    s.frames    = 240;
    s.instances = {{256, InstanceRole::Preview},
                   {257, InstanceRole::Analysis},
                   {260, InstanceRole::Preview},
                   {259, InstanceRole::Capture}};
    s.captures  = {{120, "IMG_20261224_zoom.jpg"}};
    // Pairs of frame and factor: 1x at 30 up to 3x at 130, held until 170, then down to 1.5x at
    // 220. The ramp passes the 2x switch point once in each direction, and the flush before frame
    // 150 falls into the 3x hold.
    s.zoom      = {{30, 1.0}, {130, 3.0}, {170, 3.0}, {220, 1.5}};
    s.eis       = {true, true, 0.1, 0.1};
    s.object    = {};
    // All three inside the tele's view, so that they stay in the picture at 3x.
    SceneFace left       = StillFace(1, 210, 1650, 1450);
    left.yaw             = -20;
    left.pitch           = 5;
    left.roll            = 3;
    left.rollClass       = 1;
    left.smile           = {{100, 80}};
    SceneFace middle     = StillFace(2, 225, 2050, 1380);
    middle.yaw           = 10;
    middle.roll          = -8;
    middle.rollClass     = 2;
    SceneFace right      = StillFace(3, 240, 2350, 1750);
    right.yaw            = 35;
    right.pitch          = -10;
    s.faces              = {left, middle, right};
    s.smile              = {true, {0}};
    s.bodyFace           = 1;
    s.magicMomentFrames  = {60, 120};
    // Computed from the middle face, so the touch follows when that face is moved or resized.
    s.touches            = {TouchOn(middle, 20)};
    s.flushBeforeFrames  = {150};
    s.slowAnalysisFrames = {190};
    return s;
}

Scenario SceneTourScenario()
{
    Scenario s = DefaultScenario();
    s.name     = "scene-tour";
    s.description =
        "scene modes 0, 67 (preview stabilisation offset), 73 (live photo), 5 (not monitored) and 19, "
        "with smile results in 0 and 19 only";
    s.frames    = 200;
    s.instances = {{256, InstanceRole::Preview}, {257, InstanceRole::Analysis}, {260, InstanceRole::Preview}};
    // The default's capture is dropped, because the instances above include none with the Capture
    // role.
    s.captures  = {};
    // Each pair is the first frame of a mode and the mode: 0 covers frames 1 to 39, 67 covers 40
    // to 79, 73 covers 80 to 119, 5 covers 120 to 159, and 19 the rest. The magic moments at 50,
    // 100 and 175 therefore fall into modes 67, 73 and 19, and the flush before 130 into mode 5.
    s.sceneModes         = {{1, 0}, {40, 67}, {80, 73}, {120, 5}, {160, 19}};
    s.sceneResults       = true;
    s.object             = {};
    SceneFace smiling    = StillFace(1, 215, 1500, 1300);
    smiling.smile        = {{1, 120}, {100, 40}};
    smiling.yaw          = 15;
    SceneFace other      = StillFace(2, 245, 2600, 1700);
    other.smile          = {{60, 90}};
    s.faces              = {smiling, other};
    // The list names the scene modes that have smile results, and must agree with the description
    // above.
    s.smile              = {true, {0, 19}};
    s.magicMomentFrames  = {50, 100, 175};
    s.touches            = {};
    s.flushBeforeFrames  = {130};
    s.slowAnalysisFrames = {170};
    return s;
}

Scenario FacesScenario()
{
    Scenario s = DefaultScenario();
    s.name     = "faces";
    s.description =
        "four moving faces with angles, rolls and smile scores, magic moments, one body, touch on one "
        "face, realtime stabilisation";
    // Equal to the last waypoint of the four faces, so they keep moving until the session ends.
    // Change both together.
    s.frames    = 150;
    s.captures  = {{80, "IMG_20261224_faces.jpg"}};
    // The second flag is what separates this realtime stabilisation from the look-ahead kind in
    // the dual-camera scenario, which sets it to true.
    s.eis       = {true, false, 0.1, 0.1};
    s.object    = {};
    // The waypoints are centres with their frame: the first face goes from (700, 800) on frame 1
    // to (1000, 900) on frame 150.
    auto moving = [](int32_t id, uint8_t brightness, ObjectWaypoint from, ObjectWaypoint to) {
        SceneFace face;
        face.id         = id;
        face.brightness = brightness;
        face.width      = 320;
        face.height     = 380;
        face.waypoints  = {from, to};
        return face;
    };
    SceneFace a          = moving(1, 205, {1, 700, 800}, {150, 1000, 900});
    a.yaw                = -30;
    a.pitch              = 10;
    a.roll               = 5;
    a.rollClass          = 1;
    a.smile              = {{20, 60}, {70, 0}};
    SceneFace b          = moving(2, 220, {1, 1900, 1100}, {150, 2200, 1300});
    b.yaw                = 5;
    b.roll               = -12;
    b.rollClass          = 3;
    SceneFace c          = moving(3, 235, {1, 3100, 900}, {150, 2900, 1200});
    c.yaw                = 45;
    c.pitch              = -5;
    c.smile              = {{50, 150}};
    SceneFace d          = moving(4, 250, {1, 1500, 2300}, {150, 1800, 2200});
    d.pitch              = 20;
    d.rollClass          = 2;
    s.faces              = {a, b, c, d};
    s.smile              = {true, {0}};
    s.bodyFace           = 3;
    s.magicMomentFrames  = {30, 90};
    s.touches            = {TouchOn(b, 20)};
    s.flushBeforeFrames  = {100};
    s.slowAnalysisFrames = {120};
    return s;
}

// The table is built on the first call and lives until the program ends, so the returned reference
// and the pointers in it can be kept.
const std::vector<BuiltinScenario>& BuiltinScenarios()
{
    static const std::vector<BuiltinScenario> scenarios = {
        {"default", "one camera, a bright object moving, one touch, one capture, a flush and a slow frame",
         DefaultNamed},
        {"dual-camera-zoom",
         "wide and tele camera, zoom 1x to 3x and back with the switch at 2x, stabilisation, faces",
         DualCameraZoomScenario},
        {"scene-tour",
         "scene modes 0, 67, 73, 5 and 19: live photo, stabilisation offset, smile and monitoring",
         SceneTourScenario},
        {"faces", "four faces with angles, rolls, portrait, smile, magic moments and a body, one tracked",
         FacesScenario},
    };
    return scenarios;
}

// *scenario is written only on a match; after false it still holds what the caller put there.
bool FindBuiltinScenario(const std::string& name, Scenario* scenario)
{
    for (const BuiltinScenario& builtin : BuiltinScenarios()) {
        // Compares the text, not the pointers, and is case-sensitive.
        if (name == builtin.name) {
            *scenario = builtin.make();
            return true;
        }
    }
    return false;
}

} // namespace KivNodeSim
