// Per-request publication of the framework's results: routing of the cached
// events, the sticky and queued values of the analysis instance, the
// scene-dependent tags and the batch, with every count bounded by what lies
// behind its pointer.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>

#include "tests/node/PublicationFixture.h"
#include "tests/support/KIVNodeTestPeer.h"
#include "tests/support/NodeLog.h"

namespace KivTest {
namespace {

using KivTest::CountNodeLog;
using KivTest::LoggedOnceInBothSinks;
using KivTest::NodeLevel;

// The instance id decides what a node publishes. 257 republishes the results it kept and makes the
// calls of single tags; 256 puts the preview EIS offset in its batch; 260 stands for an id that is
// neither of the two and gets a batch only.
constexpr uint32_t kStatIpp  = 257;
constexpr uint32_t kPostIpp  = 256;
constexpr uint32_t kOtherIpp = 260;

class PublicationTest : public PublicationFixture {};

// Fixes the baseline order for one request: five calls of one tag each (four face results, then
// the SOT value), and the batch as the last call. Tests further down lean on that last place when
// they read calls.back().
TEST_F(PublicationTest, WithoutEventsTheAnalysisInstanceRepublishesWhatItKeptAndAnEmptyBatch)
{
    KIVNode* node = StartNode(kStatIpp);
    // The scene mode is set under the same number that is then passed to PublishMetaData, as in
    // the other tests that set one. Mode 0 brings in neither of the two scene tags, so the call
    // count stays at six.
    SetSceneMode(100, 0);
    node->PublishMetaData(100);

    const std::vector<SetCall> calls     = Calls();
    const std::vector<uint32_t> expected = {HostId(kFaceRects), HostId(kFaceEulerAngles), HostId(kFaceRolls),
                                            HostId(kFacePortrait), HostId(kAutoTrackSotInfo)};
    // The extra call is the batch, which goes out even when no event was cached.
    ASSERT_EQ(calls.size(), expected.size() + 1);
    for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(calls[i].tags.size(), 1u) << i;
        EXPECT_EQ(calls[i].tags[0].tagId, expected[i]) << i;
    }
    // Before the first event a face result is one int32 of zero, not a tag with count 0.
    for (size_t face = 0; face < 4; ++face) {
        EXPECT_EQ(calls[face].tags[0].count, 1u);
        EXPECT_EQ(ValuesOf<int32_t>(calls[face].tags[0]), std::vector<int32_t>{0});
    }
    // The stored SOT value is empty, which its publisher fills with zeros.
    EXPECT_EQ(ValuesOf<int64_t>(calls[4].tags[0]), std::vector<int64_t>(7, 0));
    EXPECT_EQ(calls.back().tagCount, 0u);
    EXPECT_TRUE(calls.back().tags.empty());
    // The empty batch has to name the session too; the inner loop simply has nothing to check for
    // it.
    for (const SetCall& call : calls) {
        EXPECT_EQ(call.infoSize, 56u);
        EXPECT_EQ(call.session, session);
        for (const PublishedTag& tag : call.tags) {
            EXPECT_EQ(tag.recordSize, 48u);
            EXPECT_EQ(tag.requestId, 100u);
        }
    }
}

// Requests 1 and 2 follow the same events, so the second shows a kept value going out again.
// Request 3 follows a new event for the rectangles alone, so the other three results must still be
// the old ones.
TEST_F(PublicationTest, StoredFaceTrackingAndSotValuesStandUntilANewerEventReplacesThem)
{
    KIVNode* node = StartNode(kStatIpp);
    Send(Meta<int32_t>(kFaceRects, {0, 9, 8}));
    Send(Meta<int32_t>(kFacePortrait, {4, 3, 2, 1, 0}));
    Send(Meta<int64_t>(kAutoTrackInfos, {0}));
    Send(Meta<int64_t>(kAutoTrackSotInfo, {1, -1, 0, 0, 0, 0, 0}));
    node->PublishMetaData(1);
    node->PublishMetaData(2);
    // The new list is shorter than the stored one on purpose. The store must take its count as
    // well as its values, or request 3 would publish 0, 5 and a leftover 8.
    Send(Meta<int32_t>(kFaceRects, {0, 5}));
    node->PublishMetaData(3);

    const std::vector<PublishedTag> rects = Published(kFaceRects);
    ASSERT_EQ(rects.size(), 3u);
    EXPECT_EQ(ValuesOf<int32_t>(rects[0]), (std::vector<int32_t>{0, 9, 8}));
    EXPECT_EQ(ValuesOf<int32_t>(rects[1]), (std::vector<int32_t>{0, 9, 8}));
    EXPECT_EQ(ValuesOf<int32_t>(rects[2]), (std::vector<int32_t>{0, 5}));
    {
        // The stored results are read under the node's mutex, and the block lets go of it right
        // after the check.
        KivLock lock(KIVNodeTestPeer::NodeMutex(*node));
        EXPECT_EQ((node->*KIVNodeTestPeer::m_results).m_faceRectsCount, 2u);
    }
    for (const PublishedTag& portrait : Published(kFacePortrait)) {
        EXPECT_EQ(ValuesOf<int32_t>(portrait), (std::vector<int32_t>{4, 3, 2, 1, 0}));
    }
    const std::vector<PublishedTag> track = Published(kAutoTrackInfos);
    ASSERT_EQ(track.size(), 3u);
    // The track event was sent before request 1 and never again, yet request 3 still carries it
    // under its own number.
    EXPECT_EQ(track[2].requestId, 3u);
    EXPECT_EQ(ValuesOf<int64_t>(track[2]), std::vector<int64_t>{0});
    const std::vector<PublishedTag> sot = Published(kAutoTrackSotInfo);
    ASSERT_EQ(sot.size(), 3u);
    EXPECT_EQ(ValuesOf<int64_t>(sot[2]), (std::vector<int64_t>{1, -1, 0, 0, 0, 0, 0}));
}

// Two time entries and one frame entry meet three requests. Request 10 takes 222, request 11 takes
// 333 and request 12 finds nothing, which shows that these values are used up where the face
// results stay.
TEST_F(PublicationTest, EveryRequestReleasesOneQueuedMagicMomentOfEachKind)
{
    KIVNode* node = StartNode(kStatIpp);
    // Same tag and type: the cache keeps the later one.
    Send(Meta<int64_t>(kMagicMomentTime, {111}));
    Send(Meta<int64_t>(kMagicMomentTime, {222}));
    // Same tag, another type: a second queue entry, its int64 list still read.
    ZqCamera::EventMeta asInt32 = Meta<int32_t>(kMagicMomentTime, {});
    asInt32.int64Values         = {333};
    Send(asInt32);
    Send(Meta<uint8_t>(kMagicMomentFrame, {1}));
    node->PublishMetaData(10);
    node->PublishMetaData(11);
    // One request more than there are queued times, so a value published twice would show up as a
    // third entry.
    node->PublishMetaData(12);

    const std::vector<PublishedTag> times = Published(kMagicMomentTime);
    ASSERT_EQ(times.size(), 2u);
    EXPECT_EQ(times[0].requestId, 10u);
    EXPECT_EQ(ValuesOf<int64_t>(times[0]), std::vector<int64_t>{222});
    EXPECT_EQ(times[1].requestId, 11u);
    EXPECT_EQ(ValuesOf<int64_t>(times[1]), std::vector<int64_t>{333});
    const std::vector<PublishedTag> frames = Published(kMagicMomentFrame);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].count, 1u);
    EXPECT_EQ(frames[0].bytes, std::vector<uint8_t>{1});
    {
        KivLock lock(KIVNodeTestPeer::NodeMutex(*node));
        // The queue itself must be empty, not merely silent: an entry left behind would go out
        // with a later request.
        EXPECT_TRUE((node->*KIVNodeTestPeer::m_results).m_magicMomentTimestamps.empty());
    }
    // Neither kind reached the batch.
    EXPECT_FALSE(Find(Batch(), HostId(kMagicMomentTime)).has_value());
}

