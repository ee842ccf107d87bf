// Scenario files: the default survives a write and a read unchanged, and a
// malformed file is refused with the path of the first bad field and what
// was expected there.
#include <gtest/gtest.h>

#include <limits>

#include "tools/kivnode-sim/ScenarioJson.h"
#include "tools/kivnode-sim/SessionChecks.h"

namespace {

using KivNodeSim::DefaultScenario;
using KivNodeSim::Scenario;
using KivNodeSim::ScenarioError;
using KivNodeSim::ScenarioFromJson;
using KivNodeSim::ScenarioToJson;
using nlohmann::json;

// The comparison is between two JSON documents, the one read and the one written again after
// reading, so it covers the fields that ScenarioToJson writes.
TEST(ScenarioJson, DefaultRoundTripsThroughJson)
{
    const json written = ScenarioToJson(DefaultScenario());
    Scenario read;
    ScenarioError error;
    ASSERT_TRUE(ScenarioFromJson(written, &read, &error)) << error.Message();
    EXPECT_EQ(ScenarioToJson(read), written);
}

// Each fault set here gets a value that does nothing by accident: a scale other than 1, offsets of
// both signs, and lists with entries. A field dropped on the way in would then show as a
// difference between the two documents.
TEST(ScenarioJson, FaultsRoundTripThroughJson)
{
    Scenario s                = DefaultScenario();
    s.faults.detectorBoxScale = 1.5;
    s.faults.droppedRequests  = {{260, 33}};
    s.faults.bridgeInitFails  = {256};
    s.faults.flushSkips       = {257};
    s.faults.touchOffsetX     = 200;
    s.faults.touchOffsetY     = -150;
    // Two entries show that the list keeps its order. The second is the smallest the reader takes:
    // a name with one dot between section and tag, and a count of 1.
    s.faults.shrunkTagCounts  = {{"com.zentavo.capture.metadata.autoTrackSotInfo", 6}, {"a.b", 1}};
    const json written        = ScenarioToJson(s);
    Scenario read;
    ScenarioError error;
    ASSERT_TRUE(ScenarioFromJson(written, &read, &error)) << error.Message();
    EXPECT_EQ(ScenarioToJson(read), written);
    // The document comparison alone would not notice a field that is missing from the written JSON
    // in the first place, so some values are also checked directly in the scenario read back.
    EXPECT_EQ(read.faults.touchOffsetX, 200);
    EXPECT_EQ(read.faults.touchOffsetY, -150);
    ASSERT_EQ(read.faults.shrunkTagCounts.size(), 2u);
    EXPECT_EQ(read.faults.shrunkTagCounts[0].tag, "com.zentavo.capture.metadata.autoTrackSotInfo");
    EXPECT_EQ(read.faults.shrunkTagCounts[0].count, 6u);
    EXPECT_EQ(read.faults.shrunkTagCounts[1].tag, "a.b");
    EXPECT_EQ(read.faults.flushSkips, std::vector<uint32_t>{257});
}

// Other tests build on these defaults. The 300 frames are why a touch on frame 400 and a magic
// moment on frame 301 are refused, and 4000 sensor pixels over 320 analysis pixels give the factor
// 12.5 used for the expected touches.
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
    // The size is asserted, not just expected, because the next line indexes the list; on an empty
    // one that would be undefined behaviour.
    ASSERT_EQ(s.captures.size(), 1u);
    EXPECT_FALSE(s.captures[0].jpegName.empty());
    ASSERT_EQ(s.touches.size(), 1u);
    // The touch surrounds the object on its frame.
    const KivNodeSim::Rect object = KivNodeSim::ObjectBoxAt(s, s.touches[0].frame);
    EXPECT_LT(s.touches[0].region.left, object.left);
    EXPECT_GT(s.touches[0].region.bottom, object.bottom);
}

