#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

#include "platform/chi/ChiImageList.h"
#include "platform/kiv/CameraBuffer.h"

namespace {

using ZqCamera::CameraBufferConvert;
using ZqCamera::CameraBufferInterface;
using ZqCamera::ICameraBuffer;

// A host image list of one image whose planes live either in one block, one
// after the other, or in separate blocks.
class HostImage {
public:
    // Lays out the planes and fills them with a known pattern. For sizes 640 and 320 the
    // contiguous form makes one block of 960 bytes with plane 1 at offset 640; the other form
    // gives each plane its own block.
    HostImage(std::vector<uint32_t> planeSizes, bool contiguous) : m_list{}
    {
        m_list.size                         = sizeof(ChiImageList);
        m_list.format.format                = ChiFormatYUV420NV21;
        m_list.format.planes[0].width       = 64;
        m_list.format.planes[0].height      = 8;
        m_list.format.planes[0].planeStride = 80;
        m_list.format.planes[0].sliceHeight = 10;
        m_list.numberOfPlanes               = static_cast<uint32_t>(planeSizes.size());
        m_list.imageCount                   = 1;
        m_list.pImageList[0].fd             = 42;
        const size_t total = std::accumulate(planeSizes.begin(), planeSizes.end(), size_t{0});
        if (contiguous) {
            m_blocks.emplace_back(total);
        }
        size_t offset = 0;
        for (size_t plane = 0; plane < planeSizes.size(); ++plane) {
            m_list.planeSize[plane] = planeSizes[plane];
            uint8_t* address        = nullptr;
            if (contiguous) {
                address = m_blocks[0].data() + offset;
            } else {
                // Growing m_blocks may move the inner vectors, but their heap memory stays where
                // it is, so plane addresses stored earlier remain valid.
                m_blocks.emplace_back(planeSizes[plane]);
                address = m_blocks.back().data();
            }
            for (uint32_t i = 0; i < planeSizes[plane]; ++i) {
                // The pattern depends on plane and position, so swapped or shifted planes show up.
                // Values wrap at 256: byte 200 of plane 1 is 300, stored as 44.
                address[i] = static_cast<uint8_t>(plane * 100 + i);
            }
            m_list.pImageList[0].pAddr[plane] = address;
            offset += planeSizes[plane];
        }
    }

