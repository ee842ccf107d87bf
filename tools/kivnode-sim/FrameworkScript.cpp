/*
 * Plays the framework's side of every transform the scenario's instances ask for. Install gives
 * each instance a script: the analysis instance runs Analyse, which finds objects in the image,
 * delivers the findings as events and files an AnalysisRecord, while the others run Process, which
 * copies the input image to the output. Both report their timing through Account to the
 * SessionTap. The tracking window, the last tracked box and the filed records are shared between
 * calls under m_mutex, and the records leave through TakeAnalysis or TakeAnalysisOf. The scripts
 * hold a pointer to this object, so Uninstall has to run before it is destroyed.
 */
#include "tools/kivnode-sim/FrameworkScript.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

#include "platform/kiv/ZqaIppFrame.h"
#include "sim/framework/SimCameraBuffer.h"
#include "sim/framework/SimDetector.h"
#include "sim/framework/SimFaceEvents.h"
#include "tools/kivnode-sim/SessionTap.h"

namespace KivNodeSim {
namespace {

constexpr const char* kCaptureSection = "com.zentavo.capture.metadata";
constexpr int64_t kTrackedObjectId    = 7;
// Not a face: face boxes are steadied by the node once they stop changing
// zoom or scene, which is a different behaviour from following an object.
constexpr int64_t kTrackedObjectClass = 2;
constexpr int32_t kTrackingMargin     = 12; // analysis pixels around the last box

// Gives nullptr for a missing frame and for one without buffers, so callers need a single test.
// The returned pointer shares ownership of the buffer.
std::shared_ptr<ZqCamera::ICameraBuffer> FirstBuffer(const std::shared_ptr<ZqCamera::Frame>& frame)
{
    if (!frame) {
        return nullptr;
    }
    std::vector<std::shared_ptr<ZqCamera::ICameraBuffer>> buffers = frame->getCameraBuffers();
    return buffers.empty() ? nullptr : buffers.front();
}

// Scales about the image origin and not about the box's centre, so the box moves as well as grows:
// a factor of 1.1 turns left 100 and right 200 into 110 and 220. Whatever else the detection
// carries is kept by the copy.
KivSim::SimDetection Scaled(const KivSim::SimDetection& box, double factor)
{
    KivSim::SimDetection out = box;
    out.left                 = static_cast<int32_t>(std::lround(box.left * factor));
    out.top                  = static_cast<int32_t>(std::lround(box.top * factor));
    out.right                = static_cast<int32_t>(std::lround(box.right * factor));
    out.bottom               = static_cast<int32_t>(std::lround(box.bottom * factor));
    return out;
}

// The sensor mode the node set on the frame it handed over.
std::optional<uint32_t> SensorModeOf(const KivSim::TransformContext& context)
{
    if (!context.input) {
        return std::nullopt;
    }
    // Stays 0 if the call leaves it untouched; an empty result is kept for a context without an
    // input frame.
    unsigned int mode = 0;
    context.input->GetSensorModeIndex(&mode);
    return mode;
}

// The body below a face: as wide as the face, three faces tall, within the image.
KivSim::SimDetection BodyBelow(const KivSim::SimDetection& face, const Size& image)
{
    KivSim::SimDetection body = face;
    body.top                  = std::min(face.bottom, static_cast<int32_t>(image.height));
    // A face from 100 to 140 in an image 200 high would give a body down to 260, which is cut to
    // 200.
    body.bottom = std::min(face.bottom + 3 * (face.bottom - face.top), static_cast<int32_t>(image.height));
    return body;
}

} // namespace

// Nanoseconds since frame 0. Multiplying before dividing, in 64 bits, keeps the fraction of a
// second: frame 1 at 30 fps gives 33333333. The scenario's fps must not be zero.
int64_t MagicMomentTimestampOf(const Scenario& scenario, uint32_t frame)
{
    return static_cast<int64_t>(frame) * 1000000000LL / scenario.fps;
}

// Depends on the frame number alone, so the values sent for a frame can be computed again to
// compare with what was published. Frame 10 gives 10, 1, 3.
std::vector<int32_t> LivePhotoValues(uint32_t frame)
{
    return {static_cast<int32_t>(frame), 1, static_cast<int32_t>(frame % 7)};
}

// Two values change with the frame and two stay fixed: frame 4 gives 2, -1, 1.5, -1.5.
std::vector<double> PreviewEisOffsetValues(uint32_t frame)
{
    return {0.5 * frame, -0.25 * frame, 1.5, -1.5};
}

// The tag id is looked up once here; PublishedTouch compares every published value with it.
FrameworkScript::FrameworkScript(const Scenario& scenario, const KivSim::SimHost& host)
    : m_scenario(scenario), m_tryUserTrackTag(host.TagId(kCaptureSection, "tryUserTrackObj"))
{
}

void FrameworkScript::Install()
{
    for (const ScenarioInstance& instance : m_scenario.instances) {
        KivSim::TransformScript script;
        script.onCallerThread = [](uint32_t id) { SessionTap::Instance().WatchThisThread(id); };
        if (instance.role == InstanceRole::Analysis) {
            // Analysis only reads the image, so it asks for no output and returns the input frame.
            // The other role asks for an output frame, because Process needs one to copy into.
            script.action      = [this](KivSim::TransformContext& context) { Analyse(context); };
            script.returnFrame = KivSim::TransformScript::Return::Input;
        } else {
            script.requestOutput = true;
            script.action        = [this](KivSim::TransformContext& context) { Process(context); };
            script.returnFrame   = KivSim::TransformScript::Return::Output;
        }
        KivSim::SimFramework::SetTransformScript(instance.id, std::move(script));
    }
}

// Overwrites each script with an empty one, which drops the lambdas that captured this object.
void FrameworkScript::Uninstall()
{
    for (const ScenarioInstance& instance : m_scenario.instances) {
        KivSim::SimFramework::SetTransformScript(instance.id, KivSim::TransformScript{});
    }
}

// Swapping with an empty map holds the lock only briefly and leaves m_analysis ready for later
// frames.
std::map<uint32_t, AnalysisRecord> FrameworkScript::TakeAnalysis()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::map<uint32_t, AnalysisRecord> taken;
    taken.swap(m_analysis);
    return taken;
}

