/*
 * Builds the two built-in sessions and answers questions about a scenario, mostly about one frame:
 * where things are, which mode, score or zoom applies, and whether a request is owed. The lookups
 * keep no state and work from their arguments alone, so they can be called for frames in any order
 * and repeat the same answer. Object and face positions share one path routine, and the touch
 * lookup builds on those positions. Footage sessions start from the default one and override parts
 * of it, so a change to the default carries over unless it is replaced there.
 */
#include "tools/kivnode-sim/Scenario.h"

#include <algorithm>

namespace KivNodeSim {
namespace {

// Scene modes 0, 19, 23 and 28 are time-monitored; 1 is an ordinary photo scene.
constexpr int32_t kUnmonitoredSceneMode = 1;

} // namespace

Scenario DefaultScenario()
{
    Scenario s;
    s.instances          = {{256, InstanceRole::Preview},
                            {257, InstanceRole::Analysis},
                            {260, InstanceRole::Preview},
                            {259, InstanceRole::Capture}};
    s.sceneModes         = {{1, 0}};
    s.object.width       = 500;
    s.object.height      = 500;
    s.object.waypoints   = {{1, 800, 700}, {100, 3000, 900}, {200, 2600, 2300}, {300, 900, 1800}};
    s.flushBeforeFrames  = {150};
    s.slowAnalysisFrames = {200};
    // A touch around where the object is on frame 30, a little larger than it.
    const Rect at30 = ObjectBoxAt(s, 30);
    // ObjectBoxAt reads `s.object`, so the path must be filled in before this point. On frame 30
    // the centre is 800 + 2200 * 29 / 99 = 1444 and 700 + 200 * 29 / 99 = 759 after rounding,
    // which makes the touch 1094, 409, 1794, 1109.
    s.touches       = {{30, {at30.left - 100, at30.top - 100, at30.right + 100, at30.bottom + 100}}};
    s.captures      = {{120, "IMG_20261224_120000.jpg"}};
    return s;
}

Scenario FootageScenario(const SceneSource& scene, uint32_t frames)
{
    Scenario s = DefaultScenario();
    s.name     = scene.kind == SceneKind::Video ? "video" : "raw dump";
    s.scene    = scene;
    s.detector = DetectorKind::Footage;
    // At least one frame, even when the caller passes 0.
    s.frames   = std::max(frames, 1u);
    auto at    = [&s](uint32_t numerator, uint32_t denominator) {
        // Multiplies before dividing to keep the fraction, and clamps to 1 because frames count
        // from 1. With 25 frames the touch falls on frame 2, the capture on 10 and the flush
        // before 12; with one frame they all fall on frame 1.
        return std::max(1u, s.frames * numerator / denominator);
    };
    const int32_t w = static_cast<int32_t>(s.sensor.width), h = static_cast<int32_t>(s.sensor.height);
    // On the default 4000x3000 sensor this is 1600 to 2400 across and 900 to 2100 down.
    s.touches           = {{at(1, 10), {w * 2 / 5, h * 3 / 10, w * 3 / 5, h * 7 / 10}}};
    s.captures          = {{at(2, 5), "IMG_20261224_120000.jpg"}};
    s.flushBeforeFrames = {at(1, 2)};
    // Detection on real pictures takes longer than the node's monitored
    // limit on most frames, and a timed-out frame's results are published a
    // request late: the session runs in a scene mode whose transforms the
    // node waits for, so that each request publishes its own frame.
    s.sceneModes         = {{1, kUnmonitoredSceneMode}};
    // Clears frame 200, inherited from the default session.
    s.slowAnalysisFrames = {};
    return s;
}

bool HasGroundTruth(const Scenario& scenario)
{
    // Decided by the source alone. HasObject does not tell footage apart, since a footage scenario
    // keeps the default's waypoints.
    return scenario.scene.kind == SceneKind::Synthetic;
}

const char* SceneKindName(SceneKind kind)
{
    switch (kind) {
    case SceneKind::Synthetic:
        return "synthetic";
    case SceneKind::Video:
        return "video";
    case SceneKind::RawDump:
        return "dump";
    }
    return "synthetic";
}

bool SceneKindFromName(const std::string& name, SceneKind* kind)
{
    // Matches against SceneKindName, so both directions share one spelling. A new kind must also
    // join this list to be found by name. On failure `*kind` is left untouched.
    for (SceneKind candidate : {SceneKind::Synthetic, SceneKind::Video, SceneKind::RawDump}) {
        if (name == SceneKindName(candidate)) {
            *kind = candidate;
            return true;
        }
    }
    return false;
}

const char* DetectorName(DetectorKind kind)
{
    return kind == DetectorKind::Footage ? "footage" : "synthetic";
}

bool DetectorFromName(const std::string& name, DetectorKind* kind)
{
    for (DetectorKind candidate : {DetectorKind::Synthetic, DetectorKind::Footage}) {
        if (name == DetectorName(candidate)) {
            *kind = candidate;
            return true;
        }
    }
    return false;
}

const char* RoleName(InstanceRole role)
{
    switch (role) {
    case InstanceRole::Analysis:
        return "analysis";
    case InstanceRole::Preview:
        return "preview";
    case InstanceRole::Capture:
        return "capture";
    }
    return "preview";
}

bool RoleFromName(const std::string& name, InstanceRole* role)
{
    for (InstanceRole candidate : {InstanceRole::Analysis, InstanceRole::Preview, InstanceRole::Capture}) {
        if (name == RoleName(candidate)) {
            *role = candidate;
            return true;
        }
    }
    return false;
}

int32_t SceneModeAt(const Scenario& scenario, uint32_t frame)
{
    int32_t mode          = 0;
    uint32_t latestChange = 0;
    for (const SceneModeChange& change : scenario.sceneModes) {
        // The latest change not after `frame` wins, so the list need not be sorted; `>=` lets the
        // later entry win when two name the same frame. With {100, 19} listed before {1, 0}, frame
        // 150 still gives 19. Before the first change the mode is 0.
        if (change.fromFrame <= frame && change.fromFrame >= latestChange) {
            mode         = change.mode;
            latestChange = change.fromFrame;
        }
    }
    return mode;
}

bool MonitoredSceneMode(int32_t mode)
{
    return mode == 0 || mode == 19 || mode == 23 || mode == 28;
}

namespace {

// a / b rounded to the nearest integer, halves away from zero; b > 0.
int64_t DivideRounded(int64_t a, int64_t b)
{
    // Integer division truncates towards zero, so negative values are negated, rounded and negated
    // back: -5 / 2 gives -((10 + 2) / 4) = -3.
    return a >= 0 ? (2 * a + b) / (2 * b) : -((-2 * a + b) / (2 * b));
}

} // namespace

namespace {

// The centre of a path on a frame. Integer arithmetic only: the ground truth
// must come out the same on every machine a recording is replayed on.
Rect BoxOnPath(const std::vector<ObjectWaypoint>& points, int32_t width, int32_t height, uint32_t frame)
{
    int64_t cx = 0, cy = 0;
    if (!points.empty()) {
        cx = points.front().centerX;
        cy = points.front().centerY;
        for (size_t i = 0; i + 1 < points.size(); ++i) {
            const ObjectWaypoint& a = points[i];
            const ObjectWaypoint& b = points[i + 1];
            // Waypoints must be in ascending frame order. Requiring `b.frame > a.frame` avoids
            // dividing by zero when two share a frame; such a pair makes the object jump on the
            // following frame.
            if (frame >= a.frame && frame <= b.frame && b.frame > a.frame) {
                const int64_t done = frame - a.frame, span = b.frame - a.frame;
                cx = a.centerX + DivideRounded(static_cast<int64_t>(b.centerX - a.centerX) * done, span);
                cy = a.centerY + DivideRounded(static_cast<int64_t>(b.centerY - a.centerY) * done, span);
                break;
            }
            // Keeps the last waypoint passed, so the box rests there once the path ends. Before
            // the first waypoint the starting value holds.
            if (frame > b.frame) {
                cx = b.centerX;
                cy = b.centerY;
            }
        }
    }
    Rect box;
    box.left   = static_cast<int32_t>(cx - width / 2);
    box.top    = static_cast<int32_t>(cy - height / 2);
    // Derived from the left edge so the size stays exact for odd widths: centre 1000 and width 301
    // give 850 to 1151.
    box.right  = box.left + width;
    box.bottom = box.top + height;
    return box;
}

bool Inside(const Rect& box, int32_t x, int32_t y)
{
    // The right and bottom edges are exclusive, so touching boxes share no pixel.
    return x >= box.left && x < box.right && y >= box.top && y < box.bottom;
}

} // namespace

Rect ObjectBoxAt(const Scenario& scenario, uint32_t frame)
{
    return BoxOnPath(scenario.object.waypoints, scenario.object.width, scenario.object.height, frame);
}

bool HasObject(const Scenario& scenario)
{
    return !scenario.object.waypoints.empty();
}

Rect FaceBoxAt(const SceneFace& face, uint32_t frame)
{
    return BoxOnPath(face.waypoints, face.width, face.height, frame);
}

int32_t SmileScoreAt(const SceneFace& face, uint32_t frame)
{
    int32_t score         = 0;
    uint32_t latestChange = 0;
    for (const SmileChange& change : face.smile) {
        if (change.fromFrame <= frame && change.fromFrame >= latestChange) {
            score        = change.score;
            latestChange = change.fromFrame;
        }
    }
    return score;
}

double ZoomAt(const Scenario& scenario, uint32_t frame)
{
    return ZoomAlong(scenario.zoom, frame);
}

double ZoomAlong(const std::vector<ZoomPoint>& points, uint32_t frame)
{
    if (points.empty()) {
        return 1.0;
    }
    double ratio = points.front().ratio;
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const ZoomPoint& a = points[i];
        const ZoomPoint& b = points[i + 1];
        if (frame >= a.frame && frame <= b.frame && b.frame > a.frame) {
            // The ratio is a double, so nothing is rounded to whole steps: from 1.0 on frame 1 to
            // 2.0 on frame 101, frame 26 gives 1.25.
            return a.ratio + (b.ratio - a.ratio) * (frame - a.frame) / (b.frame - a.frame);
        }
        if (frame > b.frame) {
            ratio = b.ratio;
        }
    }
    return ratio;
}

