// The copy fallback on real pixel memory: equal layouts copied plane by
// plane, different row layouts row by row, and lists the copy must refuse.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sim/host/SimImageList.h"
#include "tests/support/KIVNodeTestPeer.h"
#include "tests/support/LinkedNodeHarness.h"
#include "tests/support/NodeLog.h"

using KivTest::KIVNodeTestPeer;

namespace {

using Kiv::Adapter::Node::KIVNode;
using KivSim::SimImageList;
using KivSim::SimImageShape;
using KivTest::NodeLevel;

// The output as a whole: its record and the bytes of every plane.
struct Snapshot {
    std::vector<uint8_t> record;
    std::vector<std::vector<uint8_t>> planes;

    explicit Snapshot(SimImageList& list)
        : record(reinterpret_cast<const uint8_t*>(list.List()),
                 reinterpret_cast<const uint8_t*>(list.List()) + sizeof(ChiImageList))
    {
        for (uint32_t image = 0; image < list.Shape().images; ++image) {
            for (uint32_t plane = 0; plane < list.Shape().planes; ++plane) {
                const uint8_t* bytes = list.Plane(image, plane);
                planes.emplace_back(bytes, bytes + list.PlaneSize(plane));
            }
        }
    }
    bool operator==(const Snapshot& other) const { return record == other.record && planes == other.planes; }
};

// A node object of its own, outside the create callback: the copy needs only
// its instance id and the host's cache operation.
class KIVNodeImageCopyTest : public KivTest::LinkedNodeHarness {
protected:
    static bool SameDescription(const ChiImageList& a, const ChiImageList& b)
    {
        return std::memcmp(&a.format, &b.format, sizeof(a.format)) == 0 &&
               std::memcmp(a.planeSize, b.planeSize, sizeof(a.planeSize)) == 0 &&
               std::memcmp(a.metadataSize, b.metadataSize, sizeof(a.metadataSize)) == 0 &&
               a.numberOfPlanes == b.numberOfPlanes && a.imageCount == b.imageCount;
    }

    // Rows [0, rows) of the plane hold the input's first `length` bytes at the
    // output's stride; the rest of each output row is what it was before.
    static void ExpectRowsCopied(const SimImageList& out, const Snapshot& before, const SimImageList& in,
                                 uint32_t plane, uint32_t rows, uint32_t length)
    {
        const uint32_t outStride        = out.Shape().stride;
        const uint32_t inStride         = in.Shape().stride;
        const uint8_t* outBytes         = out.Plane(0, plane);
        const uint8_t* inBytes          = in.Plane(0, plane);
        const std::vector<uint8_t>& old = before.planes[plane];
        for (uint32_t row = 0; row < out.PlaneSize(plane) / outStride; ++row) {
            const uint8_t* outRow = outBytes + static_cast<size_t>(row) * outStride;
            if (row < rows) {
                ASSERT_EQ(std::memcmp(outRow, inBytes + static_cast<size_t>(row) * inStride, length), 0)
                    << "plane " << plane << " row " << row;
                ASSERT_EQ(std::memcmp(outRow + length,
                                      old.data() + static_cast<size_t>(row) * outStride + length,
                                      outStride - length),
                          0)
                    << "plane " << plane << " row " << row << " past the row length";
            } else {
                ASSERT_EQ(std::memcmp(outRow, old.data() + static_cast<size_t>(row) * outStride, outStride),
                          0)
                    << "plane " << plane << " row " << row << " should be untouched";
            }
        }
    }

    std::vector<KivSim::SimHost::CacheOp> CacheOps() const { return host.CacheOps(); }

