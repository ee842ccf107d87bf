#pragma once
// The verdict on a session: each check reads only what the host and the
// framework recorded, never the node's insides. A check sees every completed
// frame as the session goes (it keeps only what its verdict needs), then
// gives its verdict from that and the session's aggregates. A check that the
// scenario gives nothing to look at (no flush, no touch) is "not
// applicable"; it does not count as holding.
//
// Every check is registered once, in RegisteredChecks() (SessionChecks.cpp),
// with an id that never changes (scripts and CI match on it) and the
// sentence the summary shows.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/kivnode-sim/FrameSink.h"
#include "tools/kivnode-sim/SessionRecord.h"

namespace KivNodeSim {

enum class CheckStatus { Pass, Fail, NotApplicable };

struct CheckResult {
    std::string id;   // stable: "served-once"
    std::string name; // the sentence: "every request served exactly once"
    CheckStatus status = CheckStatus::Fail;
    std::string detail;
};

namespace CheckName {
inline constexpr const char* kServedOnce       = "every request served exactly once";
inline constexpr const char* kNoNodeError      = "no ERROR in the node's log";
inline constexpr const char* kTrackedBox       = "published auto-track box on the ground truth";
inline constexpr const char* kTouch            = "touch-to-track region reaches the framework";
inline constexpr const char* kTimeout          = "time-out frame completes, the pool serves the next";
inline constexpr const char* kFlushUnmonitored = "the four requests after a flush are not monitored";
inline constexpr const char* kCounts           = "no published count exceeds its catalogue count";
inline constexpr const char* kRoundTrip        = "every reported box comes back in its request's publication";
} // namespace CheckName

// One check: fed every completed frame in order, then asked once for its verdict.
class SessionCheck {
public:
    virtual ~SessionCheck()                           = default;
    virtual void OnFrame(const CompletedFrame& frame) = 0;
    // The status and detail; the judge fills in the id and the name.
    virtual CheckResult Verdict(const SessionRecord& record) const = 0;
};

struct CheckKind {
    const char* id;
    const char* name;
    std::unique_ptr<SessionCheck> (*make)(const Scenario& scenario);
    int phoneCheck = -1; // instead of make: this one of MakePhoneChecks (PhoneChecks.h)
};
// Every check of a session, in the order the summary lists them.
const std::vector<CheckKind>& RegisteredChecks();

// Runs one of every registered check over a session, as one of its sinks.
// Thread-bound: the session's control thread.
class SessionJudge : public FrameSink {
public:
    explicit SessionJudge(const Scenario& scenario);
    void OnFrame(const CompletedFrame& frame) override;
    // A session that could not start has one verdict: why.
    std::vector<CheckResult> Verdicts(const SessionRecord& record) const;

private:
    std::vector<std::unique_ptr<SessionCheck>> m_checks; // in RegisteredChecks() order
};

bool AllHold(const std::vector<CheckResult>& checks);
const char* StatusName(CheckStatus status);

int32_t EdgeDistance(const Rect& a, const Rect& b); // the largest distance of two matching edges
// Whether a published box lies within 2 analysis-image pixels of the truth on every edge.
bool BoxOnTruth(const Scenario& scenario, const Rect& published, const Rect& truth);
// The box the node should publish for a touch region, in analysis-image pixels.
std::vector<int64_t> ExpectedTouch(const Scenario& scenario, const TouchRequest& touch);
const PublishedValue* FindPublished(const RequestRecord& request, const std::string& tagName);
std::vector<int64_t> Int64Values(const PublishedValue& value);
// The auto-track box a request published, in active-array pixels, when it published one.
std::optional<Rect> PublishedTrackBox(const RequestRecord& request);

} // namespace KivNodeSim
