/*
 * Judges a simulated session by a fixed list of checks. SessionJudge builds one check per entry of
 * RegisteredChecks and hands completed frames to all of them. The checks gather counts and usually
 * the first failure in their own fields, and Verdicts turns these into pass, fail or not
 * applicable once the session is over. Frames must come in session order, because some checks
 * carry state from one to the next. The list order ties results to their ids and names. The free
 * functions at the end decode published values and work out what the framework should have seen.
 */
#include "tools/kivnode-sim/SessionChecks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <type_traits>

#include "tools/kivnode-sim/CameraPlan.h"
#include "tools/kivnode-sim/InstanceNames.h"
#include "tools/kivnode-sim/PhoneChecks.h"
#include "tools/kivnode-sim/RoundTrip.h"

namespace KivNodeSim {
namespace {

constexpr const char* kAutoTrackTag = "com.zentavo.capture.metadata.autoTrackInfos";

// The size test comes first, since size() - tail.size() would wrap round for a text shorter than
// the tail.
bool EndsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The id and name stay empty here; SessionJudge::Verdicts fills them in from the registered list.
CheckResult Result(bool holds, const std::string& detail)
{
    return CheckResult{"", "", holds ? CheckStatus::Pass : CheckStatus::Fail, detail};
}

CheckResult NotApplicable(const std::string& why)
{
    return CheckResult{"", "", CheckStatus::NotApplicable, why};
}

bool Has(const std::vector<uint32_t>& frames, uint32_t frame)
{
    return std::find(frames.begin(), frames.end(), frame) != frames.end();
}

std::string Where(const RequestRecord& r)
{
    return "instance " + std::to_string(r.instance) + " frame " + std::to_string(r.frame);
}

// The analysis request of a frame and its row, when the frame has one.
const RequestRecord* AnalysisRequest(const CompletedFrame& frame, const FrameRow** row = nullptr)
{
    // requests and rows are parallel: entry i of one belongs to entry i of the other. When nothing
    // matches, *row is not written, so callers start it at null and read it only after testing the
    // returned request.
    for (size_t i = 0; i < frame.requests.size(); ++i) {
        if (frame.requests[i].instance == kAnalysisInstance && !frame.requests[i].secondCamera) {
            if (row != nullptr) {
                *row = &frame.rows[i];
            }
            return &frame.requests[i];
        }
    }
    return nullptr;
}

// Puts each request in exactly one class, so m_total is the sum of the other counters. The order
// of the tests matters: a request that was never sent or was refused must not be counted as
// unserved as well. Copied, bypassed and skipped requests are good too, provided they were served
// once.
class ServedOnce : public SessionCheck {
public:
    void OnFrame(const CompletedFrame& frame) override
    {
        for (const RequestRecord& r : frame.requests) {
            ++m_total;
            std::string problem;
            if (r.path == RequestPath::NotSent) {
                ++m_notSent;
                problem = "never sent by the host";
            } else if (r.path == RequestPath::Refused) {
                ++m_refused;
                // The last call's result is shown, or 0 when no call was recorded.
                problem = "refused (the process call answered " +
                          std::to_string(r.calls.empty() ? 0 : r.calls.back().result) + ")";
            } else if (r.path == RequestPath::Unserved || r.servedCount != 1) {
                ++m_unserved;
                problem = "not served (the node kept reporting dependencies)";
            } else if (r.transforms > 1) {
                ++m_twice;
                problem = "handed to the framework " + std::to_string(r.transforms) + " times";
            } else {
                ++m_good;
            }
            // Just the first problem is kept with its place; later ones show up in the counters.
            if (!problem.empty() && m_first.empty()) {
                m_first = Where(r) + ": " + problem;
            }
        }
    }

