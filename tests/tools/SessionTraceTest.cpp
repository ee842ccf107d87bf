// A request's steps in the trace partition its process call in the order
// the host thread saw them, whatever the framework's times; and each
// request's process call is tied to its transform by one flow, whichever of
// the two reaches the trace first.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "tests/tools/TraceChecker.h"
#include "tests/tools/TraceFile.h"
#include "tools/kivnode-sim/SessionTrace.h"

namespace {

using KivNodeSim::Clock;
using KivNodeSim::StepSpan;
using KivTest::TraceFile;
using nlohmann::json;

constexpr Clock kUs = 1000; // the session clock counts nanoseconds

// The analysis request of frame 5, its process call from 1000 to 2000 µs.
KivNodeSim::RequestRecord Request(std::vector<StepSpan> steps)
{
    KivNodeSim::RequestRecord r;
    r.instance   = 257;
    r.frame      = 5;
    r.sent       = true;
    r.hostThread = "host 257";
    KivNodeSim::ProcessCall call;
    call.start = 1000 * kUs;
    call.end   = 2000 * kUs;
    r.calls.push_back(call);
    r.steps = std::move(steps);
    return r;
}

StepSpan At(const char* name, Clock us)
{
    return StepSpan{name, us * kUs, us * kUs};
}

StepSpan SetMetadata(Clock from, Clock to)
{
    return StepSpan{"set metadata", from * kUs, to * kUs};
}

using Step = std::tuple<std::string, int64_t, int64_t>; // name, ts, dur in µs

struct StepCase {
    const char* what;
    std::vector<StepSpan> facts;
    std::vector<Step> steps;
};

void PrintTo(const StepCase& c, std::ostream* out)
{
    *out << c.what;
}

class RequestSteps : public TraceFile, public ::testing::WithParamInterface<StepCase> {};

TEST_P(RequestSteps, PartitionTheProcessCall)
{
    KivNodeSim::TraceWriter writer;
    std::string error;
    ASSERT_TRUE(writer.Open(file, &error)) << error;
    KivNodeSim::SessionTrace trace(writer);
    writer.Complete("host 257", "process request", "request", 1000 * kUs, 2000 * kUs);
    trace.Served(Request(GetParam().facts));
    ASSERT_TRUE(writer.Finish(&error)) << error;

    const json parsed = Parsed();
    EXPECT_EQ(KivTest::TraceBreaches(parsed), std::vector<std::string>{});
    std::vector<Step> steps;
    for (const json& event : parsed["traceEvents"]) {
        if (event["cat"] == "request step") {
            steps.emplace_back(event["name"], event["ts"], event["dur"]);
        }
    }
    EXPECT_EQ(steps, GetParam().steps);
}

INSTANTIATE_TEST_SUITE_P(
    HostFactsInOrder, RequestSteps,
    ::testing::Values(
        // The small-image size is published in the set-up, the results once the frame is back.
        StepCase{"framework",
                 {SetMetadata(1005, 1006), At("cache invalidate", 1010), At("transform start", 1100),
                  At("transform end", 1500), At("cache clean", 1600), SetMetadata(1700, 1750),
                  SetMetadata(1760, 1800)},
                 {{"request set-up", 1000, 10},
                  {"input conversion and frame", 1010, 90},
                  {"framework transform", 1100, 400},
                  {"transform wait", 1500, 100},
                  {"wait for processed frame", 1600, 100},
                  {"publication", 1700, 100},
                  {"outputs and copy", 1800, 200}}},
        // The node stopped waiting and published before the framework was done.
        StepCase{"transformOutlivesTheWait",
                 {At("cache invalidate", 1010), At("transform start", 1100), SetMetadata(1700, 1800),
                  At("transform end", 1750)},
                 {{"request set-up", 1000, 10},
                  {"input conversion and frame", 1010, 90},
                  {"framework transform", 1100, 600},
                  {"publication", 1700, 100},
                  {"outputs and copy", 1800, 200}}},
        // No framework: the copy's cache operations come after the publication.
        StepCase{
            "copy",
            {SetMetadata(1200, 1300), At("cache invalidate", 1400), At("cache clean", 1500)},
            {{"request set-up", 1000, 200}, {"publication", 1200, 100}, {"outputs and copy", 1300, 700}}}),
    [](const ::testing::TestParamInfo<StepCase>& param) { return std::string(param.param.what); });

class RequestFlow : public TraceFile, public ::testing::WithParamInterface<bool> {};

TEST_P(RequestFlow, TiesTheProcessCallThroughThePoolToTheTransform)
{
    const bool transformFirst = GetParam();
    KivNodeSim::TraceWriter writer;
    std::string error;
    ASSERT_TRUE(writer.Open(file, &error)) << error;
    KivNodeSim::SessionTrace trace(writer);
    writer.Complete("host 257", "process request", "request", 1000 * kUs, 2000 * kUs);
    writer.Complete("pool worker 257", "TransformFrame", "node pool", 1100 * kUs, 1400 * kUs);
    writer.Complete("framework 257", "transform", "framework", 1100 * kUs, 1400 * kUs);
    const KivNodeSim::RequestRecord request =
        Request({At("transform start", 1100), At("transform end", 1400)});
    auto transform = [&] {
        trace.Transformed(257, 5, "framework 257", "pool worker 257", 1100 * kUs, 1400 * kUs);
    };
    if (transformFirst) {
        transform();
    }
    trace.Served(request);
    if (!transformFirst) {
        transform();
    }
    // A transform of a request that never reached the trace ties nothing.
    trace.Transformed(257, 6, "framework 257", "pool worker 257", 1100 * kUs, 1400 * kUs);
    ASSERT_TRUE(writer.Finish(&error)) << error;

    const json parsed = Parsed();
    EXPECT_EQ(KivTest::TraceBreaches(parsed), std::vector<std::string>{});
    std::string phases;
    for (const json& event : parsed["traceEvents"]) {
        if (event["cat"] == "flow") {
            phases += event["ph"].get<std::string>();
        }
    }
    EXPECT_EQ(phases, "stf");
}

INSTANTIATE_TEST_SUITE_P(EitherOrder, RequestFlow, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return param.param ? "TransformFirst" : "RequestFirst";
                         });

} // namespace
