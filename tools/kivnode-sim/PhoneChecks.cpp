/*
 * Judges what the node published, frame by frame, against what the scenario says was due.
 * MakePhoneChecks builds one Geometry from the scenario and shares it among the checks. Each check
 * takes frames through OnFrame, derives the expected value, looks up the published one in the
 * request records and notes the comparison in its own Tally; Verdict turns that tally into pass,
 * fail or not applicable. Frames must arrive in order, since SceneResults carries a countdown from
 * one to the next, and Verdict comes after the last.
 */
#include "tools/kivnode-sim/PhoneChecks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>

#include "tools/kivnode-sim/CameraPlan.h"
#include "tools/kivnode-sim/FrameworkScript.h"
#include "tools/kivnode-sim/InstanceNames.h"

namespace KivNodeSim {
namespace {

using KivSim::SimCameraFrame;

constexpr double kBound          = 2.0; // analysis pixels
// Both ends count: for a switch on frame 100, frames 95 to 105 are judged.
constexpr uint32_t kAroundSwitch = 5;   // frames on each side of a switch the tracked box is judged
// FaceBoxes looks for this class; TrackedAcrossSwitch takes the first object of any other class as
// the tracked one.
constexpr int64_t kFaceClass     = 1;

CheckResult Holds(const char* name, bool holds, const std::string& detail)
{
    return CheckResult{"", name, holds ? CheckStatus::Pass : CheckStatus::Fail, detail};
}

CheckResult NotApplicable(const char* name, const std::string& why)
{
    return CheckResult{"", name, CheckStatus::NotApplicable, why};
}

std::string Text(const Rect& r)
{
    std::ostringstream o;
    o << "[" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "]";
    return o.str();
}

std::string Text(const ImageBox& b)
{
    std::ostringstream o;
    o.precision(1);
    o << std::fixed << "[" << b.left << ", " << b.top << ", " << b.right << ", " << b.bottom << "]";
    return o.str();
}

// Each edge is compared on its own and the bound is inclusive: with a true left edge of 100, a
// published 102.0 passes and 102.1 fails, however well the other edges fit.
bool Within(const ImageBox& published, const Rect& truth)
{
    return std::abs(published.left - truth.left) <= kBound && std::abs(published.top - truth.top) <= kBound &&
           std::abs(published.right - truth.right) <= kBound &&
           std::abs(published.bottom - truth.bottom) <= kBound;
}

// Whole values only, trailing bytes are dropped. The empty case skips memcpy, since an empty
// vector may hand out a null pointer.
std::vector<int32_t> Int32Values(const PublishedValue& value)
{
    std::vector<int32_t> values(value.bytes.size() / sizeof(int32_t));
    if (!values.empty()) {
        std::memcpy(values.data(), value.bytes.data(), values.size() * sizeof(int32_t));
    }
    return values;
}

// Finds tags by the last part of their name. The leading dot makes the match cover that whole
// part, so a longer tag that merely ends in the same letters is not taken. All matches are
// returned in publishing order, which lets callers detect duplicates. The pointers refer into the
// request and hold as long as its list is unchanged.
std::vector<const PublishedValue*> AllPublished(const RequestRecord& request, const std::string& tag)
{
    std::vector<const PublishedValue*> found;
    const std::string tail = "." + tag;
    for (const PublishedValue& v : request.published) {
        if (v.name.size() >= tail.size() &&
            v.name.compare(v.name.size() - tail.size(), tail.size(), tail) == 0) {
            found.push_back(&v);
        }
    }
    return found;
}

struct TrackObject {
    int64_t id = 0, objectClass = 0;
    Rect box; // box A, active-array pixels
};

// Reads a count followed by 16 values per object, of which 0 and 1 are the id and class and 4 to 7
// the box. A missing tag gives an empty list, the same as a count of 0.
std::vector<TrackObject> AutoTrackObjects(const RequestRecord& request)
{
    std::vector<TrackObject> objects;
    const PublishedValue* v = FindPublished(request, "autoTrackInfos");
    if (v == nullptr) {
        return objects;
    }
    const std::vector<int64_t> values = Int64Values(*v);
    const int64_t n                   = values.empty() ? 0 : values[0];
    // Stops at the announced count or at the last complete object, whichever comes first. A count
    // of 2 needs 33 values; with 20 present, only the first object is read and nothing beyond the
    // vector is touched.
    for (int64_t k = 0; k < n && 1 + 16 * (k + 1) <= static_cast<int64_t>(values.size()); ++k) {
        const int64_t* f = &values[1 + 16 * k];
        objects.push_back({f[0],
                           f[1],
                           {static_cast<int32_t>(f[4]), static_cast<int32_t>(f[5]),
                            static_cast<int32_t>(f[6]), static_cast<int32_t>(f[7])}});
    }
    return objects;
}

// The ground truth the checks share: the scenario and its camera plan.
class Geometry {
public:
    // The scenario is kept by reference, so it must outlive every check that shares this object;
    // the camera plan is worked out once, here.
    explicit Geometry(const Scenario& scenario) : m_scenario(scenario), m_plan(PlanCameras(scenario)) {}