// A document may name a single field. Here only the frame count changes, and the four instances of
// the default session are still there after reading.
TEST(ScenarioJson, AFieldLeftOutKeepsTheDefault)
{
    Scenario read;
    ScenarioError error;
    ASSERT_TRUE(ScenarioFromJson(json{{"frames", 250}}, &read, &error)) << error.Message();
    EXPECT_EQ(read.frames, 250u);
    EXPECT_EQ(read.instances.size(), 4u);
}

// The document has to be well-formed JSON, since json::parse throws on a syntax error before the
// reader sees it; what is malformed is the content. The path starts at "$" for the whole document
// and is compared exactly, while the expected text only has to occur in the message.
struct MalformedCase {
    const char* document;
    const char* path;
    const char* expected; // a part of what the message says was expected
};

// One test body serves two lists of cases, instantiated below as Fields and Footage. A new case
// needs only a new entry in one of them.
class MalformedScenario : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedScenario, NamesTheFieldAndWhatWasExpected)
{
    const MalformedCase c = GetParam();
    Scenario read;
    ScenarioError error;
    // The caller supplies the file name; the reader fills in the path and the expectation.
    // Message() joins the three, as in "s.json: $.frames: expected ...", which is checked last.
    error.file = "s.json";
    EXPECT_FALSE(ScenarioFromJson(json::parse(c.document), &read, &error));
    EXPECT_EQ(error.path, c.path);
    EXPECT_NE(error.expected.find(c.expected), std::string::npos) << error.expected;
    EXPECT_NE(error.Message().find(std::string("s.json: ") + c.path + ": expected"), std::string::npos)
        << error.Message();
}

