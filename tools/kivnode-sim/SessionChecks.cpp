#include "tools/kivnode-sim/SessionChecks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

#include "platform/chi/ChiLog.h"
#include "sim/host/SimHostLog.h"
#include "tools/kivnode-sim/CameraPlan.h"
#include "tools/kivnode-sim/PhoneChecks.h"
#include "tools/kivnode-sim/RoundTrip.h"

namespace KivNodeSim {
namespace {

constexpr uint32_t kAnalysisInstance = 257;
constexpr const char* kAutoTrackTag  = "com.zentavo.capture.metadata.autoTrackInfos";

bool EndsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

CheckResult Result(const char* name, bool holds, const std::string& detail)
{
    return CheckResult{name, holds ? CheckStatus::Pass : CheckStatus::Fail, detail};
}

CheckResult NotApplicable(const char* name, const std::string& why)
{
    return CheckResult{name, CheckStatus::NotApplicable, why};
}

bool Has(const std::vector<uint32_t>& frames, uint32_t frame)
{
    return std::find(frames.begin(), frames.end(), frame) != frames.end();
}

std::string Where(const RequestRecord& r)
{
    return "instance " + std::to_string(r.instance) + " frame " + std::to_string(r.frame);
}

CheckResult CheckServedOnce(const SessionRecord& record)
{
    uint32_t good = 0, notSent = 0, refused = 0, unserved = 0, twice = 0;
    std::string first;
    for (const RequestRecord& r : record.requests) {
        std::string problem;
        if (r.path == RequestPath::NotSent) {
            ++notSent;
            problem = "never sent by the host";
        } else if (r.path == RequestPath::Refused) {
            ++refused;
            problem = "refused (the process call answered " +
                      std::to_string(r.calls.empty() ? 0 : r.calls.back().result) + ")";
        } else if (r.path == RequestPath::Unserved || r.servedCount != 1) {
            ++unserved;
            problem = "not served (the node kept reporting dependencies)";
        } else if (r.transforms > 1) {
            ++twice;
            problem = "handed to the framework " + std::to_string(r.transforms) + " times";
        } else {
            ++good;
        }
        if (!problem.empty() && first.empty()) {
            first = Where(r) + ": " + problem;
        }
    }
    std::ostringstream detail;
    detail << good << " of " << record.requests.size() << " requests served once";
    if (notSent + refused + unserved + twice > 0) {
        detail << "; " << notSent << " never sent, " << refused << " refused, " << unserved << " not served, "
               << twice << " processed more than once; first: " << first;
    }
    if (record.aborted) {
        detail << "; the session stopped: " << record.abortReason;
    }
    // A node that was never made, or did not go cleanly, served nothing it owed.
    bool nodesCameAndWent = true;
    for (const ScenarioInstance& instance : record.scenario.instances) {
        auto created   = record.createResults.find(instance.id);
        auto destroyed = record.destroyResults.find(instance.id);
        if (created == record.createResults.end() || created->second != 0) {
            detail << "; instance " << instance.id << " was not created (result "
                   << (created == record.createResults.end() ? -1 : created->second) << ")";
            nodesCameAndWent = false;
        } else if (!record.aborted && (destroyed == record.destroyResults.end() || destroyed->second != 0)) {
            detail << "; instance " << instance.id << " was not destroyed cleanly";
            nodesCameAndWent = false;
        }
    }
    const bool holds =
        nodesCameAndWent && !record.aborted && !record.requests.empty() && good == record.requests.size();
    return Result(CheckName::kServedOnce, holds, detail.str());
}

CheckResult CheckNoError(const SessionRecord& record)
{
    if (record.nodeErrors == 0) {
        return Result(CheckName::kNoNodeError, true, "no ERROR line");
    }
    std::string first;
    for (const LogLine& line : record.nodeLog) {
        if (line.message.compare(0, 7, "[ERROR]") == 0 || line.message.compare(0, 11, "E [ChiNode]") == 0) {
            first = line.message;
            break;
        }
    }
    while (!first.empty() && first.back() == '\n') {
        first.pop_back();
    }
    return Result(CheckName::kNoNodeError, false,
                  std::to_string(record.nodeErrors) + " ERROR lines; first: " + first);
}

CheckResult CheckTrackedBox(const SessionRecord& record)
{
    const Scenario& s   = record.scenario;
    uint32_t detections = 0;
    for (const auto& entry : record.analysis) {
        detections += entry.second.reportedAutoTrack ? 1 : 0;
    }
    if (detections == 0) {
        if (s.touches.empty()) {
            return NotApplicable(CheckName::kTrackedBox, "nothing is tracked without a touch request");
        }
        return Result(CheckName::kTrackedBox, false, "the framework never tracked the object");
    }
    const std::vector<BoxError> errors = TrackedBoxErrors(record);
    const int32_t toleranceX           = static_cast<int32_t>(2 * s.sensor.width / s.analysis.width);
    const int32_t toleranceY           = static_cast<int32_t>(2 * s.sensor.height / s.analysis.height);
    uint32_t within = 0, missing = 0;
    std::string first;
    for (const auto& entry : record.analysis) {
        if (!entry.second.reportedAutoTrack) {
            continue;
        }
        auto it = std::find_if(errors.begin(), errors.end(),
                               [&](const BoxError& e) { return e.frame == entry.first; });
        if (it == errors.end()) {
            ++missing;
            if (first.empty()) {
                first = "frame " + std::to_string(entry.first) + ": no auto-track box published";
            }
            continue;
        }
        if (BoxOnTruth(s, it->published, it->truth)) {
            ++within;
        } else if (first.empty()) {
            std::ostringstream o;
            o << "frame " << it->frame << ": published [" << it->published.left << ", " << it->published.top
              << ", " << it->published.right << ", " << it->published.bottom << "], truth [" << it->truth.left
              << ", " << it->truth.top << ", " << it->truth.right << ", " << it->truth.bottom << "]";
            first = o.str();
        }
    }
    std::ostringstream detail;
    detail << within << " of " << detections << " tracked frames within " << toleranceX << " x " << toleranceY
           << " active-array pixels (2 analysis pixels)";
    if (!first.empty()) {
        detail << "; first off: " << first;
    }
    (void)missing;
    return Result(CheckName::kTrackedBox, within == detections, detail.str());
}

CheckResult CheckTouch(const SessionRecord& record)
{
    const Scenario& s = record.scenario;
    if (s.touches.empty()) {
        return NotApplicable(CheckName::kTouch, "the scenario has no touch request");
    }
    for (const TouchRequest& touch : s.touches) {
        const std::vector<int64_t> expected = ExpectedTouch(s, touch);
        auto it                             = record.analysis.find(touch.frame);
        std::ostringstream want;
        want << "[" << expected[2] << ", " << expected[3] << ", " << expected[4] << ", " << expected[5]
             << "]";
        if (it == record.analysis.end() || !it->second.touchSeen) {
            return Result(CheckName::kTouch, false,
                          "frame " + std::to_string(touch.frame) +
                              ": the framework saw no track request (expected " + want.str() + ")");
        }
        const std::vector<int64_t>& seen = *it->second.touchSeen;
        if (seen != expected) {
            std::ostringstream got;
            got << "[" << seen[2] << ", " << seen[3] << ", " << seen[4] << ", " << seen[5] << "]";
            return Result(CheckName::kTouch, false,
                          "frame " + std::to_string(touch.frame) + ": the framework saw " + got.str() +
                              ", expected " + want.str());
        }
    }
    return Result(CheckName::kTouch, true,
                  std::to_string(s.touches.size()) +
                      " touch request(s) arrived in analysis-image pixels as expected");
}

CheckResult CheckTimeout(const SessionRecord& record)
{
    const Scenario& s = record.scenario;
    if (s.slowAnalysisFrames.empty()) {
        return NotApplicable(CheckName::kTimeout, "the scenario has no slow analysis frame");
    }
    if ((KivSim::SimHostLog::Levels() & ChiLogLevelVerbose) == 0) {
        return NotApplicable(CheckName::kTimeout,
                             "the node writes its time-out line at VERBOSE, which --log-level left off");
    }
    for (uint32_t frame : s.slowAnalysisFrames) {
        const RequestRecord* slow = FindRequest(record, kAnalysisInstance, frame);
        const std::string at      = "frame " + std::to_string(frame) + ": ";
        if (slow == nullptr || slow->path != RequestPath::Framework) {
            return Result(CheckName::kTimeout, false,
                          at + "the slow request was not served through the framework");
        }
        if (!slow->monitored) {
            return Result(CheckName::kTimeout, false, at + "the slow transform was not time-monitored");
        }
        if (!LoggedTimeout(record, frame)) {
            return Result(CheckName::kTimeout, false, at + "the node did not report the time-out");
        }
        // The next request the node monitors must run on the pool again.
        for (uint32_t next = frame + 1; next <= s.frames; ++next) {
            const RequestRecord* after = FindRequest(record, kAnalysisInstance, next);
            if (after == nullptr || !MonitoredSceneMode(SceneModeAt(s, next))) {
                continue;
            }
            if (after->path != RequestPath::Framework) {
                return Result(CheckName::kTimeout, false,
                              "frame " + std::to_string(next) +
                                  ": not served through the framework after the time-out");
            }
            if (after->monitored) {
                break;
            }
        }
    }
    return Result(
        CheckName::kTimeout, true,
        std::to_string(s.slowAnalysisFrames.size()) +
            " slow frame(s) timed out, completed, and the pool served the next monitored transform");
}

CheckResult CheckFlush(const SessionRecord& record)
{
    const Scenario& s = record.scenario;
    if (s.flushBeforeFrames.empty()) {
        return NotApplicable(CheckName::kFlushUnmonitored, "the scenario has no flush");
    }
    uint32_t checked = 0;
    for (uint32_t flush : s.flushBeforeFrames) {
        uint32_t after = 0;
        for (uint32_t frame = flush; frame <= s.frames && after < 5; ++frame) {
            const RequestRecord* r = FindRequest(record, kAnalysisInstance, frame);
            if (r == nullptr || !r->sent) {
                continue;
            }
            ++after;
            if (r->path != RequestPath::Framework) {
                return Result(CheckName::kFlushUnmonitored, false,
                              "frame " + std::to_string(frame) + ": not served through the framework");
            }
            const bool shouldMonitor =
                after == 5 && MonitoredSceneMode(SceneModeAt(s, frame)) && !Has(s.flushBeforeFrames, frame);
            if (after < 5 && r->monitored) {
                return Result(CheckName::kFlushUnmonitored, false,
                              "frame " + std::to_string(frame) + ": request " + std::to_string(after) +
                                  " after the flush was time-monitored");
            }
            if (shouldMonitor && !r->monitored) {
                return Result(CheckName::kFlushUnmonitored, false,
                              "frame " + std::to_string(frame) +
                                  ": the fifth request after the flush was not monitored");
            }
            ++checked;
        }
    }
    if (checked == 0) {
        return Result(CheckName::kFlushUnmonitored, false, "no analysis request followed the flush");
    }
    return Result(
        CheckName::kFlushUnmonitored, true,
        std::to_string(s.flushBeforeFrames.size()) +
            " flush(es): the next four analysis transforms ran on the host thread, the fifth on the pool");
}

CheckResult CheckCounts(const SessionRecord& record)
{
    uint64_t values = 0;
    std::string first;
    auto look = [&](const PublishedValue& v) {
        ++values;
        if (first.empty() && (v.catalogueCount == 0 || v.count > v.catalogueCount)) {
            first = v.catalogueCount == 0
                        ? v.name + ": not a tag of the node's catalogue"
                        : v.name + ": " + std::to_string(v.count) + " values, catalogue count " +
                              std::to_string(v.catalogueCount) + " as the host registered it";
        }
    };
    for (const RequestRecord& r : record.requests) {
        std::for_each(r.published.begin(), r.published.end(), look);
    }
    std::for_each(record.unattributed.begin(), record.unattributed.end(), look);
    if (values == 0) {
        return Result(CheckName::kCounts, false, "the node published nothing");
    }
    return Result(CheckName::kCounts, first.empty(),
                  first.empty() ? std::to_string(values) + " published values, all within their counts"
                                : first);
}

} // namespace

const char* StatusName(CheckStatus status)
{
    switch (status) {
    case CheckStatus::Pass:
        return "PASS";
    case CheckStatus::Fail:
        return "FAIL";
    case CheckStatus::NotApplicable:
        return "n/a";
    }
    return "FAIL";
}

const char* PathName(RequestPath path)
{
    switch (path) {
    case RequestPath::Framework:
        return "framework";
    case RequestPath::Copy:
        return "copy";
    case RequestPath::Bypass:
        return "bypass";
    case RequestPath::Skipped:
        return "skipped";
    case RequestPath::Refused:
        return "refused";
    case RequestPath::Unserved:
        return "unserved";
    case RequestPath::NotSent:
        return "not sent";
    }
    return "unknown";
}

bool LoggedTimeout(const SessionRecord& record, uint32_t frame)
{
    const std::string needle = "current frameNumber: " + std::to_string(frame) + ", timeout occured";
    for (const LogLine& line : record.nodeLog) {
        if (line.message.find(needle) != std::string::npos) {
            return true;
        }
    }
    return false;
}

const RequestRecord* FindRequest(const SessionRecord& record, uint32_t instance, uint32_t frame)
{
    for (const RequestRecord& r : record.requests) {
        if (r.instance == instance && r.frame == frame) {
            return &r;
        }
    }
    return nullptr;
}

const PublishedValue* FindPublished(const RequestRecord& request, const std::string& tagName)
{
    const PublishedValue* found = nullptr;
    for (const PublishedValue& v : request.published) {
        if (v.name == tagName || EndsWith(v.name, "." + tagName)) {
            found = &v; // the last one of the request counts
        }
    }
    return found;
}

std::vector<int64_t> Int64Values(const PublishedValue& value)
{
    std::vector<int64_t> values(value.bytes.size() / sizeof(int64_t));
    if (!values.empty()) {
        std::memcpy(values.data(), value.bytes.data(), values.size() * sizeof(int64_t));
    }
    return values;
}

std::vector<BoxError> TrackedBoxErrors(const SessionRecord& record)
{
    std::vector<BoxError> errors;
    if (!HasGroundTruth(record.scenario)) {
        return errors; // footage: there is no truth to be off from
    }
    for (const auto& entry : record.analysis) {
        if (!entry.second.reportedAutoTrack) {
            continue;
        }
        const RequestRecord* r  = FindRequest(record, kAnalysisInstance, entry.first);
        const PublishedValue* v = r != nullptr ? FindPublished(*r, kAutoTrackTag) : nullptr;
        if (v == nullptr) {
            continue;
        }
        const std::vector<int64_t> values = Int64Values(*v);
        if (values.size() < 1 + 16 || values[0] < 1) {
            continue;
        }
        BoxError e;
        e.frame     = entry.first;
        e.published = Rect{static_cast<int32_t>(values[5]), static_cast<int32_t>(values[6]),
                           static_cast<int32_t>(values[7]), static_cast<int32_t>(values[8])};
        e.truth     = SceneObjectBoxAt(record.scenario, TouchedObject(record.scenario), entry.first);
        e.error     = std::max(
                {std::abs(e.published.left - e.truth.left), std::abs(e.published.top - e.truth.top),
                 std::abs(e.published.right - e.truth.right), std::abs(e.published.bottom - e.truth.bottom)});
        errors.push_back(e);
    }
    return errors;
}

bool BoxOnTruth(const Scenario& s, const Rect& published, const Rect& truth)
{
    const int32_t toleranceX = static_cast<int32_t>(2 * s.sensor.width / s.analysis.width);
    const int32_t toleranceY = static_cast<int32_t>(2 * s.sensor.height / s.analysis.height);
    return std::abs(published.left - truth.left) <= toleranceX &&
           std::abs(published.right - truth.right) <= toleranceX &&
           std::abs(published.top - truth.top) <= toleranceY &&
           std::abs(published.bottom - truth.bottom) <= toleranceY;
}

std::vector<int64_t> ExpectedTouch(const Scenario& s, const TouchRequest& touch)
{
    // A host integrator's arithmetic, in single precision with the node's
    // truncations: the stabilisation margin taken off (centred), the sensor
    // output equal to the active array, then the part of it the analysis
    // image showed, one uniform scale per axis, clamped to the image. The
    // node translates with the geometry of the request it published last,
    // the frame before the touch.
    auto down  = [](float v) { return v <= 0.0f ? 0 : static_cast<int32_t>(v); };
    float left = static_cast<float>(touch.region.left), top = static_cast<float>(touch.region.top);
    float width  = static_cast<float>(touch.region.right - touch.region.left);
    float height = static_cast<float>(touch.region.bottom - touch.region.top);
    if (s.eis.enabled && touch.frame > 1) {
        // The realtime stabiliser's margin is reported in whole even pixels,
        // and its horizontal ratio serves both axes.
        const float mx         = s.eis.lookAhead
                                     ? static_cast<float>(s.eis.marginX)
                                     : static_cast<float>(
                                   static_cast<uint32_t>(std::lround(s.eis.marginX * s.sensor.width)) & ~1u) /
                                   static_cast<float>(s.sensor.width);
        const float my         = s.eis.lookAhead ? static_cast<float>(s.eis.marginY) : mx;
        const float scaledLeft = (1.0f - mx) * left;
        const float scaledTop  = (1.0f - my) * top;
        width                  = static_cast<float>(static_cast<int32_t>((1.0f - mx) * width));
        height                 = static_cast<float>(static_cast<int32_t>((1.0f - my) * height));
        left                   = static_cast<float>(
            static_cast<int32_t>(std::fma(mx * 0.5f, static_cast<float>(s.sensor.width), scaledLeft)));
        top = static_cast<float>(
            static_cast<int32_t>(std::fma(mx * 0.5f, static_cast<float>(s.sensor.height), scaledTop)));
    }
    const std::vector<KivSim::SimCameraFrame> plan = PlanCameras(s);
    const KivSim::SimCameraFrame& before = CameraFrameOf(plan, touch.frame > 1 ? touch.frame - 1 : 1);
    const CHIRectangle view              = before.secondRunning ? before.secondView : before.masterView;
    // The view fitted to the analysis image's aspect, as the node fits it.
    const float cw = static_cast<float>(s.analysis.width), ch = static_cast<float>(s.analysis.height);
    const float rw = static_cast<float>(view.width) / cw, rh = static_cast<float>(view.height) / ch;
    const float r   = rw > rh ? rh : rw;
    const auto mapW = static_cast<int32_t>(r * cw), mapH = static_cast<int32_t>(r * ch);
    const int32_t mapLeft = view.left + (view.width - mapW) / 2, mapTop = view.top + (view.height - mapH) / 2;
    const float sx = static_cast<float>(mapW) / cw, sy = static_cast<float>(mapH) / ch;
    const int32_t x      = down(static_cast<float>(static_cast<int32_t>(left) - mapLeft) / sx);
    const int32_t y      = down(static_cast<float>(static_cast<int32_t>(top) - mapTop) / sy);
    const int32_t right  = x + down(width / sx);
    const int32_t bottom = y + down(height / sy);
    auto clamp = [](int32_t v, uint32_t high) { return std::clamp(v, 0, static_cast<int32_t>(high)); };
    return {1,
            0,
            clamp(x, s.analysis.width),
            clamp(y, s.analysis.height),
            clamp(right, s.analysis.width),
            clamp(bottom, s.analysis.height),
            0,
            0};
}

std::vector<CheckResult> JudgeSession(const SessionRecord& record)
{
    if (!record.setupError.empty()) {
        return {Result(CheckName::kServedOnce, false, "the session could not start: " + record.setupError)};
    }
    // Footage has no ground truth: what it can be judged on is the round trip.
    const CheckResult tracked       = HasGroundTruth(record.scenario)
                                          ? CheckTrackedBox(record)
                                          : NotApplicable(CheckName::kTrackedBox, "footage has no ground truth");
    std::vector<CheckResult> checks = {CheckServedOnce(record), CheckNoError(record),  tracked,
                                       CheckTouch(record),      CheckTimeout(record),  CheckFlush(record),
                                       CheckCounts(record),     CheckRoundTrip(record)};
    for (CheckResult& check : JudgePhoneSession(record)) {
        checks.push_back(std::move(check));
    }
    return checks;
}

bool AllHold(const std::vector<CheckResult>& checks)
{
    bool anyPass = false;
    for (const CheckResult& check : checks) {
        if (check.status == CheckStatus::Fail) {
            return false;
        }
        anyPass = anyPass || check.status == CheckStatus::Pass;
    }
    return anyPass;
}

} // namespace KivNodeSim