    CheckResult Verdict(const SessionRecord& record) const override
    {
        std::ostringstream detail;
        detail << m_good << " of " << m_total << " requests served once";
        if (m_notSent + m_refused + m_unserved + m_twice > 0) {
            detail << "; " << m_notSent << " never sent, " << m_refused << " refused, " << m_unserved
                   << " not served, " << m_twice << " processed more than once; first: " << m_first;
        }
        if (record.aborted) {
            detail << "; the session stopped: " << record.abortReason;
        }
        // A node that was never made, or did not go cleanly, served nothing it owed.
        bool nodesCameAndWent = true;
        // Tests every instance of the scenario, not just those with requests, so one that failed
        // to come up is noticed even if no frame mentions it.
        for (const ScenarioInstance& instance : record.scenario.instances) {
            auto created   = record.createResults.find(instance.id);
            auto destroyed = record.destroyResults.find(instance.id);
            if (created == record.createResults.end() || created->second != 0) {
                // An instance without any creation result is shown as -1, to set it apart from a
                // recorded error code.
                detail << "; instance " << instance.id << " was not created (result "
                       << (created == record.createResults.end() ? -1 : created->second) << ")";
                nodesCameAndWent = false;
            } else if (!record.aborted &&
                       (destroyed == record.destroyResults.end() || destroyed->second != 0)) {
                detail << "; instance " << instance.id << " was not destroyed cleanly";
                nodesCameAndWent = false;
            }
        }
        // m_total must not be 0: without that test a session with no requests would pass, as 0 of
        // 0.
        return Result(nodesCameAndWent && !record.aborted && m_total != 0 && m_good == m_total, detail.str());
    }

private:
    uint64_t m_total = 0, m_good = 0, m_notSent = 0, m_refused = 0, m_unserved = 0, m_twice = 0;
    std::string m_first;
};

// Works from the totals in the session record, so single frames tell it nothing.
class NoNodeError : public SessionCheck {
public:
    void OnFrame(const CompletedFrame& /*frame*/) override {}

    CheckResult Verdict(const SessionRecord& record) const override
    {
        if (record.nodeErrors == 0) {
            return Result(true, "no ERROR line");
        }
        return Result(false, std::to_string(record.nodeErrors) +
                                 " ERROR lines; first: " + record.nodeLog.firstError);
    }
};

// Compares the published auto-track box with the object's true place in the frames where the
// framework reported tracking. A frame with no box still counts as a detection, so it makes the
// check fail.
class TrackedBox : public SessionCheck {
public:
    // The tolerances are two analysis pixels in sensor pixels, truncated: a sensor 4000 wide and
    // an image 640 wide give 2 * 4000 / 640 = 12. They serve the message; BoxOnTruth computes the
    // same values for the test itself.
    explicit TrackedBox(const Scenario& s)
        : m_scenario(s), m_toleranceX(static_cast<int32_t>(2 * s.sensor.width / s.analysis.width)),
          m_toleranceY(static_cast<int32_t>(2 * s.sensor.height / s.analysis.height))
    {
    }

    void OnFrame(const CompletedFrame& frame) override
    {
        if (!frame.analysis || !frame.analysis->reportedAutoTrack) {
            return;
        }
        ++m_detections;
        const RequestRecord* r        = AnalysisRequest(frame);
        const std::optional<Rect> box = r != nullptr ? PublishedTrackBox(*r) : std::nullopt;
        if (!box) {
            if (m_first.empty()) {
                m_first = "frame " + std::to_string(frame.frame) + ": no auto-track box published";
            }
            return;
        }
        // The truth is taken at this same frame, so a box that lags behind a moving object by more
        // than the tolerance is counted as off.
        const Rect truth = SceneObjectBoxAt(m_scenario, TouchedObject(m_scenario), frame.frame);
        if (BoxOnTruth(m_scenario, *box, truth)) {
            ++m_within;
        } else if (m_first.empty()) {
            std::ostringstream o;
            o << "frame " << frame.frame << ": published [" << box->left << ", " << box->top << ", "
              << box->right << ", " << box->bottom << "], truth [" << truth.left << ", " << truth.top << ", "
              << truth.right << ", " << truth.bottom << "]";
            m_first = o.str();
        }
    }

