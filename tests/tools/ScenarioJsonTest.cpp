// Scenario files: the default survives a write and a read unchanged, and a
// malformed file is refused with the path of the first bad field and what
// was expected there.
#include <gtest/gtest.h>

#include "tools/kivnode-sim/ScenarioJson.h"
#include "tools/kivnode-sim/SessionChecks.h"

namespace {

using KivNodeSim::DefaultScenario;
using KivNodeSim::Scenario;
using KivNodeSim::ScenarioError;
using KivNodeSim::ScenarioFromJson;
using KivNodeSim::ScenarioToJson;
using nlohmann::json;

TEST(ScenarioJson, DefaultRoundTripsThroughJson)
{
    const json written = ScenarioToJson(DefaultScenario());
    Scenario read;
    ScenarioError error;
    ASSERT_TRUE(ScenarioFromJson(written, &read, &error)) << error.Message();
    EXPECT_EQ(ScenarioToJson(read), written);
}

TEST(ScenarioJson, DefaultIsThePhoneSession)
{
    const Scenario s = DefaultScenario();
    ASSERT_EQ(s.instances.size(), 4u);
    EXPECT_EQ(s.instances[1].id, 257u);
    EXPECT_EQ(s.instances[1].role, KivNodeSim::InstanceRole::Analysis);
    EXPECT_EQ(s.frames, 300u);
    EXPECT_EQ(s.fps, 30u);
    EXPECT_EQ(s.sensor.width, 4000u);
    EXPECT_EQ(s.analysis.width, 320u);
    EXPECT_EQ(s.preview.height, 1440u);
    ASSERT_EQ(s.captures.size(), 1u);
    EXPECT_FALSE(s.captures[0].jpegName.empty());
    ASSERT_EQ(s.touches.size(), 1u);
    // The touch surrounds the object on its frame.
    const KivNodeSim::Rect object = KivNodeSim::ObjectBoxAt(s, s.touches[0].frame);
    EXPECT_LT(s.touches[0].region.left, object.left);
    EXPECT_GT(s.touches[0].region.bottom, object.bottom);
}

TEST(ScenarioJson, AFieldLeftOutKeepsTheDefault)
{
    Scenario read;
    ScenarioError error;
    ASSERT_TRUE(ScenarioFromJson(json{{"frames", 250}}, &read, &error)) << error.Message();
    EXPECT_EQ(read.frames, 250u);
    EXPECT_EQ(read.instances.size(), 4u);
}

struct MalformedCase {
    const char* document;
    const char* path;
    const char* expected; // a part of what the message says was expected
};

class MalformedScenario : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedScenario, NamesTheFieldAndWhatWasExpected)
{
    const MalformedCase c = GetParam();
    Scenario read;
    ScenarioError error;
    error.file = "s.json";
    EXPECT_FALSE(ScenarioFromJson(json::parse(c.document), &read, &error));
    EXPECT_EQ(error.path, c.path);
    EXPECT_NE(error.expected.find(c.expected), std::string::npos) << error.expected;
    EXPECT_NE(error.Message().find(std::string("s.json: ") + c.path + ": expected"), std::string::npos)
        << error.Message();
}

INSTANTIATE_TEST_SUITE_P(
    Fields, MalformedScenario,
    ::testing::Values(
        MalformedCase{R"([1, 2])", "$", "an object"},
        MalformedCase{R"({"frames": "many"})", "$.frames", "an integer from 1 to"},
        MalformedCase{R"({"frames": 0})", "$.frames", "an integer from 1 to"},
        MalformedCase{R"({"frame": 10})", "$.frame", "no such field"},
        MalformedCase{R"({"instances": [{"id": 257, "role": "analysis"}, {"id": 300, "role": "preview"}]})",
                      "$.instances[1].id", "from 256 to 265"},
        MalformedCase{R"({"instances": [{"id": 256, "role": "viewer"}]})", "$.instances[0].role",
                      "\"analysis\""},
        MalformedCase{R"({"instances": [{"id": 256, "role": "analysis"}]})", "$.instances[0].role",
                      "only for instance 257"},
        MalformedCase{R"({"instances": [{"id": 256, "role": "preview"}, {"id": 256, "role": "preview"}]})",
                      "$.instances[1].id", "not used before"},
        MalformedCase{R"({"touches": [{"frame": 3, "region": [1, 2, 3]}]})", "$.touches[0].region",
                      "four integers"},
        MalformedCase{R"({"touches": [{"frame": 400, "region": [1, 2, 3, 4]}]})", "$.touches[0].frame",
                      "the frame count"},
        MalformedCase{R"({"object": {"waypoints": [{"frame": 5}, {"frame": 5}]}})",
                      "$.object.waypoints[1].frame", "after the previous"},
        MalformedCase{R"({"streamCycles": [{"offAfterFrame": 9, "onBeforeFrame": 9}]})",
                      "$.streamCycles[0].onBeforeFrame", "after offAfterFrame"},
        MalformedCase{R"({"faults": {"detectorBoxScale": -1}})", "$.faults.detectorBoxScale",
                      "a number from"},
        MalformedCase{R"({"sensor": {"width": 4000, "height": true}})", "$.sensor.height", "an integer"},
        MalformedCase{R"({"object": {"brightness": 120}})", "$.object.brightness",
                      "an integer from 200 to 255"},
        MalformedCase{R"({"instances": [{"id": 256, "role": "preview"}]})", "$.touches",
                      "an analysis instance (257)"}));

TEST(ExpectedTouch, ScalesActiveArrayPixelsDownToTheAnalysisImageAndClamps)
{
    Scenario s = DefaultScenario();
    // 12.5 active-array pixels per analysis pixel on both axes.
    EXPECT_EQ(KivNodeSim::ExpectedTouch(s, {1, {400, 300, 1200, 900}}),
              (std::vector<int64_t>{1, 0, 32, 24, 96, 72, 0, 0}));
    EXPECT_EQ(KivNodeSim::ExpectedTouch(s, {1, {3900, 2000, 4100, 3100}}),
              (std::vector<int64_t>{1, 0, 312, 160, 320, 240, 0, 0}));
    EXPECT_EQ(KivNodeSim::ExpectedTouch(s, {1, {-100, 0, 100, 50}}),
              (std::vector<int64_t>{1, 0, 0, 0, 16, 4, 0, 0}));
}

} // namespace