    const Scenario& S() const { return m_scenario; }
    SimCameraFrame Camera(uint32_t frame) const { return CameraFrameOf(m_plan, frame); }

    // A scene face in the master's analysis image on a frame; empty when it is not in the picture.
    Rect FaceTruth(const SceneFace& face, uint32_t frame) const
    {
        // The view is that of the master on this very frame, so the same face lands on other
        // pixels once the master changes.
        return ToImagePixels(FaceBoxAt(face, frame), Camera(frame).masterView, S().analysis);
    }

    // At least 2 pixels each way: a 2 by 2 box counts as visible, a box 1 pixel wide or an empty
    // one does not, and the checks then expect nothing for that face.
    static bool Visible(const Rect& pixels)
    {
        return pixels.right - pixels.left >= 2 && pixels.bottom - pixels.top >= 2;
    }

    // Keeps the scene's face order, on which FaceValues builds its expected lists. The pointers
    // refer into the scenario.
    std::vector<const SceneFace*> VisibleFaces(uint32_t frame) const
    {
        std::vector<const SceneFace*> faces;
        for (const SceneFace& face : S().faces) {
            if (Visible(FaceTruth(face, frame))) {
                faces.push_back(&face);
            }
        }
        return faces;
    }

    // Takes a published box from active-array pixels into analysis pixels, the space FaceTruth
    // uses, so that kBound applies to both sides of a comparison.
    ImageBox Back(const Rect& published, uint32_t frame) const
    {
        return FromActiveArray(published, Camera(frame).masterView, S().analysis);
    }

    std::vector<uint32_t> Switches() const
    {
        std::vector<uint32_t> frames;
        // Frames count from 1, and each is compared with the one before, so the first possible
        // switch is on frame 2.
        for (uint32_t frame = 2; frame <= S().frames; ++frame) {
            if (Camera(frame).master != Camera(frame - 1).master) {
                frames.push_back(frame);
            }
        }
        return frames;
    }

private:
    const Scenario& m_scenario;
    CameraPlan m_plan;
};

// The master camera's analysis request of a frame.
const RequestRecord* AnalysisRequest(const PhoneFrame& frame)
{
    // The first match is taken. A null answer means the frame had no such request that was sent,
    // and the checks treat that frame as having nothing to judge, except TrackedAcrossSwitch,
    // which counts it as a missing box.
    for (const RequestRecord* r : frame.requests) {
        if (r->instance == kAnalysisInstance && !r->secondCamera && r->sent) {
            return r;
        }
    }
    return nullptr;
}

// Keeps the first problem and counts the frames judged.
struct Tally {
    uint32_t judged = 0, good = 0;
    std::string first;
    void Note(bool ok, const std::string& problem)
    {
        ++judged;
        good += ok ? 1 : 0;
        // Only the first problem is kept, so the verdict points at where things began to go wrong
        // and stays short over a long run.
        if (!ok && first.empty()) {
            first = problem;
        }
    }
    std::string Detail(const std::string& what) const
    {
        std::string detail = std::to_string(good) + " of " + std::to_string(judged) + " " + what;
        return first.empty() ? detail : detail + "; first off: " + first;
    }
    // Nothing judged is a failure, not a pass: a check that applies but saw no usable request must
    // not look successful.
    bool Holds() const { return judged > 0 && good == judged; }
};

// A check of this file: fed the frames in order, judged at the end; `g` is the shared ground truth.
class Check : public PhoneCheck {
public:
    explicit Check(std::shared_ptr<const Geometry> geometry) : g(std::move(geometry)) {}

protected:
    // Where the scenario gives the check something to judge (`applies`), the
    // tally's verdict on `what` it judged; otherwise not applicable, and why.
    CheckResult TallyVerdict(const char* name, bool applies, const char* why, const std::string& what) const
    {
        // The detail is made up of the tally and `what`, such as "9 of 10 ..." followed by the
        // first problem if there was one.
        return applies ? Holds(name, tally.Holds(), tally.Detail(what)) : NotApplicable(name, why);
    }