    CheckResult Verdict(const SessionRecord& /*record*/) const override
    {
        // Asked before the counters are looked at, because without ground truth their numbers mean
        // nothing.
        if (!HasGroundTruth(m_scenario)) {
            return NotApplicable("footage has no ground truth");
        }
        // No detection is harmless when nobody touched anything, but a failure when a touch asked
        // for tracking.
        if (m_detections == 0) {
            if (m_scenario.touches.empty()) {
                return NotApplicable("nothing is tracked without a touch request");
            }
            return Result(false, "the framework never tracked the object");
        }
        std::ostringstream detail;
        detail << m_within << " of " << m_detections << " tracked frames within " << m_toleranceX << " x "
               << m_toleranceY << " active-array pixels (2 analysis pixels)";
        if (!m_first.empty()) {
            detail << "; first off: " << m_first;
        }
        return Result(m_within == m_detections, detail.str());
    }

private:
    // Held by reference, as in the other checks that take a scenario, so the scenario given to
    // SessionJudge must outlive it.
    const Scenario& m_scenario;
    const int32_t m_toleranceX;
    const int32_t m_toleranceY;
    uint64_t m_detections = 0, m_within = 0;
    std::string m_first;
};

// Prints elements 2 to 5, the edges in the layout ExpectedTouch returns, so the vector must have
// at least six elements.
std::string BoxText(const std::vector<int64_t>& v)
{
    std::ostringstream o;
    o << "[" << v[2] << ", " << v[3] << ", " << v[4] << ", " << v[5] << "]";
    return o.str();
}

// Compares the track request the framework received with the one ExpectedTouch computes, and wants
// all elements equal, with no tolerance. It stops looking after the first failure.
class Touch : public SessionCheck {
public:
    explicit Touch(const Scenario& s) : m_scenario(s) {}

    void OnFrame(const CompletedFrame& frame) override
    {
        for (const TouchRequest& touch : m_scenario.touches) {
            if (touch.frame != frame.frame || !m_failure.empty()) {
                continue;
            }
            // Marked before the comparison: m_seen says that the session reached the frame, not
            // that the touch was right.
            m_seen.insert(touch.frame);
            const std::vector<int64_t> expected = ExpectedTouch(m_scenario, touch);
            const std::string at                = "frame " + std::to_string(touch.frame) + ": ";
            if (!frame.analysis || !frame.analysis->touchSeen) {
                m_failure = at + "the framework saw no track request (expected " + BoxText(expected) + ")";
            } else if (*frame.analysis->touchSeen != expected) {
                m_failure = at + "the framework saw " + BoxText(*frame.analysis->touchSeen) + ", expected " +
                            BoxText(expected);
            }
        }
    }

    CheckResult Verdict(const SessionRecord& /*record*/) const override
    {
        if (m_scenario.touches.empty()) {
            return NotApplicable("the scenario has no touch request");
        }
        if (!m_failure.empty()) {
            return Result(false, m_failure);
        }
        // Catches a session that ended early, which would otherwise pass because no mismatch was
        // ever found.
        for (const TouchRequest& touch : m_scenario.touches) {
            if (m_seen.count(touch.frame) == 0) {
                return Result(false,
                              "frame " + std::to_string(touch.frame) + ": the session ended before it");
            }
        }
        return Result(true, std::to_string(m_scenario.touches.size()) +
                                " touch request(s) arrived in analysis-image pixels as expected");
    }

private:
    const Scenario& m_scenario;
    std::set<uint32_t> m_seen;
    std::string m_failure;
};

// A small state machine over the analysis requests. A slow frame must go through the framework, be
// monitored and time out; the check then waits for the next monitored request to show that the
// pool works again. The first failure ends the checking.
class Timeout : public SessionCheck {
public:
    explicit Timeout(const Scenario& s) : m_scenario(s) {}

