// Rectangle conversions of the region service with the host reads they
// depend on: input frame map, stabilisation state, margin ratios, preview
// boundary.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "tests/faceutil/FaceUtilFixture.h"
#include "tests/support/KIVNodeFaceUtilTestPeer.h"

namespace {

using Kiv::Adapter::Node::KIVNodeFaceUtil;
using Kiv::Adapter::Node::RoiRegion;
using KivTest::FaceUtilFixture;
using KivTest::kInputFlag;
using KivTest::kUsecaseFlag;
using KivTest::RectText;
using KivTest::SameRect;

// The host's own answer, except for the one tag a test hides.
PFNCHIGETVENDORTAGBASE g_hostBase = nullptr;
// Null hides nothing. Only the pointer is kept, so the text must outlive the lookups; the tests
// pass string literals.
const char* g_hiddenTag           = nullptr;

// Stands in for the host's lookup function. A plain function pointer carries no context, hence the
// two globals. The tag name alone decides, whatever its section, and g_hostBase must be set before
// any other tag is asked for.
CDKResult HideOneTag(ChiVendorTagBaseInfo* info)
{
    if (info->pTagName != nullptr && g_hiddenTag != nullptr &&
        std::strcmp(info->pTagName, g_hiddenTag) == 0) {
        return CDKResultEFailed;
    }
    return g_hostBase(info);
}

class FaceUtilConversionTest : public FaceUtilFixture {
protected:
    void HideTag(const char* tag)
    {
        // The host's function is saved only while it is still installed. Saving on a second
        // HideTag would store HideOneTag itself, which would then call itself without end.
        if (m_interface.pGetVendorTagBase != HideOneTag) {
            g_hostBase = m_interface.pGetVendorTagBase;
        }
        g_hiddenTag = tag;
        SetTagLookup(HideOneTag);
    }
    // Needs an earlier HideTag, since that is what fills g_hostBase.
    void ShowAllTags() { SetTagLookup(g_hostBase); }

