// Face and magic-moment tags of the analysis instance: the smile value and
// every reason to leave it out, the portrait lines, the magic-moment kinds.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>

#include "sim/framework/SimTimeline.h"
#include "tests/node/PublicationFixture.h"
#include "tests/support/KIVNodeTestPeer.h"
#include "tests/support/NodeLog.h"

namespace KivTest {
namespace {

// These tests feed face and magic-moment data to a node started as the analysis instance and check
// what reaches the host. Most go the full way: start the node, send an event, publish the metadata
// of request 90, then read the published tags, the calls or the log. The smile value depends on
// further state in the settings database and the host's metadata, so its tests first meet every
// condition and then take one away. Two tests call a publishing method directly and must hold the
// node mutex themselves.
constexpr uint32_t kStatIpp = 257;
constexpr uint64_t kRequest = 90;

struct SmileCase {
    const char* name;
    // The three values are the face count, the score and a second value. The smile value takes the
    // score's low byte and puts the second value in the upper 16 bits.
    std::vector<int32_t> faces;                      // the face rectangles event
    std::function<void(PublicationFixture&)> change; // applied after every condition was met
    std::optional<uint32_t> smile;                   // none: no smile value
};

// GoogleTest finds this by argument lookup and prints the case name on failure instead of raw
// bytes, so it has to stay in the namespace of the type.
void PrintTo(const SmileCase& c, std::ostream* os)
{
    *os << c.name;
}

// The lambdas in the case table are not members and receive the base fixture, so the setters they
// need are made public here and reached by a cast.
class SmileTest : public PublicationFixture, public ::testing::WithParamInterface<SmileCase> {
public:
    void SetDatabaseAvailable(bool available) { SimFramework::SetDatabaseAvailable(kCameraId, available); }
    void SetDatabaseByte(uint32_t key, uint8_t value)
    {
        SimFramework::Database(kCameraId)->SetByteValue(key, value);
    }
    void EraseSceneMode()
    {
        // Erasing needs the exact key: the input pool's flag and the request's number. Without the
        // flag another pool would be addressed.
        host.Metadata().Erase(Tag("com.zentavo.capture.metadata", "cameraSceneMode") | ChiTagInputPoolFlag,
                              kRequest);
    }
    using PublicationFixture::SetSceneMode;
    using PublicationFixture::SetSupportedScenes;
};

std::vector<int32_t> SceneList(std::vector<int32_t> head, int32_t fill)
{
    // Pads the list to 109 entries and keeps the given head. The case with a list that is too
    // short passes its values directly to get around this.
    head.resize(109, fill);
    return head;
}

TEST_P(SmileTest, TheSmileValueIsPublishedOnlyWhenCameraSettingsAndSceneAllowIt)
{
    const SmileCase& c = GetParam();
    KIVNode* node      = StartNode(kStatIpp);
    // All conditions are met first and the case's change comes after, so a missing smile value can
    // be put down to that one change.
    AllowSmile(kRequest);
    if (c.change) {
        c.change(*this);
    }
    Send(Meta<int32_t>(kFaceRects, c.faces));
    node->PublishMetaData(kRequest);

    const std::vector<PublishedTag> rects = Published(kFaceRects);
    // The rectangles are published once in every case, whether or not a smile value follows.
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(ValuesOf<int32_t>(rects[0]), c.faces);
    // Without a face the decision has to end before the scene list is looked up, so no logged read
    // may name it.
    if (c.faces[0] < 1) {
        const uint32_t sceneList = Tag("com.zentavo.device.capabilities", "supportQvSEFaceAlgoSceneInfo");
        for (const KivSim::SimMetadataStore::ReadRecord& read : host.Metadata().Reads()) {
            // Logged tags carry their pool flag, which is masked off so that a read from any pool
            // would be caught.
            EXPECT_NE(read.tag & ~ChiTagPoolMask, sceneList);
        }
    }
    const std::vector<PublishedTag> smile = Published(kFaceInfos);
    ASSERT_EQ(smile.size(), c.smile ? 1u : 0u);
    if (c.smile) {
        EXPECT_EQ(smile[0].count, 1u);
        EXPECT_EQ(smile[0].requestId, kRequest);
        EXPECT_EQ(ValuesOf<uint32_t>(smile[0]), std::vector<uint32_t>{*c.smile});
        // Published right after the face rectangles it belongs to.
        const std::vector<SetCall> calls = Calls();
        // Asserted before the second call is indexed.
        ASSERT_GE(calls.size(), 2u);
        EXPECT_EQ(calls[1].tags[0].tagId, HostId(kFaceInfos));
    }
}

using S = SmileTest;

// For {1, 77, -1} the score 77 is 0x4D and -1 fills the upper half, giving 0xFFFF004D. For {2,
// 0x1234, 5} only 0x34 of the score is left, giving 0x00050034.
INSTANTIATE_TEST_SUITE_P(
    Cases, SmileTest,
    ::testing::Values(
        SmileCase{"NegativeSecondValueFillsTheUpperHalf", {1, 77, -1}, nullptr, 0xFFFF004Du},
        SmileCase{"ScoreKeepsItsLowByteOnly", {2, 0x1234, 5}, nullptr, 0x00050034u},
        SmileCase{"SecondCameraFlagIsEnough",
                  {1, 9, 1},
                  [](PublicationFixture& f) {
                      // The cast holds because the test body passes itself, and that is always a
                      // SmileTest.
                      auto& test = static_cast<S&>(f);
                      test.SetDatabaseByte(kCameraFlagKey, 0);
                      test.SetDatabaseByte(kCamera2FlagKey, 1);
                  },
                  0x00010009u},
        SmileCase{"NoFaceAsksForNoSceneList", {0, 77, 1}, nullptr, std::nullopt},
        SmileCase{"NoDatabase",
                  {1, 77, 1},
                  [](PublicationFixture& f) { static_cast<S&>(f).SetDatabaseAvailable(false); },
                  std::nullopt},
        SmileCase{"NeitherCameraFlag",
                  {1, 77, 1},
                  [](PublicationFixture& f) { static_cast<S&>(f).SetDatabaseByte(kCameraFlagKey, 0); },
                  std::nullopt},
        SmileCase{"SmileDetectionOff",
                  {1, 77, 1},
                  [](PublicationFixture& f) { static_cast<S&>(f).SetDatabaseByte(kSmileDetectionKey, 0); },
                  std::nullopt},
        SmileCase{"SceneModeUnavailable",
                  {1, 77, 1},
                  [](PublicationFixture& f) { static_cast<S&>(f).EraseSceneMode(); },
                  std::nullopt},
        SmileCase{"SceneAfterTheListsEnd",
                  {1, 77, 1},
                  [](PublicationFixture& f) {
                      // The -1 ends the list, so the 5 behind it does not count, even though the
                      // list has its full length.
                      static_cast<S&>(f).SetSupportedScenes(SceneList({3, -1, 5}, 0));
                  },
                  std::nullopt},
        SmileCase{"SceneNotInTheList",
                  {1, 77, 1},
                  [](PublicationFixture& f) { static_cast<S&>(f).SetSupportedScenes(SceneList({}, 7)); },
                  std::nullopt},
        SmileCase{"SceneListShorterThanItsTag",
                  {1, 77, 1},
                  [](PublicationFixture& f) {
                      // Here 5 stands before the end mark, but the list has 3 entries instead of
                      // 109 and is not used.
                      static_cast<S&>(f).SetSupportedScenes({3, 5, -1});
                  },
                  std::nullopt}),
    [](const ::testing::TestParamInfo<SmileCase>& c) { return std::string(c.param.name); });

class SmileReadsTest : public PublicationFixture {};

TEST_F(SmileReadsTest, TheDecisionReadsBothCameraFlagsBeforeSmileDetection)
{
    KIVNode* node = StartNode(kStatIpp);
    AllowSmile(kRequest);
    Send(Meta<int32_t>(kFaceRects, {1, 77, 1}));
    // Recording starts only after the setup, so reads made while starting the node or taking the
    // event stay out of the comparison.
    KivSim::SimTimeline::Start();
    node->PublishMetaData(kRequest);
    KivSim::SimTimeline::Stop();

    std::vector<std::string> reads;
    for (const KivSim::TimelineEntry& entry : KivSim::SimTimeline::Entries()) {
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test.
        if (entry.text.rfind("framework.db.GetByte", 0) == 0) {
            reads.push_back(entry.text);
        }
    }
    // The second camera flag is read even though the first is already enough here, so the check
    // does not stop early. The order is part of the comparison.
    EXPECT_EQ(reads, (std::vector<std::string>{"framework.db.GetByte key=0xc0000038",
                                               "framework.db.GetByte key=0xc0000039",
                                               "framework.db.GetByte key=0xc002000f"}));
    EXPECT_EQ(Published(kFaceInfos).size(), 1u);
}

struct PortraitCase {
    const char* name;
    int32_t faceCount;
    // Expected log lines: the face count held between 0 and 10.
    int lines;
};

void PrintTo(const PortraitCase& c, std::ostream* os)
{
    *os << c.name;
}

class PortraitTest : public PublicationFixture, public ::testing::WithParamInterface<PortraitCase> {};

TEST_P(PortraitTest, OneLinePerFaceUpToTheTenRectanglesTheRecordHolds)
{
    const PortraitCase& c = GetParam();
    KIVNode* node         = StartNode(kStatIpp);
    // Ten rectangles of four values fill positions 0 to 39, and the face count follows at position
    // 40.
    std::vector<int32_t> portrait(41, 0);
    for (int32_t i = 0; i < 40; ++i) {
        // Every value is different, so a line built from the wrong offset would show. Rectangle 0
        // becomes (100,101,102,103).
        portrait[static_cast<size_t>(i)] = 100 + i;
    }
    portrait[40] = c.faceCount;
    KivTest::NodeLogCapture log;
    Send(Meta<int32_t>(kFacePortrait, portrait));
    node->PublishMetaData(kRequest);

    int lines = 0;
    for (const KivTest::LogLine& line : log.WithTag("ChiX")) {
        // The text spells out request 90, so it has to change together with kRequest.
        if (line.message.find("in KIVnode face, reqID is 90") != std::string::npos) {
            ++lines;
        }
    }
    EXPECT_EQ(lines, c.lines);
    if (c.lines > 0) {
        EXPECT_EQ(KivTest::CountNodeLog(
                      log, KivTest::NodeLevel::Info, "PublishPortraitInfo",
                      "in KIVnode face, reqID is 90, i = 0, getFaceInfo (left,top,right,bottom) = "
                      "(100,101,102,103)")
                      .android,
                  1);
    }
    const std::vector<PublishedTag> published = Published(kFacePortrait);
    ASSERT_EQ(published.size(), 1u);
    // The count limits only the log. The record goes out unchanged, even with a count of 12 or -1.
    EXPECT_EQ(ValuesOf<int32_t>(published[0]), portrait);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PortraitTest,
    ::testing::Values(PortraitCase{"ThreeFaces", 3, 3}, PortraitCase{"TwelveFacesLogTen", 12, 10},
                      PortraitCase{"NegativeCountLogsNone", -1, 0}, PortraitCase{"NoFace", 0, 0}),
    [](const ::testing::TestParamInfo<PortraitCase>& c) { return std::string(c.param.name); });

class PortraitLineTest : public PublicationFixture {};

TEST_F(PortraitLineTest, APortraitRecordWithoutItsFaceCountLogsNoLine)
{
    // The count lies past the values given: no face is named, nothing is read there.
    KIVNode* node = StartNode(kStatIpp);
    KivTest::NodeLogCapture log;
    // Four values make one rectangle, while the count would be at position 40, far past the end of
    // this array.
    int32_t rectangle[4] = {1, 2, 3, 4};
    {
        // Publication calls it with the node mutex held.
        KivLock lock(KIVNodeTestPeer::NodeMutex(*node));
        node->PublishPortraitInfo(rectangle, 4, 5);
    }
    // The short record is still published; only its log lines are left out.
    ASSERT_EQ(Published(kFacePortrait).size(), 1u);
    for (const KivTest::LogLine& line : log.WithTag("ChiX")) {
        EXPECT_EQ(line.message.find("in KIVnode face"), std::string::npos) << line.message;
    }
}

class MagicMomentTest : public PublicationFixture {};

TEST_F(MagicMomentTest, EachKindPublishesOneValueUnderItsOwnTag)
{
    KIVNode* node     = StartNode(kStatIpp);
    uint8_t firstMark = 1;
    // The value does not fit in 32 bits, so a timestamp cut short on the way would not compare
    // equal.
    int64_t timestamp = 123456789012345;
    {
        KivLock lock(KIVNodeTestPeer::NodeMutex(*node));
        // The last argument selects both the tag and the type read through the pointer: false
        // takes one byte, true an int64_t. Pointer and flag therefore have to match.
        node->PublishMagicMoment(&firstMark, 5, false);
        node->PublishMagicMoment(&timestamp, 6, true);
    }

    const std::vector<PublishedTag> frames = Published(kMagicMomentFrame);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].count, 1u);
    EXPECT_EQ(frames[0].requestId, 5u);
    EXPECT_EQ(frames[0].bytes, std::vector<uint8_t>{1});
    const std::vector<PublishedTag> times = Published(kMagicMomentTime);
    ASSERT_EQ(times.size(), 1u);
    EXPECT_EQ(ValuesOf<int64_t>(times[0]), std::vector<int64_t>{timestamp});
    // Two calls in all, so neither kind is also published under the other's tag.
    EXPECT_EQ(Calls().size(), 2u);
}

} // namespace
} // namespace KivTest