    // Gives out the list itself and not a copy, so a test can damage single fields before passing
    // it on.
    ChiImageList* List() { return &m_list; }
    uint8_t* Plane(uint32_t plane) { return m_list.pImageList[0].pAddr[plane]; }

private:
    ChiImageList m_list;
    // Owns the bytes that the list's raw pointers refer to, so a HostImage has to outlive a buffer
    // that wraps it.
    std::vector<std::vector<uint8_t>> m_blocks;
};

TEST(CameraBufferTest, WrappedImageSharesTheHostMemoryAndDescription)
{
    HostImage image({640, 320}, true);
    std::shared_ptr<ICameraBuffer> buffer =
        CameraBufferConvert::ConvertChiImageListToCameraBuffer(image.List(), "Unknown");
    ASSERT_TRUE(buffer);
    // The same address proves that wrapping copies nothing.
    EXPECT_EQ(buffer->GetAddr(), image.Plane(0));
    EXPECT_EQ(buffer->GetWidth(), 64u);
    EXPECT_EQ(buffer->GetHeight(), 8u);
    EXPECT_EQ(buffer->GetStride(), 80u);
    EXPECT_EQ(buffer->GetSliceHeight(), 10u);
    EXPECT_EQ(buffer->GetFormat(), ChiFormatYUV420NV21);
    // The size is the sum of the planes, 640 + 320, and not stride times slice height, which would
    // give 800.
    EXPECT_EQ(buffer->GetSize(), 960u);
    EXPECT_EQ(buffer->GetFd(0), 42);
    // The memory belongs to the host image, so a wrapping buffer reports itself as not deletable;
    // the allocated buffers below report 1.
    EXPECT_EQ(buffer->IsDeletable(), 0);
    EXPECT_STREQ(buffer->GetName(), "Unknown");
    ASSERT_TRUE(buffer->GetHandle());
    EXPECT_EQ(buffer->GetHandle()->fds[0], 42);
    // Asking twice must give the same handle object, not a fresh one per call.
    EXPECT_EQ(buffer->GetHandle().get(), buffer->GetHandle().get());
}

TEST(CameraBufferTest, WrappedImageWithSeparatePlanesReachesOnlyPlaneZero)
{
    HostImage image({640, 320}, false);
    std::shared_ptr<ICameraBuffer> buffer =
        CameraBufferConvert::ConvertChiImageListToCameraBuffer(image.List(), "Unknown");
    ASSERT_TRUE(buffer);
    // A buffer has one address and one size. With plane 1 in another block, only the 640 bytes of
    // plane 0 can be reached from that address.
    EXPECT_EQ(buffer->GetSize(), 640u);
}

// One way to damage a valid list. The lambdas in the table capture nothing, which is what lets
// them convert to this plain function pointer.
struct BrokenList {
    const char* what;
    void (*spoil)(ChiImageList*);
};

class BrokenListTest : public ::testing::TestWithParam<BrokenList> {};

// Starts from a valid list and spoils one thing, so a refusal can only come from that. Wrapping,
// shaping a new buffer and copying must each refuse it.
TEST_P(BrokenListTest, NoBufferIsMadeFromAListThatCannotBeDescribed)
{
    HostImage image({640, 320}, true);
    GetParam().spoil(image.List());
    EXPECT_EQ(CameraBufferConvert::ConvertChiImageListToCameraBuffer(image.List(), "x"), nullptr);
    EXPECT_EQ(CameraBufferConvert::ChiImageToNewBuffer(image.List(), "x"), nullptr);
    // With 4096 bytes the target has ample room for the 960 of the undamaged image, so the copy
    // must fail because of the list and not for lack of space.
    std::shared_ptr<ICameraBuffer> target = CameraBufferInterface::AllocCamBuffer(4096, 1, 0x101, 0, "t");
    ASSERT_TRUE(target);
    EXPECT_NE(CameraBufferConvert::CopyImageToTinyBuffer(image.List(), target), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, BrokenListTest,
    ::testing::Values(BrokenList{"no planes", [](ChiImageList* l) { l->numberOfPlanes = 0; }},
                      BrokenList{"five planes", [](ChiImageList* l) { l->numberOfPlanes = 5; }},
                      BrokenList{"no image", [](ChiImageList* l) { l->imageCount = 0; }},
                      BrokenList{"nine images", [](ChiImageList* l) { l->imageCount = 9; }},
                      BrokenList{"huge plane", [](ChiImageList* l) { l->planeSize[0] = 1ull << 40; }},
                      // 640 + (2^64 - 320) wraps around to 320, which would look like a small image.
                      BrokenList{"plane sizes wrapping around",
                                 [](ChiImageList* l) { l->planeSize[1] = 0ull - 320; }}),
    [](const ::testing::TestParamInfo<BrokenList>& testParam) {
        std::string name = testParam.param.what;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST(CameraBufferTest, NullListOrMissingMemoryGivesNoBuffer)
{
    EXPECT_EQ(CameraBufferConvert::ConvertChiImageListToCameraBuffer(nullptr, "x"), nullptr);
    EXPECT_EQ(CameraBufferConvert::ChiImageToNewBuffer(nullptr, "x"), nullptr);
    HostImage image({640}, true);
    // The description stays valid and only the address is missing, which separates wrapping, which
    // needs the memory, from shaping a new buffer, which doesn't.
    image.List()->pImageList[0].pAddr[0] = nullptr;
    EXPECT_EQ(CameraBufferConvert::ConvertChiImageListToCameraBuffer(image.List(), "x"), nullptr);
    // A new buffer needs only the description.
    EXPECT_NE(CameraBufferConvert::ChiImageToNewBuffer(image.List(), "x"), nullptr);
}

TEST(CameraBufferTest, NewBufferShapedAfterImageTakesAFullCopyOfItsPlanes)
{
    // Separate source blocks make the copy gather its planes from two places.
    HostImage image({640, 320}, false);
    std::shared_ptr<ICameraBuffer> tiny = CameraBufferConvert::ChiImageToNewBuffer(image.List(), "STAT_IPP");
    ASSERT_TRUE(tiny);
    EXPECT_NE(tiny->GetAddr(), image.Plane(0));
    EXPECT_EQ(tiny->GetSize(), 960u);
    EXPECT_EQ(tiny->GetStride(), 80u);
    EXPECT_EQ(tiny->IsDeletable(), 1);
    EXPECT_STREQ(tiny->GetName(), "STAT_IPP");
    const uint8_t* bytes = static_cast<const uint8_t*>(tiny->GetAddr());
    // A new buffer starts zeroed: ChiImageToNewBuffer takes over the shape only, and the bytes
    // arrive with the copy below.
    EXPECT_EQ(std::count(bytes, bytes + 960, 0), 960);

    ASSERT_EQ(CameraBufferConvert::CopyImageToTinyBuffer(image.List(), tiny), 0);
    EXPECT_EQ(std::memcmp(bytes, image.Plane(0), 640), 0);
    // Planes are packed without a gap, so plane 1 begins at byte 640, right after plane 0.
    EXPECT_EQ(std::memcmp(bytes + 640, image.Plane(1), 320), 0);
}

TEST(CameraBufferTest, CopyIntoABufferTooSmallWritesNothing)
{
    HostImage image({640, 320}, true);
    // One byte short of the 960 that the image needs, which tests the exact limit.
    std::shared_ptr<ICameraBuffer> small = CameraBufferInterface::AllocCamBuffer(959, 1, 0x101, 0, "small");
    ASSERT_TRUE(small);
    EXPECT_NE(CameraBufferConvert::CopyImageToTinyBuffer(image.List(), small), 0);
    const uint8_t* bytes = static_cast<const uint8_t*>(small->GetAddr());
    // Plane 0 alone would fit in 959 bytes, so all zeros shows that the total is checked before
    // the first plane is written.
    EXPECT_EQ(std::count(bytes, bytes + 959, 0), 959);
    EXPECT_NE(CameraBufferConvert::CopyImageToTinyBuffer(image.List(), nullptr), 0);
}

// One allocation request and the byte size it should lead to.
struct AllocCase {
    uint32_t width;
    uint32_t height;
    uint32_t format;
    uint32_t expectedSize; // 0: no buffer
};

class AllocTest : public ::testing::TestWithParam<AllocCase> {};

TEST_P(AllocTest, AllocatedBufferHasTheSizeOfItsFormat)
{
    const AllocCase& c = GetParam();
    std::shared_ptr<ICameraBuffer> buffer =
        CameraBufferInterface::AllocCamBuffer(c.width, c.height, c.format, 0x1000000000ull, "DepthBuffer");
    // Refused requests end here, because the checks below would use a null buffer.
    if (c.expectedSize == 0) {
        EXPECT_EQ(buffer, nullptr);
        return;
    }
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->GetSize(), c.expectedSize);
    EXPECT_EQ(buffer->GetWidth(), c.width);
    EXPECT_EQ(buffer->GetHeight(), c.height);
    EXPECT_EQ(buffer->GetFormat(), c.format);
    EXPECT_EQ(buffer->IsDeletable(), 1);
    EXPECT_STREQ(buffer->GetName(), "DepthBuffer");
    ASSERT_NE(buffer->GetAddr(), nullptr);
    // The whole size is writable.
    std::memset(buffer->GetAddr(), 0x5A, buffer->GetSize());
}

// Format 0x101 takes one byte per pixel, so 64 x 4 gives 256. Format 269 takes one and a half: 64
// x 4 gives 384, and 3 x 1 gives 4.5, rounded up to 5. A zero width or height yields no buffer.
// 65536 x 65536 is 2^32, which doesn't fit the 32-bit size and would wrap to 0.
INSTANTIATE_TEST_SUITE_P(Formats, AllocTest,
                         ::testing::Values(AllocCase{100, 1, 0x101, 100}, AllocCase{64, 4, 0x101, 256},
                                           AllocCase{64, 4, 269, 384}, AllocCase{3, 1, 269, 5},
                                           AllocCase{0, 1, 0x101, 0}, AllocCase{1, 0, 0x101, 0},
                                           AllocCase{65536, 65536, 0x101, 0}));

} // namespace
