// Auto-track and single-object-tracking publication, face smoothing and the
// AF motion-track path, checked in what the stand-in host recorded.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "tests/faceutil/FaceUtilFixture.h"
#include "tests/support/KIVNodeFaceUtilTestPeer.h"

namespace {

using Kiv::Adapter::Node::KIVNodeFaceUtil;
using KivTest::AsValues;
using KivTest::FaceUtilFixture;
using KivTest::kInputFlag;

// Feeds object records through auto-track and SotInfo publication and compares what the test host
// recorded with worked coordinates. MakeRecord builds a record with corners in small-image pixels,
// PublishAutoTrackInfo converts it, and LastAutoTrack reads back the newest publication.
// PublishFace joins these steps for one face, so a run of consecutive requests drives the
// smoothing count kept in m_faceRectRecords. For class 8 with the motion-track flag set, the
// published record comes from the host's focus data instead. Request id, zoom and scene must be in
// place before a publication, because its result depends on them.
constexpr uint32_t kAutoTrackInner = 0xC00201B5u;
constexpr uint32_t kSotInner       = 0xC00201B7u;
constexpr uint32_t kZoomRatioTag   = 0x0801002Fu;
// One count, 90 objects of 16 values and two trailing values: 1 + 16 * 90 + 2 = 1443. Objects fill
// elements 1 to 1440, so 1441 is the first element behind them.
constexpr size_t kRecordValues     = 1443;

// Input for one 16-value slot of a record. Boxes are given as corners, not as position and size,
// so {32, 24, 96, 72} is 64 wide and 48 high.
struct TrackedObject {
    int64_t id;
    int64_t objectClass;
    int64_t boxA[4]; // left, top, right, bottom
    int64_t boxB[4];
};

// A full auto-track record; every field the service must not touch carries
// a value of its own.
std::vector<int64_t> MakeRecord(const std::vector<TrackedObject>& objects, int64_t count)
{
    std::vector<int64_t> record(kRecordValues);
    for (size_t i = 0; i < record.size(); ++i) {
        // The fill differs from element to element, so a value that was overwritten or moved by
        // one position shows up in a comparison with the input.
        record[i] = 100000 + static_cast<int64_t>(i);
    }
    // The count is stored as given and not checked against the number of objects, which lets a
    // test claim more objects than the record holds.
    record[0] = count;
    for (size_t k = 0; k < objects.size(); ++k) {
        // Slot k starts behind the count at 1 + 16 * k, so object 1 starts at element 17. At most
        // 90 objects fit; one more would be written past the end of the vector.
        int64_t* object = record.data() + 1 + 16 * k;
        object[0]       = objects[k].id;
        object[1]       = objects[k].objectClass;
        // The first box takes fields 4 to 7 and the second fields 9 to 12. Fields 2, 3, 8 and 13
        // to 15 keep their fill values.
        std::memcpy(object + 4, objects[k].boxA, sizeof(objects[k].boxA));
        std::memcpy(object + 9, objects[k].boxB, sizeof(objects[k].boxB));
    }
    return record;
}

// Reads four consecutive values from object k, where field is 4 for the first box and 9 for the
// second. Box(record, 2, 9) starts at element 1 + 32 + 9 = 42. There is no range check, so the
// record must reach first + 3.
std::vector<int64_t> Box(const std::vector<int64_t>& record, size_t k, size_t field)
{
    const size_t first = 1 + 16 * k + field;
    return {record[first], record[first + 1], record[first + 2], record[first + 3]};
}

class FaceUtilTrackingTest : public FaceUtilFixture {
protected:
    std::vector<int64_t> LastAutoTrack(size_t expectedCount = kRecordValues)
    {
        const auto published = Published(HostId(kAutoTrackInner));
        if (published.empty()) {
            ADD_FAILURE() << "no auto-track record published";
            return {};
        }
        EXPECT_EQ(published.back().requestId, (m_util.*KivTest::KIVNodeFaceUtilTestPeer::m_requestId));
        EXPECT_EQ(published.back().count, expectedCount);
        return AsValues<int64_t>(published.back().bytes);
    }

