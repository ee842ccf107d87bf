// Raw camera layouts in and out, the crop and scale into a port's image
// list, and the raw dump as a scene source.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "sim/host/SimFootageFrame.h"
#include "sim/host/SimRawDumpSource.h"

namespace {

using KivSim::SimFootageFrame;
using KivSim::SimRawFormat;
using KivSim::SimRawLayout;

// A frame whose every luma and chroma byte tells where it came from.
SimFootageFrame Numbered(uint32_t width, uint32_t height, uint8_t seed)
{
    // Grey gives both planes their size, then every byte is overwritten. Steps 7 and 3 share no
    // factor with 256, so no value comes back within 256 bytes of a plane: with seed 9 the luma
    // runs 9, 16, 23 and the chroma 109, 112, 115. A shifted row or swapped Cb and Cr therefore
    // breaks the comparison.
    SimFootageFrame frame = SimFootageFrame::Grey(width, height);
    for (size_t i = 0; i < frame.luma.size(); ++i) {
        frame.luma[i] = static_cast<uint8_t>(seed + i * 7);
    }
    for (size_t i = 0; i < frame.chroma.size(); ++i) {
        frame.chroma[i] = static_cast<uint8_t>(seed + 100 + i * 3);
    }
    return frame;
}

// The picture stays 16x6 in each case; just the byte order and the padding around it vary.
struct LayoutCase {
    SimRawFormat format;
    uint32_t stride, sliceHeight;
};

class RawLayouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(RawLayouts, AFrameComesBackByteForByte)
{
    // Packs a frame, unpacks it and compares both planes, so padding must be skipped on the way
    // back and the chroma order undone.
    const LayoutCase c = GetParam();
    const SimRawLayout layout{c.format, 16, 6, c.stride, c.sliceHeight};
    const SimFootageFrame frame    = Numbered(16, 6, 9);
    const std::vector<uint8_t> raw = KivSim::FrameToRaw(frame, layout);
    // Padding counts towards the size: stride 32 and slice height 8 give 32 x 8 x 3 / 2 = 384
    // bytes, of which the 16x6 picture fills 144.
    ASSERT_EQ(raw.size(), size_t{c.stride} * c.sliceHeight * 3 / 2);
    SimFootageFrame back;
    ASSERT_TRUE(KivSim::FrameFromRaw(raw.data(), raw.size(), layout, &back));
    EXPECT_EQ(back.luma, frame.luma);
    EXPECT_EQ(back.chroma, frame.chroma);
    // One byte short of a frame is no frame.
    EXPECT_FALSE(KivSim::FrameFromRaw(raw.data(), raw.size() - 1, layout, &back));
}

// Each format runs once without padding and once with it. The padded I420 case has an even stride
// and slice height because its two chroma planes use half of each.
INSTANTIATE_TEST_SUITE_P(
    Formats, RawLayouts,
    ::testing::Values(LayoutCase{SimRawFormat::NV12, 16, 6}, LayoutCase{SimRawFormat::NV12, 32, 8},
                      LayoutCase{SimRawFormat::NV21, 16, 6}, LayoutCase{SimRawFormat::NV21, 24, 10},
                      LayoutCase{SimRawFormat::I420, 16, 6}, LayoutCase{SimRawFormat::I420, 20, 8}));

TEST(RawLayout, PlanesLieWhereADeviceDumpPutsThem)
{
    // 4x2, stride 6, slice height 4: luma rows 0 and 1 at 0 and 6, chroma at 6 x 4 = 24.
    SimFootageFrame frame = SimFootageFrame::Grey(4, 2, 0);
    frame.luma            = {1, 2, 3, 4, 5, 6, 7, 8};
    // A frame keeps its chroma as interleaved pairs with Cb first, whatever the raw format; the
    // conversion does the reordering.
    frame.chroma          = {50, 60, 51, 61}; // Cb Cr of the two chroma columns
    const auto nv12       = KivSim::FrameToRaw(frame, {SimRawFormat::NV12, 4, 2, 6, 4});
    const auto nv21       = KivSim::FrameToRaw(frame, {SimRawFormat::NV21, 4, 2, 6, 4});
    const auto i420       = KivSim::FrameToRaw(frame, {SimRawFormat::I420, 4, 2, 6, 4});
    // With stride 6, byte 6 is the first pixel of row 1. A writer that ignored the stride would
    // put 7 there.
    EXPECT_EQ(nv12[6], 5);
    EXPECT_EQ(std::vector<uint8_t>(nv12.begin() + 24, nv12.begin() + 28),
              (std::vector<uint8_t>{50, 60, 51, 61}));
    // Same position as in NV12, but each pair is swapped to Cr, Cb.
    EXPECT_EQ(std::vector<uint8_t>(nv21.begin() + 24, nv21.begin() + 28),
              (std::vector<uint8_t>{60, 50, 61, 51}));
    // I420: Cb plane of stride 3 and 2 rows at 24, then the Cr plane at 30.
    EXPECT_EQ(i420[24], 50);
    EXPECT_EQ(i420[25], 51);
    // Half the stride times half the slice height is 3 x 2 = 6 bytes for Cb, so Cr begins at 24 +
    // 6 = 30, even though just one of the two Cb rows holds picture data.
    EXPECT_EQ(i420[30], 60);
    EXPECT_EQ(i420[31], 61);
}

TEST(RawLayout, UnusableLayoutsSayWhy)
{
    struct Case {
        SimRawLayout layout;
        const char* problem;
    };
    // Each bad layout is meant to meet one rule. An odd stride of 9 is refused for I420 yet passes
    // for NV12, where the odd slice height is what gets reported. The last entry keeps all the
    // rules and gives an empty text, which is how a usable layout is recognised.
    const Case cases[] = {
        {{SimRawFormat::NV12, 0, 4, 8, 4}, "width and height must be even and not 0"},
        {{SimRawFormat::NV12, 5, 4, 8, 4}, "width and height must be even and not 0"},
        {{SimRawFormat::NV12, 8, 4, 6, 4}, "the stride is smaller than the width"},
        {{SimRawFormat::NV21, 8, 4, 8, 2}, "the slice height is smaller than the height"},
        {{SimRawFormat::I420, 8, 4, 9, 4}, "I420 needs an even stride and slice height"},
        {{SimRawFormat::NV12, 8, 4, 9, 5}, "the slice height must be even"},
        {{SimRawFormat::I420, 8, 4, 10, 6}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.layout.Problem(), c.problem) << c.layout.width << "x" << c.layout.height;
    }
}

TEST(CropFor, KeepsTheLargestCentredWindowOfTheListsAspect)
{
    struct Case {
        uint32_t width, height, listWidth, listHeight;
        KivSim::SimCropWindow expected;
    };
    // For a 4:3 list, 1920x1080 keeps its height and takes 1080 x 4 / 3 = 1440 columns, leaving
    // (1920 - 1440) / 2 = 240 on the left. 640x640 keeps its width and takes 640 x 3 / 4 = 480
    // rows, leaving 80 above.
    const Case cases[] = {
        {768, 576, 320, 240, {0, 0, 768, 576}},       // same aspect: the whole frame
        {1920, 1080, 320, 240, {240, 0, 1440, 1080}}, // wider: the sides go
        {640, 640, 320, 240, {0, 80, 640, 480}},      // taller: top and bottom go
    };
    for (const Case& c : cases) {
        const KivSim::SimCropWindow crop = KivSim::CropFor(c.width, c.height, c.listWidth, c.listHeight);
        EXPECT_EQ(crop.left, c.expected.left);
        EXPECT_EQ(crop.top, c.expected.top);
        EXPECT_EQ(crop.width, c.expected.width);
        EXPECT_EQ(crop.height, c.expected.height);
    }
}

TEST(FillImageList, ScalesWithinTheListsStridesAndKeepsItsChromaOrder)
{
    // Left half dark, right half bright; Cb 90 and Cr 170 everywhere.
    SimFootageFrame frame = SimFootageFrame::Grey(64, 48, 20);
    for (uint32_t y = 0; y < 48; ++y) {
        // The bright half starts at source column 32. The frame is scaled by 64 / 16 = 4, so the
        // edge must land exactly on output column 8.
        std::fill_n(&frame.luma[y * 64 + 32], 32, 220);
    }
    for (size_t i = 0; i < frame.chroma.size(); i += 2) {
        frame.chroma[i]     = 90;
        frame.chroma[i + 1] = 170;
    }
    for (uint32_t format : {ChiFormatYUV420NV12, ChiFormatYUV420NV21}) {
        // Stride 32 and slice height 16 are both larger than the 16x12 picture, so there is
        // padding beside and below it to check.
        KivSim::SimImageShape shape = KivSim::SimImageShape::Of(format, 16, 12, 32, 16);
        shape.planes                = 2;
        KivSim::SimImageList list(shape);
        // The pattern has to go in before the frame, because the checks below expect the frame's
        // values in the picture.
        list.FillPattern(1);
        KivSim::FillImageList(frame, list);
        const uint8_t* luma   = list.Plane(0, 0);
        const uint8_t* chroma = list.Plane(0, 1);
        for (uint32_t y = 0; y < 12; ++y) {
            EXPECT_EQ(luma[y * 32 + 0], 20);
            // Columns 7 and 8 are the two sides of the edge; exact values here mean the scaling
            // must not blend across it.
            EXPECT_EQ(luma[y * 32 + 7], 20);
            EXPECT_EQ(luma[y * 32 + 8], 220);
            EXPECT_EQ(luma[y * 32 + 15], 220);
            EXPECT_EQ(luma[y * 32 + 16], 0) << "stride padding";
        }
        EXPECT_EQ(luma[12 * 32], 0) << "rows past the height";
        // The source frame is Cb first, so for NV21 the fill must swap each pair.
        const bool crFirst = format == ChiFormatYUV420NV21;
        EXPECT_EQ(chroma[0], crFirst ? 170 : 90);
        EXPECT_EQ(chroma[1], crFirst ? 90 : 170);
        // A chroma row is 8 pairs, 16 bytes, so byte 16 is the first one of its padding. Luma
        // padding reads 0, but chroma padding reads 128, the neutral value.
        EXPECT_EQ(chroma[16], 128) << "chroma stride padding";
        EXPECT_TRUE(list.GuardsIntact());
    }
}

class RawDumpSource : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Process id and test name keep tests that run side by side out of each other's folders.
        // Leftovers under the same name are removed first, since a stray file would become part of
        // a folder's footage.
        folder = std::filesystem::temp_directory_path() /
                 ("kiv-rawdump-" + std::to_string(getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Replaces the file unless append is set; appending is how the tests build a dump of several
    // frames.
    void Write(const std::filesystem::path& file, const std::vector<uint8_t>& bytes,
               bool append = false) const
    {
        std::ofstream out(file, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    std::filesystem::path folder;
    // One frame takes 20 x 8 x 3 / 2 = 240 bytes in this layout, the figure the expected error
    // texts quote.
    const SimRawLayout layout{SimRawFormat::NV21, 16, 6, 20, 8};
};

TEST_F(RawDumpSource, AFileOfFramesPlaysInOrderAndLoops)
{
    const auto file = folder / "dump.nv21";
    for (uint8_t seed : {10, 20, 30}) {
        // The first seed truncates the file and the other two append, giving 3 x 240 bytes.
        Write(file, KivSim::FrameToRaw(Numbered(16, 6, seed), layout), seed != 10);
    }
    std::string error;
    auto source = KivSim::OpenRawDump(file.string(), layout, &error);
    ASSERT_NE(source, nullptr) << error;
    EXPECT_EQ(source->Length(), 3u);
    source->SetLoop(true);
    // The fourth step wraps round to the first frame. FramesRead counts that replay too, so it
    // ends at 4 while Length stays 3.
    for (uint8_t seed : {10, 20, 30, 10}) {
        ASSERT_TRUE(source->Next()) << source->Error();
        EXPECT_EQ(source->Current().luma, Numbered(16, 6, seed).luma);
    }
    EXPECT_EQ(source->FramesRead(), 4u);
}

TEST_F(RawDumpSource, ATruncatedLastFrameEndsTheFootageAndSaysSo)
{
    const auto file = folder / "dump.nv21";
    Write(file, KivSim::FrameToRaw(Numbered(16, 6, 1), layout));
    // The file is now 340 bytes: one whole frame and a 100-byte rest. Opening still succeeds, and
    // the rest is reported when the second frame is asked for.
    Write(file, std::vector<uint8_t>(100, 7), true);
    std::string error;
    auto source = KivSim::OpenRawDump(file.string(), layout, &error);
    ASSERT_NE(source, nullptr) << error;
    EXPECT_TRUE(source->Next());
    EXPECT_FALSE(source->Next());
    EXPECT_EQ(source->Error(), file.string() + ": 100 bytes where a frame needs 240");
}

TEST_F(RawDumpSource, AFolderPlaysItsFilesInNameOrder)
{
    // Written in reverse, so playing in order of creation would fail the test.
    Write(folder / "frame-002.raw", KivSim::FrameToRaw(Numbered(16, 6, 2), layout));
    Write(folder / "frame-001.raw", KivSim::FrameToRaw(Numbered(16, 6, 1), layout));
    std::string error;
    auto source = KivSim::OpenRawDump(folder.string(), layout, &error);
    ASSERT_NE(source, nullptr) << error;
    EXPECT_EQ(source->Length(), 2u);
    ASSERT_TRUE(source->Next());
    EXPECT_EQ(source->Current().luma, Numbered(16, 6, 1).luma);
    ASSERT_TRUE(source->Next());
    EXPECT_EQ(source->Current().luma, Numbered(16, 6, 2).luma);
    // Running out of files is a normal end: Next returns false with no error text, unlike the
    // truncated dump above.
    EXPECT_FALSE(source->Next());
    EXPECT_TRUE(source->Error().empty());
}

TEST_F(RawDumpSource, RefusesWhatCannotBePlayed)
{
    std::string error;
    EXPECT_EQ(KivSim::OpenRawDump((folder / "missing").string(), layout, &error), nullptr);
    EXPECT_EQ(error, (folder / "missing").string() + ": cannot be opened");
    // One byte less than a frame. Unlike a short rest after a whole frame, this is refused at
    // opening.
    Write(folder / "short.raw", std::vector<uint8_t>(239, 0));
    EXPECT_EQ(KivSim::OpenRawDump((folder / "short.raw").string(), layout, &error), nullptr);
    EXPECT_EQ(error, (folder / "short.raw").string() + ": 239 bytes, less than one frame of 240");
    // With this layout a frame would need just 8 x 6 x 3 / 2 = 72 bytes, which the file has, so
    // the refusal comes from the layout alone. The text names the layout and not the file.
    EXPECT_EQ(KivSim::OpenRawDump((folder / "short.raw").string(),
                                  SimRawLayout{SimRawFormat::NV12, 16, 6, 8, 6}, &error),
              nullptr);
    EXPECT_EQ(error, "raw dump layout 16x6 stride 8 slice height 6: the stride is smaller than the width");
}

} // namespace