// Takes the record out of the map and moves it to the caller, so a second call for the same frame
// gives nothing, and taking each frame as it completes keeps the map from growing.
std::optional<AnalysisRecord> FrameworkScript::TakeAnalysisOf(uint32_t frame)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto node = m_analysis.extract(frame);
    if (node.empty()) {
        return std::nullopt;
    }
    return std::optional<AnalysisRecord>(std::move(node.mapped()));
}

std::optional<std::vector<int64_t>> FrameworkScript::PublishedTouch(uint32_t instance) const
{
    // The track request as the node published it for the frame in hand: what
    // it set while serving this request, before it handed the frame over.
    std::optional<std::vector<int64_t>> seen;
    SessionTap::Instance().WithServingRequest(instance, [&](RequestRecord& request) {
        for (const PublishedValue& value : request.published) {
            // A value shorter than eight 64-bit integers, 64 bytes, is passed over, since the copy
            // below reads that much. If several match, the last one published wins.
            if (value.hostId == m_tryUserTrackTag && value.bytes.size() >= 8 * sizeof(int64_t)) {
                std::vector<int64_t> values(8);
                // Copied rather than cast, because a byte buffer need not be aligned for int64_t.
                std::memcpy(values.data(), value.bytes.data(), 8 * sizeof(int64_t));
                seen = values;
            }
        }
    });
    return seen;
}

