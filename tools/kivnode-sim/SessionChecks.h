#pragma once
// The verdict on a session: each check reads only what the host and the
// framework recorded, never the node's insides. A check that the scenario
// gives nothing to look at (no flush, no touch) is "not applicable"; it does
// not count as holding.
#include <string>
#include <vector>

#include "tools/kivnode-sim/SessionRecord.h"

namespace KivNodeSim {

enum class CheckStatus { Pass, Fail, NotApplicable };

struct CheckResult {
    std::string name;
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

std::vector<CheckResult> JudgeSession(const SessionRecord& record);
bool AllHold(const std::vector<CheckResult>& checks);
const char* StatusName(CheckStatus status);

// Shared with the summary: the published auto-track box of a request, in
// active-array pixels, and how far it lies from the ground truth.
struct BoxError {
    uint32_t frame = 0;
    Rect published;
    Rect truth;
    int32_t error = 0; // the largest edge distance
};
std::vector<BoxError> TrackedBoxErrors(const SessionRecord& record);
// Whether a published box lies within 2 analysis-image pixels of the truth on every edge.
bool BoxOnTruth(const Scenario& scenario, const Rect& published, const Rect& truth);
// The box the node should publish for a touch region, in analysis-image pixels.
std::vector<int64_t> ExpectedTouch(const Scenario& scenario, const TouchRequest& touch);
// Whether the node reported that the analysis transform of this frame timed out.
bool LoggedTimeout(const SessionRecord& record, uint32_t frame);
const RequestRecord* FindRequest(const SessionRecord& record, uint32_t instance, uint32_t frame);
const PublishedValue* FindPublished(const RequestRecord& request, const std::string& tagName);
std::vector<int64_t> Int64Values(const PublishedValue& value);

} // namespace KivNodeSim