// The event's type and the list a rule reads are separate things. Here the type fits the filled
// list, but the rule looks in another one, finds it empty, and must warn instead of queueing a
// made-up value.
TEST_F(PublicationTest, AMagicMomentEventWithoutAValueOfItsListQueuesNothing)
{
    KIVNode* node = StartNode(kStatIpp);
    // The capture has to exist before PublishMetaData runs, because the warnings are logged there.
    KivTest::NodeLogCapture log;
    // Type 1 names the int32 list; the int64 and byte lists the rules read are empty.
    Send(Meta<int32_t>(kMagicMomentTime, {5}));
    Send(Meta<int32_t>(kMagicMomentFrame, {6}));
    node->PublishMetaData(7);

    EXPECT_TRUE(Published(kMagicMomentTime).empty());
    EXPECT_TRUE(Published(kMagicMomentFrame).empty());
    EXPECT_TRUE(LoggedOnceInBothSinks(log, NodeLevel::Warn, "PublishMetaData",
                                      "event 0xc0040014 has no value to queue"));
    EXPECT_TRUE(LoggedOnceInBothSinks(log, NodeLevel::Warn, "PublishMetaData",
                                      "event 0xc0040015 has no value to queue"));
}

// One event, or none, with the two places its values may appear. A case that sets batchCount must
// set values too, since the test body dereferences both together.
struct LivePhotoCase {
    // Also becomes the suffix of the generated test's name, so it has to be unique within the
    // suite and made of letters, digits or underscores, as GoogleTest demands.
    const char* name;
    std::optional<std::vector<int32_t>> values; // none: no event
    int64_t count;                              // -1: the list's length
    std::vector<int32_t> published;             // in the scene's own call
    std::optional<uint64_t> batchCount;         // none: not in the batch
};