// Some cases break a rule between fields, and the path then names the field held responsible.
// Making 256 a preview and the only instance fails at $.touches, though the document has no
// touches: the default touch remains and has no analysis instance to go to. Two faces without a
// brightness fail at the second, because both take the same default. Orders are strict, so two
// waypoints on frame 5 are refused, and a region whose top and bottom are both 400 is refused as
// empty.
INSTANTIATE_TEST_SUITE_P(
    Fields, MalformedScenario,
    ::testing::Values(
        MalformedCase{R"([1, 2])", "$", "an object"},
        MalformedCase{R"({"frames": "many"})", "$.frames", "an integer from 1 to"},
        MalformedCase{R"({"frames": 0})", "$.frames", "an integer from 1 to"},
        MalformedCase{R"({"touches": [{"frame": 30, "region": [900, 400, 100, 800]}]})",
                      "$.touches[0].region", "left < right and top < bottom"},
        MalformedCase{R"({"touches": [{"frame": 30, "region": [100, 400, 900, 400]}]})",
                      "$.touches[0].region", "left < right and top < bottom"},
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
                      "an analysis instance (257)"},
        MalformedCase{R"({"faults": {"touchOffset": [200, 0]}})", "$.faults.touchOffset", "an object"},
        MalformedCase{R"({"faults": {"touchOffset": {"dx": 2}}})", "$.faults.touchOffset.dx",
                      "no such field"},
        MalformedCase{R"({"faults": {"touchOffset": {"x": 1.5}}})", "$.faults.touchOffset.x",
                      "an integer from -8192 to 8192"},
        MalformedCase{R"({"faults": {"touchOffset": {"y": 9000}}})", "$.faults.touchOffset.y",
                      "an integer from -8192 to 8192"},
        MalformedCase{R"({"faults": {"shrunkTagCounts": {"tag": "a.b", "count": 1}}})",
                      "$.faults.shrunkTagCounts", "an array"},
        MalformedCase{R"({"faults": {"shrunkTagCounts": [{"tag": "a.b"}]}})", "$.faults.shrunkTagCounts[0]",
                      "an object with tag and count"},
        MalformedCase{R"({"faults": {"shrunkTagCounts": [{"tag": 7, "count": 1}]}})",
                      "$.faults.shrunkTagCounts[0].tag", "a string"},
        MalformedCase{R"({"faults": {"shrunkTagCounts": [{"tag": "autoTrackSotInfo", "count": 6}]}})",
                      "$.faults.shrunkTagCounts[0].tag", "\"section.tag\""},
        MalformedCase{R"({"faults": {"shrunkTagCounts": [{"tag": "a.b", "count": 0}]}})",
                      "$.faults.shrunkTagCounts[0].count", "an integer from 1 to 65535"},
        MalformedCase{
            R"({"faults": {"shrunkTagCounts": [{"tag": "a.b", "count": 1}, {"tag": "a.b", "count": 2}]}})",
            "$.faults.shrunkTagCounts[1].tag", "not listed before"},
        MalformedCase{R"({"cameras": "triple"})", "$.cameras", "\"single\" or \"dual\""},
        MalformedCase{
            R"({"cameras": "dual", "sensor": {"width": 3000, "height": 2000}, "analysis": {"width": 300,
                         "height": 200}})",
            "$.cameras", "the pair's sensor"},
        MalformedCase{R"({"zoom": [{"frame": 10, "ratio": 2}, {"frame": 10, "ratio": 3}]})",
                      "$.zoom[1].frame", "after the previous zoom point"},
        MalformedCase{R"({"zoom": [{"frame": 10, "ratio": 0.5}]})", "$.zoom[0].ratio",
                      "a number from 1 to 8"},
        MalformedCase{R"({"eis": {"marginX": 0.5}})", "$.eis.marginX", "a number from 0 to 0.4"},
        MalformedCase{R"({"eis": {"enabled": 1}})", "$.eis.enabled", "true or false"},
        MalformedCase{R"({"faces": [{"id": 1}]})", "$.faces[0].waypoints", "at least one waypoint"},
        MalformedCase{R"({"faces": [{"id": 1, "brightness": 150, "waypoints": [{"frame": 1}]}]})",
                      "$.faces[0].brightness", "an integer from 200 to 255"},
        MalformedCase{R"({"faces": [{"id": 1, "waypoints": [{"frame": 1}]},
                                    {"id": 2, "waypoints": [{"frame": 1}]}]})",
                      "$.faces[1].brightness", "no other face has"},
        MalformedCase{R"({"faces": [{"id": 1, "brightness": 201, "waypoints": [{"frame": 1}]},
                                    {"id": 1, "brightness": 202, "waypoints": [{"frame": 1}]}]})",
                      "$.faces[1].id", "not used before"},
        MalformedCase{R"({"faces": [{"id": 1, "waypoints": [{"frame": 1}], "smile": [{"score": 300}]}]})",
                      "$.faces[0].smile[0].score", "an integer from 0 to 255"},
        MalformedCase{R"({"bodyFace": 4})", "$.bodyFace", "0 or the id of one of the faces"},
        MalformedCase{R"({"magicMomentFrames": [301]})", "$.magicMomentFrames[0]", "a frame from 1 to 300"},
        MalformedCase{R"({"smile": {"scenes": [-2]}})", "$.smile.scenes[0]", "an integer from 0 to 255"},
        MalformedCase{R"({"faults": {"sceneModeRemap": {"from": 73}}})", "$.faults.sceneModeRemap",
                      "an object with from and to"},
        MalformedCase{R"({"faults": {"secondCameraAsMaster": "yes"}})", "$.faults.secondCameraAsMaster",
                      "true or false"}));

