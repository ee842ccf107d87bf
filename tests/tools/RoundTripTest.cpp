// The round trip check on hand-made frames, fed to its tally as a session
// hands them over: a box the node published where the framework reported it
// holds, one that comes back more than two analysis pixels off or not at all
// fails with the box named, and a frame whose transform timed out is left
// out.
#include <gtest/gtest.h>

#include <cstring>

#include "tools/kivnode-sim/CameraPlan.h"
#include "tools/kivnode-sim/RoundTrip.h"

namespace {

using KivNodeSim::CheckStatus;

// The request, the analysis record and the camera plan lookup share this frame number, and the
// expected details spell it out as "frame 5", so those strings have to change with it.
constexpr uint32_t kFrame = 5;

KivSim::SimDetection Box(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    KivSim::SimDetection box;
    box.left   = left;
    box.top    = top;
    box.right  = right;
    box.bottom = bottom;
    return box;
}

// The count is in elements and the bytes are the raw memory of the values, so T has to be the
// element type of the tag: a body record of 76 int32_t has count 76 and 304 bytes.
template <typename T> KivNodeSim::PublishedValue Value(const std::string& name, const std::vector<T>& values)
{
    KivNodeSim::PublishedValue value;
    value.name  = name;
    value.count = values.size();
    value.bytes.resize(values.size() * sizeof(T));
    std::memcpy(value.bytes.data(), values.data(), value.bytes.size());
    return value;
}

// One analysis frame in the default geometry: a 4000x3000 sensor and active
// array, a 320x240 analysis image (12.5 per pixel).
struct OneFrame {
    // The reported boxes are edges in analysis pixels. A test that needs other reported values
    // changes the members after construction and before it calls Tally().
    explicit OneFrame(const std::vector<KivNodeSim::PublishedValue>& published)
    {
        request.instance        = 257;
        request.frame           = kFrame;
        request.sent            = true;
        request.path            = KivNodeSim::RequestPath::Framework;
        request.published       = published;
        analysis.frame          = kFrame;
        analysis.reportedBodies = {Box(10, 20, 50, 120)};
        analysis.reportedFaces  = {Box(30, 30, 40, 42)};
    }

    // The tally after this frame alone; `timedOut`: its monitored transform timed out.
    KivNodeSim::RoundTripTally Tally(bool timedOut = false) const
    {
        KivNodeSim::RoundTripTally tally(scenario);
        tally.AddFrame(analysis, request,
                       KivNodeSim::CameraFrameOf(KivNodeSim::PlanCameras(scenario), kFrame).masterView,
                       timedOut);
        return tally;
    }