void PrintTo(const LivePhotoCase& c, std::ostream* os)
{
    *os << c.name;
}

class LivePhotoTest : public PublicationFixture, public ::testing::WithParamInterface<LivePhotoCase> {};

// In scene 73 the tag goes out twice when there is an event: alone in a call of its own, then
// again in the batch. Without an event only the call of its own is made, filled with zeros.
TEST_P(LivePhotoTest, SceneSeventyThreePublishesLivePhotoDetectionInItsOwnCall)
{
    const LivePhotoCase& c = GetParam();
    KIVNode* node          = StartNode(kStatIpp);
    SetSceneMode(30, 73);
    if (c.values) {
        Send(Meta<int32_t>(kLivePhoto, *c.values, c.count));
    }
    node->PublishMetaData(30);

    const std::vector<SetCall> calls = Calls();
    ASSERT_GE(calls.size(), 2u);
    // The scene's call is the last one before the batch, hence the second from the end; the size
    // check above keeps this index in range.
    const SetCall& own = calls[calls.size() - 2];
    ASSERT_EQ(own.tags.size(), 1u);
    EXPECT_EQ(own.tags[0].tagId, HostId(kLivePhoto));
    EXPECT_EQ(own.tags[0].count, c.published.size());
    EXPECT_EQ(ValuesOf<int32_t>(own.tags[0]), c.published);

    const std::optional<PublishedTag> batched = Find(calls.back(), HostId(kLivePhoto));
    ASSERT_EQ(batched.has_value(), c.batchCount.has_value());
    if (batched.has_value()) {
        EXPECT_EQ(batched->count, *c.batchCount);
        // The batch must hold a prefix of the sent list. For the ten-value case batchCount is 8,
        // so the values 1 to 8 are compared and 9 and 10 must be gone.
        EXPECT_EQ(ValuesOf<int32_t>(*batched),
                  std::vector<int32_t>(c.values->begin(), c.values->begin() + *c.batchCount));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LivePhotoTest,
    ::testing::Values(
        LivePhotoCase{"ThreeValues", std::vector<int32_t>{4, 5, 6}, -1, {4, 5, 6}, 3},
        LivePhotoCase{"NoEventGivesEightZeros", std::nullopt, -1, std::vector<int32_t>(8, 0), std::nullopt},
        LivePhotoCase{"TenValuesKeepTheEightTheTagHolds",
                      std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
                      -1,
                      {1, 2, 3, 4, 5, 6, 7, 8},
                      8},
        LivePhotoCase{"CountBeyondTheListGivesTheList", std::vector<int32_t>{1, 2}, 5, {1, 2}, 2}),
    [](const ::testing::TestParamInfo<LivePhotoCase>& c) { return std::string(c.param.name); });

// The instance, the scene and the event go in; where the tag may appear comes out. No case expects
// both a call of its own and a batch entry, and the test body relies on that when it takes own[0]
// for the scene's call.
struct EisOffsetCase {
    const char* name;
    uint32_t instanceId;
    int32_t sceneMode;
    std::optional<std::vector<double>> values;
    // None means that no such call may be made, which differs from a call that carries zeros.
    std::optional<std::vector<double>> ownCall; // the scene's own call on the analysis instance
    bool batched;
};

void PrintTo(const EisOffsetCase& c, std::ostream* os)
{
    *os << c.name;
}

class EisOffsetTest : public PublicationFixture, public ::testing::WithParamInterface<EisOffsetCase> {};

TEST_P(EisOffsetTest, PreviewEisOffsetGoesWhereInstanceAndSceneSay)
{
    const EisOffsetCase& c = GetParam();
    KIVNode* node          = StartNode(c.instanceId);
    SetSceneMode(40, c.sceneMode);
    if (c.values) {
        Send(Meta<double>(kEisOffset, *c.values));
    }
    node->PublishMetaData(40);

    const std::vector<SetCall> calls          = Calls();
    // This gathers the tag from all calls, the batch included, so the size expected below is the
    // sum of both places.
    const std::vector<PublishedTag> own       = Published(kEisOffset);
    // Takes the last call for the batch, so a batch must have been sent, even an empty one.
    const std::optional<PublishedTag> batched = Find(calls.back(), HostId(kEisOffset));
    EXPECT_EQ(batched.has_value(), c.batched);
    if (batched.has_value()) {
        EXPECT_EQ(ValuesOf<double>(*batched), *c.values);
    }
    // An exact count also catches a tag that turns up in a place the case does not name: a dropped
    // event must give 0, not merely be missing from the batch.
    ASSERT_EQ(own.size(), (c.ownCall ? 1u : 0u) + (c.batched ? 1u : 0u));
    if (c.ownCall) {
        EXPECT_EQ(own[0].count, c.ownCall->size());
        EXPECT_EQ(ValuesOf<double>(own[0]), *c.ownCall);
    }
}

// Four values are just what the tag holds, so the cases that use them lose nothing; the six-value
// case below is the one that gets cut.
const std::vector<double> kOffsets = {0.5, -1.25, 2.0, 3.75};

// Instance 256 batches the tag in scene 0 and in scene 67 alike. Instance 257 publishes it in
// scene 67 but not in scene 5, and leaves it out of the batch both times. Instance 260 drops it
// even in scene 67, so the scene alone is not enough.
INSTANTIATE_TEST_SUITE_P(
    Cases, EisOffsetTest,
    ::testing::Values(
        EisOffsetCase{"PostIppBatchesIt", kPostIpp, 0, kOffsets, std::nullopt, true},
        EisOffsetCase{"PostIppBatchesItInSceneSixtySevenToo", kPostIpp, 67, kOffsets, std::nullopt, true},
        EisOffsetCase{"AnalysisInstanceInSceneSixtySevenOnlyInItsOwnCall", kStatIpp, 67, kOffsets, kOffsets,
                      false},
        EisOffsetCase{"AnalysisInstanceInAnotherSceneDropsIt", kStatIpp, 5, kOffsets, std::nullopt, false},
        EisOffsetCase{"OtherInstanceDropsIt", kOtherIpp, 67, kOffsets, std::nullopt, false},
        EisOffsetCase{"NoEventGivesFourZeros", kStatIpp, 67, std::nullopt, std::vector<double>(4, 0.0),
                      false},
        EisOffsetCase{"SixValuesKeepTheFourTheTagHolds", kStatIpp, 67, std::vector<double>{1, 2, 3, 4, 5, 6},
                      std::vector<double>{1, 2, 3, 4}, false}),
    [](const ::testing::TestParamInfo<EisOffsetCase>& c) { return std::string(c.param.name); });

// No SetSceneMode call is made here. A missing mode must not pass for scene 67 or 73: the first
// would publish the offsets sent below, the second eight zeros for the live photo tag even without
// an event.
TEST_F(PublicationTest, WithoutASceneModeNeitherSceneTagIsPublished)
{
    KIVNode* node = StartNode(kStatIpp);
    Send(Meta<double>(kEisOffset, kOffsets));
    node->PublishMetaData(41);
    EXPECT_TRUE(Published(kEisOffset).empty());
    EXPECT_TRUE(Published(kLivePhoto).empty());
}

// A fresh AF event goes to the second version's publisher alone. A request without one hands the
// kept record to both publishers, and the first version's then turns it down because of its size.
// The test tells the two paths apart by that refusal in the log.
TEST_F(PublicationTest, AnAfEventIsPublishedOnceAndItsValueRepublishedByBothVersionsLater)
{
    KIVNode* node = StartNode(kStatIpp);
    KivTest::NodeLogCapture log;
    // 7012 bytes is the size that the second version's publisher accepts; the first version's
    // expects 6920.
    std::vector<uint8_t> record(7012, 0);
    record[0] = 0; // no focus entries
    Send(Meta<uint8_t>(kAfInfoV2, record));
    node->PublishMetaData(50);

    // Counts afresh at each call, since the capture is held by reference; it is asked once after
    // each request.
    auto firstVersionCalls = [&] {
        // The first version's publisher says why a second-version record is not its own.
        return CountNodeLog(log, NodeLevel::Debug, "PublishLumoFocusAfInfo",
                            " inputInfoSize = 7012, acquiredSize = 6920")
            .android;
    };
    EXPECT_EQ(PublishedProperty("UsecaseQVCFV2AutoFocusInfo").size(), 1u);
    EXPECT_EQ(firstVersionCalls(), 0);
    // The AF record has its own publisher and must not travel in the batch as well.
    EXPECT_FALSE(Find(Batch(), HostId(kAfInfoV2)).has_value());
    {
        KivLock lock(KIVNodeTestPeer::NodeMutex(*node));
        // The whole record is kept, not just the used entries, so that the next request can
        // publish the same bytes again.
        EXPECT_EQ((node->*KIVNodeTestPeer::m_results).m_lastAfInfo.value.size(), 7012u);
    }

    // No event was sent since request 50, so what goes out now can only come from the stored
    // record.
    node->PublishMetaData(51);
    const std::vector<PublishedTag> v2 = PublishedProperty("UsecaseQVCFV2AutoFocusInfo");
    ASSERT_EQ(v2.size(), 2u);
    EXPECT_EQ(v2[1].requestId, 51u);
    EXPECT_EQ(v2[1].bytes, v2[0].bytes);
    EXPECT_EQ(firstVersionCalls(), 1);
}

// The warning does not take the event out of the normal path: all three values still reach the
// batch. The expected text names both the instance and the request, so a wrong id in either place
// fails the test.
TEST_F(PublicationTest, TheLevelZeroMagicMomentIsWarnedAboutAndBatched)
{
    KIVNode* node = StartNode(kStatIpp);
    KivTest::NodeLogCapture log;
    Send(Meta<int64_t>(kMagicMomentLevel0, {1, 2, 3}));
    node->PublishMetaData(42);

    EXPECT_TRUE(LoggedOnceInBothSinks(log, NodeLevel::Warn, "PublishMetaData",
                                      "receive magic moment lv0, m_nodeInstanceId 257, requestId 42"));
    const std::optional<PublishedTag> batched = Find(Batch(), HostId(kMagicMomentLevel0));
    ASSERT_TRUE(batched.has_value());
    EXPECT_EQ(ValuesOf<int64_t>(*batched), (std::vector<int64_t>{1, 2, 3}));
}

// Seven events are sent and three come out, all in the batch: face rectangles, magic moment time
// and resolution. The AF record, both auto-track events and the body info are dropped. The face
// and magic moment tags, which instance 257 takes out for calls of their own, are ordinary batch
// tags here.
TEST_F(PublicationTest, AnInstanceOtherThanTheTwoPublishesOnlyTheBatch)
{
    KIVNode* node = StartNode(kOtherIpp);
    // Scene 73 makes instance 257 publish live photo detection separately; here it must add no
    // call.
    SetSceneMode(60, 73);
    Send(Meta<int32_t>(kFaceRects, {1, 2, 3}));
    Send(Meta<uint8_t>(kAfInfoV2, std::vector<uint8_t>(7012, 0)));
    Send(Meta<int64_t>(kAutoTrackInfos, {0}));
    Send(Meta<int64_t>(kAutoTrackSotInfo, std::vector<int64_t>(7, 0)));
    Send(Meta<int32_t>(kHumanBodyInfo, std::vector<int32_t>(76, 0)));
    Send(Meta<int64_t>(kMagicMomentTime, {9}));
    Send(Meta<int32_t>(kMagicMomentResolve, {640, 480}));
    node->PublishMetaData(60);

    const std::vector<SetCall> calls = Calls();
    ASSERT_EQ(calls.size(), 1u);
    std::vector<uint32_t> tags;
    for (const PublishedTag& tag : calls[0].tags) {
        tags.push_back(tag.tagId);
        EXPECT_EQ(tag.requestId, 60u);
    }
    // The comparison is ordered, so the place of each tag within the batch counts too.
    EXPECT_EQ(tags, (std::vector<uint32_t>{HostId(kFaceRects), HostId(kMagicMomentTime),
                                           HostId(kMagicMomentResolve)}));
    EXPECT_EQ(calls[0].tagCount, 3u);
    EXPECT_EQ(ValuesOf<int32_t>(calls[0].tags[2]), (std::vector<int32_t>{640, 480}));
    KivLock lock(KIVNodeTestPeer::NodeMutex(*node));
    // Dropped also means not stored: neither the AF record nor the body info may be kept for a
    // later request.
    EXPECT_TRUE((node->*KIVNodeTestPeer::m_results).m_lastAfInfo.value.empty());
    EXPECT_TRUE((node->*KIVNodeTestPeer::m_results).m_lastHumanBodyInfo.value.empty());
}

// The first request takes the event out of the cache. The second still sends its batch, now empty,
// which is why the last check reads a tag count of 0 instead of expecting no call.
TEST_F(PublicationTest, EachRequestDrainsTheCacheSoAnEventIsPublishedOnce)
{
    KIVNode* node = StartNode(kPostIpp);
    Send(Meta<int32_t>(kMagicMomentResolve, {1, 2}), Kiv::KIV_EVENT_METADATA_PARTIAL);
    node->PublishMetaData(1);
    node->PublishMetaData(2);
    const std::vector<PublishedTag> published = Published(kMagicMomentResolve);
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published[0].requestId, 1u);
    EXPECT_EQ(Batch().tagCount, 0u);
}