    void OnFrame(const CompletedFrame& frame) override
    {
        const FrameRow* row    = nullptr;
        const RequestRecord* r = AnalysisRequest(frame, &row);
        if (r == nullptr || !m_failure.empty()) {
            return;
        }
        const std::string at = "frame " + std::to_string(frame.frame) + ": ";
        if (Has(m_scenario.slowAnalysisFrames, frame.frame)) {
            m_seen.insert(frame.frame);
            if (r->path != RequestPath::Framework) {
                m_failure = at + "the slow request was not served through the framework";
            } else if (!r->monitored) {
                m_failure = at + "the slow transform was not time-monitored";
            } else if (!row->timedOut) {
                m_failure = at + "the slow transform did not time out (the node did not flush its pool "
                                 "while serving the request)";
            }
            // Armed only if the slow frame behaved, and armed again by every further slow frame.
            m_awaitingNext = m_failure.empty();
            return;
        }
        // The next request the node monitors must run on the pool again.
        if (!m_awaitingNext || !MonitoredSceneMode(SceneModeAt(m_scenario, frame.frame))) {
            return;
        }
        if (r->path != RequestPath::Framework) {
            m_failure = at + "not served through the framework after the time-out";
        } else if (r->monitored) {
            m_awaitingNext = false;
        }
    }

    CheckResult Verdict(const SessionRecord& /*record*/) const override
    {
        const std::vector<uint32_t>& slow = m_scenario.slowAnalysisFrames;
        if (slow.empty()) {
            return NotApplicable("the scenario has no slow analysis frame");
        }
        if (!m_failure.empty()) {
            return Result(false, m_failure);
        }
        // A slow frame for which no analysis request turned up never entered m_seen, so it is
        // reported here and not in OnFrame.
        for (uint32_t frame : slow) {
            if (m_seen.count(frame) == 0) {
                return Result(false, "frame " + std::to_string(frame) +
                                         ": the slow request was not served through the framework");
            }
        }
        return Result(true, std::to_string(slow.size()) +
                                " slow frame(s) timed out, completed, and the pool served the next monitored "
                                "transform");
    }

private:
    const Scenario& m_scenario;
    std::set<uint32_t> m_seen;
    bool m_awaitingNext = false;
    std::string m_failure;
};

// Follows a window of five analysis requests after each flush: the first four must not be
// monitored, and the fifth must be if its scene mode calls for it. Windows are counted separately,
// so they may overlap.
class FlushUnmonitored : public SessionCheck {
public:
    explicit FlushUnmonitored(const Scenario& s) : m_scenario(s) {}

    void OnFrame(const CompletedFrame& frame) override
    {
        const RequestRecord* r = AnalysisRequest(frame);
        // Runs before the request is looked at, so a window opens even on a frame that has no
        // analysis request.
        for (uint32_t flush : m_scenario.flushBeforeFrames) {
            if (flush == frame.frame) {
                m_after[flush] = 0; // a window of the next five analysis requests opens
            }
        }
        // A request that was not sent does not use up a place in the window.
        if (r == nullptr || !r->sent || !m_failure.empty()) {
            return;
        }
        const std::string at = "frame " + std::to_string(frame.frame) + ": ";
        for (auto it = m_after.begin(); it != m_after.end();) {
            // Incremented before use, so the flush frame's own request is number 1. With a flush
            // before frame 10 and one request per frame, frames 10 to 13 are numbers 1 to 4 and
            // frame 14 is number 5.
            const uint32_t after = ++it->second;
            if (r->path != RequestPath::Framework) {
                m_failure = at + "not served through the framework";
                return;
            }
            // A new flush on the same frame lifts the demand: with flushes before 10 and 14, frame
            // 14 is the fifth request of one window but the first of the other, where monitoring
            // is forbidden.
            const bool shouldMonitor = after == 5 &&
                                       MonitoredSceneMode(SceneModeAt(m_scenario, frame.frame)) &&
                                       !Has(m_scenario.flushBeforeFrames, frame.frame);
            if (after < 5 && r->monitored) {
                m_failure = at + "request " + std::to_string(after) + " after the flush was time-monitored";
                return;
            }
            if (shouldMonitor && !r->monitored) {
                m_failure = at + "the fifth request after the flush was not monitored";
                return;
            }
            ++m_checked;
            // A finished window is removed while looping; erase returns the next entry, as the old
            // iterator is no longer valid.
            it = after == 5 ? m_after.erase(it) : std::next(it);
        }
    }