    KivNodeSim::Scenario scenario = KivNodeSim::DefaultScenario();
    KivNodeSim::RequestRecord request;
    KivNodeSim::AnalysisRecord analysis;
};

// A body record holds left, top, width and height in sensor pixels from element 2 on, not the
// right and bottom edges. The reported body [10, 20, 50, 120] times 12.5 is [125, 250, 625, 1500],
// so its exact return is Bodies(125, 250, 500, 1250).
std::vector<int32_t> Bodies(int32_t left, int32_t top, int32_t width, int32_t height)
{
    std::vector<int32_t> values(76, 0);
    values[0] = 1;
    values[2] = left;
    values[3] = top;
    values[4] = width;
    values[5] = height;
    return values;
}

// Face boxes follow three leading elements as edges in analysis pixels, with no scaling: the
// reported face gives 1, 0, 0, 30, 30, 40, 42. An empty list still gives a record, of three zeros,
// which is not the same as publishing none.
std::vector<int32_t> Faces(std::vector<int32_t> boxes)
{
    std::vector<int32_t> values = {static_cast<int32_t>(boxes.size() / 4), 0, 0};
    values.insert(values.end(), boxes.begin(), boxes.end());
    return values;
}

const std::string kBody  = std::string(KivNodeSim::kUsecaseTagPrefix) + "UsecaseHumanBodyInfo";
const std::string kFaces = "com.zentavo.capture.metadata.orlixFaceRects";

TEST(RoundTrip, JudgesEachReportedBoxAgainstItsPublication)
{
    struct Case {
        const char* name;
        std::vector<KivNodeSim::PublishedValue> published;
        CheckStatus status;
        std::string detail; // a part of the check's detail
    };
    // Two analysis pixels are 25 sensor pixels. Moving the body's left from 125 to 149 is 24 /
    // 12.5 = 1.92 and passes; moving it to 155 is 30 / 12.5 = 2.4 and fails. The width stays 500,
    // so the right edge moves along, from 50 to 52.4.
    const Case cases[] = {
        {"both back exactly",
         {Value(kFaces, Faces({30, 30, 40, 42})), Value(kBody, Bodies(125, 250, 500, 1250))},
         CheckStatus::Pass,
         "2 of 2 boxes back within 2 analysis pixels (worst 0.00) over 1 frames"},
        {"a body 24 sensor pixels wide of it, under 2 analysis pixels",
         {Value(kFaces, Faces({30, 30, 40, 42})), Value(kBody, Bodies(149, 250, 500, 1250))},
         CheckStatus::Pass,
         "(worst 1.92)"},
        {"a body 30 sensor pixels wide of it",
         {Value(kFaces, Faces({30, 30, 40, 42})), Value(kBody, Bodies(155, 250, 500, 1250))},
         CheckStatus::Fail,
         "first: body 0 of frame 5 [10, 20, 50, 120] came back as [12.4, 20.0, 52.4, 120.0], 2.4 pixels off"},
        {"no body record published",
         {Value(kFaces, Faces({30, 30, 40, 42}))},
         CheckStatus::Fail,
         "first: body 0 of frame 5 [10, 20, 50, 120] is not in the request's publication"},
        {"the face record holds no face",
         {Value(kFaces, Faces({})), Value(kBody, Bodies(125, 250, 500, 1250))},
         CheckStatus::Fail,
         "first: face 0 of frame 5 [30, 30, 40, 42] is not in the request's publication"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OneFrame frame(c.published);
        const KivNodeSim::CheckResult result = frame.Tally().Verdict();
        EXPECT_EQ(result.status, c.status) << result.detail;
        EXPECT_NE(result.detail.find(c.detail), std::string::npos) << result.detail;
    }
}

TEST(RoundTrip, LeavesOutAFrameWhoseTransformTimedOut)
{
    // With nothing published, both reported boxes would count as lost. The time-out keeps the
    // frame out of that judgement, and with no frame left to judge the verdict is NotApplicable,
    // not Pass.
    const OneFrame frame({});
    const KivNodeSim::RoundTripTally tally = frame.Tally(true);
    const KivNodeSim::RoundTrip trip       = tally.Result();
    EXPECT_EQ(trip.timedOut, 1u);
    EXPECT_EQ(trip.frames, 0u);
    EXPECT_EQ(tally.Verdict().status, CheckStatus::NotApplicable);
}

TEST(RoundTrip, BringsTheTrackedObjectBackFromTheActiveArray)
{
    OneFrame frame({});
    // The constructor reports a face and a body that this test never publishes; clearing them
    // leaves the tracked box as the only one to judge.
    frame.analysis.reportedFaces.clear();
    frame.analysis.reportedBodies.clear();
    frame.analysis.reportedAutoTrack = true;
    frame.analysis.reportedBox       = Box(100, 60, 140, 100);
    // This record has 64-bit elements, unlike the face and body records, and its box is stored as
    // four edges: 1250, 750 and 1750 divided by 12.5 give exactly 100, 60 and 140, so only the
    // bottom edge is off.
    std::vector<int64_t> track(1443, 0);
    track[0] = 1;
    // Box A of object 0: elements 5 to 8.
    track[5]                         = 1250;
    track[6]                         = 750;
    track[7]                         = 1750;
    track[8]                         = 1262;
    frame.request.published          = {Value("com.zentavo.capture.metadata.autoTrackInfos", track)};
    const KivNodeSim::RoundTrip trip = frame.Tally().Result();
    ASSERT_EQ(trip.found, 1u);
    EXPECT_NEAR(trip.maxError, 0.96, 1e-9); // bottom 1262 / 12.5 = 100.96
    EXPECT_DOUBLE_EQ(trip.medianError, 0.96);
    EXPECT_EQ(trip.tracked.published, 1u);
}

} // namespace