TEST_F(PublicationTest, WithoutACacheNothingIsPublished)
{
    KIVNode* node = StartNode(kStatIpp);
    {
        // The cache is removed under the node's mutex, and the block ends the lock before
        // PublishMetaData is called.
        KivLock lock(KIVNodeTestPeer::NodeMutex(*node));
        (node->*KIVNodeTestPeer::m_metadataCache).reset();
    }
    node->PublishMetaData(1);
    // Not even the empty batch may go out, unlike a request whose cache exists but holds no
    // events.
    EXPECT_TRUE(Calls().empty());
}

// One unusable event must not cost the others their place: the batch goes out with the resolution
// alone.
TEST_F(PublicationTest, AnEventOfAnUnknownTypeIsLeftOutOfTheBatch)
{
    KIVNode* node = StartNode(kPostIpp);
    KivTest::NodeLogCapture log;
    ZqCamera::EventMeta unknown = Meta<int32_t>(kMagicMomentLevel0, {1});
    // Only the type is changed; the value stays in the int32 list, so the type number alone makes
    // the event unusable.
    unknown.type                = 7;
    Send(unknown);
    Send(Meta<int32_t>(kMagicMomentResolve, {1, 2}));
    node->PublishMetaData(3);

    EXPECT_TRUE(LoggedOnceInBothSinks(log, NodeLevel::Warn, "PublishMetaData", "select failed!"));
    const SetCall batch = Batch();
    // The declared count and the records read back must agree, so the skipped event may leave
    // neither a gap nor a count that is one too high.
    ASSERT_EQ(batch.tagCount, 1u);
    ASSERT_EQ(batch.tags.size(), 1u);
    EXPECT_EQ(batch.tags[0].tagId, HostId(kMagicMomentResolve));
}