// Books a finished transform on the request being served and draws its spans: one on the
// framework's track, and one on the calling thread's track when that is not the request's host
// thread.
void FrameworkScript::Account(uint32_t instance, uint32_t frame, Clock start, Clock end,
                              const std::string& what, const KivSim::TransformContext& context)
{
    SessionTap& tap = SessionTap::Instance();
    const std::string worker =
        tap.TrackOf(std::this_thread::get_id(), "framework " + std::to_string(instance));
    const std::string caller = tap.TrackOf(context.callerThread, "pool worker " + std::to_string(instance));
    std::string hostTrack;
    tap.WithServingRequest(instance, [&](RequestRecord& request) {
        // If the transform of frame 12 ends while the instance is already serving frame 13, its
        // time must not be added to 13. A frame of 0 means the tap named none, and the request in
        // hand is then accepted. After an early return hostTrack stays empty, so the caller's span
        // below is still drawn.
        if (frame != 0 && request.frame != frame) {
            return; // the instance's host thread has gone on to a later request
        }
        // Added and not assigned, so several transforms for one request sum up.
        request.frameworkTime += end - start;
        request.transformThread = caller;
        // A transform counts as monitored when a thread other than the request's own host thread
        // called it.
        request.monitored       = caller != request.hostThread;
        hostTrack               = request.hostThread;
    });
    tap.Span(worker, what, "framework", start, end, {{"frame", frame}, {"instance", instance}});
    if (caller != hostTrack) {
        tap.Span(caller, "TransformFrame", "node pool", start, end,
                 {{"frame", frame}, {"instance", instance}});
    }
    tap.TransformEnded(instance, frame, worker, caller, start, end);
}

// Looks for each scripted face by its brightness. A face that is not found is left out, so the
// result can be shorter than the scenario's list, but it keeps the list's order.
std::vector<KivSim::SimFace> FrameworkScript::FindFaces(const ZqCamera::ICameraBuffer& buffer,
                                                        uint32_t frame) const
{
    std::vector<KivSim::SimFace> faces;
    for (const SceneFace& script : m_scenario.faces) {
        std::optional<KivSim::SimDetection> found =
            KivSim::SimDetector::DetectLevel(buffer, script.brightness);
        if (!found) {
            continue;
        }
        KivSim::SimFace face;
        face.id         = script.id;
        face.box        = *found;
        // The scripted fault changes only the reported yaw; the box stays as detected.
        face.yaw        = script.yaw + m_scenario.faults.yawOffset;
        face.pitch      = script.pitch;
        face.roll       = script.roll;
        face.rollClass  = script.rollClass;
        face.smileScore = SmileScoreAt(script, frame);
        faces.push_back(face);
    }
    return faces;
}

bool FrameworkScript::MagicMomentOn(uint32_t frame) const
{
    const std::vector<uint32_t>& frames = m_scenario.magicMomentFrames;
    const bool scripted                 = std::find(frames.begin(), frames.end(), frame) != frames.end();
    // With the echo fault and frame 50 scripted, frame 51 reports a moment too. The test for frame
    // > 1 comes before the subtraction, so frame 0 cannot wrap around.
    const bool echoed                   = m_scenario.faults.magicMomentEcho && frame > 1 &&
                        std::find(frames.begin(), frames.end(), frame - 1) != frames.end();
    return scripted || echoed;
}

