// Focus-assist and human-body publication in sensor-output coordinates, and
// the one-tag publication of the maker's tags.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "tests/faceutil/FaceUtilFixture.h"

namespace {

using Kiv::Adapter::Node::RoiRegion;
using KivTest::AsValues;
using KivTest::FaceUtilFixture;
using KivTest::kInputFlag;

// The version 1 layout adds up to this size: a 16-byte head, 90 entries of 75 bytes ending at
// 6766, the target at 6766, the boundary at 6900 and a float at 6916.
constexpr size_t kFocusBytes   = 6920;
// Version 2 appends 92 bytes to version 1: a prediction count at 6920, four items of 20 bytes from
// 6924 to 7004, and 8 trailing bytes that the tests expect unchanged.
constexpr size_t kFocusV2Bytes = 7012;

// There is no bounds check, so offset + 4 must not pass the end of the vector. That is why the
// tests assert the size of a published record before reading it.
int32_t ReadI32(const std::vector<uint8_t>& bytes, size_t offset)
{
    int32_t value = 0;
    // The copy goes through memcpy because the entry stride is 75 bytes, so most fields are not
    // aligned for a direct int32_t read.
    std::memcpy(&value, bytes.data() + offset, sizeof(value));
    return value;
}

// Overwrites four bytes in place and never grows the vector, so the record must already have its
// full size.
void WriteI32(std::vector<uint8_t>& bytes, size_t offset, int32_t value)
{
    std::memcpy(bytes.data() + offset, &value, sizeof(value));
}

// Reads values packed four bytes apart; a count of 4 yields a whole box and a count of 2 yields
// one point.
std::vector<int32_t> ReadI32s(const std::vector<uint8_t>& bytes, size_t offset, size_t count)
{
    std::vector<int32_t> values;
    for (size_t i = 0; i < count; ++i) {
        values.push_back(ReadI32(bytes, offset + 4 * i));
    }
    return values;
}

size_t EntryOffset(size_t j)
{
    // Entry 0 starts at 16, entry 1 at 91 and entry 89 at 6691. Entry 89 therefore ends at 6766,
    // exactly where the target begins.
    return 16 + 75 * j;
}

// A record whose every byte is recognisable, with `entries` entries.
std::vector<uint8_t> MakeFocusRecord(size_t bytes, int32_t entries)
{
    std::vector<uint8_t> record(bytes);
    for (size_t i = 0; i < bytes; ++i) {
        // The factor 7 is odd, so any 256 consecutive bytes are all different once reduced modulo
        // 256. A field that is shifted or overwritten by mistake then shows up in a comparison
        // with the input.
        record[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    // The count goes in after the pattern, otherwise bytes 4 to 7 would hold an arbitrary entry
    // count.
    WriteI32(record, 4, entries);
    return record;
}

// Fills the fields that get converted: the box in bytes 0 to 15, one point at 42 and 46, another
// at 54 and 58. The bytes between them, such as 50 to 53, keep their pattern. The box needs at
// least four values. The target shares this field layout, so the tests also call this with offset
// 6766.
void WriteEntry(std::vector<uint8_t>& record, size_t offset, std::vector<int32_t> box, int32_t ax, int32_t ay,
                int32_t bx, int32_t by)
{
    for (size_t i = 0; i < 4; ++i) {
        WriteI32(record, offset + 4 * i, box[i]);
    }
    WriteI32(record, offset + 42, ax);
    WriteI32(record, offset + 46, ay);
    WriteI32(record, offset + 54, bx);
    WriteI32(record, offset + 58, by);
}

class FaceUtilFocusTest : public FaceUtilFixture {
protected:
    void SetUp() override
    {
        InitStandard();
        m_util.StartPublication(11);
    }
    uint32_t PropertyId(const char* name)
    {
        const auto id = m_host.UsecasePropertyId(name);
        EXPECT_TRUE(id.has_value()) << name;
        return id.value_or(0);
    }
    std::vector<uint8_t> LastBytes(const char* property, size_t count)
    {
        const auto published = Published(PropertyId(property));
        if (published.empty()) {
            ADD_FAILURE() << "nothing published under " << property;
            return {};
        }
        EXPECT_EQ(published.back().count, count);
        EXPECT_EQ(published.back().requestId, 11u);
        return published.back().bytes;
    }
    void SetBoundary(const RoiRegion& region)
    {
        m_host.Metadata().SetValue(MakerTag("fdActiveArrayBoundary") | kInputFlag, 11, region);
    }
    // Every byte outside the listed ranges is as it was received.
    static void ExpectUntouchedOutside(const std::vector<uint8_t>& out, const std::vector<uint8_t>& in,
                                       const std::vector<std::pair<size_t, size_t>>& written)
    {
        ASSERT_EQ(out.size(), in.size());
        for (size_t i = 0; i < in.size(); ++i) {
            bool inside = false;
            for (const auto& range : written) {
                inside = inside || (i >= range.first && i < range.first + range.second);
            }
            if (!inside && out[i] != in[i]) {
                ADD_FAILURE() << "byte " << i << " changed";
                return;
            }
        }
    }
};

TEST_F(FaceUtilFocusTest, WrongSizedRecordsAreRefused)
{
    // One byte too few and one too many show that the size must match exactly, not merely reach a
    // minimum.
    for (size_t size : {size_t{6919}, size_t{6921}}) {
        EXPECT_EQ(m_util.PublishLumoFocusAfInfo(std::vector<uint8_t>(size)), CDKResultEInvalidArg);
    }
    EXPECT_TRUE(Logged("PublishLumoFocusAfInfo", " inputInfoSize = 6919, acquiredSize = 6920"));
    EXPECT_TRUE(Logged("PublishLumoFocusAfInfo", " inputInfoSize = 6921, acquiredSize = 6920"));
    // A complete version 1 record is still refused by the version 2 call, so the two formats
    // cannot be mixed up.
    EXPECT_EQ(m_util.PublishLumoFocusV2AfInfo(std::vector<uint8_t>(kFocusBytes)), CDKResultEInvalidArg);
    EXPECT_TRUE(Logged("PublishLumoFocusV2AfInfo", " inputInfoSize = 6920, acquiredSize = 7012"));
    // A body record has 76 integers, so 75 is one short.
    EXPECT_EQ(m_util.PublishHumanBodyInfo(std::vector<int32_t>(75)), CDKResultEInvalidArg);
    EXPECT_TRUE(Logged("PublishHumanBodyInfo", "inputInfoSize = 75, acquiredSize = 304"));
    EXPECT_EQ(SetCallCount(), 0u);
}

TEST_F(FaceUtilFocusTest, NonMasterPublishesNoRegionRecord)
{
    SetMaster(0);
    // The records have the right size, so the refusal must come from the master check. The result
    // code is the same as for a wrong size; the log message tells the two cases apart.
    EXPECT_EQ(m_util.PublishLumoFocusAfInfo(MakeFocusRecord(kFocusBytes, 0)), CDKResultEInvalidArg);
    EXPECT_EQ(m_util.PublishLumoFocusV2AfInfo(MakeFocusRecord(kFocusV2Bytes, 0)), CDKResultEInvalidArg);
    EXPECT_EQ(m_util.PublishHumanBodyInfo(std::vector<int32_t>(76)), CDKResultEInvalidArg);
    EXPECT_TRUE(Logged("PublishHumanBodyInfo", "return since Not master camera"));
    EXPECT_EQ(SetCallCount(), 0u);
}

TEST_F(FaceUtilFocusTest, EntriesPointsTargetAndBoundaryAreConverted)
{
    std::vector<uint8_t> record = MakeFocusRecord(kFocusBytes, 2);
    // With the factor 12.5 the box becomes {400, 300, 800, 600}, the first point (200, 150) and
    // the second (100, 50).
    WriteEntry(record, EntryOffset(0), {32, 24, 64, 48}, 16, 12, 8, 4);
    // Entry 1 starts at byte 91: no field of it is aligned.
    WriteEntry(record, EntryOffset(1), {0, 0, 320, 240}, 320, 240, -5, 0);
    // The target is converted like an entry, although the entry count of 2 does not include it:
    // 160 * 12.5 = 2000 and 16 * 12.5 = 200.
    WriteEntry(record, 6766, {160, 120, 16, 16}, 1, 1, 2, 2);
    SetBoundary({0, 0, 4000, 3000});

    ASSERT_EQ(m_util.PublishLumoFocusAfInfo(record), CDKResultSuccess);
    const std::vector<uint8_t> out = LastBytes("UsecaseQVCFAutoFocusInfo", kFocusBytes);
    ASSERT_EQ(out.size(), kFocusBytes);
    EXPECT_EQ(ReadI32s(out, EntryOffset(0), 4), (std::vector<int32_t>{400, 300, 800, 600}));
    EXPECT_EQ(ReadI32s(out, EntryOffset(0) + 42, 2), (std::vector<int32_t>{200, 150}));
    EXPECT_EQ(ReadI32s(out, EntryOffset(0) + 54, 2), (std::vector<int32_t>{100, 50}));
    EXPECT_EQ(ReadI32s(out, EntryOffset(1), 4), (std::vector<int32_t>{0, 0, 4000, 3000}));
    EXPECT_EQ(ReadI32s(out, EntryOffset(1) + 42, 2), (std::vector<int32_t>{4000, 3000}));
    EXPECT_EQ(ReadI32s(out, EntryOffset(1) + 54, 2), (std::vector<int32_t>{0, 0}));
    EXPECT_EQ(ReadI32s(out, 6766, 4), (std::vector<int32_t>{2000, 1500, 200, 200}));
    // The boundary arrives in sensor coordinates already, so it is written without scaling.
    EXPECT_EQ(ReadI32s(out, 6900, 4), (std::vector<int32_t>{0, 0, 4000, 3000}));
    float mark = 0.0f;
    // The four bytes after the boundary are read as a float; 1.0 is expected there once a boundary
    // was found.
    std::memcpy(&mark, out.data() + 6916, sizeof(mark));
    EXPECT_EQ(mark, 1.0f);
    EXPECT_TRUE(Logged("PublishLumoFocusAfInfo",
                       " PreviewBoundary based on current camera's activeArray [(0, 0)(4000, 3000)]"));

    // The last range is 20 bytes long because it takes in both the 16-byte boundary and the float
    // behind it, up to the end of the record.
    std::vector<std::pair<size_t, size_t>> written{{6766, 16}, {6766 + 42, 8}, {6766 + 54, 8}, {6900, 20}};
    for (size_t j = 0; j < 2; ++j) {
        written.push_back({EntryOffset(j), 16});
        written.push_back({EntryOffset(j) + 42, 8});
        written.push_back({EntryOffset(j) + 54, 8});
    }
    // Comparing against the input proves that the conversion writes only boxes, points and the
    // boundary block, and leaves the head, the entry count and the gaps alone.
    ExpectUntouchedOutside(out, record, written);
}

TEST_F(FaceUtilFocusTest, MissingBoundaryLeavesItsBytesAsReceived)
{
    // An entry count of 0 isolates the target, which is still converted, from the entries, which
    // are not.
    std::vector<uint8_t> record = MakeFocusRecord(kFocusBytes, 0);
    WriteEntry(record, 6766, {32, 24, 64, 48}, 16, 12, 16, 12);
    ASSERT_EQ(m_util.PublishLumoFocusAfInfo(record), CDKResultSuccess);
    const std::vector<uint8_t> out = LastBytes("UsecaseQVCFAutoFocusInfo", kFocusBytes);
    ASSERT_EQ(out.size(), kFocusBytes);
    EXPECT_EQ(ReadI32s(out, 6766, 4), (std::vector<int32_t>{400, 300, 800, 600}));
    // Without a boundary both the region and the float after it keep the input pattern, yet the
    // publication as a whole succeeds.
    EXPECT_TRUE(std::equal(out.begin() + 6900, out.end(), record.begin() + 6900));
    // With n = 0 the first entry is left as received.
    EXPECT_EQ(ReadI32s(out, EntryOffset(0), 4), ReadI32s(record, EntryOffset(0), 4));
    EXPECT_TRUE(Logged("PublishLumoFocusAfInfo", " Failed to get PreviewActiveArrayBoundary"));
}

TEST_F(FaceUtilFocusTest, EntryCountBeyondTheRecordIsClamped)
{
    // 90 is the exact capacity, 1000 must stop at 90 instead of running into the target, and -3
    // must convert nothing.
    for (int32_t count : {90, 1000, -3}) {
        std::vector<uint8_t> record = MakeFocusRecord(kFocusBytes, count);
        for (size_t j = 0; j < 90; ++j) {
            WriteEntry(record, EntryOffset(j), {32, 24, 64, 48}, 16, 12, 16, 12);
        }
        ASSERT_EQ(m_util.PublishLumoFocusAfInfo(record), CDKResultSuccess);
        const std::vector<uint8_t> out = LastBytes("UsecaseQVCFAutoFocusInfo", kFocusBytes);
        ASSERT_EQ(out.size(), kFocusBytes);
        const std::vector<int32_t> expected =
            count > 0 ? std::vector<int32_t>{400, 300, 800, 600} : std::vector<int32_t>{32, 24, 64, 48};
        // Entry 89 is the last that fits, so its box shows whether the loop reached the end of the
        // array.
        EXPECT_EQ(ReadI32s(out, EntryOffset(89), 4), expected) << count;
        // Clamping limits only the loop; the count itself is published as it was received, even
        // when it is 1000 or -3.
        EXPECT_EQ(ReadI32(out, 4), count);
    }
}

TEST_F(FaceUtilFocusTest, SecondVersionConvertsItsPredictionItems)
{
    std::vector<uint8_t> record = MakeFocusRecord(kFocusV2Bytes, 1);
    WriteEntry(record, EntryOffset(0), {32, 24, 64, 48}, 16, 12, 16, 12);
    for (size_t i = 0; i < 4; ++i) {
        for (size_t f = 0; f < 4; ++f) {
            // Each item gets 8, 16, 24, 32, which scale to 100, 200, 300, 400. The fifth integer
            // of the 20-byte item is left with its pattern.
            WriteI32(record, 6924 + 20 * i + 4 * f, static_cast<int32_t>(8 * (f + 1)));
        }
    }
    const struct {
        int32_t count;
        size_t converted;
    } cases[] = {{2, 2}, {4, 4}, {100, 4}, {0, 0}};
    SetBoundary({400, 300, 1200, 900});
    for (const auto& c : cases) {
        WriteI32(record, 6920, c.count);
        ASSERT_EQ(m_util.PublishLumoFocusV2AfInfo(record), CDKResultSuccess);
        const std::vector<uint8_t> out = LastBytes("UsecaseQVCFV2AutoFocusInfo", kFocusV2Bytes);
        ASSERT_EQ(out.size(), kFocusV2Bytes);
        EXPECT_EQ(ReadI32s(out, EntryOffset(0), 4), (std::vector<int32_t>{400, 300, 800, 600}));
        for (size_t i = 0; i < 4; ++i) {
            const std::vector<int32_t> expected = i < c.converted ? std::vector<int32_t>{100, 200, 300, 400}
                                                                  : std::vector<int32_t>{8, 16, 24, 32};
            EXPECT_EQ(ReadI32s(out, 6924 + 20 * i, 4), expected) << c.count << " item " << i;
            // The last integer of an item is not a coordinate for the conversion and must come
            // through unchanged, whether or not the item is converted.
            EXPECT_EQ(ReadI32(out, 6924 + 20 * i + 16), ReadI32(record, 6924 + 20 * i + 16));
        }
        EXPECT_TRUE(std::equal(out.begin() + 7004, out.end(), record.begin() + 7004));
        // This boundary does not start at the origin, so it reveals the change of form: corners
        // (400, 300) and (1200, 900) become a position with width 800 and height 600.
        EXPECT_EQ(ReadI32s(out, 6900, 4), (std::vector<int32_t>{400, 300, 800, 600}));
        float mark = 0.0f;
        std::memcpy(&mark, out.data() + 6916, sizeof(mark));
        EXPECT_EQ(mark, 1.0f);
    }
    EXPECT_TRUE(Logged("PublishLumoFocusV2AfInfo", "PublishLumoFocusV2AfInfo"));
    EXPECT_TRUE(Logged("PublishLumoFocusV2AfInfo",
                       " PreviewBoundary based on current camera's activeArray [(400, 300)(1200, 900)]"));
}

TEST_F(FaceUtilFocusTest, SecondVersionKeepsPredictionsWhenTheMapIsMissing)
{
    // Removing the applied crop makes the conversion fail. The test then checks that the failure
    // costs only the predictions their scaling, not the publication.
    m_host.Metadata().Erase(Tag("org.quic.camera.ifecropinfo", "AppliedCrop"), 0);
    std::vector<uint8_t> record = MakeFocusRecord(kFocusV2Bytes, 0);
    WriteI32(record, 6920, 1);
    WriteI32(record, 6924, 8);
    ASSERT_EQ(m_util.PublishLumoFocusV2AfInfo(record), CDKResultSuccess);
    const std::vector<uint8_t> out = LastBytes("UsecaseQVCFV2AutoFocusInfo", kFocusV2Bytes);
    ASSERT_EQ(out.size(), kFocusV2Bytes);
    // The value would be 100 after a conversion; 8 shows that the item was left alone rather than
    // cleared or half converted.
    EXPECT_EQ(ReadI32(out, 6924), 8);
    EXPECT_TRUE(Logged("PublishLumoFocusV2AfInfo", "Convert lumofocus predInfo to sensordimen fail!"));
    EXPECT_TRUE(Logged("PublishLumoFocusV2AfInfo", " Failed to get PreviewActiveArrayBoundary"));
}

TEST_F(FaceUtilFocusTest, BodyRecordConvertsOnlyTheBodiesInUse)
{
    const struct {
        int32_t count;
        size_t converted;
    } cases[] = {{2, 2}, {15, 15}, {99, 15}, {-1, 0}};
    for (const auto& c : cases) {
        // The layout is one count followed by 15 groups of five integers, 1 + 15 * 5 = 76. Each
        // group has one value of its own before its box; the last group occupies indexes 71 to 75.
        std::vector<int32_t> record(76);
        record[0] = c.count;
        for (size_t i = 0; i < 15; ++i) {
            // The value before the box differs per body, so a conversion that starts one integer
            // too early or mixes up bodies is noticed.
            record[1 + 5 * i] = 900 + static_cast<int32_t>(i);
            record[2 + 5 * i] = 32;
            record[3 + 5 * i] = 24;
            record[4 + 5 * i] = 64;
            record[5 + 5 * i] = 48;
        }
        ASSERT_EQ(m_util.PublishHumanBodyInfo(record), CDKResultSuccess);
        const auto published = Published(PropertyId("UsecaseHumanBodyInfo"));
        ASSERT_FALSE(published.empty());
        EXPECT_EQ(published.back().count, 76u);
        const std::vector<int32_t> out = AsValues<int32_t>(published.back().bytes);
        ASSERT_EQ(out.size(), 76u);
        for (size_t i = 0; i < 15; ++i) {
            // The end iterator is excluded, so for body 0 this takes indexes 2 to 5.
            const std::vector<int32_t> box(out.begin() + 2 + 5 * i, out.begin() + 6 + 5 * i);
            const std::vector<int32_t> expected = i < c.converted ? std::vector<int32_t>{400, 300, 800, 600}
                                                                  : std::vector<int32_t>{32, 24, 64, 48};
            EXPECT_EQ(box, expected) << c.count << " body " << i;
            EXPECT_EQ(out[1 + 5 * i], 900 + static_cast<int32_t>(i));
        }
    }
}

// Takes the place of the host's property lookup and fails for every name, leaving the output id
// unwritten.
CDKResult NoPropertyIds(CHIHANDLE, const char*, uint32_t*)
{
    return CDKResultEFailed;
}

TEST_F(FaceUtilFocusTest, NothingIsPublishedUnderAPropertyTheHostDoesNotName)
{
    m_interface.pGetUsecasePropertyId = NoPropertyIds;
    EXPECT_EQ(m_util.PublishHumanBodyInfo(std::vector<int32_t>(76)), CDKResultEFailed);
    EXPECT_EQ(m_util.PublishLumoFocusAfInfo(MakeFocusRecord(kFocusBytes, 0)), CDKResultEFailed);
    EXPECT_EQ(SetCallCount(), 0u);
    EXPECT_TRUE(Logged("PublishUsecaseProperty",
                       " Usecase property UsecaseHumanBodyInfo has no tag id, not published"));
}

TEST_F(FaceUtilFocusTest, UserChosenDataIsPublishedUnderTheHostId)
{
    int64_t values[3] = {1, -2, 3};
    // The number passed in is an inner one; the data must appear under the id that the host gives
    // for the tag name. The 3 counts int64_t elements, not bytes.
    ASSERT_EQ(m_util.SetUserChosenData(values, 3, 0xC00201BDu), CDKResultSuccess);
    const auto published = Published(MakerTag("tryUserTrackObj"));
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published[0].count, 3u);
    EXPECT_EQ(published[0].requestId, 11u);
    EXPECT_EQ(AsValues<int64_t>(published[0].bytes), (std::vector<int64_t>{1, -2, 3}));
    // One tag per call, in the session the service was given.
    const auto calls = m_host.Metadata().SetMetadataCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].session, m_session);
    EXPECT_EQ(calls[0].tagCount, 1u);
}

} // namespace
