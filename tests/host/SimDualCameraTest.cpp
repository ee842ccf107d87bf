// The stand-in host's camera pair: which camera is the master on each frame
// of a zoom, the frames both run, what each camera's image shows, and the
// values a request carries; and a scene seen through such a view.
#include <gtest/gtest.h>

#include <cstring>

#include "sim/host/SimCameraFrame.h"
#include "sim/host/SimDualCamera.h"
#include "sim/host/SimHost.h"
#include "sim/host/SimSceneView.h"

namespace {

using KivSim::SimCameraFrame;
using KivSim::SimDualCamera;

bool Same(const CHIRectangle& a, const CHIRectangle& b)
{
    return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height;
}

TEST(SimDualCameraTest, CropRegionIsCentredAndShrinksWithTheZoom)
{
    struct Case {
        float zoom;
        CHIRectangle crop;
    };
    for (const Case& c : {Case{1.0f, {0, 0, 4000, 3000}}, Case{2.0f, {1000, 750, 2000, 1500}},
                          Case{3.0f, {1333, 1000, 1334, 1000}}, Case{0.5f, {0, 0, 4000, 3000}}}) {
        EXPECT_TRUE(Same(SimDualCamera::CropRegion(c.zoom), c.crop)) << c.zoom;
    }
}

TEST(SimDualCameraTest, TheTeleShowsNoMoreThanItsViewAndMovesTheCropInsideIt)
{
    const CHIRectangle& tele = SimDualCamera::kTeleView;
    struct Case {
        CHIRectangle crop;
        CHIRectangle teleShows;
    };
    for (const Case& c : {
             Case{{0, 0, 4000, 3000}, tele},      // larger than its view: all of it
             Case{{1000, 750, 2000, 1500}, tele}, // as large, a little off: moved onto it
             Case{{1333, 1000, 1334, 1000}, {1333, 1000, 1334, 1000}}, // inside: unchanged
             Case{{1000, 760, 1000, 750}, {1020, 765, 1000, 750}},     // past its top-left corner: moved in
         }) {
        EXPECT_TRUE(Same(SimDualCamera::ViewOf(SimDualCamera::kTeleId, c.crop), c.teleShows));
        EXPECT_TRUE(Same(SimDualCamera::ViewOf(SimDualCamera::kWideId, c.crop), c.crop));
    }
}

// Zoom 1.0 on frames 1-3, then 0.25 more per frame: 2.0 is reached on frame 7.
TEST(SimDualCameraTest, TheMasterChangesAtTheThresholdWithBothRunningAroundTheSwitch)
{
    std::vector<float> zoom = {1.0f, 1.0f, 1.0f, 1.25f, 1.5f, 1.75f, 2.0f, 2.25f, 2.5f, 2.5f, 2.5f, 2.5f};
    const std::vector<SimCameraFrame> plan = SimDualCamera::Plan(zoom);
    ASSERT_EQ(plan.size(), zoom.size());
    struct Expected {
        uint32_t master;
        bool both;
    };
    // Frame 7 (index 6) is the switch; two frames on each side run both cameras.
    const Expected expected[] = {{0, false}, {0, false}, {0, false}, {0, false}, {0, true},  {0, true},
                                 {1, true},  {1, true},  {1, true},  {1, false}, {1, false}, {1, false}};
    for (size_t i = 0; i < plan.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i + 1));
        EXPECT_EQ(plan[i].master, expected[i].master);
        EXPECT_EQ(plan[i].secondRunning, expected[i].both);
        EXPECT_EQ(plan[i].switchFlag, expected[i].both ? 1 : 0);
        EXPECT_EQ(plan[i].second, expected[i].master == 0 ? 1u : 0u);
        EXPECT_EQ(plan[i].activeCameraMask, expected[i].both ? 3u : 1u << expected[i].master);
        EXPECT_TRUE(Same(plan[i].crop, SimDualCamera::CropRegion(zoom[i])));
        EXPECT_TRUE(Same(plan[i].masterView, SimDualCamera::ViewOf(plan[i].master, plan[i].crop)));
        if (expected[i].both) {
            EXPECT_TRUE(Same(plan[i].secondView, SimDualCamera::ViewOf(plan[i].second, plan[i].crop)));
        }
    }
}

TEST(SimDualCameraTest, ZoomingBackBelowTheThresholdGivesTheWideBack)
{
    const std::vector<SimCameraFrame> plan =
        SimDualCamera::Plan({3.0f, 3.0f, 3.0f, 3.0f, 1.9f, 1.5f, 1.5f, 1.5f});
    EXPECT_EQ(plan[0].master, SimDualCamera::kTeleId); // a session that starts zoomed in starts on the tele
    EXPECT_FALSE(plan[0].secondRunning);
    EXPECT_EQ(plan[4].master, SimDualCamera::kWideId);
    for (size_t i : {2u, 3u, 4u, 5u, 6u}) {
        EXPECT_TRUE(plan[i].secondRunning) << i;
    }
    EXPECT_FALSE(plan[7].secondRunning);
}

TEST(SimDualCameraTest, EntriesCarryEachCamerasIdSensorModeAndMasterValue)
{
    const std::vector<KivSim::SimCameraEntry> entries = SimDualCamera::Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].cameraId, SimDualCamera::kWideId);
    EXPECT_EQ(entries[1].cameraId, SimDualCamera::kTeleId);
    EXPECT_EQ(entries[0].sensorModeIndex, SimDualCamera::kWideSensorMode);
    EXPECT_EQ(entries[1].sensorModeIndex, SimDualCamera::kTeleSensorMode);
    EXPECT_EQ(entries[0].masterValue, SimDualCamera::kWideMasterValue);
    EXPECT_EQ(entries[1].masterValue, SimDualCamera::kTeleMasterValue);
    uint32_t mode = 0;
    std::memcpy(&mode, SimDualCamera::SensorModeOf(SimDualCamera::kTeleId).data() + 4, sizeof(mode));
    EXPECT_EQ(mode, SimDualCamera::kTeleSensorMode);
}

