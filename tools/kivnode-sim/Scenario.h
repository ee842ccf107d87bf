#pragma once
// What one `kivnode-sim run` plays: the camera, the node instances of the
// session, the frames with their settings, the moving object the stand-in
// host renders and the scripted events. Plain values; the built-in default
// is the session a phone runs for a preview with one capture.
//
// Coordinates of the object path and of touch requests are active-array
// pixels of the sensor; frames are counted from 1 (the host never uses
// frame number 0, which holds the usecase-wide values).
#include <cstdint>
#include <string>
#include <vector>

#include "sim/host/SimFootageFrame.h"

namespace KivNodeSim {

struct Size {
    uint32_t width  = 0;
    uint32_t height = 0;
};

// What a node instance receives and how the session drives it.
enum class InstanceRole {
    Analysis, // the small analysis image (instance 257)
    Preview,  // preview-sized images every frame (256, 260)
    Capture,  // full-size images on the capture frames only (259)
};

struct ScenarioInstance {
    uint32_t id       = 0;
    InstanceRole role = InstanceRole::Preview;
};

struct SceneModeChange {
    uint32_t fromFrame = 1;
    int32_t mode       = 0;
};

// The bright object: its size and the waypoints its centre passes; between
// two waypoints it moves in a straight line, after the last it stays.
struct ObjectWaypoint {
    uint32_t frame  = 1;
    int32_t centerX = 0;
    int32_t centerY = 0;
};

struct ObjectPath {
    int32_t width      = 0;
    int32_t height     = 0;
    uint8_t brightness = 235;
    std::vector<ObjectWaypoint> waypoints;
};

struct Rect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// The application asks to track what lies in `region` on `frame`.
struct TouchRequest {
    uint32_t frame = 0;
    Rect region;
};

struct CaptureRequest {
    uint32_t frame = 0;
    std::string jpegName;
};

// The stream goes off after `offAfterFrame` and on again before `onBeforeFrame`.
struct StreamCycle {
    uint32_t offAfterFrame = 0;
    uint32_t onBeforeFrame = 0;
};

// Behaviour broken on purpose in the stand-ins, to show that a check catches it.
struct DroppedRequest {
    uint32_t instance = 0;
    uint32_t frame    = 0;
};

// A host whose own definition of a node tag (from an older tag set, say)
// holds fewer values than the node's catalogue, and registers it so.
struct ShrunkTagCount {
    std::string tag;    // "section.tag"
    uint64_t count = 0; // what the host registers, below the node's count
};

// The user's zoom: between two points it changes in a straight line, after
// the last it stays.
struct ZoomPoint {
    uint32_t frame = 1;
    double ratio   = 1.0;
};

// Which camera device the host runs: one camera, or the wide and tele pair of
// the stand-in host (sim/host/SimDualCamera.h) behind one logical camera.
enum class CameraRig { Single, Dual };

// Electronic stabilisation as the host reports it: the share of the frame
// kept as margin, per axis, either by the realtime stabiliser or, with
// lookAhead, by the look-ahead stabiliser on a preview path cropped for it.
struct Stabilisation {
    bool enabled   = false;
    bool lookAhead = false;
    double marginX = 0.1;
    double marginY = 0.1;
};

struct SmileChange {
    uint32_t fromFrame = 1;
    int32_t score      = 0;
};

// A face of the scene: a flat rectangle whose brightness is its identity in
// the image, moving along its waypoints, with the values the face engine
// reports for it.
struct SceneFace {
    int32_t id         = 1;
    int32_t width      = 300;
    int32_t height     = 360;
    uint8_t brightness = 220;
    std::vector<ObjectWaypoint> waypoints;
    int32_t yaw = 0, pitch = 0, roll = 0;
    int32_t rollClass = 0;
    std::vector<SmileChange> smile; // the score from each frame on (0 before the first)
};

// What the device says about smile detection: the framework database's
// camera flags and smile mode, and the scene modes in which smile results
// are published (the host's "supportQvSEFaceAlgoSceneInfo").
struct SmileSettings {
    bool detection = false;
    std::vector<int32_t> scenes;
};

struct SceneModeRemap {
    int32_t from = -1;
    int32_t to   = -1;
};

struct Faults {
    // The framework reports its boxes scaled by this factor (1: correct).
    double detectorBoxScale = 1.0;
    std::vector<DroppedRequest> droppedRequests; // the host never sends these
    std::vector<uint32_t> bridgeInitFails;       // the framework refuses these instances' bridges
    std::vector<uint32_t> flushSkips;            // the host leaves these instances out of its flushes
    // The host moves every touch-to-track region by this many active-array
    // pixels, as one that maps the touch without the right crop origin.
    int32_t touchOffsetX = 0;
    int32_t touchOffsetY = 0;
    std::vector<ShrunkTagCount> shrunkTagCounts;
    // The framework's tracker moves the faces it reports as tracked objects by
    // this many analysis pixels to the right (the face records stay right).
    int32_t faceTrackShift = 0;
    // The framework adds this many degrees to every yaw it reports.
    int32_t yawOffset = 0;
    // The host leaves these scene modes out of the smile scene list it publishes.
    std::vector<int32_t> smileScenesDropped;
    // The framework reports every magic moment again with the next frame.
    bool magicMomentEcho = false;
    // The host reports scene mode `to` where the session is in `from`.
    SceneModeRemap sceneModeRemap;
    // On the first frames of a new master camera, the framework's tracker
    // reports the box it last found in the other camera's image.
    bool trackerHoldsOverSwitch = false;
    // The host never sets the camera-switch flag.
    bool switchFlagDropped = false;
    // The host marks the other camera's small image as the master's too.
    bool secondCameraAsMaster = false;
};

// Where the frames come from. The synthetic scene is drawn by the host from
// the object path and is its own ground truth; footage (a video file or a
// raw camera dump) has none, and its `object` goes unused.
enum class SceneKind { Synthetic, Video, RawDump };

struct SceneSource {
    SceneKind kind = SceneKind::Synthetic;
    std::string path;          // the video file, or the dump's file or folder
    KivSim::SimRawLayout dump; // a raw dump's layout
    bool loop = false;         // footage starts again at its end until the frames are played
};

// Who analyses the frames: the bright-object finder of the synthetic scene,
// or OpenCV (faces, people, the tracker) for footage.
enum class DetectorKind { Synthetic, Footage };

struct Scenario {
    std::string name = "default";
    std::string description;
    uint32_t cameraId = 0;
    Size sensor{4000, 3000};
    Size analysis{320, 240};
    Size preview{1920, 1440};
    std::vector<ScenarioInstance> instances;
    uint32_t frames = 300;
    uint32_t fps    = 30;
    std::vector<SceneModeChange> sceneModes;
    ObjectPath object;
    std::vector<uint32_t> flushBeforeFrames;
    std::vector<StreamCycle> streamCycles;
    std::vector<uint32_t> slowAnalysisFrames; // the framework overruns the monitored limit here
    uint32_t slowAnalysisMs = 60;
    std::vector<TouchRequest> touches;
    std::vector<CaptureRequest> captures;
    CameraRig cameras = CameraRig::Single;
    std::vector<ZoomPoint> zoom; // empty: 1x throughout
    Stabilisation eis;
    std::vector<SceneFace> faces;
    SmileSettings smile;
    std::vector<uint32_t> magicMomentFrames; // the framework marks a magic moment on these frames
    int32_t bodyFace = 0;                    // the face whose body the framework reports (0: none)
    // The framework also reports, with every analysis frame, a live photo
    // detection and the preview's stabilisation offset.
    bool sceneResults = false;
    Faults faults;
    SceneSource scene;
    DetectorKind detector = DetectorKind::Synthetic;
    std::string faceCascade; // empty: the one of Debian's opencv-data the build found
};

Scenario DefaultScenario();
// The default session on footage of `frames` frames, with the OpenCV
// framework and the scripted events at about the same share of the session
// as in the default (a touch at a tenth, a capture at two fifths, the flush
// half way; no scripted slow frame); the touch asks for what lies in the
// middle of the picture.
Scenario FootageScenario(const SceneSource& scene, uint32_t frames);
bool HasGroundTruth(const Scenario& scenario);
const char* SceneKindName(SceneKind kind);
bool SceneKindFromName(const std::string& name, SceneKind* kind);
const char* DetectorName(DetectorKind kind);
bool DetectorFromName(const std::string& name, DetectorKind* kind);

const char* RoleName(InstanceRole role);
bool RoleFromName(const std::string& name, InstanceRole* role);

// Scene mode, object box and the like for one frame.
int32_t SceneModeAt(const Scenario& scenario, uint32_t frame);
// The scene modes in which the node time-monitors the analysis transform.
bool MonitoredSceneMode(int32_t mode);
Rect ObjectBoxAt(const Scenario& scenario, uint32_t frame); // active-array pixels
bool HasObject(const Scenario& scenario);                   // the bright object of `object` is in the scene
Rect FaceBoxAt(const SceneFace& face, uint32_t frame);      // active-array pixels
int32_t SmileScoreAt(const SceneFace& face, uint32_t frame);
double ZoomAt(const Scenario& scenario, uint32_t frame);
double ZoomAlong(const std::vector<ZoomPoint>& points, uint32_t frame);
// The scene object the first touch request lands on: 0 for the bright
// object, a face's id, or -1 when there is no touch or it lands on nothing.
int32_t TouchedObject(const Scenario& scenario);
Rect SceneObjectBoxAt(const Scenario& scenario, int32_t id, uint32_t frame);
// Whether the session owes the instance a request on this frame (a dropped
// request is still owed: the host is at fault when it never sends it).
bool SendsRequest(const Scenario& scenario, const ScenarioInstance& instance, uint32_t frame);
const CaptureRequest* CaptureAt(const Scenario& scenario, uint32_t frame);

} // namespace KivNodeSim