Rect SceneObjectBoxAt(const Scenario& scenario, int32_t id, uint32_t frame)
{
    for (const SceneFace& face : scenario.faces) {
        if (face.id == id) {
            return FaceBoxAt(face, frame);
        }
    }
    // Any id that matches no face ends here, -1 included, so callers must rule out "no object"
    // themselves.
    return ObjectBoxAt(scenario, frame);
}

int32_t TouchedObject(const Scenario& scenario)
{
    if (scenario.touches.empty()) {
        return -1;
    }
    // The first touch in list order, which need not be the earliest frame.
    const TouchRequest& touch = scenario.touches.front();
    const int32_t x           = touch.region.left + (touch.region.right - touch.region.left) / 2;
    const int32_t y           = touch.region.top + (touch.region.bottom - touch.region.top) / 2;
    for (const SceneFace& face : scenario.faces) {
        // Only the centre of the region is tested, against each face's position on the touch
        // frame. Where faces overlap, the one listed first wins.
        if (Inside(FaceBoxAt(face, touch.frame), x, y)) {
            return face.id;
        }
    }
    return HasObject(scenario) ? 0 : -1;
}

const CaptureRequest* CaptureAt(const Scenario& scenario, uint32_t frame)
{
    for (const CaptureRequest& capture : scenario.captures) {
        if (capture.frame == frame) {
            // Points into the scenario's own list, so it is valid only while the scenario lives
            // and `captures` is unchanged.
            return &capture;
        }
    }
    return nullptr;
}

bool SendsRequest(const Scenario& scenario, const ScenarioInstance& instance, uint32_t frame)
{
    for (const StreamCycle& cycle : scenario.streamCycles) {
        // Both ends are exclusive: off after 100 and on before 110 silences frames 101 to 109.
        // This comes before the role test, so a capture scripted in the gap is not owed either.
        if (frame > cycle.offAfterFrame && frame < cycle.onBeforeFrame) {
            return false; // the camera is stopped
        }
    }
    if (instance.role == InstanceRole::Capture) {
        return CaptureAt(scenario, frame) != nullptr;
    }
    return true;
}

} // namespace KivNodeSim