// What one request of the other camera carries, read back from the host's store.
TEST(SimDualCameraTest, ARequestCarriesItsCamerasValuesUnderItsOwnNumber)
{
    KivSim::SimHost host;
    const std::vector<SimCameraFrame> plan = SimDualCamera::Plan({1.0f, 1.9f, 2.0f});
    const SimCameraFrame& frame            = plan[1]; // wide master, tele running
    ASSERT_TRUE(frame.secondRunning);
    KivSim::SimCameraRequest request;
    request.cameraId   = SimDualCamera::kTeleId;
    request.master     = false;
    request.streamCrop = true;
    request.sensorMode = SimDualCamera::SensorModeOf(frame.master);
    KivSim::PublishCameraFrame(host, 77, frame, request);

    auto int32s = [&host](const char* section, const char* tag, uint32_t pool) {
        std::vector<int32_t> values;
        if (auto bytes = host.Metadata().Get(host.TagId(section, tag) | pool, 77)) {
            values.resize(bytes->size() / 4);
            std::memcpy(values.data(), bytes->data(), values.size() * 4);
        }
        return values;
    };
    EXPECT_EQ(int32s("com.qti.chi.multicamerainfo", "MasterCamera", ChiTagInputPoolFlag),
              std::vector<int32_t>{0});
    EXPECT_EQ(int32s("com.qti.chi.multicamerainfo", "MultiCameraIds", ChiTagInputPoolFlag),
              (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(int32s("com.qti.chi.metadataOwnerInfo", "MetadataOwner", ChiTagInputPoolFlag),
              std::vector<int32_t>{0});
    // (The switch flag is a tag of the node's catalogue, known to the host once a node registered it.)
    EXPECT_EQ(int32s("com.qti.chi.multicameraoutputmetadata", "OutputMetadataOpticalZoom", 0).at(0), 0);
    const std::vector<int32_t> crop = int32s("com.qti.cropregions", "crop_regions", ChiTagInputPoolFlag);
    ASSERT_EQ(crop.size(), 8u);
    EXPECT_EQ((std::vector<int32_t>(crop.begin() + 4, crop.end())),
              (std::vector<int32_t>{frame.crop.left, frame.crop.top, frame.crop.width, frame.crop.height}));
    // The tele's view, by port, where the stream crop is read.
    KivSim::SimMetadataStore::Found found =
        host.Metadata().Read(KivSim::SimMetadataStore::ReadOp::PortSpecific, nullptr, 0,
                             host.TagId("com.qti.camera.streamCropInfo", "StreamCropInfo"), 77, 0, 0);
    ASSERT_NE(found.data, nullptr);
    int32_t map[8];
    std::memcpy(map, found.data, sizeof(map));
    EXPECT_EQ(map[4], SimDualCamera::kTeleView.left);
    EXPECT_EQ(map[6], SimDualCamera::kTeleView.width);
    EXPECT_FALSE(
        host.Metadata().Get(host.TagId("org.quic.camera.ifecropinfo", "AppliedCrop"), 77).has_value());
}

TEST(SimSceneViewTest, ObjectPixelsFollowTheWindow)
{
    struct Case {
        KivSim::SimBox object;
        CHIRectangle window;
        KivSim::SimBox pixels; // in a 320 x 240 image
    };
    for (const Case& c : {
             Case{{400, 300, 800, 600}, {0, 0, 4000, 3000}, {32, 24, 64, 48}},          // the whole area
             Case{{1400, 1050, 1600, 1200}, {1000, 750, 2000, 1500}, {64, 48, 96, 72}}, // at 2x
             Case{{900, 700, 1100, 800}, {1000, 750, 2000, 1500}, {0, 0, 16, 8}}, // cut by the window's edge
             Case{{0, 0, 500, 500}, {1000, 750, 2000, 1500}, {0, 0, 0, 0}},       // outside it
         }) {
        const KivSim::SimBox p = KivSim::SimSceneView::ObjectPixels(c.object, c.window, 320, 240);
        EXPECT_EQ(p.left, c.pixels.left);
        EXPECT_EQ(p.top, c.pixels.top);
        EXPECT_EQ(p.right, c.pixels.right);
        EXPECT_EQ(p.bottom, c.pixels.bottom);
    }
}

TEST(SimSceneViewTest, EachObjectKeepsItsBrightnessLaterOnesOnTop)
{
    KivSim::SimImageShape shape;
    shape.width = 320, shape.height = 240, shape.stride = 384, shape.sliceHeight = 256;
    shape.format = ChiFormatYUV420NV12, shape.planes = 2, shape.images = 1;
    KivSim::SimImageList list(shape);
    KivSim::SimSceneView::Render(list, {{1, {400, 300, 1200, 900}, 210}, {2, {800, 600, 1600, 1200}, 240}},
                                 {0, 0, 4000, 3000}, 1);
    auto at = [&list](uint32_t x, uint32_t y) { return list.Plane(0, 0)[y * 384 + x]; };
    EXPECT_EQ(at(40, 30), 210);  // the first only
    EXPECT_EQ(at(70, 55), 240);  // where they overlap, the second
    EXPECT_EQ(at(120, 90), 240); // the second only
    EXPECT_LE(at(5, 5), KivSim::SimSceneRenderer::kBackgroundMax);
}

} // namespace