// The remap is an object with both from and to, so reading it back as 73 to 74 shows that the pair
// was kept together and in that order. The dropped smile scenes are a list and keep their order
// too.
TEST(ScenarioJson, PhoneFaultsRoundTripThroughJson)
{
    Scenario s                      = DefaultScenario();
    s.faults.faceTrackShift         = 3;
    s.faults.yawOffset              = -5;
    s.faults.smileScenesDropped     = {19, 73};
    s.faults.magicMomentEcho        = true;
    s.faults.sceneModeRemap         = {73, 74};
    s.faults.trackerHoldsOverSwitch = true;
    s.faults.switchFlagDropped      = true;
    s.faults.secondCameraAsMaster   = true;
    const json written              = ScenarioToJson(s);
    Scenario read;
    ScenarioError error;
    ASSERT_TRUE(ScenarioFromJson(written, &read, &error)) << error.Message();
    EXPECT_EQ(ScenarioToJson(read), written);
    EXPECT_EQ(read.faults.sceneModeRemap.to, 74);
    EXPECT_EQ(read.faults.smileScenesDropped, (std::vector<int32_t>{19, 73}));
    // Without a remap the document names none, and reading it changes no scene.
    EXPECT_FALSE(ScenarioToJson(DefaultScenario())["faults"].contains("sceneModeRemap"));
}

// The expected value has eight elements, with left, top, right and bottom in analysis pixels at 2
// to 5. For the first region 400, 300, 1200 and 900 divided by 12.5 give 32, 24, 96 and 72.
TEST(ExpectedTouch, ScalesActiveArrayPixelsDownToTheAnalysisImageAndClamps)
{
    Scenario s = DefaultScenario();
    // 12.5 active-array pixels per analysis pixel on both axes.
    EXPECT_EQ(KivNodeSim::ExpectedTouch(s, {1, {400, 300, 1200, 900}}),
              (std::vector<int64_t>{1, 0, 32, 24, 96, 72, 0, 0}));
    // Right and bottom would be 4100 / 12.5 = 328 and 3100 / 12.5 = 248, past the image, and are
    // cut to 320 and 240.
    EXPECT_EQ(KivNodeSim::ExpectedTouch(s, {1, {3900, 2000, 4100, 3100}}),
              (std::vector<int64_t>{1, 0, 312, 160, 320, 240, 0, 0}));
    // The left edge is raised to 0 but the width is kept: 200 / 12.5 = 16, so the right edge is 16
    // and not 100 / 12.5 = 8. Clamping both edges separately would give a different result.
    EXPECT_EQ(KivNodeSim::ExpectedTouch(s, {1, {-100, 0, 100, 50}}),
              (std::vector<int64_t>{1, 0, 0, 0, 16, 4, 0, 0}));
    // A region across the whole 32-bit range: its width is no 32-bit value.
    const int32_t limit = std::numeric_limits<int32_t>::max();
    // The width is 2 x 2147483647 = 4294967294, so the subtraction has to be done in a wider type;
    // in int32_t it would overflow, which is undefined.
    EXPECT_EQ(KivNodeSim::ExpectedTouch(s, {1, {-limit, -limit, limit, limit}}),
              (std::vector<int64_t>{1, 0, 0, 0, 320, 240, 0, 0}));
    // A region wholly beyond the image collapses onto its bottom right corner with no area, and
    // element 0 is still 1, so the touch is not dropped.
    EXPECT_EQ(KivNodeSim::ExpectedTouch(s, {1, {limit - 1, limit - 1, limit, limit}}),
              (std::vector<int64_t>{1, 0, 320, 240, 320, 240, 0, 0}));
}