// The event claims a count, holds a list and meets a store of fixed size; published is what
// remains after the smallest of these limits.
struct FaceBoundCase {
    const char* name;
    ZqCamera::EventMeta event;
    std::vector<int32_t> published;
    std::string warning; // "" when the event fits
};

void PrintTo(const FaceBoundCase& c, std::ostream* os)
{
    *os << c.name;
}

// Counts up from the given start, so a list cut at the wrong place or shifted shows in its values:
// Sequence(-3, 150) runs from -3 to 146.
std::vector<int32_t> Sequence(int32_t from, size_t count)
{
    std::vector<int32_t> values(count);
    for (size_t i = 0; i < count; ++i) {
        values[i] = from + static_cast<int32_t>(i);
    }
    return values;
}

// The five values lie in the int64 list while the int32 list stays empty. The event's count says
// 5, but a reader of int32 values has none to take.
ZqCamera::EventMeta Int64FaceEvent()
{
    ZqCamera::EventMeta meta = Meta<int64_t>(kFaceEulerAngles, {1, 2, 3, 4, 5});
    return meta;
}

class FaceBoundTest : public PublicationFixture, public ::testing::WithParamInterface<FaceBoundCase> {};

// Two requests are published so that the bound is seen on the stored value too, not only on the
// request that brought the event.
TEST_P(FaceBoundTest, AFaceEventKeepsNoMoreThanItsListAndTheStoreHold)
{
    const FaceBoundCase& c = GetParam();
    KIVNode* node          = StartNode(kStatIpp);
    KivTest::NodeLogCapture log;
    Send(c.event);
    node->PublishMetaData(70);
    node->PublishMetaData(71);

    const std::vector<PublishedTag> published = Published(c.event.tagId);
    ASSERT_EQ(published.size(), 2u);
    for (const PublishedTag& tag : published) {
        EXPECT_EQ(tag.count, c.published.size());
        EXPECT_EQ(ValuesOf<int32_t>(tag), c.published);
    }
    // For an event that fits, the log is left unchecked; only the published values count then.
    if (!c.warning.empty()) {
        EXPECT_TRUE(LoggedOnceInBothSinks(log, NodeLevel::Warn, "HeldCount", c.warning));
    }
}