// Runs one analysis: reads the touch the node published, detects, queues the events, delivers them
// together, then files the record and the timing. Scripted faces, a single object and played
// footage take different paths to the detections but share the delivery at the end.
void FrameworkScript::Analyse(KivSim::TransformContext& context)
{
    SessionTap& tap       = SessionTap::Instance();
    const Clock start     = tap.Now();
    const uint32_t served = tap.TransformBegan(context.instanceId, start);
    // Without a frame from the tap, the input frame's own number is used for the record and the
    // script lookups. Account still gets the tap's value, because it treats 0 as unknown.
    const uint32_t frame =
        served != 0 ? served : static_cast<uint32_t>(context.input ? context.input->getFrameNum(0) : 0);
    // Only the master camera's images are tracked and kept as the frame's analysis.
    bool master           = true;
    uint32_t camera       = 0;
    const auto sensorMode = SensorModeOf(context);
    // If no request is being served, the defaults stand and the image counts as the master's.
    tap.WithServingRequest(context.instanceId, [&](RequestRecord& request) {
        master             = !request.secondCamera;
        camera             = request.camera;
        request.sensorMode = sensorMode;
    });

    AnalysisRecord record;
    record.frame     = frame;
    record.slow      = std::find(m_scenario.slowAnalysisFrames.begin(), m_scenario.slowAnalysisFrames.end(),
                                 frame) != m_scenario.slowAnalysisFrames.end();
    record.touchSeen = PublishedTouch(context.instanceId);

    std::optional<KivSim::SimSearchWindow> window;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A new touch replaces the window being followed; values 2 to 5 are its left, top, right
        // and bottom. Without a touch, the window left by the previous detection stays in use.
        if (record.touchSeen && master) {
            const std::vector<int64_t>& t = *record.touchSeen;
            m_tracking = KivSim::SimSearchWindow{static_cast<int32_t>(t[2]), static_cast<int32_t>(t[3]),
                                                 static_cast<int32_t>(t[4]), static_cast<int32_t>(t[5])};
        }
        // Copied under the lock so that the detection further down can run without holding it.
        window = m_tracking;
    }
    std::shared_ptr<ZqCamera::Frame> input = std::static_pointer_cast<ZqCamera::Frame>(context.input);
    std::shared_ptr<ZqCamera::ICameraBuffer> buffer = FirstBuffer(input);
    std::vector<KivSim::SimFace> faces;
    if (buffer && m_footage == nullptr && !m_scenario.faces.empty()) {
        faces = FindFaces(*buffer, frame);
    } else if (buffer && m_footage == nullptr) {
        record.detection = KivSim::SimDetector::Detect(*buffer);
    }
    std::vector<std::shared_ptr<Kiv::IEvent>> events;
    auto deliver = [&events](ZqCamera::EventMeta meta) {
        events.push_back(KivSim::SimFramework::MakeMetaEvent(Kiv::KIV_EVENT_METADATA, std::move(meta)));
    };
    if (m_footage != nullptr) {
        if (buffer) {
            events = AnalyseFootage(*buffer, record);
        }
    } else if (record.detection) {
        // record.detection keeps what was really found, while reportedBox is what the node is
        // told; a detectorBoxScale other than 1 makes the two differ.
        record.reportedBox   = Scaled(*record.detection, m_scenario.faults.detectorBoxScale);
        record.reportedFaces = {record.reportedBox};
        deliver(KivSim::SimDetector::FaceRectsEvent({record.reportedBox}));
    }
    // These events go out even when no face was found in this image, with an empty list, as long
    // as the scenario scripts faces.
    if (!m_scenario.faces.empty()) {
        deliver(KivSim::SimFaceEvents::FaceRects(faces));
        deliver(KivSim::SimFaceEvents::EulerAngles(faces));
        deliver(KivSim::SimFaceEvents::Rolls(faces));
        deliver(KivSim::SimFaceEvents::Portrait(faces));
        for (const KivSim::SimFace& face : faces) {
            record.reportedFaces.push_back(face.box);
            if (face.id == m_scenario.bodyFace) {
                const KivSim::SimDetection body = BodyBelow(face.box, m_scenario.analysis);
                record.reportedBodies.push_back(body);
                deliver(KivSim::SimFaceEvents::HumanBody(face.id, body));
            }
        }
    }
    std::vector<KivSim::SimTrackedObject> tracked;
    // Follows the object inside the window only. Images of the second camera are skipped, so they
    // can neither move the window nor lose the object.
    if (m_footage == nullptr && window && buffer && master) {
        std::optional<KivSim::SimDetection> found = KivSim::SimDetector::Detect(*buffer, window);
        std::lock_guard<std::mutex> lock(m_mutex);
        if (found) {
            if (!record.detection) {
                record.detection = found; // the faces' scene: the tracked face is the frame's detection
            }
            record.reportedBox       = Scaled(*found, m_scenario.faults.detectorBoxScale);
            record.reportedAutoTrack = true;
            // The next search covers the found box plus 12 pixels on each side: 100, 80, 140, 120
            // becomes 88, 68, 152, 132. It starts from the found box, not the reported one, so the
            // scripted faults do not lead the search astray.
            m_tracking =
                KivSim::SimSearchWindow{found->left - kTrackingMargin, found->top - kTrackingMargin,
                                        found->right + kTrackingMargin, found->bottom + kTrackingMargin};
            // A tracker that does not hand over between cameras keeps, on the
            // first frame of a new master, the box of the other camera's image.
            if (m_scenario.faults.trackerHoldsOverSwitch && m_lastTracked && camera != m_lastTrackedCamera) {
                record.reportedBox = *m_lastTracked;
            }
            // Updated after the comparison above, with the new camera and its own box, so a held
            // box lasts for one frame: on the next one the cameras match again.
            m_lastTracked       = Scaled(*found, m_scenario.faults.detectorBoxScale);
            m_lastTrackedCamera = camera;
            tracked.push_back({record.reportedBox, kTrackedObjectId, kTrackedObjectClass});
        } else {
            m_tracking.reset(); // lost it; wait for the next touch
        }
    }
    if (!m_scenario.faces.empty()) {
        // A copy, so that the shift shows only in the auto-track event; the face events already
        // queued and the record keep the real boxes. Left and right move together, which keeps the
        // width.
        std::vector<KivSim::SimFace> trackedFaces = faces;
        for (KivSim::SimFace& face : trackedFaces) {
            face.box.left += m_scenario.faults.faceTrackShift;
            face.box.right += m_scenario.faults.faceTrackShift;
        }
        deliver(KivSim::SimFaceEvents::AutoTrack(tracked, trackedFaces));
    } else if (!tracked.empty()) {
        deliver(
            KivSim::SimDetector::AutoTrackEvent(tracked.front().box, kTrackedObjectId, kTrackedObjectClass));
    } else if (!record.reportedAutoTrack) {
        // The tracker reports every frame, also when it follows nothing.
        deliver(KivSim::SimDetector::EmptyAutoTrackEvent());
    }
    // A moment is sent as two events, and its timestamp is that of the current frame, also for an
    // echoed one.
    if (MagicMomentOn(frame)) {
        deliver(KivSim::SimFaceEvents::MagicMomentTimestamp(MagicMomentTimestampOf(m_scenario, frame)));
        deliver(KivSim::SimFaceEvents::MagicMomentFirstFrame(1));
    }
    if (m_scenario.sceneResults) {
        deliver(KivSim::SimFaceEvents::LivePhoto(LivePhotoValues(frame)));
        deliver(KivSim::SimFaceEvents::PreviewEisOffset(PreviewEisOffsetValues(frame)));
    }
    // Events are only queued up to here and go out together, in the order queued, so that
    // detection and delivery can be timed as separate spans.
    const Clock detected = tap.Now();
    for (const std::shared_ptr<Kiv::IEvent>& event : events) {
        KivSim::SimFramework::DeliverEvent(event);
    }
    const Clock delivered = tap.Now();
    // The scripted delay comes after the delivery: the node has its results on time, but the
    // transform returns late and the wait counts as framework time.
    if (record.slow) {
        std::this_thread::sleep_for(std::chrono::milliseconds(m_scenario.slowAnalysisMs));
    }
    const Clock end = tap.Now();
    // Only the master's record is filed, since both cameras' images can share a frame number and
    // the second would overwrite the first. It is filed before Account tells the tap that the
    // transform ended, so a reader acting on that finds it.
    if (master) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_analysis[frame] = record;
    }
    // The transform first: a reader meets the enclosing span before its parts.
    Account(context.instanceId, served, start, end, "transform", context);
    const std::string worker = tap.TrackOf(std::this_thread::get_id(), "framework 257");
    tap.Span(worker, "detect", "framework", start, detected);
    tap.Span(worker, "deliver events", "framework", detected, delivered, {{"events", events.size()}});
    if (record.slow) {
        tap.Span(worker, "slow analysis (scripted)", "framework", delivered, end);
    }
}