    CheckResult Verdict(const SessionRecord& /*record*/) const override
    {
        if (m_scenario.flushBeforeFrames.empty()) {
            return NotApplicable("the scenario has no flush");
        }
        if (!m_failure.empty()) {
            return Result(false, m_failure);
        }
        // Without this a session that ended at the flush would pass with nothing tested.
        if (m_checked == 0) {
            return Result(false, "no analysis request followed the flush");
        }
        return Result(true, std::to_string(m_scenario.flushBeforeFrames.size()) +
                                " flush(es): the next four analysis transforms ran on the host thread, the "
                                "fifth on the pool");
    }

private:
    const Scenario& m_scenario;
    std::map<uint32_t, uint32_t> m_after; // open windows: flush frame, analysis requests seen since
    uint64_t m_checked = 0;
    std::string m_failure;
};

// Checks every published value against the count in the node's catalogue. Fewer values than the
// catalogue allows are fine, more are not.
class Counts : public SessionCheck {
public:
    void OnFrame(const CompletedFrame& frame) override
    {
        for (const RequestRecord& r : frame.requests) {
            std::for_each(r.published.begin(), r.published.end(),
                          [this](const PublishedValue& v) { Look(v); });
        }
        // Values that could not be tied to a request are judged as well, so nothing published
        // slips past.
        std::for_each(frame.unattributed.begin(), frame.unattributed.end(),
                      [this](const PublishedValue& v) { Look(v); });
    }

    CheckResult Verdict(const SessionRecord& /*record*/) const override
    {
        // Publishing nothing is a failure, not a pass with zero values.
        if (m_values == 0) {
            return Result(false, "the node published nothing");
        }
        return Result(m_first.empty(), m_first.empty() ? std::to_string(m_values) +
                                                             " published values, all within their counts"
                                                       : m_first);
    }

private:
    void Look(const PublishedValue& v)
    {
        ++m_values;
        // A catalogue count of 0 marks a tag the catalogue does not have. It is tested apart from
        // the limit so that the message can say which of the two went wrong.
        if (m_first.empty() && (v.catalogueCount == 0 || v.count > v.catalogueCount)) {
            m_first = v.catalogueCount == 0
                          ? v.name + ": not a tag of the node's catalogue"
                          : v.name + ": " + std::to_string(v.count) + " values, catalogue count " +
                                std::to_string(v.catalogueCount) + " as the host registered it";
        }
    }

    uint64_t m_values = 0;
    std::string m_first;
};

// Needs no ground truth, so it judges footage too (RoundTrip.h).
class RoundTripCheck : public SessionCheck {
public:
    explicit RoundTripCheck(const Scenario& s) : m_tally(s) {}

    void OnFrame(const CompletedFrame& frame) override
    {
        const FrameRow* row    = nullptr;
        const RequestRecord* r = AnalysisRequest(frame, &row);
        // Needs both the framework's side and the node's side of the frame; when either is
        // missing, the frame is left out of the tally.
        if (frame.analysis && r != nullptr) {
            m_tally.AddFrame(*frame.analysis, *r, frame.masterView, row->timedOut);
        }
    }

    CheckResult Verdict(const SessionRecord& /*record*/) const override { return m_tally.Verdict(); }

private:
    RoundTripTally m_tally;
};

// One of the checks of sessions like a phone's (PhoneChecks.h), fed the
// frames in the form it reads them.
class PhoneCheckOf : public SessionCheck {
public:
    explicit PhoneCheckOf(std::unique_ptr<PhoneCheck> check) : m_check(std::move(check)) {}

    void OnFrame(const CompletedFrame& frame) override
    {
        PhoneFrame phone;
        // The form built here lives for this one call and points into the completed frame, so a
        // phone check must copy whatever it wants to keep.
        phone.frame = frame.frame;
        // The master camera's requests before the other camera's.
        for (int second = 0; second < 2; ++second) {
            // Two passes over the requests, first those with secondCamera false and then the
            // others; within each group the original order is kept.
            for (const RequestRecord& r : frame.requests) {
                if (r.secondCamera == (second == 1)) {
                    phone.requests.push_back(&r);
                }
            }
        }
        phone.analysis     = frame.analysis ? &*frame.analysis : nullptr;
        phone.switchWrites = frame.switchWrites;
        m_check->OnFrame(phone);
    }