// Positions and sizes are cut to whole pixels before they are added. With the margin, 285 / 12.5 =
// 22.8 becomes 22 and 2430 / 12.5 = 194.4 becomes 194, which gives a bottom of 216; adding first
// would give 217.2 and so 217. The margin itself shrinks the region by 0.9 about the centre (2000,
// 1500): 2000 - 1800 x 0.9 = 380.
TEST(ExpectedTouch, TakesTheStabilisationMarginOffAndFollowsTheZoom)
{
    Scenario s = DefaultScenario();
    // Margins of 0.1: (200, 150, 3800, 2850) is (380, 285, 3240, 2430) once
    // the margin is taken off, at 12.5 active-array pixels per analysis pixel.
    s.eis = {true, true, 0.1, 0.1};
    EXPECT_EQ(KivNodeSim::ExpectedTouch(s, {5, {200, 150, 3800, 2850}}),
              (std::vector<int64_t>{1, 0, 30, 22, 289, 216, 0, 0}));
    // At 2x the analysis image shows (1000, 750, 2000, 1500): 6.25 pixels each.
    s.eis  = {};
    // The zoom point is on frame 1 and the touch on frame 5, so the ratio has to hold after its
    // point. The stabilisation was reset just before, which leaves the zoom as the only thing that
    // moves the region.
    s.zoom = {{1, 2.0}};
    // The region is taken relative to the zoomed view: (1400 - 1000) / 6.25 = 64 and (1050 - 750)
    // / 6.25 = 48. Its size of 200 by 150 becomes 32 by 24, which puts right and bottom at 96 and
    // 72.
    EXPECT_EQ(KivNodeSim::ExpectedTouch(s, {5, {1400, 1050, 1600, 1200}}),
              (std::vector<int64_t>{1, 0, 64, 48, 96, 72, 0, 0}));
}

// Footage scenes: the file, the dump's layout and the detector.
INSTANTIATE_TEST_SUITE_P(
    Footage, MalformedScenario,
    ::testing::Values(
        MalformedCase{R"({"scene": {"kind": "camera", "path": "x"}})", "$.scene.kind",
                      "one of \"synthetic\", \"video\", \"dump\""},
        MalformedCase{R"({"scene": {"kind": "video"}})", "$.scene.path", "the footage's file or folder"},
        MalformedCase{R"({"scene": {"kind": "dump", "path": "d", "width": 64}})", "$.scene",
                      "the dump's width and height"},
        MalformedCase{R"({"scene": {"kind": "dump", "path": "d", "width": 64, "height": 48, "stride": 32}})",
                      "$.scene", "a usable layout (the stride is smaller than the width)"},
        MalformedCase{
            R"({"scene": {"kind": "dump", "path": "d", "width": 64, "height": 48, "format": "yuyv"}})",
            "$.scene.format", "one of \"nv12\", \"nv21\", \"i420\""},
        MalformedCase{R"({"scene": {"kind": "video", "path": "v", "loop": 1}})", "$.scene.loop",
                      "true or false"},
        MalformedCase{R"({"detector": "footage"})", "$.detector", "\"synthetic\" on the synthetic scene"}));

// A footage scenario differs from the default session in its events as well as its scene, so the
// touch frame, the flush and the empty list of slow frames are pinned here for a length of 200
// frames.
TEST(ScenarioJson, FootageRoundTripsThroughJson)
{
    KivNodeSim::SceneSource scene;
    scene.kind       = KivNodeSim::SceneKind::RawDump;
    scene.path       = "/data/dump.yuv";
    scene.loop       = true;
    // The stride of 2048 and the slice height of 1088 are larger than the 1920 by 1080 picture, so
    // a reader that lost them and fell back to the picture's size would be noticed.
    scene.dump       = {KivSim::SimRawFormat::NV21, 1920, 1080, 2048, 1088};
    const Scenario s = KivNodeSim::FootageScenario(scene, 200);
    EXPECT_EQ(s.touches.front().frame, 20u);
    EXPECT_EQ(s.flushBeforeFrames, (std::vector<uint32_t>{100}));
    EXPECT_TRUE(s.slowAnalysisFrames.empty());
    const json written = ScenarioToJson(s);
    EXPECT_EQ(written["scene"]["format"], "nv21");
    Scenario read;
    ScenarioError error;
    ASSERT_TRUE(ScenarioFromJson(written, &read, &error)) << error.Message();
    EXPECT_EQ(ScenarioToJson(read), written);
    // FootageScenario was given no detector, so this also shows that it chooses the footage one
    // itself and that the choice survives the file.
    EXPECT_EQ(read.detector, KivNodeSim::DetectorKind::Footage);
    EXPECT_EQ(read.scene.dump.sliceHeight, 1088u);
}

} // namespace