// Lets the footage analyser find faces, bodies and the followed object, fills the record and
// returns the events for Analyse to deliver. It takes m_mutex itself, so the caller must not hold
// it.
std::vector<std::shared_ptr<Kiv::IEvent>>
FrameworkScript::AnalyseFootage(const ZqCamera::ICameraBuffer& buffer, AnalysisRecord& record)
{
    FootageFindings found;
    {
        // Held for the whole analysis, so that two transforms never run m_footage at the same
        // time.
        std::lock_guard<std::mutex> lock(m_mutex);
        found = m_footage->Analyse(buffer, record.touchSeen);
    }
    // Findings beyond the detector's limits are cut from the end of each list. The events are
    // built from the cut lists, so the record shows exactly what was reported.
    const size_t faces    = std::min(found.faces.size(), KivSim::SimDetector::kMaxFaces);
    const size_t bodies   = std::min(found.bodies.size(), KivSim::SimDetector::kMaxBodies);
    record.reportedFaces  = {found.faces.begin(), found.faces.begin() + static_cast<std::ptrdiff_t>(faces)};
    record.reportedBodies = {found.bodies.begin(),
                             found.bodies.begin() + static_cast<std::ptrdiff_t>(bodies)};
    // The framework reports faces and bodies every frame, also when it finds none.
    std::vector<std::shared_ptr<Kiv::IEvent>> events{
        KivSim::SimFramework::MakeMetaEvent(Kiv::KIV_EVENT_METADATA,
                                            KivSim::SimDetector::FaceRectsEvent(record.reportedFaces)),
        KivSim::SimFramework::MakeMetaEvent(Kiv::KIV_EVENT_METADATA,
                                            KivSim::SimDetector::HumanBodyEvent(record.reportedBodies))};
    // When nothing is followed, no auto-track event is added here; Analyse sees reportedAutoTrack
    // unset and sends the empty one.
    if (found.tracked) {
        record.reportedBox       = *found.tracked;
        record.reportedAutoTrack = true;
        events.push_back(KivSim::SimFramework::MakeMetaEvent(
            Kiv::KIV_EVENT_METADATA,
            KivSim::SimDetector::AutoTrackEvent(record.reportedBox, kTrackedObjectId, kTrackedObjectClass)));
    }
    return events;
}