    CheckResult Verdict(const SessionRecord& /*record*/) const override { return m_check->Verdict(); }

private:
    std::unique_ptr<PhoneCheck> m_check;
};

// Gives all checks one factory signature, so that they fit in the same table whether or not they
// need the scenario.
template <typename Check> std::unique_ptr<SessionCheck> Make(const Scenario& scenario)
{
    // Decided at compile time: the branch not taken is discarded, so a check without a scenario
    // constructor still compiles.
    if constexpr (std::is_constructible_v<Check, const Scenario&>) {
        return std::make_unique<Check>(scenario);
    } else {
        (void)scenario;
        return std::make_unique<Check>();
    }
}

} // namespace

const std::vector<CheckKind>& RegisteredChecks()
{
    // The ids are part of the tool's output: add new checks, never rename one.
    static const std::vector<CheckKind> checks = {
        {"served-once", CheckName::kServedOnce, &Make<ServedOnce>},
        {"no-node-error", CheckName::kNoNodeError, &Make<NoNodeError>},
        {"tracked-box", CheckName::kTrackedBox, &Make<TrackedBox>},
        {"touch-reaches-framework", CheckName::kTouch, &Make<Touch>},
        {"timeout-recovers", CheckName::kTimeout, &Make<Timeout>},
        {"flush-unmonitored", CheckName::kFlushUnmonitored, &Make<FlushUnmonitored>},
        {"counts-within-catalogue", CheckName::kCounts, &Make<Counts>},
        {"boxes-round-trip", CheckName::kRoundTrip, &Make<RoundTripCheck>},
        {"face-boxes", CheckName::kFaceBoxes, nullptr, 0},
        {"face-values", CheckName::kFaceValues, nullptr, 1},
        {"smile", CheckName::kSmile, nullptr, 2},
        {"magic-moments", CheckName::kMagicMoments, nullptr, 3},
        {"scene-results", CheckName::kSceneResults, nullptr, 4},
        {"tracked-across-switch", CheckName::kTrackedAcrossSwitch, nullptr, 5},
        {"camera-switch", CheckName::kCameraSwitch, nullptr, 6},
        {"second-camera-bypass", CheckName::kSecondCameraBypass, nullptr, 7},
    };
    return checks;
}

SessionJudge::SessionJudge(const Scenario& scenario)
{
    // The phone checks share what they know of the scenario: made once.
    std::vector<std::unique_ptr<PhoneCheck>> phone = MakePhoneChecks(scenario);
    for (const CheckKind& kind : RegisteredChecks()) {
        // Each phone check is moved out of the list, so no two entries may share an index. at()
        // throws if an index lies beyond the list.
        m_checks.push_back(kind.make != nullptr
                               ? kind.make(scenario)
                               : std::make_unique<PhoneCheckOf>(std::move(phone.at(kind.phoneCheck))));
    }
}

void SessionJudge::OnFrame(const CompletedFrame& frame)
{
    for (const std::unique_ptr<SessionCheck>& check : m_checks) {
        check->OnFrame(frame);
    }
}

// Returns one result per registered check, in the order of the table. Call it after the last
// frame, since the checks answer from what they have gathered.
std::vector<CheckResult> SessionJudge::Verdicts(const SessionRecord& record) const
{
    const std::vector<CheckKind>& kinds = RegisteredChecks();
    // With no session to judge, a single failure under the first check's id is returned; running
    // the checks would only add misleading verdicts.
    if (!record.setupError.empty()) {
        return {CheckResult{kinds.front().id, kinds.front().name, CheckStatus::Fail,
                            "the session could not start: " + record.setupError}};
    }
    std::vector<CheckResult> results;
    for (size_t i = 0; i < m_checks.size(); ++i) {
        CheckResult result = m_checks[i]->Verdict(record);
        // m_checks was filled by walking the same table, so index i names the same check in both.
        result.id          = kinds[i].id;
        result.name        = kinds[i].name;
        results.push_back(std::move(result));
    }
    return results;
}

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
    // Reached only by a value outside the enumerators; it reads as a failure, so it cannot be
    // mistaken for a pass.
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

// Accepts a full tag name or just its last part. The returned pointer refers into the request and
// is valid as long as its published list is unchanged; null means that the tag was not published.
const PublishedValue* FindPublished(const RequestRecord& request, const std::string& tagName)
{
    const PublishedValue* found = nullptr;
    for (const PublishedValue& v : request.published) {
        // The dot is part of the comparison, so a search for "mode" finds "a.b.mode" but not
        // "a.b.scenemode".
        if (v.name == tagName || EndsWith(v.name, "." + tagName)) {
            found = &v; // the last one of the request counts
        }
    }
    return found;
}

// Copies the bytes instead of casting the pointer, since a byte buffer need not be aligned for
// int64_t. Bytes left over at the end are dropped: 20 bytes give two values.
std::vector<int64_t> Int64Values(const PublishedValue& value)
{
    std::vector<int64_t> values(value.bytes.size() / sizeof(int64_t));
    if (!values.empty()) {
        std::memcpy(values.data(), value.bytes.data(), values.size() * sizeof(int64_t));
    }
    return values;
}

std::optional<Rect> PublishedTrackBox(const RequestRecord& request)
{
    const PublishedValue* v = FindPublished(request, kAutoTrackTag);
    if (v == nullptr) {
        return std::nullopt;
    }
    const std::vector<int64_t> values = Int64Values(*v);
    // Element 0 is the number of entries and 16 values follow for the first, so at least 17 values
    // (136 bytes) are needed. A count below 1 means that no box was published.
    if (values.size() < 1 + 16 || values[0] < 1) {
        return std::nullopt;
    }
    return Rect{static_cast<int32_t>(values[5]), static_cast<int32_t>(values[6]),
                static_cast<int32_t>(values[7]), static_cast<int32_t>(values[8])};
}

// The largest difference between matching edges. For [0, 0, 10, 10] and [2, 1, 10, 15] it is 5,
// from the bottom edge.
int32_t EdgeDistance(const Rect& a, const Rect& b)
{
    const int64_t distance =
        std::max({std::abs(int64_t{a.left} - b.left), std::abs(int64_t{a.top} - b.top),
                  std::abs(int64_t{a.right} - b.right), std::abs(int64_t{a.bottom} - b.bottom)});
    return static_cast<int32_t>(std::min<int64_t>(distance, std::numeric_limits<int32_t>::max()));
}

// Each edge is tested on its own, with a tolerance per axis, so a box of the right size in the
// wrong place fails. A difference equal to the tolerance still passes.
bool BoxOnTruth(const Scenario& s, const Rect& published, const Rect& truth)
{
    const int64_t toleranceX = 2 * s.sensor.width / s.analysis.width;
    const int64_t toleranceY = 2 * s.sensor.height / s.analysis.height;
    return std::abs(int64_t{published.left} - truth.left) <= toleranceX &&
           std::abs(int64_t{published.right} - truth.right) <= toleranceX &&
           std::abs(int64_t{published.top} - truth.top) <= toleranceY &&
           std::abs(int64_t{published.bottom} - truth.bottom) <= toleranceY;
}

// Take a 4000 x 3000 sensor, a 640 x 480 image, no stabilisation and a view of the whole sensor.
// The region [1000, 600, 1400, 900] has a scale of 6.25 on both axes, so the result is {1, 0, 160,
// 96, 224, 144, 0, 0}. Touch compares it element by element, so a change in rounding here can turn
// a pass into a failure.
std::vector<int64_t> ExpectedTouch(const Scenario& s, const TouchRequest& touch)
{
    // A host integrator's arithmetic, in single precision with the node's
    // truncations: the stabilisation margin taken off (centred), the sensor
    // output equal to the active array, then the part of it the analysis
    // image showed, one uniform scale per axis, clamped to the image. The
    // node translates with the geometry of the request it published last,
    // the frame before the touch.
    auto down  = [](float v) { return v <= 0.0f ? int64_t{0} : static_cast<int64_t>(v); };
    float left = static_cast<float>(touch.region.left), top = static_cast<float>(touch.region.top);
    float width  = static_cast<float>(int64_t{touch.region.right} - touch.region.left);
    float height = static_cast<float>(int64_t{touch.region.bottom} - touch.region.top);
    // On frame 1 there is no earlier request to take a margin from, so the region is used as it
    // is.
    if (s.eis.enabled && touch.frame > 1) {
        // The realtime stabiliser's margin is reported in whole even pixels,
        // and its horizontal ratio serves both axes.
        const float mx         = s.eis.lookAhead
                                     ? static_cast<float>(s.eis.marginX)
                                     : static_cast<float>(
                                   static_cast<uint32_t>(std::lround(s.eis.marginX * s.sensor.width)) & ~1u) /
                                   static_cast<float>(s.sensor.width);
        const float my         = s.eis.lookAhead ? static_cast<float>(s.eis.marginY) : mx;
        // On the horizontal axis the region shrinks and moves in by half the margin. With a ratio
        // of 0.25 on 4000 pixels, 0 becomes 500 and 4000 becomes 3500.
        const float scaledLeft = (1.0f - mx) * left;
        const float scaledTop  = (1.0f - my) * top;
        width                  = static_cast<float>(static_cast<int64_t>((1.0f - mx) * width));
        height                 = static_cast<float>(static_cast<int64_t>((1.0f - my) * height));
        left                   = static_cast<float>(
            static_cast<int64_t>(std::fma(mx * 0.5f, static_cast<float>(s.sensor.width), scaledLeft)));
        top = static_cast<float>(
            static_cast<int64_t>(std::fma(mx * 0.5f, static_cast<float>(s.sensor.height), scaledTop)));
    }
    const CameraPlan plan               = PlanCameras(s);
    // Frame 1 has no predecessor, so its own camera geometry is used.
    const KivSim::SimCameraFrame before = CameraFrameOf(plan, touch.frame > 1 ? touch.frame - 1 : 1);
    const CHIRectangle view             = before.secondRunning ? before.secondView : before.masterView;
    // The view fitted to the analysis image's aspect, as the node fits it.
    const float cw = static_cast<float>(s.analysis.width), ch = static_cast<float>(s.analysis.height);
    const float rw = static_cast<float>(view.width) / cw, rh = static_cast<float>(view.height) / ch;
    // The smaller ratio makes the fitted area lie inside the view. For a 4000 x 2250 view and a
    // 640 x 480 image, the ratios are 6.25 and 4.6875; the area becomes 3000 x 2250, centred 500
    // pixels in from the left.
    const float r   = rw > rh ? rh : rw;
    const auto mapW = static_cast<int32_t>(r * cw), mapH = static_cast<int32_t>(r * ch);
    const int32_t mapLeft = view.left + (view.width - mapW) / 2, mapTop = view.top + (view.height - mapH) / 2;
    const float sx = static_cast<float>(mapW) / cw, sy = static_cast<float>(mapH) / ch;
    // A start left of the fitted area becomes 0 through down().
    const int64_t x      = down(static_cast<float>(static_cast<int64_t>(left) - mapLeft) / sx);
    const int64_t y      = down(static_cast<float>(static_cast<int64_t>(top) - mapTop) / sy);
    // Size is added to the already truncated start, not derived from the region's far edge. The
    // two ways can differ by a pixel, and a start raised to 0 keeps the full width.
    const int64_t right  = x + down(width / sx);
    const int64_t bottom = y + down(height / sy);
    auto clamp           = [](int64_t v, uint32_t high) { return std::clamp<int64_t>(v, 0, high); };
    return {1,
            0,
            clamp(x, s.analysis.width),
            clamp(y, s.analysis.height),
            clamp(right, s.analysis.width),
            clamp(bottom, s.analysis.height),
            0,
            0};
}

// True if nothing failed and at least one check passed. An empty list, or one where no check
// applied, gives false, so a session that proved nothing does not count as good.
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