    KIVNode node{KIVNodeTestPeer::Identity(256)};
};

struct EqualLayoutCase {
    uint32_t format;
    uint32_t planes;
    uint32_t images;
};

class KIVNodeImageCopyEqualTest : public KIVNodeImageCopyTest,
                                  public ::testing::WithParamInterface<EqualLayoutCase> {};

TEST_P(KIVNodeImageCopyEqualTest, CopiesEveryPlaneOfEveryImageWhole)
{
    const EqualLayoutCase param = GetParam();
    SimImageShape shape         = SimImageShape::Of(param.format, 60, 40, 64, 44);
    shape.planes                = param.planes;
    shape.images                = param.images;
    SimImageList in(shape);
    SimImageList out(shape);
    in.FillPattern(1);
    out.FillPattern(200);
    in.List()->metadataSize[0] = 17;

    node.CopyImage(out.List(), in.List());

    EXPECT_TRUE(SameDescription(*out.List(), *in.List()));
    for (uint32_t image = 0; image < param.images; ++image) {
        for (uint32_t plane = 0; plane < param.planes; ++plane) {
            EXPECT_EQ(std::memcmp(out.Plane(image, plane), in.Plane(image, plane), in.PlaneSize(plane)), 0)
                << "image " << image << " plane " << plane;
        }
    }
    EXPECT_TRUE(out.GuardsIntact());
    const auto ops = CacheOps();
    ASSERT_EQ(ops.size(), 2u);
    EXPECT_EQ(ops[0].buffer, in.List());
    EXPECT_EQ(ops[0].invalidate, 1u);
    EXPECT_EQ(ops[0].clean, 0u);
    EXPECT_EQ(ops[1].buffer, out.List());
    EXPECT_EQ(ops[1].invalidate, 0u);
    EXPECT_EQ(ops[1].clean, 1u);
}

INSTANTIATE_TEST_SUITE_P(Formats, KIVNodeImageCopyEqualTest,
                         ::testing::Values(EqualLayoutCase{ChiFormatYUV420NV12, 1, 1},
                                           EqualLayoutCase{ChiFormatYUV420NV21, 2, 2},
                                           EqualLayoutCase{ChiFormatUBWCNV12, 2, 1},
                                           EqualLayoutCase{ChiFormatBlob, 1, 3}));

TEST_F(KIVNodeImageCopyTest, TwoPlanesOfAThousandAndFiveHundredBytesAreCopiedWhole)
{
    SimImageList in(SimImageShape::Of(ChiFormatYUV420NV21, 50, 20, 50, 20));
    SimImageList out(SimImageShape::Of(ChiFormatYUV420NV21, 50, 20, 50, 20));
    ASSERT_EQ(in.List()->planeSize[0], 1000u);
    ASSERT_EQ(in.List()->planeSize[1], 500u);
    in.FillPattern(7);

    node.CopyImage(out.List(), in.List());

    EXPECT_EQ(std::memcmp(out.Plane(0, 0), in.Plane(0, 0), 1000), 0);
    EXPECT_EQ(std::memcmp(out.Plane(0, 1), in.Plane(0, 1), 500), 0);
    EXPECT_TRUE(SameDescription(*out.List(), *in.List()));
}

struct RowLayoutCase {
    uint32_t format;
    uint32_t outStride, outSlice, outHeight;
    uint32_t inStride, inSlice, inHeight;
};

class KIVNodeImageCopyRowTest : public KIVNodeImageCopyTest,
                                public ::testing::WithParamInterface<RowLayoutCase> {};

TEST_P(KIVNodeImageCopyRowTest, KeepsTheOutputsRowsAndHalvesItsChromaDescription)
{
    const RowLayoutCase param = GetParam();
    SimImageShape outShape =
        SimImageShape::Of(param.format, param.outHeight, param.outHeight, param.outStride, param.outSlice);
    SimImageShape inShape =
        SimImageShape::Of(param.format, param.inHeight, param.inHeight, param.inStride, param.inSlice);
    if (param.format == ChiFormatYUV420NV12) {
        // A described chroma plane, which the copy of this format leaves to the input's description.
        outShape.planes = inShape.planes = 2;
    }
    SimImageList in(inShape);
    SimImageList out(outShape);
    in.FillPattern(11);
    out.FillPattern(90);
    const Snapshot before(out);

    node.CopyImage(out.List(), in.List());

    const uint32_t rows   = std::min(param.outHeight, param.inHeight);
    const uint32_t length = std::min(param.outStride, param.inStride);
    ExpectRowsCopied(out, before, in, 0, rows, length);
    const ChiImageList& list = *out.List();
    EXPECT_EQ(list.format.planes[0].height, param.outHeight);
    EXPECT_EQ(list.format.planes[0].planeStride, param.outStride);
    EXPECT_EQ(list.format.planes[0].sliceHeight, param.outSlice);
    EXPECT_EQ(list.format.format, param.format);
    if (param.format == ChiFormatYUV420NV12) {
        EXPECT_EQ(std::memcmp(&list.format.planes[1], &in.List()->format.planes[1], sizeof(ChiPlaneLayout)),
                  0);
        EXPECT_EQ(before.planes[1], Snapshot(out).planes[1]);
    } else {
        // Described at half the stride, while its rows lie at the full stride.
        EXPECT_EQ(list.format.planes[1].height, param.outHeight / 2);
        EXPECT_EQ(list.format.planes[1].planeStride, param.outStride / 2);
        EXPECT_EQ(list.format.planes[1].sliceHeight, param.outSlice / 2);
        ExpectRowsCopied(out, before, in, 1, rows / 2, length);
    }
    EXPECT_TRUE(out.GuardsIntact());
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, KIVNodeImageCopyRowTest,
    ::testing::Values(RowLayoutCase{ChiFormatYUV420NV21, 1024, 720, 720, 1280, 720, 720},
                      RowLayoutCase{ChiFormatUBWCNV12, 1280, 736, 720, 1024, 720, 720},
                      RowLayoutCase{ChiFormatYUV420NV12, 96, 64, 64, 128, 64, 64},
                      RowLayoutCase{ChiFormatYUV420NV21, 128, 80, 70, 128, 64, 60}, // slice heights differ
                      RowLayoutCase{ChiFormatUBWCNV12, 64, 40, 33, 80, 40, 40},     // odd height
                      RowLayoutCase{ChiFormatYUV420NV21, 64, 2, 1, 80, 2, 1}));     // one row, no chroma

TEST_F(KIVNodeImageCopyTest, ABlobWithDifferentStridesIsCopiedWholeUpToTheSmallerPlane)
{
    SimImageList wide(SimImageShape::Of(ChiFormatBlob, 64, 48, 128, 48));
    SimImageList narrow(SimImageShape::Of(ChiFormatBlob, 64, 48, 64, 48));
    wide.FillPattern(5);
    narrow.FillPattern(6);

    node.CopyImage(narrow.List(), wide.List());
    EXPECT_TRUE(narrow.GuardsIntact());
    EXPECT_EQ(std::memcmp(narrow.Plane(0, 0), wide.Plane(0, 0), narrow.PlaneSize(0)), 0);
    EXPECT_EQ(narrow.List()->format.planes[0].planeStride, 128u); // the input's description

    SimImageList wideOut(SimImageShape::Of(ChiFormatBlob, 64, 48, 128, 48));
    wideOut.FillPattern(9);
    const Snapshot before(wideOut);
    SimImageList narrowIn(SimImageShape::Of(ChiFormatBlob, 64, 48, 64, 48));
    narrowIn.FillPattern(4);
    node.CopyImage(wideOut.List(), narrowIn.List());
    EXPECT_EQ(std::memcmp(wideOut.Plane(0, 0), narrowIn.Plane(0, 0), narrowIn.PlaneSize(0)), 0);
    EXPECT_EQ(std::memcmp(wideOut.Plane(0, 0) + narrowIn.PlaneSize(0),
                          before.planes[0].data() + narrowIn.PlaneSize(0),
                          wideOut.PlaneSize(0) - narrowIn.PlaneSize(0)),
              0);
}

TEST_F(KIVNodeImageCopyTest, AWholePlaneCopyNeverWritesMoreThanTheOutputPlaneHolds)
{
    // Equal strides and slice heights, but the host states a smaller output plane.
    SimImageShape shape = SimImageShape::Of(ChiFormatYUV420NV21, 64, 48, 64, 48);
    SimImageList in(shape);
    shape.sliceHeight = 48;
    SimImageList out(shape);
    in.FillPattern(3);
    out.List()->planeSize[1] = 100; // plane 1 holds 64 x 24 bytes; the host says 100
    out.FillPattern(8);
    const Snapshot before(out);

    node.CopyImage(out.List(), in.List());
    EXPECT_EQ(std::memcmp(out.Plane(0, 1), in.Plane(0, 1), 100), 0);
    EXPECT_EQ(std::memcmp(out.Plane(0, 1) + 100, before.planes[1].data() + 100, out.PlaneSize(1) - 100), 0);
    EXPECT_EQ(std::memcmp(out.Plane(0, 0), in.Plane(0, 0), in.PlaneSize(0)), 0);
}

TEST_F(KIVNodeImageCopyTest, NullPlanesAndEmptyPlanesAreSkippedWithAWarning)
{
    SimImageShape shape = SimImageShape::Of(ChiFormatYUV420NV21, 64, 48, 64, 48);
    SimImageList in(shape);
    SimImageList out(shape);
    in.FillPattern(3);
    out.FillPattern(8);
    const Snapshot before(out);
    uint8_t* outChroma                 = out.List()->pImageList[0].pAddr[1];
    out.List()->pImageList[0].pAddr[1] = nullptr;

    KivTest::NodeLogCapture capture;
    node.CopyImage(out.List(), in.List());
    out.List()->pImageList[0].pAddr[1] = outChroma;

    EXPECT_EQ(std::memcmp(out.Plane(0, 0), in.Plane(0, 0), in.PlaneSize(0)), 0);
    EXPECT_EQ(before.planes[1], Snapshot(out).planes[1]);
    char expected[200];
    std::snprintf(
        expected, sizeof(expected),
        "Don't enter memcpy hOutput pImageList pAddr %p, hInput pImageList pAddr %p, hOutput planeSize "
        "%d",
        static_cast<void*>(nullptr), static_cast<void*>(in.Plane(0, 1)), static_cast<int>(in.PlaneSize(1)));
    EXPECT_TRUE(KivTest::LoggedOnceInBothSinks(capture, NodeLevel::Warn, "CopyImage", expected));

    // A plane the input states as empty is skipped the same way.
    in.List()->planeSize[0] = 0;
    SimImageList fresh(shape);
    fresh.FillPattern(8);
    node.CopyImage(fresh.List(), in.List());
    EXPECT_EQ(before.planes[0], Snapshot(fresh).planes[0]);
    EXPECT_EQ(std::memcmp(fresh.Plane(0, 1), in.Plane(0, 1), in.PlaneSize(1)), 0);
}

TEST_F(KIVNodeImageCopyTest, ARowCopyWithANullPlaneCopiesTheOtherPlane)
{
    SimImageList in(SimImageShape::Of(ChiFormatYUV420NV21, 64, 48, 80, 48));
    SimImageList out(SimImageShape::Of(ChiFormatYUV420NV21, 64, 48, 64, 48));
    in.FillPattern(3);
    out.FillPattern(8);
    const Snapshot before(out);
    in.List()->pImageList[0].pAddr[0] = nullptr;

    KivTest::NodeLogCapture capture;
    node.CopyImage(out.List(), in.List());

    EXPECT_EQ(before.planes[0], Snapshot(out).planes[0]);
    ExpectRowsCopied(out, before, in, 1, 24, 64);
    char expected[200];
    std::snprintf(
        expected, sizeof(expected),
        "Don't enter memcpy hOutput pImageList pAddr %p, hInput pImageList pAddr %p, hOutput planeSize "
        "%d",
        static_cast<void*>(out.Plane(0, 0)), static_cast<void*>(nullptr), 64);
    EXPECT_TRUE(KivTest::LoggedOnceInBothSinks(capture, NodeLevel::Warn, "CopyImage", expected));
}

// Lists the copy refuses: the output keeps its record and pixels, and the host
// is asked for no cache operation.
struct RefusedCase {
    const char* name;
    void (*spoil)(ChiImageList& out, ChiImageList& in);
    const char* warning;
};

class KIVNodeImageCopyRefusedTest : public KIVNodeImageCopyTest,
                                    public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(KIVNodeImageCopyRefusedTest, LeavesTheOutputAsItWas)
{
    SimImageList in(SimImageShape::Of(ChiFormatYUV420NV21, 64, 48, 80, 48));
    SimImageList out(SimImageShape::Of(ChiFormatYUV420NV21, 64, 48, 64, 48));
    in.FillPattern(3);
    out.FillPattern(8);
    GetParam().spoil(*out.List(), *in.List());
    const Snapshot before(out);

    KivTest::NodeLogCapture capture;
    node.CopyImage(out.List(), in.List());

    EXPECT_TRUE(before == Snapshot(out));
    EXPECT_TRUE(out.GuardsIntact());
    EXPECT_TRUE(CacheOps().empty());
    EXPECT_TRUE(KivTest::LoggedOnceInBothSinks(capture, NodeLevel::Warn, "CopyImage", GetParam().warning));
}

INSTANTIATE_TEST_SUITE_P(
    Lists, KIVNodeImageCopyRefusedTest,
    ::testing::Values(RefusedCase{"FewerOutputPlanes",
                                  [](ChiImageList& out, ChiImageList&) { out.numberOfPlanes = 1; },
                                  "Invalid argument: output numberOfPlanes is smaller than input"},
                      RefusedCase{"AnInputRecordWithoutItsDescription",
                                  [](ChiImageList&, ChiImageList& in) { in.size = 311; },
                                  "image lists of 311 and 832 bytes hold no description"},
                      RefusedCase{"AnOutputRecordWithoutRoomForTheInputsImages",
                                  [](ChiImageList& out, ChiImageList&) { out.size = 312 + 63; },
                                  "image lists of 832 and 375 bytes cannot hold 1 images"},
                      RefusedCase{"AnInputRecordShorterThanItsImages",
                                  [](ChiImageList&, ChiImageList& in) {
                                      in.imageCount = 2;
                                      in.size       = 312 + 64 + 63;
                                  },
                                  "image lists of 439 and 832 bytes cannot hold 2 images"},
                      RefusedCase{"NineImages", [](ChiImageList&, ChiImageList& in) { in.imageCount = 9; },
                                  "input claims 2 planes and 9 images, a list holds at most 4 and 8"},
                      RefusedCase{"FivePlanes",
                                  [](ChiImageList& out, ChiImageList& in) {
                                      in.numberOfPlanes  = 5;
                                      out.numberOfPlanes = 5;
                                  },
                                  "input claims 5 planes and 1 images, a list holds at most 4 and 8"},
                      RefusedCase{"MoreRowsThanThePlanesHold",
                                  [](ChiImageList& out, ChiImageList& in) {
                                      out.format.planes[0].height = 49;
                                      in.format.planes[0].height  = 49;
                                  },
                                  "49 rows of 64 bytes at strides 80 and 64 run past a plane"},
                      RefusedCase{"RowsWhose32BitOffsetsWrap",
                                  [](ChiImageList& out, ChiImageList& in) {
                                      // 65537 rows at 65536 bytes: the last row's 32-bit offset wraps to 0.
                                      out.format.planes[0].height      = 65537;
                                      out.format.planes[0].planeStride = 65536;
                                      in.format.planes[0].height       = 65537;
                                      in.format.planes[0].planeStride  = 65600;
                                  },
                                  "65537 rows of 65536 bytes at strides 65600 and 65536 run past a plane"},
                      RefusedCase{"ChromaRowsPastTheOutputChroma",
                                  [](ChiImageList& out, ChiImageList&) { out.planeSize[1] = 64 * 23; },
                                  "48 rows of 64 bytes at strides 80 and 64 run past a plane"},
                      RefusedCase{"ARowFormatWithoutAChromaPlane",
                                  [](ChiImageList&, ChiImageList& in) { in.numberOfPlanes = 1; },
                                  "48 rows of 64 bytes at strides 80 and 64 run past a plane"}),
    [](const ::testing::TestParamInfo<RefusedCase>& test) { return std::string(test.param.name); });

TEST_F(KIVNodeImageCopyTest, RecordsThatEndRightAfterTheirImagesAreCopied)
{
    SimImageShape shape = SimImageShape::Of(ChiFormatYUV420NV21, 64, 48, 64, 48);
    shape.images        = 2;
    SimImageList in(shape);
    SimImageList out(shape);
    in.FillPattern(3);
    in.List()->size  = 312 + 2 * 64;
    out.List()->size = 312 + 2 * 64;

    node.CopyImage(out.List(), in.List());
    EXPECT_EQ(std::memcmp(out.Plane(1, 1), in.Plane(1, 1), in.PlaneSize(1)), 0);
    EXPECT_EQ(out.List()->size, 312u + 2 * 64); // the record's size is the host's, never copied
}

TEST_F(KIVNodeImageCopyTest, TheSmallAnalysisImageNodeCopiesNothing)
{
    KIVNode statNode{KIVNodeTestPeer::Identity(257)};
    SimImageList in(SimImageShape::Of(ChiFormatYUV420NV21, 64, 48, 64, 48));
    SimImageList out(SimImageShape::Of(ChiFormatYUV420NV21, 64, 48, 64, 48));
    in.FillPattern(3);
    out.FillPattern(8);
    const Snapshot before(out);

    statNode.CopyImage(out.List(), in.List());
    EXPECT_TRUE(before == Snapshot(out));
    EXPECT_TRUE(CacheOps().empty());
}

} // namespace
