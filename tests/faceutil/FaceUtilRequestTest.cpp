// Translation of the tracking requests from the active array back into the
// small image, checked in the two tags the host recorded.
#include <gtest/gtest.h>

#include "tests/faceutil/FaceUtilFixture.h"
#include "tests/support/KIVNodeFaceUtilTestPeer.h"

namespace {

using KivTest::AsValues;
using KivTest::FaceUtilFixture;
using KivTest::kSessionFlag;

// These are the inner numbers of the two request tags; the helpers below turn them into the host's
// ids before storing a request.
constexpr uint32_t kTryTrackObjInner = 0xC00201BBu;
constexpr uint32_t kSotRegionsInner  = 0xC00201BCu;

// Replaces the host's publishing function. Its result code shows up in what TranslateROIRequest
// returns, which lets the tests see that a failed publication is passed on.
CDKResult RefuseToPublish(ChiMetadataInfo*)
{
    return CDKResultEInvalidState;
}

class FaceUtilRequestTest : public FaceUtilFixture {
protected:
    // The standard geometry with the input frame map a publication leaves.
    void InitWithMap()
    {
        InitStandard();
        std::vector<CHIRectangle> none;
        ASSERT_EQ(m_util.ConvertFromTinyDimenToSensorDimen(none), CDKResultSuccess);
    }
    void SetTrack(std::vector<int64_t> values)
    {
        m_host.Metadata().SetValues(HostId(kTryTrackObjInner) | kSessionFlag, 0, values);
    }
    void SetSot(std::vector<int64_t> values)
    {
        m_host.Metadata().SetValues(HostId(kSotRegionsInner) | kSessionFlag, 0, values);
    }
    std::vector<int64_t> Last(const char* tag, size_t count)
    {
        const auto published = Published(MakerTag(tag));
        if (published.empty()) {
            ADD_FAILURE() << "nothing published under " << tag;
            return {};
        }
        EXPECT_EQ(published.back().count, count);
        EXPECT_EQ(published.back().requestId, (m_util.*KivTest::KIVNodeFaceUtilTestPeer::m_requestId));
        return AsValues<int64_t>(published.back().bytes);
    }
};

// The input is given as corners in active-array coordinates, the expected values as corners in the
// small image.
struct TrackCase {
    const char* name;
    int64_t left, top, right, bottom;
    std::vector<int64_t> expected; // elements 2 to 5
};

TEST_F(FaceUtilRequestTest, TrackRequestIsTranslatedAndClampedToTheSmallImage)
{
    InitWithMap();
    m_util.StartPublication(17);
    const TrackCase cases[] = {
        {"inside", 400, 300, 1200, 900, {32, 24, 96, 72}},
        {"past the sensor output", 400, 300, 4100, 900, {32, 24, 320, 72}},
        {"above and left of the image", -400, -300, 800, 600, {0, 0, 96, 72}},
        // An empty region is not scaled; only the clamp keeps it inside.
        {"empty", 400, 300, 400, 900, {320, 240, 320, 240}},
    };
    for (const TrackCase& c : cases) {
        SetTrack({11, 12, c.left, c.top, c.right, c.bottom, 16, 17});
        EXPECT_EQ(m_util.TranslateROIRequest(), CDKResultSuccess) << c.name;
        const std::vector<int64_t> out = Last("tryUserTrackObj", 8);
        ASSERT_EQ(out.size(), 8u);
        EXPECT_EQ(std::vector<int64_t>(out.begin() + 2, out.begin() + 6), c.expected) << c.name;
        EXPECT_EQ(out[0], 11);
        EXPECT_EQ(out[1], 12);
        EXPECT_EQ(out[6], 16);
        EXPECT_EQ(out[7], 17);
    }
    EXPECT_TRUE(Logged("TranslateROIRequest",
                       " AutoTrack-ConvertBack: tryTrackRect-tinyDimension: [(32, 24), (64x48)]"));
    EXPECT_TRUE(Published(MakerTag("sotUserRegions")).empty());
    EXPECT_TRUE(Logged("TranslateROIRequest", " SOT-ConvertBack: can't get sotRegion."));
}

TEST_F(FaceUtilRequestTest, RegionLeftOfTheCamifMapTranslatesToZero)
{
    // A square sensor output sits in the middle of the active array: the
    // CAMIF map is (500, 0, 3000, 3000).
    SetConfigs(1, {{0, 4000, 3000, 3000, 3000}});
    ASSERT_EQ(m_util.Init(BindSession(&m_interface, m_session)), CDKResultSuccess);
    SetAppliedCrop({0, 0, 3000, 3000});
    m_util.StartRequest(240, 240);
    std::vector<CHIRectangle> unused;
    ASSERT_EQ(m_util.ConvertFromTinyDimenToSensorDimen(unused), CDKResultSuccess);

    SetTrack({0, 0, 100, 300, 1100, 900, 0, 0});
    EXPECT_EQ(m_util.TranslateROIRequest(), CDKResultSuccess);
    const std::vector<int64_t> out = Last("tryUserTrackObj", 8);
    ASSERT_EQ(out.size(), 8u);
    EXPECT_EQ(std::vector<int64_t>(out.begin() + 2, out.begin() + 6), (std::vector<int64_t>{0, 24, 80, 72}));
}

TEST_F(FaceUtilRequestTest, StabilisedRequestIsRevertedBeforeTheSensorStep)
{
    InitWithMap();
    (m_util.*KivTest::KIVNodeFaceUtilTestPeer::m_eisEnabled)  = 1;
    (m_util.*KivTest::KIVNodeFaceUtilTestPeer::m_marginRatio) = {0.1f, 0.1f};
    SetTrack({0, 0, 200, 150, 3800, 2850, 0, 0});
    SetSot({200, 150, 3800, 2850, 9});
    EXPECT_EQ(m_util.TranslateROIRequest(), CDKResultSuccess);
    EXPECT_TRUE(
        Logged("TranslateROIRequest",
               " AutoTrack-ConvertBack: tryTrackRect-revert_stabilization: [(380, 285), (3240x2430)]"));
    EXPECT_TRUE(Logged("TranslateROIRequest",
                       " SOT-ConvertBack: sotRect-revert_stabilization: [(380, 285), (3240x2430)]"));
    const std::vector<int64_t> track = Last("tryUserTrackObj", 8);
    ASSERT_EQ(track.size(), 8u);
    EXPECT_EQ(std::vector<int64_t>(track.begin() + 2, track.begin() + 6),
              (std::vector<int64_t>{30, 22, 289, 216}));
    EXPECT_EQ(Last("sotUserRegions", 5), (std::vector<int64_t>{30, 22, 289, 216, 9}));

    // A refused revert is logged and the request goes on unreverted.
    (m_util.*KivTest::KIVNodeFaceUtilTestPeer::m_marginRatio) = {1.0f, 0.1f};
    EXPECT_EQ(m_util.TranslateROIRequest(), CDKResultSuccess);
    EXPECT_TRUE(Logged("TranslateROIRequest", " Failed to revert tryTrack ROI for EIS, result = 4"));
    EXPECT_TRUE(Logged("TranslateROIRequest", " Failed to revert SOT ROI for EIS, result = 4"));
    EXPECT_EQ(Last("sotUserRegions", 5), (std::vector<int64_t>{16, 12, 304, 228, 9}));
}

TEST_F(FaceUtilRequestTest, OnlySotPresentPublishesOnlySotAndReturnsItsResult)
{
    InitWithMap();
    SetSot({400, 300, 1200, 900, 7});
    EXPECT_EQ(m_util.TranslateROIRequest(), CDKResultSuccess);
    EXPECT_TRUE(Published(MakerTag("tryUserTrackObj")).empty());
    EXPECT_EQ(Last("sotUserRegions", 5), (std::vector<int64_t>{32, 24, 96, 72, 7}));
    EXPECT_TRUE(Logged("TranslateROIRequest", " AutoTrack-ConvertBack: can't get tryTrackObj"));

    m_interface.pSetMetadata = RefuseToPublish;
    EXPECT_EQ(m_util.TranslateROIRequest(), CDKResultEInvalidState);
    EXPECT_TRUE(Logged("TranslateROIRequest", " SOT-ConvertBack: failed to get sotRegion"));
}

// Both records are read whole, the carried-over values too; a setting that
// holds only up to its corners is no setting (it was once read past its end).
TEST_F(FaceUtilRequestTest, SettingsShorterThanTheirRecordAreAbsent)
{
    InitWithMap();
    SetTrack({0, 0, 400, 300, 1200, 900});
    SetSot({400, 300, 1200, 900});
    EXPECT_EQ(m_util.TranslateROIRequest(), CDKResultSuccess);
    EXPECT_EQ(SetCallCount(), 0u);
    EXPECT_TRUE(Logged("TranslateROIRequest", " AutoTrack-ConvertBack: can't get tryTrackObj"));
    EXPECT_TRUE(Logged("TranslateROIRequest", " SOT-ConvertBack: can't get sotRegion."));
    EXPECT_EQ(CountLogged("values, 8 needed; read as no value"), 1u);
    EXPECT_EQ(CountLogged("values, 5 needed; read as no value"), 1u);
}

TEST_F(FaceUtilRequestTest, TrackFailureIsReturnedBeforeTheSotResult)
{
    InitWithMap();
    SetTrack({0, 0, 400, 300, 1200, 900, 0, 0});
    SetSot({400, 300, 1200, 900, 7});
    m_interface.pSetMetadata = RefuseToPublish;
    EXPECT_EQ(m_util.TranslateROIRequest(), CDKResultEInvalidState);
    EXPECT_TRUE(Logged("TranslateROIRequest", " AutoTrack-ConvertBack: failed to get tryTrackObj"));
    EXPECT_EQ(SetCallCount(), 0u);
}

TEST_F(FaceUtilRequestTest, NonMasterPublishesNothing)
{
    InitWithMap();
    SetMaster(0);
    SetTrack({0, 0, 400, 300, 1200, 900, 0, 0});
    SetSot({400, 300, 1200, 900, 7});
    // A camera that is not the master gets success here, while the focus and body publications
    // return an invalid-argument code in that situation.
    EXPECT_EQ(m_util.TranslateROIRequest(), CDKResultSuccess);
    EXPECT_EQ(SetCallCount(), 0u);
    EXPECT_TRUE(Logged("TranslateROIRequest",
                       " TranslateROIRequest() AutoTrack-ConvertBack: non master return !!!!"));
}

TEST_F(FaceUtilRequestTest, TranslationBeforeAnyGeometryStaysInsideAnEmptyImage)
{
    // Init without a configuration: every size is still 0 from construction.
    ASSERT_EQ(m_util.Init(BindSession(&m_interface, m_session)), CDKResultSuccess);
    SetTrack({0, 0, 400, 300, 1200, 900, 0, 0});
    EXPECT_EQ(m_util.TranslateROIRequest(), CDKResultSuccess);
    const std::vector<int64_t> out = Last("tryUserTrackObj", 8);
    ASSERT_EQ(out.size(), 8u);
    EXPECT_EQ(std::vector<int64_t>(out.begin() + 2, out.begin() + 6), (std::vector<int64_t>{0, 0, 0, 0}));
}

TEST_F(FaceUtilRequestTest, BoundaryCheckRefusesAnInvertedRange)
{
    InitStandard();
    // A width beyond the signed range turns the upper bound negative.
    (m_util.*KivTest::KIVNodeFaceUtilTestPeer::m_currFrameWidth) = 0x80000000u;
    SetSot({400, 300, 1200, 900, 7});
    EXPECT_EQ(m_util.TranslateROIRequest(), CDKResultSuccess);
    EXPECT_TRUE(Logged("AdjustToFitBoundary",
                       " Invalid boundary: Lower bound: 0 is greater than Upper bound: -2147483648"));
}

} // namespace
