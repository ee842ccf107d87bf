// Heap-backed image lists as the host hands them to a node.
#include <gtest/gtest.h>

#include "sim/host/SimImageList.h"

namespace {

using KivSim::SimImageList;
using KivSim::SimImageShape;

// These tests pin the layout of the heap-backed image list that the host hands a node: what the
// list record reports, where each plane starts and what lies behind it. A shape goes into the
// buffer, which may correct it, and the result is read back through the list, the plane pointers
// and the stored shape. Fill pattern and guards both work on the buffer's own memory, so the guard
// test fills first and then writes on purpose at the edge of a plane.
TEST(SimImageListTest, DescribesItsPlanesWhereTheNodeReadsThem)
{
    SimImageShape shape;
    shape.width       = 100;
    shape.height      = 50;
    shape.stride      = 128;
    shape.sliceHeight = 56;
    shape.format      = ChiFormatYUV420NV21;
    shape.planes      = 2;
    shape.images      = 2;
    SimImageList buffer(shape);
    const ChiImageList& list = *buffer.List();

    EXPECT_EQ(list.format.format, ChiFormatYUV420NV21);
    EXPECT_EQ(list.numberOfPlanes, 2u);
    EXPECT_EQ(list.imageCount, 2u);
    EXPECT_EQ(list.format.planes[0].width, 100u);
    EXPECT_EQ(list.format.planes[0].height, 50u);
    EXPECT_EQ(list.format.planes[0].planeStride, 128u);
    EXPECT_EQ(list.format.planes[0].sliceHeight, 56u);
    // The second NV21 plane has half the rows at the same stride: 50 / 2 = 25 rows, 56 / 2 = 28
    // slice rows, hence 128 * 28 bytes below.
    EXPECT_EQ(list.format.planes[1].height, 25u);
    EXPECT_EQ(list.format.planes[1].sliceHeight, 28u);
    EXPECT_EQ(list.planeSize[0], 128u * 56u);
    EXPECT_EQ(list.planeSize[1], 128u * 28u);
    EXPECT_EQ(list.bufferListOrder, 0u);
    for (uint32_t image = 0; image < 2; ++image) {
        for (uint32_t plane = 0; plane < 2; ++plane) {
            EXPECT_EQ(list.pImageList[image].pAddr[plane], buffer.Plane(image, plane));
            EXPECT_NE(buffer.Plane(image, plane), nullptr);
        }
    }
    EXPECT_NE(buffer.Plane(0, 0), buffer.Plane(1, 0));
    // With two images and two planes the valid indices are 0 and 1, so index 2 on either side
    // answers null instead of an address.
    EXPECT_EQ(buffer.Plane(2, 0), nullptr);
    EXPECT_EQ(buffer.Plane(0, 2), nullptr);
}

TEST(SimImageListTest, ThePatternTellsRowsImagesAndPlanesApart)
{
    SimImageShape shape;
    shape.images = 2;
    SimImageList buffer(shape);
    buffer.FillPattern(9);
    const uint32_t stride = buffer.Shape().stride;
    // A byte sits at row * stride + column, so this is row 3, column 5, and the stride has to come
    // from the buffer's shape, not from the request.
    EXPECT_EQ(buffer.Plane(0, 0)[3 * stride + 5], buffer.PatternAt(9, 0, 0, 3, 5));
    EXPECT_EQ(buffer.Plane(1, 1)[2 * stride + 1], buffer.PatternAt(9, 1, 1, 2, 1));
    // Each of these changes one coordinate from the origin, so a copy that mixes up rows, images
    // or planes shows as a wrong byte.
    EXPECT_NE(buffer.PatternAt(9, 0, 0, 1, 0), buffer.PatternAt(9, 0, 0, 0, 0));
    EXPECT_NE(buffer.PatternAt(9, 1, 0, 0, 0), buffer.PatternAt(9, 0, 0, 0, 0));
    EXPECT_NE(buffer.PatternAt(9, 0, 1, 0, 0), buffer.PatternAt(9, 0, 0, 0, 0));
}

TEST(SimImageListTest, ShapesBeyondTheRecordAreClampedToIt)
{
    SimImageShape shape;
    // Too many planes are cut to the record's maximum, and zero images are raised to one.
    shape.planes      = 9;
    shape.images      = 0;
    shape.stride      = 10; // below the width
    shape.sliceHeight = 1;  // below the height
    SimImageList buffer(shape);
    EXPECT_EQ(buffer.List()->numberOfPlanes, ChiImageListMaxPlanes);
    EXPECT_EQ(buffer.List()->imageCount, 1u);
    EXPECT_EQ(buffer.Shape().stride, shape.width);
    EXPECT_EQ(buffer.Shape().sliceHeight, shape.height);
}

TEST(SimImageListTest, EachFormatDescribesThePlanesACopyWalks)
{
    EXPECT_EQ(SimImageShape::Of(ChiFormatYUV420NV12, 8, 4, 16, 6).planes, 1u);
    EXPECT_EQ(SimImageShape::Of(ChiFormatYUV420NV21, 8, 4, 16, 6).planes, 2u);
    EXPECT_EQ(SimImageShape::Of(ChiFormatUBWCNV12, 8, 4, 16, 6).planes, 2u);
    EXPECT_EQ(SimImageShape::Of(ChiFormatBlob, 8, 4, 16, 6).planes, 1u);
    const SimImageShape shape = SimImageShape::Of(ChiFormatUBWCNV12, 8, 4, 16, 6);
    EXPECT_EQ(shape.format, ChiFormatUBWCNV12);
    EXPECT_EQ(shape.width, 8u);
    EXPECT_EQ(shape.height, 4u);
    EXPECT_EQ(shape.stride, 16u);
    EXPECT_EQ(shape.sliceHeight, 6u);
}

TEST(SimImageListTest, AWritePastAPlaneBreaksItsGuard)
{
    SimImageShape shape = SimImageShape::Of(ChiFormatYUV420NV21, 8, 4, 16, 6);
    shape.images        = 2;
    SimImageList buffer(shape);
    buffer.FillPattern(1);
    EXPECT_TRUE(buffer.GuardsIntact());
    // The last byte of every plane is still the plane's own.
    buffer.Plane(1, 1)[buffer.PlaneSize(1) - 1] = 0;
    EXPECT_TRUE(buffer.GuardsIntact());
    // One index past the last byte is already guard. Writing 0 breaks it only because the guard
    // does not hold 0 there.
    buffer.Plane(1, 1)[buffer.PlaneSize(1)] = 0;
    EXPECT_FALSE(buffer.GuardsIntact());
}

} // namespace