// The store holds 150 values. 200 sent keep 150; a claim of 10 with 4 in the list keeps 4; 5 int64
// values keep 0 and publish an empty tag; exactly 150 pass whole, which checks the edge itself.
INSTANTIATE_TEST_SUITE_P(
    Cases, FaceBoundTest,
    ::testing::Values(
        FaceBoundCase{"TwoHundredValuesKeepOneHundredFifty", Meta<int32_t>(kFaceRects, Sequence(0, 200)),
                      Sequence(0, 150), "event 0xc0000010 keeps 150 of its 200 values"},
        FaceBoundCase{"CountBeyondTheListKeepsTheList",
                      Meta<int32_t>(kFaceRolls, {0, 1, 2, 3}, 10),
                      {0, 1, 2, 3},
                      "event 0xc0000105 keeps 4 of its 10 values"},
        FaceBoundCase{
            "Int64EventHasNoInt32Values", Int64FaceEvent(), {}, "event 0xc0000104 keeps 0 of its 5 values"},
        FaceBoundCase{"OneHundredFiftyFit", Meta<int32_t>(kFacePortrait, Sequence(-3, 150)),
                      Sequence(-3, 150), ""}),
    [](const ::testing::TestParamInfo<FaceBoundCase>& c) { return std::string(c.param.name); });

