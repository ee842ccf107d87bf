// The time-out check judges from the records the stand-ins and the tool
// keep (the path and thread of the slow frame's transform, whether the
// node's pool worker ended while the request was served), fed frame by
// frame as a session hands them out; no node and no log line are involved.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tools/kivnode-sim/Scenario.h"
#include "tools/kivnode-sim/SessionChecks.h"

namespace {

using namespace KivNodeSim;

// The fields of one frame that differ between cases. The rest of the record is the same for every
// step and is filled in by FrameOf.
struct AnalysisStep {
    uint32_t frame;
    RequestPath path;
    bool monitored;
    bool timedOut;
};

// Builds a completed frame holding one request and one row that agree on frame, instance and
// monitored. The path is set on the request alone and the time-out on the row alone, so a verdict
// that depends on both has to bring the two together.
CompletedFrame FrameOf(const AnalysisStep& step)
{
    RequestRecord request;
    request.instance  = 257;
    request.frame     = step.frame;
    request.sent      = true;
    request.path      = step.path;
    request.monitored = step.monitored;
    FrameRow row;
    row.frame     = step.frame;
    row.instance  = 257;
    row.monitored = step.monitored;
    row.timedOut  = step.timedOut;
    CompletedFrame frame;
    frame.frame = step.frame;
    frame.requests.push_back(request);
    frame.rows.push_back(row);
    return frame;
}

// The steps are fed in the order listed. The detail is matched as a substring, so it may stop
// short of the full message, as the "no flush" text does after its open bracket.
struct Case {
    const char* name;
    std::vector<AnalysisStep> steps; // the default scenario's slow frame is 200
    CheckStatus status;
    const char* detail;
};

TEST(TimeoutCheck, JudgesTheSlowFrameAndTheNextMonitoredOne)
{
    const Scenario scenario = DefaultScenario();
    // The table below writes 200 and 201 out as literals. If the default scenario's slow frame
    // moves, the test stops here instead of failing case by case with misleading details.
    ASSERT_EQ(scenario.slowAnalysisFrames, std::vector<uint32_t>{200});
    const Case cases[] = {
        {"recovers",
         {{200, RequestPath::Framework, true, true}, {201, RequestPath::Framework, true, false}},
         CheckStatus::Pass,
         "1 slow frame(s) timed out, completed, and the pool served the next monitored transform"},
        {"no flush",
         {{200, RequestPath::Framework, true, false}, {201, RequestPath::Framework, true, false}},
         CheckStatus::Fail,
         "frame 200: the slow transform did not time out (the node did not flush its pool"},
        {"not monitored",
         {{200, RequestPath::Framework, false, false}},
         CheckStatus::Fail,
         "frame 200: the slow transform was not time-monitored"},
        {"slow frame copied",
         {{200, RequestPath::Copy, false, false}},
         CheckStatus::Fail,
         "frame 200: the slow request was not served through the framework"},
        {"next not served",
         {{200, RequestPath::Framework, true, true}, {201, RequestPath::Copy, false, false}},
         CheckStatus::Fail,
         "frame 201: not served through the framework after the time-out"},
        {"slow frame never came",
         {{199, RequestPath::Framework, true, false}},
         CheckStatus::Fail,
         "frame 200: the slow request was not served through the framework"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new judge for each case, because it is fed frame by frame and must not carry one
        // case's frames into the next.
        SessionJudge judge(scenario);
        for (const AnalysisStep& step : c.steps) {
            judge.OnFrame(FrameOf(step));
        }
        SessionRecord record;
        // The record is given nothing but the scenario, so what the check knows of the frames
        // comes through OnFrame.
        record.scenario                       = scenario;
        const std::vector<CheckResult> checks = judge.Verdicts(record);
        const auto check                      = std::find_if(checks.begin(), checks.end(),
                                                             [](const CheckResult& r) { return r.id == "timeout-recovers"; });
        // An assertion rather than an expectation, since the lines below dereference the iterator
        // and the end of the vector may not be dereferenced.
        ASSERT_NE(check, checks.end());
        EXPECT_EQ(check->name, CheckName::kTimeout);
        // Statuses are compared by name so that a failure prints words, and the std::string makes
        // it a comparison of text rather than of pointers.
        EXPECT_EQ(StatusName(check->status), std::string(StatusName(c.status))) << check->detail;
        EXPECT_NE(check->detail.find(c.detail), std::string::npos) << check->detail;
    }
}

// With the slow frame list emptied, frame 200 is an ordinary frame. The same monitored step
// without a time-out that fails as "no flush" above must here leave the check not applicable,
// neither passed nor failed.
TEST(TimeoutCheck, NotApplicableWithoutASlowFrame)
{
    Scenario scenario           = DefaultScenario();
    scenario.slowAnalysisFrames = {};
    SessionJudge judge(scenario);
    judge.OnFrame(FrameOf({200, RequestPath::Framework, true, false}));
    SessionRecord record;
    record.scenario                       = scenario;
    const std::vector<CheckResult> checks = judge.Verdicts(record);
    const auto check                      = std::find_if(checks.begin(), checks.end(),
                                                         [](const CheckResult& r) { return r.id == "timeout-recovers"; });
    ASSERT_NE(check, checks.end());
    EXPECT_EQ(check->status, CheckStatus::NotApplicable);
    EXPECT_EQ(check->detail, "the scenario has no slow analysis frame");
}

} // namespace
