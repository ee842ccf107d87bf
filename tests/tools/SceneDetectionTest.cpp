// The stand-in host's renderer and the stand-in framework's detector
// together: what the host draws is what the framework finds, in the pixels
// of each stream, so the session's ground truth is only as good as these.
#include <gtest/gtest.h>

#include <memory>

#include "sim/framework/SimDetector.h"
#include "sim/host/SimImageList.h"
#include "sim/host/SimSceneRenderer.h"

namespace {

using KivSim::SimBox;
using KivSim::SimDetector;
using KivSim::SimImageList;
using KivSim::SimImageShape;
using KivSim::SimSceneRenderer;

SimImageShape Shape(uint32_t width, uint32_t height, uint32_t stride, uint32_t slice)
{
    SimImageShape shape;
    shape.width       = width;
    shape.height      = height;
    shape.stride      = stride;
    shape.sliceHeight = slice;
    shape.planes      = 2;
    return shape;
}

struct SceneCase {
    uint32_t width, height, stride, slice;
    SimBox object; // active-array pixels of a 4000 x 3000 sensor
};

class SceneDetection : public ::testing::TestWithParam<SceneCase> {};

TEST_P(SceneDetection, DetectorFindsExactlyThePixelsTheRendererMarked)
{
    const SceneCase c = GetParam();
    SimImageList image(Shape(c.width, c.height, c.stride, c.slice));
    const SimSceneRenderer renderer(4000, 3000);
    renderer.Render(image, c.object, 235, 17);

    const SimBox expected = renderer.ObjectPixels(c.object, c.width, c.height);
    const auto found      = SimDetector::Detect(image.Plane(0, 0), c.width, c.height, c.stride);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->left, expected.left);
    EXPECT_EQ(found->top, expected.top);
    EXPECT_EQ(found->right, expected.right);
    EXPECT_EQ(found->bottom, expected.bottom);
    EXPECT_EQ(found->pixels,
              static_cast<uint32_t>((expected.right - expected.left) * (expected.bottom - expected.top)));
}

INSTANTIATE_TEST_SUITE_P(
    Streams, SceneDetection,
    ::testing::Values(
        // The analysis image at 12.5 active-array pixels per pixel; edges between pixel centres.
        SceneCase{320, 240, 384, 256, {1194, 509, 1694, 1009}},
        // Edges a hair below and above pixel centres (1006.25 would be one).
        SceneCase{320, 240, 384, 256, {1006, 506, 1507, 1007}},
        // The preview stream, without stride padding.
        SceneCase{1920, 1440, 1920, 1472, {2750, 650, 3250, 1150}},
        // An object reaching past the right and bottom edges.
        SceneCase{320, 240, 384, 256, {3800, 2800, 4300, 3300}}));

TEST(SceneRenderer, ObjectCoversThePixelsWhoseCentresLieInside)
{
    const SimSceneRenderer renderer(4000, 3000);
    // 12.5 reference pixels per pixel: pixel 95 has its centre at 1193.75, pixel 96 at 1206.25.
    const SimBox box = renderer.ObjectPixels(SimBox{1194, 509, 1694, 1009}, 320, 240);
    EXPECT_EQ(box.left, 96);
    EXPECT_EQ(box.right, 136);
    EXPECT_EQ(box.top, 41);
    EXPECT_EQ(box.bottom, 81);
    // At 10 reference pixels per pixel, 1005 is the centre of pixel 100: it belongs to the
    // object from its left edge on, and at the right edge 1505 the object has ended.
    const SimBox exact = renderer.ObjectPixels(SimBox{1005, 5, 1505, 305}, 400, 300);
    EXPECT_EQ(exact.left, 100);
    EXPECT_EQ(exact.right, 150);
    EXPECT_EQ(exact.top, 0);
    EXPECT_EQ(exact.bottom, 30);
    // Past the image's edges the box is clamped.
    const SimBox outside = renderer.ObjectPixels(SimBox{-100, -50, 4100, 3100}, 320, 240);
    EXPECT_EQ(outside.left, 0);
    EXPECT_EQ(outside.top, 0);
    EXPECT_EQ(outside.right, 320);
    EXPECT_EQ(outside.bottom, 240);
}