// The count is the number of elements in the tag's own type, which need not be the type the event
// came in.
struct BatchBoundCase {
    const char* name;
    ZqCamera::EventMeta event;
    uint64_t count;
};

void PrintTo(const BatchBoundCase& c, std::ostream* os)
{
    *os << c.name;
}

ZqCamera::EventMeta BytesForInt64Tag()
{
    // Twelve bytes cover one int64 of the tag's own type.
    return Meta<uint8_t>(kMagicMomentLevel0, std::vector<uint8_t>(12, 0x11));
}

class BatchBoundTest : public PublicationFixture, public ::testing::WithParamInterface<BatchBoundCase> {};

// Instance 256 is used so that face rectangles too go through the batch and not through the store
// that instance 257 keeps for them.
TEST_P(BatchBoundTest, ABatchedCountNamesNoMoreThanTheListAndTheTagHold)
{
    const BatchBoundCase& c = GetParam();
    KIVNode* node           = StartNode(kPostIpp);
    Send(c.event);
    node->PublishMetaData(80);
    const std::optional<PublishedTag> batched = Find(Batch(), HostId(c.event.tagId));
    ASSERT_TRUE(batched.has_value());
    EXPECT_EQ(batched->count, c.count);
    EXPECT_TRUE(batched->copied);
}

// A claim of 5 with one value in the list gives 1; six values for a tag of two give 2; twelve
// bytes read as int64 give 12 / 8 = 1, the rest being dropped; 151 rectangle values give 150.
INSTANTIATE_TEST_SUITE_P(
    Cases, BatchBoundTest,
    ::testing::Values(BatchBoundCase{"CountBeyondTheList", Meta<int32_t>(kMagicMomentResolve, {7}, 5), 1},
                      BatchBoundCase{"ListBeyondTheTag",
                                     Meta<int32_t>(kMagicMomentResolve, {1, 2, 3, 4, 5, 6}), 2},
                      BatchBoundCase{"ListOfAnotherTypeCountedInTheTagsType", BytesForInt64Tag(), 1},
                      BatchBoundCase{"FaceRectanglesOutsideTheAnalysisInstance",
                                     Meta<int32_t>(kFaceRects, Sequence(0, 151)), 150}),
    [](const ::testing::TestParamInfo<BatchBoundCase>& c) { return std::string(c.param.name); });