    // One request with one face at the given small-image box.
    std::vector<int64_t> PublishFace(uint64_t request, float zoom, int64_t left)
    {
        m_util.StartPublication(request);
        m_host.Metadata().SetValue(kZoomRatioTag, request, zoom);
        const auto record = MakeRecord({{7, 1, {left, 24, left + 64, 72}, {0, 0, 32, 24}}}, 1);
        EXPECT_EQ(m_util.PublishAutoTrackInfo(record, 0), CDKResultSuccess);
        return Box(LastAutoTrack(), 0, 4);
    }
    int32_t Delay(int64_t id)
    {
        return (m_util.*KivTest::KIVNodeFaceUtilTestPeer::m_faceRectRecords).at(id).delay;
    }
};

TEST_F(FaceUtilTrackingTest, EmptyRecordIsPublishedUnchanged)
{
    InitStandard();
    m_util.StartPublication(5);
    const std::vector<int64_t> record = MakeRecord({}, 0);
    ASSERT_EQ(m_util.PublishAutoTrackInfo(record, 0), CDKResultSuccess);
    EXPECT_EQ(LastAutoTrack(), record);
    EXPECT_TRUE((m_util.*KivTest::KIVNodeFaceUtilTestPeer::m_faceRectRecords).empty());
}

TEST_F(FaceUtilTrackingTest, BoxesTravelToTheActiveArrayAndOnlyFacesAreSmoothingCandidates)
{
    InitStandard();
    m_util.StartPublication(3);
    const std::vector<int64_t> record = MakeRecord({{100, 1, {32, 24, 96, 72}, {0, 0, 32, 24}},
                                                    {101, 3, {160, 120, 192, 144}, {8, 8, 16, 16}},
                                                    {102, 1, {0, 0, 320, 240}, {-8, 0, 8, 8}}},
                                                   3);
    ASSERT_EQ(m_util.PublishAutoTrackInfo(record, 0), CDKResultSuccess);
    const std::vector<int64_t> out = LastAutoTrack();
    ASSERT_EQ(out.size(), kRecordValues);
    EXPECT_EQ(Box(out, 0, 4), (std::vector<int64_t>{400, 300, 1200, 900}));
    EXPECT_EQ(Box(out, 0, 9), (std::vector<int64_t>{0, 0, 400, 300}));
    EXPECT_EQ(Box(out, 1, 4), (std::vector<int64_t>{2000, 1500, 2400, 1800}));
    EXPECT_EQ(Box(out, 1, 9), (std::vector<int64_t>{100, 100, 200, 200}));
    EXPECT_EQ(Box(out, 2, 4), (std::vector<int64_t>{0, 0, 4000, 3000}));
    // A negative left lands on the map's left, the width is kept.
    EXPECT_EQ(Box(out, 2, 9), (std::vector<int64_t>{0, 0, 200, 100}));
    for (size_t i = 0; i < kRecordValues; ++i) {
        const size_t field = (i - 1) % 16;
        const bool isBox =
            i >= 1 && i < 1 + 16 * 3 && ((field >= 4 && field <= 7) || (field >= 9 && field <= 12));
        if (!isBox) {
            EXPECT_EQ(out[i], record[i]) << "element " << i;
        }
    }
    ASSERT_EQ((m_util.*KivTest::KIVNodeFaceUtilTestPeer::m_faceRectRecords).size(), 2u);
    EXPECT_EQ((m_util.*KivTest::KIVNodeFaceUtilTestPeer::m_faceRectRecords).count(100), 1u);
    EXPECT_EQ((m_util.*KivTest::KIVNodeFaceUtilTestPeer::m_faceRectRecords).count(102), 1u);
    EXPECT_TRUE(Logged("PublishAutoTrackInfo", "map[2 4] faceID 102 [0 0 4000 3000] before"));
}

TEST_F(FaceUtilTrackingTest, SteadyFaceIsSmoothedFromTheTwelfthRequestOn)
{
    InitStandard();
    for (uint64_t request = 10; request <= 21; ++request) {
        EXPECT_EQ(PublishFace(request, 1.0f, 32), (std::vector<int64_t>{400, 300, 1200, 900})) << request;
        EXPECT_EQ(Delay(7), static_cast<int32_t>(request - 10)) << request;
    }
    // The face moves to 500 in the sensor output; the published box moves a
    // fifth of the way, then a fifth of the rest.
    EXPECT_EQ(PublishFace(22, 1.0f, 40), (std::vector<int64_t>{420, 300, 1220, 900}));
    EXPECT_EQ(Delay(7), 11);
    EXPECT_EQ(PublishFace(23, 1.0f, 40), (std::vector<int64_t>{436, 300, 1236, 900}));
    EXPECT_EQ(Delay(7), 11);
    EXPECT_EQ((m_util.*KivTest::KIVNodeFaceUtilTestPeer::m_faceRectRecords).at(7).requestId, 23u);
}

// One change applied after twelve steady requests. If smoothed is set the count is expected to
// stay at 11, otherwise to fall to 0 with the box published unsmoothed.
struct ResetCase {
    const char* name;
    uint64_t nextRequest;
    float nextZoom;
    uint32_t nextScene;
    bool smoothed;
    int32_t delayAfter;
};

TEST_F(FaceUtilTrackingTest, ZoomSceneOrAMissedRequestRestartsTheCount)
{
    // A row changes at most one condition. Zoom 1.02 is 0.02 away from 1.0, beyond the tolerance,
    // and request 23 leaves out 22 after the run ended at 21.
    const ResetCase cases[] = {
        {"steady", 22, 1.0f, 0, true, 11},
        {"zoom 1.02", 22, 1.02f, 0, false, 0},
        {"scene change", 22, 1.0f, 3, false, 0},
        {"missed request", 23, 1.0f, 0, false, 0},
    };
    const uint32_t sceneTag = MakerTag("cameraSceneMode") | kInputFlag;
    for (const ResetCase& c : cases) {
        // A new object drops the face records, whose count would otherwise run on from the
        // previous row. It needs InitStandard again before it can publish.
        m_util = KIVNodeFaceUtil();
        InitStandard();
        for (uint64_t request = 10; request <= 21; ++request) {
            m_host.Metadata().SetValue(sceneTag, request, uint32_t{0});
            PublishFace(request, 1.0f, 32);
        }
        ASSERT_EQ(Delay(7), 11) << c.name;
        // The scene has to be stored before PublishFace, since that call already runs the
        // publication that compares it.
        m_host.Metadata().SetValue(sceneTag, c.nextRequest, c.nextScene);
        const std::vector<int64_t> box = PublishFace(c.nextRequest, c.nextZoom, 40);
        // Left 40 converts to 500. A smoothed box has moved a fifth of the way from 400, a
        // restarted one jumps straight to 500.
        EXPECT_EQ(box[0], c.smoothed ? 420 : 500) << c.name;
        EXPECT_EQ(Delay(7), c.delayAfter) << c.name;
        // Counting starts again from the new state.
        m_host.Metadata().SetValue(sceneTag, c.nextRequest + 1, c.nextScene);
        // Zoom and scene now equal those of the request before, so a restarted count goes from 0
        // to 1 while the steady one stays at 11.
        PublishFace(c.nextRequest + 1, c.nextZoom, 40);
        EXPECT_EQ(Delay(7), c.smoothed ? 11 : 1) << c.name;
    }
}

struct ToleranceCase {
    const char* name;
    float nextZoom; // after twelve requests at zoom 0, so the difference is exactly this value
    int64_t publishedLeft;
    int32_t delayAfter;
};

// Pins the exact edge of the zoom tolerance: 0.01f and the very next float fall on opposite sides.
// Starting from zoom 0 keeps the subtraction free of rounding.
TEST_F(FaceUtilTrackingTest, ZoomDifferenceIsComparedWithTheToleranceItself)
{
    // The next float above 0.01f is about 0.0100000007, just over 0.01, so that row restarts the
    // count while its neighbour keeps smoothing.
    const ToleranceCase cases[] = {
        // 0.01f is 0.0099999998, below 0.01: still steady, so the box is smoothed.
        {"0.01f", 0.01f, 420, 11},
        {"just above 0.01", std::nextafter(0.01f, 1.0f), 500, 0},
        {"0.009", 0.009f, 420, 11},
    };
    for (const ToleranceCase& c : cases) {
        m_util = KIVNodeFaceUtil();
        InitStandard();
        for (uint64_t request = 10; request <= 21; ++request) {
            PublishFace(request, 0.0f, 32);
        }
        ASSERT_EQ(Delay(7), 11) << c.name;
        EXPECT_EQ(PublishFace(22, c.nextZoom, 40)[0], c.publishedLeft) << c.name;
        EXPECT_EQ(Delay(7), c.delayAfter) << c.name;
    }
}

TEST_F(FaceUtilTrackingTest, ZoomDifferenceBelowTheToleranceKeepsCounting)
{
    InitStandard();
    for (uint64_t request = 10; request <= 12; ++request) {
        PublishFace(request, 0.0f, 32);
    }
    ASSERT_EQ(Delay(7), 2);
    PublishFace(13, 0.01f, 32);
    EXPECT_EQ(Delay(7), 3);
    // The zoom is now about 0.0201, which is 0.0101 away from the previous request's 0.01 and so
    // just over the tolerance.
    PublishFace(14, 0.01f + 0.0101f, 32);
    EXPECT_EQ(Delay(7), 0);
}

// At request 0 the count is already 1 after one publication, while a run starting at request 10
// begins with 0. Subtracting one from an unsigned request id of 0 would wrap to a huge number, so
// the ids near 0 need a test of their own.
TEST_F(FaceUtilTrackingTest, FirstRequestsCountAsRecentWithoutWrapping)
{
    InitStandard();
    PublishFace(0, 0.0f, 32);
    EXPECT_EQ(Delay(7), 1);
    PublishFace(1, 0.0f, 32);
    EXPECT_EQ(Delay(7), 2);
}

TEST_F(FaceUtilTrackingTest, ClassEightWithMotionTrackingOffTakesTheNormalPath)
{
    InitStandard();
    m_util.StartPublication(8);
    const auto record = MakeRecord({{9, 8, {32, 24, 96, 72}, {0, 0, 32, 24}}}, 1);
    ASSERT_EQ(m_util.PublishAutoTrackInfo(record, 0), CDKResultSuccess);
    EXPECT_EQ(Box(LastAutoTrack(), 0, 4), (std::vector<int64_t>{400, 300, 1200, 900}));
    EXPECT_TRUE(Logged("GetEnableAfMotionTrack", "enableAfMotionTrack: pData is NULL, request id 8"));
}

class FaceUtilAfPathTest : public FaceUtilTrackingTest {
protected:
    void SetUp() override
    {
        // Sensor output at half the active array: the AF path's boxes double.
        SetConfigs(1, {{0, 4000, 3000, 2000, 1500}});
        ASSERT_EQ(m_util.Init(BindSession(&m_interface, m_session)), CDKResultSuccess);
        SetAppliedCrop({0, 0, 2000, 1500});
        m_util.StartRequest(320, 240);
        m_util.StartPublication(30);
        m_host.Metadata().SetValue(MakerTag("enableAfMotionTrack") | kInputFlag, 30, uint8_t{1});
        m_record       = MakeRecord({{9, 8, {32, 24, 96, 72}, {0, 0, 32, 24}}}, 1);
        m_record[1441] = 4242;
    }
    std::vector<int64_t> m_record;
};

// The host's record is stored under 32 while the current request is 30: the second argument, 2, is
// added to the request id for the lookup. The boxes double, so {100, 100, 300, 200} becomes {200,
// 200, 600, 400}.
TEST_F(FaceUtilAfPathTest, HostFocusRecordIsConvertedInPlaceAndRepublished)
{
    const uint32_t afTag          = MakerTag("afMotionTrackInfo");
    std::vector<int64_t> hostData = MakeRecord({{5, 2, {100, 100, 300, 200}, {10, 20, 30, 40}}}, 1);
    m_host.Metadata().SetValues(afTag, 32, hostData);

    ASSERT_EQ(m_util.PublishAutoTrackInfo(m_record, 2), CDKResultSuccess);
    const std::vector<int64_t> out = LastAutoTrack();
    ASSERT_EQ(out.size(), kRecordValues);
    EXPECT_EQ(Box(out, 0, 4), (std::vector<int64_t>{200, 200, 600, 400}));
    EXPECT_EQ(Box(out, 0, 9), (std::vector<int64_t>{20, 40, 60, 80}));
    EXPECT_EQ(out[1441], 4242);
    EXPECT_EQ(out[2], 2); // the focus record's own object class, not the framework's 8
    // The host's buffer itself now holds the converted record.
    const auto held = m_host.Metadata().Get(afTag, 32);
    ASSERT_TRUE(held.has_value());
    EXPECT_EQ(AsValues<int64_t>(*held), out);
}

// A missing focus record is an error, not a reason to take the normal path: the framework's record
// is not published in its place. The log names the current request 30, not the looked-up 32.
TEST_F(FaceUtilAfPathTest, MissingFocusRecordStopsWithoutPublishing)
{
    EXPECT_EQ(m_util.PublishAutoTrackInfo(m_record, 2), CDKResultEInvalidPointer);
    EXPECT_TRUE(Published(HostId(kAutoTrackInner)).empty());
    EXPECT_TRUE(Logged("PublishAFAutoTrackInfo", "AutoTrackApkInfo: pData is NULL, request id 30"));
}

// Result handed out by AnswerPublication. It lives outside the fixture because the host's callback
// is a plain function pointer and cannot carry state.
CDKResult g_publishResult = CDKResultSuccess;

// Replaces the host's publication call. It keeps nothing of what it is given, so the test using it
// judges the path taken by log lines.
CDKResult AnswerPublication(ChiMetadataInfo*)
{
    return g_publishResult;
}

TEST_F(FaceUtilAfPathTest, OnlyResultThreeFallsBackToTheNormalPath)
{
    m_host.Metadata().SetValues(MakerTag("afMotionTrackInfo"), 32,
                                MakeRecord({{5, 2, {100, 100, 300, 200}, {10, 20, 30, 40}}}, 1));
    m_interface.pSetMetadata = AnswerPublication;
    const struct {
        CDKResult hostResult;
        size_t normalPathRuns;
    } cases[] = {{CDKResultEInvalidState, 1}, {CDKResultEFailed, 0}};
    for (const auto& c : cases) {
        g_publishResult     = c.hostResult;
        const size_t before = CountLogged(" dataSize = 1443, objCount = 1");
        EXPECT_EQ(m_util.PublishAutoTrackInfo(m_record, 2), c.hostResult);
        EXPECT_EQ(CountLogged(" dataSize = 1443, objCount = 1"), before + c.normalPathRuns) << c.hostResult;
    }
    EXPECT_TRUE(Logged("PublishAFAutoTrackInfo", " dataSize = 0, objCount = 1"));
}

TEST_F(FaceUtilTrackingTest, CountsBeyondTheRecordStayInsideIt)
{
    InitStandard();
    std::vector<TrackedObject> objects(90, {1, 3, {32, 24, 96, 72}, {0, 0, 32, 24}});
    std::vector<int64_t> record = MakeRecord(objects, 1000);
    ASSERT_EQ(m_util.PublishAutoTrackInfo(record, 0), CDKResultSuccess);
    const std::vector<int64_t> out = LastAutoTrack();
    ASSERT_EQ(out.size(), kRecordValues);
    EXPECT_EQ(Box(out, 89, 4), (std::vector<int64_t>{400, 300, 1200, 900}));
    EXPECT_EQ(out[1441], record[1441]);
    EXPECT_EQ(out[0], 1000);

    // A short vector converts the objects it holds and is published as it came.
    std::vector<int64_t> shortRecord(record.begin(), record.begin() + 1 + 16 * 2 + 5);
    shortRecord[0] = 5;
    ASSERT_EQ(m_util.PublishAutoTrackInfo(shortRecord, 0), CDKResultSuccess);
    const std::vector<int64_t> shortOut = LastAutoTrack(shortRecord.size());
    ASSERT_EQ(shortOut.size(), shortRecord.size());
    EXPECT_EQ(Box(shortOut, 1, 4), (std::vector<int64_t>{400, 300, 1200, 900}));
    EXPECT_EQ(shortOut[1 + 32], shortRecord[1 + 32]);

    // A longer vector publishes the record's 1443 values and no more.
    std::vector<int64_t> longRecord = record;
    longRecord.resize(kRecordValues + 57, 9);
    ASSERT_EQ(m_util.PublishAutoTrackInfo(longRecord, 0), CDKResultSuccess);
    const std::vector<int64_t> longOut = LastAutoTrack();
    EXPECT_EQ(Box(longOut, 89, 4), (std::vector<int64_t>{400, 300, 1200, 900}));
}

// The two publications differ for a camera that is not the master. Auto-track is refused with an
// error and publishes nothing, while SotInfo succeeds and publishes seven zeros.
TEST_F(FaceUtilTrackingTest, NonMasterPublishesNoAutoTrackAndZeroSot)
{
    InitStandard();
    SetMaster(0);
    EXPECT_EQ(m_util.PublishAutoTrackInfo(MakeRecord({}, 0), 0), CDKResultEInvalidArg);
    EXPECT_TRUE(Published(HostId(kAutoTrackInner)).empty());
    EXPECT_TRUE(Logged("PublishAutoTrackInfo", " FaceUtil-master I am passed."));

    ASSERT_EQ(m_util.PublishSotInfo({1, 32, 24, 96, 72, 5, 6}), CDKResultSuccess);
    const auto sot = Published(HostId(kSotInner));
    ASSERT_EQ(sot.size(), 1u);
    EXPECT_EQ(sot[0].count, 7u);
    EXPECT_EQ(AsValues<int64_t>(sot[0].bytes), (std::vector<int64_t>(7, 0)));
}

// A seven-value record before and after publication. Values 1 to 4 are the corners left, top,
// right and bottom; the others pass through when the record is complete.
struct SotCase {
    const char* name;
    std::vector<int64_t> in;
    std::vector<int64_t> out;
};

TEST_F(FaceUtilTrackingTest, SotBoxInsideTheSmallImageIsConverted)
{
    InitStandard();
    m_util.StartPublication(6);
    const SotCase cases[] = {
        {"inside", {1, 32, 24, 96, 72, 5, 6}, {1, 400, 300, 1200, 900, 5, 6}},
        {"right before left", {1, 64, 24, 32, 72, 5, 6}, {1, 800, 300, 800, 900, 5, 6}},
        {"whole image", {1, 0, 0, 320, 240, 5, 6}, {1, 0, 0, 4000, 3000, 5, 6}},
        {"outside", {1, 0, 0, 321, 240, 5, 6}, {1, 0, 0, 321, 240, 5, 6}},
        {"negative", {1, -1, 0, 32, 24, 5, 6}, {1, -1, 0, 32, 24, 5, 6}},
        {"short", {1, 2, 3}, {0, 0, 0, 0, 0, 0, 0}},
        {"longer than the record", {1, 32, 24, 96, 72, 5, 6, 7, 8}, {1, 400, 300, 1200, 900, 5, 6}},
    };
    for (const SotCase& c : cases) {
        EXPECT_EQ(m_util.PublishSotInfo(c.in), CDKResultSuccess) << c.name;
        const auto sot = Published(HostId(kSotInner));
        ASSERT_FALSE(sot.empty());
        EXPECT_EQ(sot.back().requestId, 6u);
        EXPECT_EQ(AsValues<int64_t>(sot.back().bytes), c.out) << c.name;
    }
}

} // namespace