    void SetEis(uint32_t enabled, uint32_t marginW, uint32_t marginH, uint32_t offsetX, uint32_t offsetY)
    {
        // Both tags hold a pair, horizontal value first, and are stored as one block of two
        // values.
        const uint32_t margins[2] = {marginW, marginH};
        const uint32_t offsets[2] = {offsetX, offsetY};
        m_host.Metadata().SetValue(Tag("org.quic.camera.eisrealtime", "Enabled") | kUsecaseFlag, 0, enabled);
        m_host.Metadata().Set(Tag("org.quic.camera.eisrealtime", "StabilizationMargins") | kUsecaseFlag, 0,
                              margins, sizeof(margins));
        m_host.Metadata().Set(Tag("org.quic.camera.eisrealtime", "AdditionalCropOffset") | kUsecaseFlag, 0,
                              offsets, sizeof(offsets));
    }
    // How often the host was asked for a stabilisation value of the usecase.
    size_t HostReadsOf(const char* tag)
    {
        // The usecase flag is part of the recorded tag, so an id without it would match no read.
        const uint32_t id = Tag("org.quic.camera.eisrealtime", tag) | kUsecaseFlag;
        size_t count      = 0;
        for (const KivSim::SimMetadataStore::ReadRecord& read : m_host.Metadata().Reads()) {
            count += read.tag == id ? 1 : 0;
        }
        return count;
    }
    void SetIfeOutput(uint32_t displayEnabled)
    {
        // The full output is 4000x3000 and the display output 2000x1000. The widths differ so that
        // the margin ratio shows which one it was divided by. A failed ASSERT leaves only this
        // helper; the calling test runs on.
        const uint32_t resolution[6] = {1, displayEnabled, 4000, 3000, 2000, 1000};
        ASSERT_TRUE(m_host.SetUsecaseProperty("UsecaseIFEOutputResolution", resolution, sizeof(resolution)));
    }
    void SetBoundary(const RoiRegion& region)
    {
        m_host.Metadata().SetValue(MakerTag("fdActiveArrayBoundary") | kInputFlag, 0, region);
    }
};

// `in` is in small-image pixels and `out` in sensor output pixels, both as left, top, width,
// height.
struct TinyCase {
    const char* name;
    uint32_t tinyW, tinyH;
    CHIRectangle in;
    CHIRectangle out;
};

// A width of 320 against 4000 scales by 12.5, so (32, 24, 64, 48) becomes (400, 300, 800, 600).
// For 320x180 the map is cut to 16:9 and starts at 375, so a top of 18 lands on 18 * 12.5 + 375 =
// 600. A negative left or top counts as 0 while the size keeps its full scale: a width of 64 still
// gives 800.
TEST_F(FaceUtilConversionTest, SmallImageToSensorOutputThroughTheFittedMap)
{
    InitStandard();
    const TinyCase cases[] = {
        {"4:3", 320, 240, {32, 24, 64, 48}, {400, 300, 800, 600}},
        {"16:9 fits the map to (0, 375, 4000, 2250)", 320, 180, {32, 18, 64, 36}, {400, 600, 800, 450}},
        {"negative top lands on the map's top", 320, 180, {32, -4, 64, 36}, {400, 375, 800, 450}},
        {"negative left lands on the map's left", 320, 240, {-10, 24, 64, 48}, {0, 300, 800, 600}},
        {"zero width passes unchanged", 320, 240, {32, 24, 0, 48}, {32, 24, 0, 48}},
    };
    for (const TinyCase& c : cases) {
        // The small image's size belongs to the request, so one node can serve all cases.
        m_util.StartRequest(c.tinyW, c.tinyH);
        std::vector<CHIRectangle> rects{c.in};
        ASSERT_EQ(m_util.ConvertFromTinyDimenToSensorDimen(rects), CDKResultSuccess) << c.name;
        EXPECT_TRUE(SameRect(rects[0], c.out)) << c.name << " gave " << RectText(rects[0]);
    }
    EXPECT_TRUE(Logged("GetInputFrameMap", " ReqId[0] InputFrameMap [(0 375), 4000, 2250], result = 0"));
}

// With stream crop enabled, the published crop replaces the fitted map. The map is 2000 wide for a
// small image of 320, a scale of 6.25, so left 32 becomes 1000 + 200 and top 24 becomes 500 + 150.
TEST_F(FaceUtilConversionTest, StreamCropTakesPrecedenceWhenEnabled)
{
    InitStandard();
    m_util.StartPublication(12);
    m_host.Metadata().SetValue(Tag("com.qti.camera.streamCropInfo", "EnableStreamCrop") | kUsecaseFlag, 0,
                               uint32_t{1});
    // The map is the last four values; the nines would show at once if the first four were taken.
    const int32_t crop[8] = {9, 9, 9, 9, 1000, 500, 2000, 1500};
    // The crop is stored for request 12 only, the one started above, so request 13 finds none.
    m_host.Metadata().SetForPort(0, Tag("com.qti.camera.streamCropInfo", "StreamCropInfo"), 12, crop,
                                 sizeof(crop));

    std::vector<CHIRectangle> rects{{32, 24, 64, 48}};
    ASSERT_EQ(m_util.ConvertFromTinyDimenToSensorDimen(rects), CDKResultSuccess);
    EXPECT_TRUE(
        SameRect((m_util.*KivTest::KIVNodeFaceUtilTestPeer::m_inputFrameMap), {1000, 500, 2000, 1500}))
        << RectText((m_util.*KivTest::KIVNodeFaceUtilTestPeer::m_inputFrameMap));
    EXPECT_TRUE(SameRect(rects[0], {1200, 650, 400, 300})) << RectText(rects[0]);

    // Enabled but without data for this request: nothing is converted.
    m_util.StartPublication(13);
    rects = {{32, 24, 64, 48}};
    EXPECT_EQ(m_util.ConvertFromTinyDimenToSensorDimen(rects), CDKResultEFailed);
    EXPECT_TRUE(SameRect(rects[0], {32, 24, 64, 48}));
    // The failed read leaves the map of request 12 in the member, but the rectangle above was not
    // converted with it.
    EXPECT_TRUE(
        SameRect((m_util.*KivTest::KIVNodeFaceUtilTestPeer::m_inputFrameMap), {1000, 500, 2000, 1500}));
    EXPECT_TRUE(Logged("GetInputFrameMap", " Failed in getting StreamCropInfo data"));
    EXPECT_TRUE(Logged("ConvertFromTinyDimenToSensorDimen", " GetInputFrameMap fail: 1"));
}

// Covers two ways to fail: first the tag is known but this test has published no crop, then the
// tag itself cannot be located. Both must report failure, and the rectangle must not be left half
// converted.
TEST_F(FaceUtilConversionTest, MissingCropLeavesTheRectanglesInSmallImageCoordinates)
{
    SetConfigs(1, {{0, 4000, 3000, 4000, 3000}});
    ASSERT_EQ(m_util.Init(BindSession(&m_interface, m_session)), CDKResultSuccess);
    m_util.StartRequest(320, 240);
    std::vector<CHIRectangle> rects{{32, 24, 64, 48}};
    EXPECT_EQ(m_util.ConvertFromTinyDimenToSensorDimen(rects), CDKResultEFailed);
    EXPECT_TRUE(SameRect(rects[0], {32, 24, 64, 48}));

    HideTag("AppliedCrop");
    EXPECT_EQ(m_util.ConvertFromTinyDimenToSensorDimen(rects), CDKResultEFailed);
    EXPECT_TRUE(Logged("GetInputFrameMap", " getting IFE CropInfo vendor tag location 1"));
}

// `in` is in pixels of a sensor output of sensorW x sensorH, `out` in pixels of the 4000x3000
// active array.
struct ActiveCase {
    const char* name;
    uint32_t sensorW, sensorH;
    CHIRectangle in;
    CHIRectangle out;
};

// The sensor output is fitted into the active array by its aspect ratio. At 2000x1500 everything
// doubles; 1920x1080 covers the full width but only 2250 rows, starting at (3000 - 2250) / 2 =
// 375. That case expects a width of 3999 where exact arithmetic gives 4000, so a change to the
// rounding shows up here.
TEST_F(FaceUtilConversionTest, SensorOutputToActiveArrayThroughTheCamifMap)
{
    const ActiveCase cases[] = {
        {"identity", 4000, 3000, {400, 300, 800, 600}, {400, 300, 800, 600}},
        {"half-size sensor", 2000, 1500, {400, 300, 800, 600}, {800, 600, 1600, 1200}},
        {"16:9 sensor", 1920, 1080, {0, 0, 1920, 1080}, {0, 375, 3999, 2250}},
        {"zero height passes unchanged", 2000, 1500, {400, 300, 800, 0}, {400, 300, 800, 0}},
    };
    for (const ActiveCase& c : cases) {
        // Each case gets a fresh node, initialised after its own sensor size is set, so nothing
        // carries over from the case before.
        KIVNodeFaceUtil util;
        SetConfigs(1, {{0, 4000, 3000, c.sensorW, c.sensorH}});
        ASSERT_EQ(util.Init(BindSession(&m_interface, m_session)), CDKResultSuccess);
        std::vector<CHIRectangle> rects{c.in};
        util.ConvertFromSensorDimenToActiveArray(rects);
        EXPECT_TRUE(SameRect(rects[0], c.out)) << c.name << " gave " << RectText(rects[0]);
        // The forward way never applies the margin.
        EXPECT_EQ((util.*KivTest::KIVNodeFaceUtilTestPeer::m_eisEnabled), 0u);
    }
}

// The margins and offsets are the raw published values; displayEnabled selects the output they are
// measured against.
struct MarginCase {
    const char* name;
    uint32_t displayEnabled;
    uint32_t marginW, marginH, offsetX, offsetY;
    float expected; // both ratios carry the horizontal value
};

// The ratio is margin plus offset over the output width, each with its lowest bit cleared. 401 and
// 1 give 400 + 0 over 4000, and on the display path 150 and 51 give 150 + 50 over 2000, both 0.1.
// In the second case the vertical margin alone would give 600 / 3000 = 0.2, so an expected y of
// 0.1 shows that the horizontal ratio is used for both.
TEST_F(FaceUtilConversionTest, StabilisationMarginIsReadOnceAndCarriesTheHorizontalRatio)
{
    const MarginCase cases[] = {
        {"full path", 0, 400, 300, 0, 0, 0.1f},
        {"lowest bits cleared, offset added", 0, 401, 601, 1, 0, 0.1f},
        {"display path", 1, 150, 100, 51, 0, 0.1f},
    };
    for (const MarginCase& c : cases) {
        KIVNodeFaceUtil util;
        SetConfigs(1, {{0, 4000, 3000, 4000, 3000}});
        ASSERT_EQ(util.Init(BindSession(&m_interface, m_session)), CDKResultSuccess);
        SetEis(1, c.marginW, c.marginH, c.offsetX, c.offsetY);
        SetIfeOutput(c.displayEnabled);
        std::vector<CHIRectangle> rects{{0, 0, 4000, 3000}};
        util.ConvertFromSensorDimenToActiveArray(rects);
        EXPECT_EQ((util.*KivTest::KIVNodeFaceUtilTestPeer::m_eisEnabled), 1u) << c.name;
        EXPECT_FLOAT_EQ((util.*KivTest::KIVNodeFaceUtilTestPeer::m_marginRatio).x, c.expected) << c.name;
        EXPECT_FLOAT_EQ((util.*KivTest::KIVNodeFaceUtilTestPeer::m_marginRatio).y, c.expected) << c.name;
        // The way back takes the margin off, half on each side: 4000 * 0.1 / 2 = 200 on the left,
        // leaving a width of 3600, and likewise 150 and 2700 vertically.
        const CHIRectangle back = util.ConvertFromActiveArrayToSensorDimen({0, 0, 4000, 3000});
        EXPECT_TRUE(SameRect(back, {200, 150, 3600, 2700})) << c.name << " gave " << RectText(back);
    }
    // A successful read is not repeated: the host is asked for the margins once.
    const size_t reads = HostReadsOf("StabilizationMargins");
    // This node has read nothing yet, while the margins of the last case are still published. Two
    // conversions must add exactly one read, so the ratio is kept by the node and not shared by
    // the process.
    KIVNodeFaceUtil util;
    ASSERT_EQ(util.Init(BindSession(&m_interface, m_session)), CDKResultSuccess);
    std::vector<CHIRectangle> rects{{0, 0, 4000, 3000}};
    util.ConvertFromSensorDimenToActiveArray(rects);
    util.ConvertFromSensorDimenToActiveArray(rects);
    EXPECT_EQ(HostReadsOf("StabilizationMargins"), reads + 1);
}

// Stabilisation is enabled here, but this test publishes neither margins nor offsets. Each
// conversion must then ask the host again, so data that arrives late is still picked up.
TEST_F(FaceUtilConversionTest, IncompleteStabilisationDataIsRetriedAtEveryConversion)
{
    InitStandard();
    SetIfeOutput(0);
    m_host.Metadata().SetValue(Tag("org.quic.camera.eisrealtime", "Enabled") | kUsecaseFlag, 0, uint32_t{1});
    std::vector<CHIRectangle> rects{{0, 0, 4000, 3000}};
    m_util.ConvertFromSensorDimenToActiveArray(rects);
    m_util.ConvertFromSensorDimenToActiveArray(rects);
    EXPECT_EQ(HostReadsOf("AdditionalCropOffset"), 2u);
    EXPECT_EQ(CountLogged(" The published EIS additional crop offset is null"), 2u);
    EXPECT_TRUE(
        Logged("GetEISEnableAndMarginRatio", " EIS-Margin: Failed to read EIS margin ratio, result = 5"));
    EXPECT_TRUE(Logged("GetEISEnableAndMarginRatio", " Failed to get EIS or MarginRatio, result[5]"));
    // The ratio stays at -1.0, a value the revert refuses, so an unread margin is never applied.
    EXPECT_FLOAT_EQ((m_util.*KivTest::KIVNodeFaceUtilTestPeer::m_marginRatio).x, -1.0f);

    // The revert then does not apply and the rectangle goes on unchanged.
    const CHIRectangle back = m_util.ConvertFromActiveArrayToSensorDimen({0, 0, 4000, 3000});
    EXPECT_TRUE(SameRect(back, {0, 0, 4000, 3000})) << RectText(back);
    EXPECT_TRUE(Logged("ConvertFromActiveArrayToSensorDimen", " Failed to revert ROI for EIS, result = 4"));
}

// The look-ahead margin is a pair of ready ratios, and unlike the stabilisation margin it keeps
// its vertical value: the width shrinks to 4000 * 0.9 = 3600 and the height to 3000 * 0.8 = 2400.
TEST_F(FaceUtilConversionTest, LookAheadMarginsServeThePreviewCorrection)
{
    InitStandard();
    // The four bytes are the 32-bit value 1 in little-endian order.
    ASSERT_TRUE(m_host.SetUsecaseProperty("UsecasePreviewPathEISCorrection", "\x01\0\0\0", 4));
    const float lookAhead[2] = {0.1f, 0.2f};
    m_host.Metadata().Set(Tag("org.quic.camera.eislookahead", "RequestedMargin") | kUsecaseFlag, 0, lookAhead,
                          sizeof(lookAhead));
    std::vector<CHIRectangle> rects{{0, 0, 4000, 3000}};
    m_util.ConvertFromSensorDimenToActiveArray(rects);
    EXPECT_EQ((m_util.*KivTest::KIVNodeFaceUtilTestPeer::m_previewEISCorrection), 1u);
    EXPECT_FLOAT_EQ((m_util.*KivTest::KIVNodeFaceUtilTestPeer::m_marginRatio).x, 0.1f);
    EXPECT_FLOAT_EQ((m_util.*KivTest::KIVNodeFaceUtilTestPeer::m_marginRatio).y, 0.2f);
    const CHIRectangle back = m_util.ConvertFromActiveArrayToSensorDimen({0, 0, 4000, 3000});
    EXPECT_TRUE(SameRect(back, {200, 150, 3600, 2400})) << RectText(back);
}

// The member is set to 1 by hand because a reset to 0 could not be told from its starting value.
// An empty list is enough, as the conversion asks for the property even without rectangles.
TEST_F(FaceUtilConversionTest, PreviewCorrectionKeepsItsValueWhenThePropertyIsAbsent)
{
    InitStandard();
    (m_util.*KivTest::KIVNodeFaceUtilTestPeer::m_previewEISCorrection) = 1;
    std::vector<CHIRectangle> rects;
    m_util.ConvertFromSensorDimenToActiveArray(rects);
    EXPECT_EQ((m_util.*KivTest::KIVNodeFaceUtilTestPeer::m_previewEISCorrection), 1u);
    EXPECT_TRUE(Logged("IsPreviewEISCorrectionEnabled",
                       " PropertyIDUsecasePreviewPathEIS3Correction is not published Titan"));
}

// Fails and also writes 0 to the id, so a caller that ignored the result would go on to read tag
// 0.
CDKResult NoPropertyIds(CHIHANDLE, const char*, uint32_t* id)
{
    *id = 0;
    return CDKResultEFailed;
}

TEST_F(FaceUtilConversionTest, UnknownPropertyIsAbsentRatherThanTagZero)
{
    InitStandard();
    // Tag 0 is a real host tag; a value there must not be taken for the property.
    m_host.Metadata().SetValue(0, 0, uint32_t{1});
    // The function is replaced only after InitStandard, so the initialisation has already run with
    // the host's own.
    m_interface.pGetUsecasePropertyId = NoPropertyIds;
    std::vector<CHIRectangle> rects;
    m_util.ConvertFromSensorDimenToActiveArray(rects);
    EXPECT_EQ((m_util.*KivTest::KIVNodeFaceUtilTestPeer::m_previewEISCorrection), 0u);
    // Checks the reads themselves as well as the value: tag 0 must not even be asked for.
    for (const auto& read : m_host.Metadata().Reads()) {
        EXPECT_NE(read.tag, 0u);
    }
}

// mx and my go straight into the node's margin ratio. revertFails says whether the case must add a
// line to the log about the refused revert.
struct BackCase {
    const char* name;
    float mx, my;
    CHIRectangle in;
    CHIRectangle out;
    bool revertFails;
};

// The sensor output is half the active array, so each converted value is halved. With a margin of
// 0.1 the full array first becomes (200, 150, 3600, 2700), then (100, 75, 1800, 1350). A refused
// ratio skips only the revert: (400, 300, 800, 600) is still halved. A rectangle without width is
// refused by the revert even at ratio 0 and comes back unscaled.
TEST_F(FaceUtilConversionTest, ActiveArrayBackToSensorOutput)
{
    SetConfigs(1, {{0, 4000, 3000, 2000, 1500}});
    ASSERT_EQ(m_util.Init(BindSession(&m_interface, m_session)), CDKResultSuccess);
    (m_util.*KivTest::KIVNodeFaceUtilTestPeer::m_eisEnabled) = 1;
    const BackCase cases[]                                   = {
                                          {"revert then halve", 0.1f, 0.1f, {0, 0, 4000, 3000}, {100, 75, 1800, 1350}, false},
                                          {"ratio 1.0 is refused", 1.0f, 0.1f, {400, 300, 800, 600}, {200, 150, 400, 300}, true},
                                          {"negative ratio is refused", -1.0f, -1.0f, {400, 300, 800, 600}, {200, 150, 400, 300}, true},
                                          {"zero width passes unchanged", 0.0f, 0.0f, {400, 300, 0, 600}, {400, 300, 0, 600}, true},
    };
    for (const BackCase& c : cases) {
        (m_util.*KivTest::KIVNodeFaceUtilTestPeer::m_marginRatio) = {c.mx, c.my};
        // The log grows over all cases, so each case compares the count before and after its own
        // call.
        const size_t failuresBefore = CountLogged(" Failed to revert ROI for EIS, result = 4");
        const CHIRectangle back     = m_util.ConvertFromActiveArrayToSensorDimen(c.in);
        EXPECT_TRUE(SameRect(back, c.out)) << c.name << " gave " << RectText(back);
        EXPECT_EQ(CountLogged(" Failed to revert ROI for EIS, result = 4"),
                  failuresBefore + (c.revertFails ? 1 : 0))
            << c.name;
    }
}

// Tells two failures apart: a known tag without a value gives the invalid pointer result, a tag
// that cannot be located the general failure. The region must stay untouched in both.
TEST_F(FaceUtilConversionTest, PreviewBoundaryIsReadForTheRequest)
{
    InitStandard();
    m_util.StartPublication(4);
    // The sevens are a marker: a failed call that wrote to the region would change them.
    RoiRegion region{7, 7, 7, 7};
    EXPECT_EQ(m_util.GetPreviewActiveArrayROI(region), CDKResultEInvalidPointer);
    EXPECT_EQ(region.left, 7);
    EXPECT_TRUE(Logged("GetPreviewActiveArrayROI", " PreviewBoundary: pData is NULL"));

    // These are edges, left, top, right and bottom, not a corner with a size as in CHIRectangle.
    SetBoundary({10, 20, 3990, 2980});
    EXPECT_EQ(m_util.GetPreviewActiveArrayROI(region), CDKResultSuccess);
    EXPECT_EQ(region.left, 10);
    EXPECT_EQ(region.top, 20);
    EXPECT_EQ(region.right, 3990);
    EXPECT_EQ(region.bottom, 2980);
    EXPECT_TRUE(Logged("GetPreviewActiveArrayROI",
                       " PreviewBoundary: frameNum = 4, get previewActiveArrayROI = [(10, 20)(3990, 2980)]"));

    HideTag("fdActiveArrayBoundary");
    region = {7, 7, 7, 7};
    EXPECT_EQ(m_util.GetPreviewActiveArrayROI(region), CDKResultEFailed);
    EXPECT_EQ(region.left, 7);
}

// The first line counts all three rectangles, the skipped ones included, and a printed rectangle
// keeps its index in the list, hence object[1] for the only one with an area.
TEST_F(FaceUtilConversionTest, PrintSkipsRectanglesWithoutArea)
{
    KIVNodeFaceUtil::PrintObjectROIInfo("Label", 9, 320, 240, {{1, 2, 0, 4}, {5, 6, 7, 8}, {1, 1, 3, 0}});
    EXPECT_TRUE(Logged("PrintObjectROIInfo", " ReqId[9] [Label] : Dimensions[320x240], numObj=3"));
    EXPECT_TRUE(Logged("PrintObjectROIInfo",
                       " ReqId[9] [Label] : object[1] : [left, top, width, height] = [(5, 6), 7x8]"));
    EXPECT_EQ(CountLogged("[Label] : object["), 1u);
}

// The stabilisation tag id is cached for the whole process, so its first
// location is tested in a fresh process of its own.
TEST_F(FaceUtilConversionTest, EnabledTagIsLocatedOnceForTheProcess)
{
    // The threadsafe style starts the test program anew for the child, so the cached id is unset
    // there. The fast style would only fork this process and inherit an id that earlier tests had
    // located.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Nothing the child changes in memory comes back, so its three findings are folded into the
    // exit code: 0 only if stabilisation was off while the tag was hidden, on once it was found,
    // and still on after it was hidden again.
    EXPECT_EXIT(
        {
            InitStandard();
            m_host.Metadata().SetValue(Tag("org.quic.camera.eisrealtime", "Enabled") | kUsecaseFlag, 0,
                                       uint32_t{1});
            std::vector<CHIRectangle> rects;
            HideTag("Enabled");
            m_util.ConvertFromSensorDimenToActiveArray(rects);
            const bool offWhenHidden =
                (m_util.*KivTest::KIVNodeFaceUtilTestPeer::m_eisEnabled) == 0 &&
                Logged("IsEISEnabled", " getting eisrealtime.Enabled vendor tag location 1");
            ShowAllTags();
            m_util.ConvertFromSensorDimenToActiveArray(rects);
            const bool onWhenFound = (m_util.*KivTest::KIVNodeFaceUtilTestPeer::m_eisEnabled) == 1;
            // Once located, the kept id is read even when the host stops answering.
            HideTag("Enabled");
            m_util.ConvertFromSensorDimenToActiveArray(rects);
            const bool keptAfterwards = (m_util.*KivTest::KIVNodeFaceUtilTestPeer::m_eisEnabled) == 1;
            std::exit(offWhenHidden && onWhenFound && keptAfterwards ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