// Serves the instances that are not analysis by copying the input's luma rows into the output
// buffer, and notes on the request whether that happened.
void FrameworkScript::Process(KivSim::TransformContext& context)
{
    SessionTap& tap       = SessionTap::Instance();
    const Clock start     = tap.Now();
    const uint32_t served = tap.TransformBegan(context.instanceId, start);
    std::shared_ptr<ZqCamera::ICameraBuffer> in =
        FirstBuffer(std::static_pointer_cast<ZqCamera::Frame>(context.input));
    std::shared_ptr<ZqCamera::ICameraBuffer> out = FirstBuffer(context.output);
    bool wrote                                   = false;
    // With a buffer or its address missing, nothing is copied; the transform still completes, and
    // the span's name tells the two cases apart.
    if (in && out && in->GetAddr() != nullptr && out->GetAddr() != nullptr) {
        KivSim::CopyLumaRows(*in, *out);
        wrote = true;
    }
    const Clock end = tap.Now();
    {
        const auto sensorMode = SensorModeOf(context);
        tap.WithServingRequest(context.instanceId, [&](RequestRecord& request) {
            request.sensorMode        = sensorMode;
            // Once one transform of the request has written the output, a later one that could not
            // write does not clear the mark.
            request.outputByFramework = request.outputByFramework || wrote;
        });
    }
    Account(context.instanceId, served, start, end,
            wrote ? "process into output" : "process (no output buffer)", context);
}

} // namespace KivNodeSim