    std::shared_ptr<const Geometry> g;
    Tally tally;
};

// Counts faces, not frames: two visible faces on one frame add two judgements. Objects published
// beyond the scene's visible faces are not judged.
class FaceBoxes : public Check {
public:
    using Check::Check;
    void OnFrame(const PhoneFrame& f) override
    {
        const RequestRecord* r = AnalysisRequest(f);
        if (g->S().faces.empty() || r == nullptr) {
            return;
        }
        const std::vector<TrackObject> objects = AutoTrackObjects(*r);
        for (const SceneFace* face : g->VisibleFaces(f.frame)) {
            const Rect truth     = g->FaceTruth(*face, f.frame);
            // Both fields must match, because a tracked object of another class could carry the
            // same id as a face.
            auto it              = std::find_if(objects.begin(), objects.end(), [&](const TrackObject& o) {
                return o.objectClass == kFaceClass && o.id == face->id;
            });
            const std::string at = "frame " + std::to_string(f.frame) + " face " + std::to_string(face->id);
            if (it == objects.end()) {
                tally.Note(false, at + ": not published");
                continue;
            }
            // The published box is mapped back with this frame's view. A box converted with the
            // view of the previous master would therefore be off after a switch and fail here.
            const ImageBox back = g->Back(it->box, f.frame);
            tally.Note(Within(back, truth), at + ": published " + Text(it->box) + ", in analysis pixels " +
                                                Text(back) + ", truth " + Text(truth));
        }
    }
    CheckResult Verdict() const override
    {
        return TallyVerdict(CheckName::kFaceBoxes, !g->S().faces.empty(), "the scene has no faces",
                            "face boxes within 2 analysis pixels of the camera that owned the frame");
    }
};

// Compares three tags that describe the same faces in the same order. Each request adds one
// judgement, and the comparison stops at the first tag that differs, so the message names that
// one.
class FaceValues : public Check {
public:
    using Check::Check;
    void OnFrame(const PhoneFrame& f) override
    {
        const RequestRecord* r = AnalysisRequest(f);
        if (g->S().faces.empty() || r == nullptr) {
            return;
        }
        const std::vector<const SceneFace*> faces = g->VisibleFaces(f.frame);
        const auto n                              = static_cast<int32_t>(faces.size());
        // Both lists open with the face count. Two faces make 7 angle values, the count and then
        // yaw, pitch and roll of each; the roll list has 3. With no face in view each list is a
        // single 0, which must still be published.
        std::vector<int32_t> euler{n}, rolls{n};
        for (const SceneFace* face : faces) {
            euler.insert(euler.end(), {face->yaw, face->pitch, face->roll});
            rolls.push_back(face->rollClass);
        }
        const std::string at           = "frame " + std::to_string(f.frame) + ": ";
        const PublishedValue* angles   = FindPublished(*r, "orlixFaceEulerAngles");
        const PublishedValue* rollsTag = FindPublished(*r, "orlixFaceRolls");
        const PublishedValue* portrait = FindPublished(*r, "orlixFacePortrait");
        if (angles == nullptr || rollsTag == nullptr || portrait == nullptr) {
            tally.Note(false, at + "angles, rolls or portrait not published");
            return;
        }
        const std::vector<int32_t> gotAngles = Int32Values(*angles);
        if (gotAngles != euler) {
            std::ostringstream o;
            o << at << "angles [";
            // Limits the message to the count and the first two faces, 1 + 2 * 3 values. The
            // comparison above covers the full lists.
            for (size_t i = 0; i < gotAngles.size() && i < 7; ++i) {
                o << (i ? ", " : "") << gotAngles[i];
            }
            o << "], the scene's [";
            for (size_t i = 0; i < euler.size() && i < 7; ++i) {
                o << (i ? ", " : "") << euler[i];
            }
            o << "]";
            tally.Note(false, o.str());
            return;
        }
        if (Int32Values(*rollsTag) != rolls) {
            tally.Note(false, at + "rolls differ from the scene's");
            return;
        }
        const std::vector<int32_t> rects = Int32Values(*portrait);
        // The tag has a fixed size: room for 10 rectangles of 4 values, then the face count at
        // index 40. The size is tested first because that index exists only in a complete list.
        bool ok                          = rects.size() == 41 && rects[40] == n;
        std::string problem =
            at + "portrait face count " + (rects.size() == 41 ? std::to_string(rects[40]) : "missing");
        // Face i has its edges at 4 * i to 4 * i + 3, so face 2 uses 8 to 11. Only the first 10
        // faces have a slot, and the loop ends at the first one that is off. These values are
        // already analysis pixels and need no mapping back.
        for (size_t i = 0; ok && i < faces.size() && i < 10; ++i) {
            const Rect truth = g->FaceTruth(*faces[i], f.frame);
            const Rect got{rects[4 * i], rects[4 * i + 1], rects[4 * i + 2], rects[4 * i + 3]};
            const ImageBox asBox{static_cast<double>(got.left), static_cast<double>(got.top),
                                 static_cast<double>(got.right), static_cast<double>(got.bottom)};
            if (!Within(asBox, truth)) {
                ok      = false;
                problem = at + "portrait face " + std::to_string(faces[i]->id) + " " + Text(got) +
                          ", truth " + Text(truth);
            }
        }
        tally.Note(ok, problem);
    }
    CheckResult Verdict() const override
    {
        return TallyVerdict(CheckName::kFaceValues, !g->S().faces.empty(), "the scene has no faces",
                            "requests with the scene's angles, rolls and portrait");
    }
};

// Works out from the visible faces and the scene mode whether a smile value is due, and which. A
// value published when none is due counts against the node just as a wrong or missing one does.
class Smile : public Check {
public:
    using Check::Check;
    void OnFrame(const PhoneFrame& f) override
    {
        const RequestRecord* r = AnalysisRequest(f);
        if (!g->S().smile.detection || r == nullptr) {
            return;
        }
        const std::vector<const SceneFace*> faces = g->VisibleFaces(f.frame);
        const int32_t scene                       = SceneModeAt(g->S(), f.frame);
        const std::vector<int32_t>& scenes        = g->S().smile.scenes;
        // Two conditions must meet: a face in view and a scene mode on the scenario's list.
        const bool due = !faces.empty() && std::find(scenes.begin(), scenes.end(), scene) != scenes.end();
        int32_t score = 0, id = 0;
        for (const SceneFace* face : faces) {
            // The strict comparison lets the earlier face win a tie. If no score is above 0, score
            // and id both stay 0, and a due value is then expected to be 0.
            if (SmileScoreAt(*face, f.frame) > score) {
                score = SmileScoreAt(*face, f.frame);
                id    = face->id;
            }
        }
        // The score sits in the low 8 bits and the face id from bit 16 up: score 80 of face 3
        // gives 80 + 3 * 65536 = 196688.
        const int32_t expected  = (score & 0xff) | (id << 16);
        const PublishedValue* v = FindPublished(*r, "zqFaceInfos");
        const std::string at =
            "frame " + std::to_string(f.frame) + " (scene " + std::to_string(scene) + "): ";
        // Counted before the due test, so the number in the verdict covers every smile value seen
        // on a judged request, also those published where none was due.
        m_published += v != nullptr ? 1 : 0;
        if (!due) {
            tally.Note(v == nullptr, at + "a smile value published where none is due");
            return;
        }
        const std::vector<int32_t> values = v != nullptr ? Int32Values(*v) : std::vector<int32_t>{};
        tally.Note(values.size() == 1 && values[0] == expected,
                   at + (values.empty() ? std::string("no smile value, expected ") + std::to_string(expected)
                                        : "smile value " + std::to_string(values[0]) + ", expected " +
                                              std::to_string(expected)));
    }
    CheckResult Verdict() const override
    {
        return TallyVerdict(CheckName::kSmile, g->S().smile.detection, "the device does not detect smiles",
                            "requests decided as the scene's faces and scene list say (" +
                                std::to_string(m_published) + " with a smile value)");
    }

private:
    uint32_t m_published = 0;
};

// Looks at the analysis requests of both cameras. One on a scripted frame must carry the timestamp
// and the mark exactly once; the other camera's requests must carry neither.
class MagicMoments : public Check {
public:
    using Check::Check;
    void OnFrame(const PhoneFrame& f) override
    {
        const std::vector<uint32_t>& scripted = g->S().magicMomentFrames;
        for (const RequestRecord* r : f.requests) {
            if (scripted.empty() || r->instance != kAnalysisInstance || !r->sent) {
                continue;
            }
            const std::vector<const PublishedValue*> stamps = AllPublished(*r, "magicMomentTimestamp");
            const std::vector<const PublishedValue*> marks  = AllPublished(*r, "magicMomentVideoFirstFrame");
            const std::string at =
                "frame " + std::to_string(r->frame) + (r->secondCamera ? " (other camera)" : "") + ": ";
            // Caught first because the later steps read only the first entry, and a second
            // publication would go unnoticed.
            if (stamps.size() > 1 || marks.size() > 1) {
                tally.Note(false, at + std::to_string(stamps.size()) + " timestamps and " +
                                      std::to_string(marks.size()) + " first-frame marks in one request");
                continue;
            }
            // The request's own frame number decides, and a request of the other camera is not due
            // even on a scripted frame.
            const bool due =
                !r->secondCamera && std::find(scripted.begin(), scripted.end(), r->frame) != scripted.end();
            if (!due) {
                tally.Note(stamps.empty() && marks.empty(),
                           at + "a magic moment published on a frame without one");
                continue;
            }
            const std::vector<int64_t> stamp =
                stamps.empty() ? std::vector<int64_t>{} : Int64Values(*stamps[0]);
            // The mark is compared byte for byte, so it has to be one single byte of value 1.
            const bool markOk = marks.size() == 1 && marks[0]->bytes == std::vector<uint8_t>{1};
            tally.Note(stamp.size() == 1 && stamp[0] == MagicMomentTimestampOf(g->S(), r->frame) && markOk,
                       at + "the scripted magic moment is not published once with its timestamp and mark");
        }
    }
    CheckResult Verdict() const override
    {
        return TallyVerdict(CheckName::kMagicMoments, !g->S().magicMomentFrames.empty(),
                            "the framework marks no magic moment",
                            "analysis requests with the magic moments due");
    }
};

// Holds two judgements in one tally: how often each sent request of the master published its scene
// results, and whether the analysis transform was time-monitored. One frame can therefore add
// several entries.
class SceneResults : public Check {
public:
    using Check::Check;
    void OnFrame(const PhoneFrame& f) override
    {
        if (!g->S().sceneResults) {
            return;
        }
        const int32_t scene = SceneModeAt(g->S(), f.frame);
        for (const RequestRecord* r : f.requests) {
            if (!r->sent || r->secondCamera) {
                continue;
            }
            const bool analysis                             = r->instance == kAnalysisInstance;
            const std::vector<const PublishedValue*> live   = AllPublished(*r, "livePhotoDetection");
            const std::vector<const PublishedValue*> offset = AllPublished(*r, "preview_eis_offset");
            // In scene 73 the analysis instance owes two live photo publications; otherwise each
            // request owes one. An offset is owed by the analysis instance in scene 67 and by
            // kPostIppInstance in any scene. Both counts must be exact, so an extra publication
            // fails too.
            const size_t liveDue                            = analysis && scene == 73 ? 2 : 1;
            const size_t offsetDue =
                (analysis && scene == 67) || r->instance == Kiv::Adapter::Node::kPostIppInstance ? 1 : 0;
            const std::string at = "instance " + std::to_string(r->instance) + " frame " +
                                   std::to_string(r->frame) + " (scene " + std::to_string(scene) + "): ";
            bool ok             = live.size() == liveDue && offset.size() == offsetDue;
            std::string problem = at + std::to_string(live.size()) + " live photo and " +
                                  std::to_string(offset.size()) + " offset publications, due " +
                                  std::to_string(liveDue) + " and " + std::to_string(offsetDue);
            // Of the two publications the later one has to hold the framework's values. The count
            // was checked before, so back() has an element to return.
            if (ok && analysis && scene == 73 && Int32Values(*live.back()) != LivePhotoValues(r->frame)) {
                ok      = false;
                problem = at + "the live photo values differ from the framework's";
            }
            tally.Note(ok, problem);
        }
        // The analysis transform is time-monitored only in the monitored scene
        // modes, and not on the four requests after a flush.
        const std::vector<uint32_t>& flushes = g->S().flushBeforeFrames;
        // Set ahead of the request tests below, so the countdown starts on the flush frame even if
        // that frame has no usable analysis request.
        if (std::find(flushes.begin(), flushes.end(), f.frame) != flushes.end()) {
            m_skip = 4;
        }
        const RequestRecord* r = AnalysisRequest(f);
        // Requests that did not take the framework path are not judged for monitoring and do not
        // use up the countdown.
        if (r == nullptr || r->path != RequestPath::Framework) {
            return;
        }
        // The countdown is read before it is lowered. With a flush before frame 50 and a framework
        // request on each frame in a monitored mode, 50 to 53 must be unmonitored and 54 monitored
        // again.
        const bool due = m_skip == 0 && MonitoredSceneMode(scene);
        m_skip         = m_skip > 0 ? m_skip - 1 : 0;
        tally.Note(r->monitored == due, "frame " + std::to_string(f.frame) + " (scene " +
                                            std::to_string(scene) +
                                            "): " + (r->monitored ? "monitored" : "not monitored"));
    }
    CheckResult Verdict() const override
    {
        return TallyVerdict(CheckName::kSceneResults, g->S().sceneResults,
                            "the framework reports no scene results",
                            "requests routed as their scene mode says");
    }

private:
    uint32_t m_skip = 0; // analysis requests left after a flush that are not monitored
};

class TrackedAcrossSwitch : public Check {
public:
    // The base class is built first and takes over the pointer, so the switches have to be read
    // through g; the parameter is empty by then.
    explicit TrackedAcrossSwitch(std::shared_ptr<const Geometry> geometry)
        : Check(std::move(geometry)), m_switches(g->Switches()), m_tracked(TouchedObject(g->S()))
    {
    }
    void OnFrame(const PhoneFrame& f) override
    {
        const RequestRecord* r = AnalysisRequest(f);
        // Judges only frames with an object to follow, a negative index meaning there is none, and
        // on which the analysis reported auto-track data.
        if (m_tracked < 0 || f.analysis == nullptr || !f.analysis->reportedAutoTrack) {
            return;
        }
        for (uint32_t at : m_switches) {
            // The margin is added to the frame rather than taken from the switch, because the
            // unsigned subtraction would wrap for a switch on frame 3, for example.
            if (f.frame + kAroundSwitch < at || f.frame > at + kAroundSwitch) {
                continue;
            }
            std::vector<TrackObject> objects =
                r != nullptr ? AutoTrackObjects(*r) : std::vector<TrackObject>{};
            auto it = std::find_if(objects.begin(), objects.end(),
                                   [](const TrackObject& o) { return o.objectClass != kFaceClass; });
            const std::string where =
                "frame " + std::to_string(f.frame) + " (switch on " + std::to_string(at) + ")";
            if (it == objects.end()) {
                tally.Note(false, where + ": no tracked box published");
                return;
            }
            // The expected box follows the object's scripted position through the view of this
            // frame's master, so it jumps on the switch frame exactly as the published one should.
            const Rect truth    = ToImagePixels(SceneObjectBoxAt(g->S(), m_tracked, f.frame),
                                                g->Camera(f.frame).masterView, g->S().analysis);
            const ImageBox back = g->Back(it->box, f.frame);
            tally.Note(Within(back, truth), where + ": published " + Text(back) + ", truth " + Text(truth));
            // One judgement per frame: where the ranges of two switches overlap, the earlier
            // switch takes the frame.
            return;
        }
    }
    CheckResult Verdict() const override
    {
        if (m_switches.empty()) {
            return NotApplicable(CheckName::kTrackedAcrossSwitch, "the master camera never changes");
        }
        // Kept apart from the tally's own failure to give a clearer reason than "0 of 0".
        if (tally.judged == 0) {
            return Holds(CheckName::kTrackedAcrossSwitch, false,
                         "nothing was tracked around the camera switch");
        }
        return Holds(CheckName::kTrackedAcrossSwitch, tally.Holds(),
                     tally.Detail("tracked frames around the switch within 2 analysis pixels"));
    }

private:
    std::vector<uint32_t> m_switches;
    int32_t m_tracked;
};

// The preview instances: they write the switch values and hand frames over
// with the metadata owner's sensor mode.
bool WritesSwitchValues(uint32_t id)
{
    return id == Kiv::Adapter::Node::kPostIppInstance || id == Kiv::Adapter::Node::kPreviewVideoIppInstance;
}

// Judges each frame a preview instance served on three points: the value of every switch write,
// the sensor mode handed over, and whether the needed keys were written at all. The first problem
// found stands for the frame, so a frame adds one judgement.
class CameraSwitch : public Check {
public:
    using Check::Check;
    void OnFrame(const PhoneFrame& f) override
    {
        // A frame that no preview instance served has nobody to write the values and is left out.
        const bool served = std::any_of(f.requests.begin(), f.requests.end(), [](const RequestRecord* r) {
            return r->sent && WritesSwitchValues(r->instance);
        });
        if (!served) {
            return;
        }
        const bool pair             = g->S().cameras == CameraRig::Dual;
        const SimCameraFrame camera = g->Camera(f.frame);
        const int32_t masterValue   = KivSim::SimDualCamera::MasterValueOf(camera.master);
        uint32_t flags = 0, masters = 0, values = 0;
        std::string problem;
        for (const SwitchWrite& w : f.switchWrites) {
            // What is due depends on the key: the frame's switch flag, the master's camera id, or
            // the value derived from that id.
            const int32_t due = w.key == kSwitchFlagKey     ? camera.switchFlag
                                : w.key == kMasterCameraKey ? static_cast<int32_t>(camera.master)
                                                            : masterValue;
            flags += w.key == kSwitchFlagKey ? 1 : 0;
            masters += w.key == kMasterCameraKey ? 1 : 0;
            values += w.key == kMasterValueKey ? 1 : 0;
            if (w.value != due && problem.empty()) {
                std::ostringstream o;
                o << "frame " << f.frame << ": key 0x" << std::hex << w.key << std::dec << " written "
                  << w.value << ", the host set " << due;
                problem = o.str();
            }
        }
        // The frames the preview nodes hand over carry the metadata owner's sensor mode.
        const uint32_t ownerMode =
            pair ? (camera.master == KivSim::SimDualCamera::kTeleId ? KivSim::SimDualCamera::kTeleSensorMode
                                                                    : KivSim::SimDualCamera::kWideSensorMode)
                 : 0u;
        for (const RequestRecord* r : f.requests) {
            // A request that recorded no sensor mode is passed over, not counted as wrong.
            if (problem.empty() && WritesSwitchValues(r->instance) && r->sensorMode &&
                *r->sensorMode != ownerMode) {
                problem = "frame " + std::to_string(f.frame) + ": instance " + std::to_string(r->instance) +
                          " handed over sensor mode " + std::to_string(*r->sensorMode) + ", the owner's is " +
                          std::to_string(ownerMode);
            }
        }
        // The flag and the master must be written at least once. The last term ties the master
        // value to the rig: a pair without such a write is a problem, and so is a single camera
        // with one.
        if (problem.empty() && (flags == 0 || masters == 0 || (values == 0) == pair)) {
            problem = "frame " + std::to_string(f.frame) + ": " + std::to_string(flags) + " switch-flag, " +
                      std::to_string(masters) + " master and " + std::to_string(values) +
                      " master-value writes";
        }
        tally.Note(problem.empty(), problem);
    }
    CheckResult Verdict() const override
    {
        return TallyVerdict(CheckName::kCameraSwitch,
                            std::any_of(g->S().instances.begin(), g->S().instances.end(),
                                        [](const ScenarioInstance& i) { return WritesSwitchValues(i.id); }),
                            "no instance that writes the camera-switch values (256, 260)",
                            "frames with the host's camera-switch values");
    }
};

// Expects the analysis requests of the camera that is not the master to stay away from the
// framework and still be answered.
class SecondCameraBypass : public Check {
public:
    using Check::Check;
    void OnFrame(const PhoneFrame& f) override
    {
        for (const RequestRecord* r : f.requests) {
            if (r->instance != kAnalysisInstance || !r->secondCamera) {
                continue;
            }
            const std::string at = "frame " + std::to_string(r->frame) + ": ";
            // Either sign is enough: the path the request took, or a transform made for it.
            if (r->path == RequestPath::Framework || r->transforms > 0) {
                tally.Note(false, at + "handed to the framework");
            } else if (r->servedCount != 1 || r->published.empty()) {
                tally.Note(false, at + "not served with the cached results");
            } else {
                tally.Note(true, "");
            }
        }
    }
    CheckResult Verdict() const override
    {
        // Whether the check applies follows from the requests seen, not from the scenario, so a
        // run without such requests is not applicable instead of failed.
        return TallyVerdict(
            CheckName::kSecondCameraBypass, tally.judged > 0, "only one camera delivers small images",
            "small images of the camera that is not the master bypassed, the cached results published");
    }
};

} // namespace

std::vector<std::unique_ptr<PhoneCheck>> MakePhoneChecks(const Scenario& scenario)
{
    // Shared ownership keeps the geometry alive as long as any check exists, but the scenario
    // behind it stays the caller's and must last as long.
    auto geometry = std::make_shared<const Geometry>(scenario);
    std::vector<std::unique_ptr<PhoneCheck>> checks;
    checks.push_back(std::make_unique<FaceBoxes>(geometry));
    checks.push_back(std::make_unique<FaceValues>(geometry));
    checks.push_back(std::make_unique<Smile>(geometry));
    checks.push_back(std::make_unique<MagicMoments>(geometry));
    checks.push_back(std::make_unique<SceneResults>(geometry));
    checks.push_back(std::make_unique<TrackedAcrossSwitch>(geometry));
    checks.push_back(std::make_unique<CameraSwitch>(geometry));
    checks.push_back(std::make_unique<SecondCameraBypass>(geometry));
    return checks;
}

} // namespace KivNodeSim