TEST(SceneRenderer, LeavesStridePaddingAndSpareRowsAtZeroAndChromaGrey)
{
    SimImageList image(Shape(320, 240, 384, 256));
    SimSceneRenderer(4000, 3000).Render(image, SimBox{0, 0, 4000, 3000}, 235, 3);
    const uint8_t* luma = image.Plane(0, 0);
    for (uint32_t row = 0; row < 256; ++row) {
        for (uint32_t column = 0; column < 384; ++column) {
            const uint8_t value = luma[row * 384 + column];
            if (row < 240 && column < 320) {
                ASSERT_EQ(value, 235) << row << "," << column;
            } else {
                ASSERT_EQ(value, 0) << row << "," << column;
            }
        }
    }
    EXPECT_EQ(image.Plane(0, 1)[0], 128);
    EXPECT_EQ(image.Plane(0, 1)[image.PlaneSize(1) - 1], 128);
}

TEST(SceneRenderer, BackgroundStaysBelowTheDetectorThresholdAndFindsNothing)
{
    SimImageList image(Shape(320, 240, 384, 256));
    SimSceneRenderer(4000, 3000).Render(image, SimBox{0, 0, 0, 0}, 235, 5);
    const uint8_t* luma = image.Plane(0, 0);
    for (size_t i = 0; i < image.PlaneSize(0); ++i) {
        ASSERT_LT(luma[i], SimSceneRenderer::kBackgroundMax);
    }
    EXPECT_FALSE(SimDetector::Detect(luma, 320, 240, 384).has_value());
}

TEST(SimDetector, LooksInsideTheWindowAndMeasuresTheObjectWhole)
{
    SimImageList image(Shape(320, 240, 384, 256));
    SimSceneRenderer(4000, 3000).Render(image, SimBox{2500, 1500, 3000, 2000}, 235, 0);
    const uint8_t* luma = image.Plane(0, 0);
    // Object pixels: 200..240 x 120..160.
    EXPECT_FALSE(
        SimDetector::Detect(luma, 320, 240, 384, 200, KivSim::SimSearchWindow{0, 0, 150, 100}).has_value());
    const auto inside =
        SimDetector::Detect(luma, 320, 240, 384, 200, KivSim::SimSearchWindow{210, 100, 320, 240});
    ASSERT_TRUE(inside.has_value());
    EXPECT_EQ(inside->left, 200); // the window cut the object; its box does not
    EXPECT_EQ(inside->right, 240);
    EXPECT_EQ(inside->top, 120);
    EXPECT_EQ(inside->bottom, 160);
}

TEST(SimDetector, RefusesAStrideNarrowerThanTheImage)
{
    std::vector<uint8_t> pixels(64 * 48, 255);
    EXPECT_FALSE(SimDetector::Detect(pixels.data(), 64, 48, 32).has_value());
    EXPECT_FALSE(SimDetector::Detect(nullptr, 64, 48, 64).has_value());
}

TEST(SimDetector, EventsCarryTheBoxInTheNodesLayouts)
{
    KivSim::SimDetection box;
    box.left = 10, box.top = 20, box.right = 50, box.bottom = 70;
    const ZqCamera::EventMeta track = SimDetector::AutoTrackEvent(box, 7, 2);
    EXPECT_EQ(track.tagId, 0xc00201b5u);
    EXPECT_EQ(track.type, 3u);
    ASSERT_EQ(track.int64Values.size(), 1443u);
    EXPECT_EQ(track.count, 1443u);
    EXPECT_EQ(track.int64Values[0], 1);
    EXPECT_EQ(track.int64Values[1], 7);
    EXPECT_EQ(track.int64Values[2], 2);
    const std::vector<int64_t> boxA(track.int64Values.begin() + 5, track.int64Values.begin() + 9);
    const std::vector<int64_t> boxB(track.int64Values.begin() + 10, track.int64Values.begin() + 14);
    EXPECT_EQ(boxA, (std::vector<int64_t>{10, 20, 50, 70}));
    EXPECT_EQ(boxB, boxA);

    const ZqCamera::EventMeta faces = SimDetector::FaceRectsEvent({box});
    EXPECT_EQ(faces.tagId, 0xc0000010u);
    EXPECT_EQ(faces.type, 1u);
    EXPECT_EQ(faces.count, 7u);
    EXPECT_EQ(faces.int32Values[0], 1);
    EXPECT_EQ(std::vector<int32_t>(faces.int32Values.begin() + 3, faces.int32Values.begin() + 7),
              (std::vector<int32_t>{10, 20, 50, 70}));
}

} // namespace