// The host reads a tag of its own in its own type (crop_regions: int32), not
// in the event's; a byte event under it must not let the host read past it.
TEST_F(PublicationTest, AHostTagBeyondTheCatalogueIsReadWithinWhatTheNodeHandsOver)
{
    uint32_t cropRegions = 0;
    ASSERT_EQ(host.LocateVendorTag("com.qti.cropregions", "crop_regions", &cropRegions), CDKResultSuccess);
    // The id maps to itself, which shows that the tag is the host's own and not one that the node
    // translates.
    ASSERT_EQ(HostId(cropRegions), cropRegions);
    KIVNode* node = StartNode(kPostIpp);
    Send(Meta<uint8_t>(cropRegions, {1, 2, 3}));
    node->PublishMetaData(81);

    const SetCall batch = Batch();
    ASSERT_EQ(batch.tags.size(), 1u);
    EXPECT_EQ(batch.tags[0].tagId, cropRegions);
    // The count stays that of the event, 3, although the host reads each element as an int32. It
    // thus reads 12 bytes where the event brought 3, and the node must hand over a buffer that
    // covers all 12.
    EXPECT_EQ(batch.tags[0].count, 3u);
    ASSERT_TRUE(batch.tags[0].copied);
    // Three int32 read by the host: the three bytes, then zeros.
    std::vector<uint8_t> expected(3 * sizeof(int32_t), 0);
    expected[0] = 1;
    expected[1] = 2;
    expected[2] = 3;
    EXPECT_EQ(batch.tags[0].bytes, expected);
}

struct HostIdCase {
    const char* name;
    // Joined to the host's id with a bitwise or; 0 leaves the plain id.
    uint32_t poolFlag;
};

void PrintTo(const HostIdCase& c, std::ostream* os)
{
    *os << c.name;
}

class HostIdBoundTest : public PublicationFixture, public ::testing::WithParamInterface<HostIdCase> {};

// The framework may name a result by the host's id of a catalogue tag, with
// or without a pool flag; the host takes every such id for that tag and holds
// it to that tag's count all the same (magicMoment.resolution: 2).
TEST_P(HostIdBoundTest, AnEventNamedByTheHostIdOfACatalogueTagIsBoundByThatTag)
{
    KIVNode* node        = StartNode(kPostIpp);
    const uint32_t named = HostId(kMagicMomentResolve) | GetParam().poolFlag;
    // If the two ids were equal, the event would be found under its catalogue id and the test
    // would show nothing about the host's id.
    ASSERT_NE(named, kMagicMomentResolve);
    Send(Meta<int32_t>(named, {1, 2, 3, 4, 5, 6}));
    node->PublishMetaData(82);

    // Looked up with the flag still in it: the batch must carry the id just as the event named it,
    // even though the bound comes from the tag behind it.
    const std::optional<PublishedTag> batched = Find(Batch(), named);
    ASSERT_TRUE(batched.has_value());
    // Six values were sent; without the link back to the catalogue tag nothing would cut them to
    // 2.
    EXPECT_EQ(batched->count, 2u);
    EXPECT_EQ(ValuesOf<int32_t>(*batched), (std::vector<int32_t>{1, 2}));
}

// The same event runs once with the plain id and once with each of four pool flags, as each flag
// changes the number that has to be recognised.
INSTANTIATE_TEST_SUITE_P(Cases, HostIdBoundTest,
                         ::testing::Values(HostIdCase{"Plain", 0},
                                           HostIdCase{"InputPool", ChiTagInputPoolFlag},
                                           HostIdCase{"UsecasePool", ChiTagUsecasePoolFlag},
                                           HostIdCase{"SessionPool", ChiTagSessionPoolFlag},
                                           HostIdCase{"StaticPool", ChiTagStaticPoolFlag}),
                         [](const ::testing::TestParamInfo<HostIdCase>& c) {
                             return std::string(c.param.name);
                         });

} // namespace
} // namespace KivTest
