// The stand-in host's metadata pools on their own.
#include <gtest/gtest.h>

#include <cstring>

#include "sim/host/SimMetadataStore.h"

namespace {

using KivSim::SimMetadataStore;
using ReadOp = SimMetadataStore::ReadOp;

// These tests drive the metadata store alone: values go in by tag and number, come out through the
// read operations a node uses, and leave through the release calls. The tag's pool flag, the
// camera or port scope and the number together select a value, with number 0 standing for the
// whole usecase. The helper here reads one int32_t through any operation and answers -1 when
// nothing is found, so the tests store no negative values. Each of its calls also lands in the
// store's read log.
int32_t ReadInt(SimMetadataStore& store, ReadOp op, uint32_t scope, uint32_t tag, uint64_t number)
{
    void* value = store.Read(op, nullptr, scope, tag, number, ChiMetadataDynamic, 0).data;
    if (value == nullptr) {
        return -1;
    }
    int32_t result = 0;
    // The store hands out an untyped pointer, and copying the bytes makes no demand on its
    // alignment.
    std::memcpy(&result, value, sizeof(result));
    return result;
}

class SimMetadataStoreTest : public ::testing::Test {
protected:
    // The callback answers 4 for every tag, the size of the int32_t values stored here.
    SimMetadataStore store{[](uint32_t) { return size_t{4}; }};
    static constexpr uint32_t kTag = 0x80000003u;
};

TEST_F(SimMetadataStoreTest, EachPoolFlagIsItsOwnPool)
{
    const uint32_t flags[] = {0u, ChiTagInputPoolFlag, ChiTagUsecasePoolFlag, ChiTagSessionPoolFlag,
                              ChiTagStaticPoolFlag};
    for (size_t i = 0; i < 5; ++i) {
        // The five pools get 100 to 104 under the same base tag and number, so a value read from
        // the wrong pool is recognised by its number.
        store.SetValue<int32_t>(kTag | flags[i], 5, static_cast<int32_t>(100 + i));
    }
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(ReadInt(store, ReadOp::GetMetadata, 0, kTag | flags[i], 5), static_cast<int32_t>(100 + i))
            << std::hex << flags[i];
    }
    // Erasing one pool must compare the whole flag. A test for a shared bit would take the static
    // value, 104, along with it.
    store.Erase(kTag | ChiTagSessionPoolFlag, 5);
    EXPECT_EQ(ReadInt(store, ReadOp::GetMetadata, 0, kTag | ChiTagSessionPoolFlag, 5), -1);
    EXPECT_EQ(ReadInt(store, ReadOp::GetMetadata, 0, kTag | ChiTagStaticPoolFlag, 5), 104)
        << "0x70000000 shares a bit with 0x20000000 yet is another pool";
}

TEST_F(SimMetadataStoreTest, UsecaseWideValuesAnswerEveryNumberWithoutOneOfItsOwn)
{
    store.SetValue<int32_t>(kTag, 0, 7);
    store.SetValue<int32_t>(kTag, 42, 8);
    // Number 41 has no value, so the read falls back to the 7 stored at number 0, while 42 answers
    // its own 8.
    EXPECT_EQ(ReadInt(store, ReadOp::GetMetadata, 0, kTag, 41), 7);
    EXPECT_EQ(ReadInt(store, ReadOp::DataList, 0, kTag, 42), 8);
    EXPECT_FALSE(store.Get(kTag, 41).has_value()) << "Get asks for the exact number";
    // Unlike Get, Contains follows the same fallback as the reads.
    EXPECT_TRUE(store.Contains(kTag, 41));
}

TEST_F(SimMetadataStoreTest, CameraAndPortValuesLiveInTheirOwnSpaces)
{
    store.SetValue<int32_t>(kTag, 1, 10);
    const int32_t cameraValue = 20;
    const int32_t portValue   = 30;
    store.SetForCamera(2, kTag, 1, &cameraValue, sizeof(cameraValue));
    store.SetForPort(3, kTag, 1, &portValue, sizeof(portValue));

    EXPECT_EQ(ReadInt(store, ReadOp::ByCamera, 2, kTag, 1), 20);
    // The plain pool holds 10 for this tag and number, yet a miss in the camera space does not
    // fall back to it.
    EXPECT_EQ(ReadInt(store, ReadOp::ByCamera, 1, kTag, 1), -1) << "another camera";
    EXPECT_EQ(ReadInt(store, ReadOp::PortSpecific, 3, kTag, 1), 30);
    EXPECT_EQ(ReadInt(store, ReadOp::PortSpecific, 4, kTag, 1), -1);
    EXPECT_EQ(ReadInt(store, ReadOp::GetMetadata, 0, kTag, 1), 10);

    const std::vector<SimMetadataStore::ReadRecord> reads = store.Reads();
    // Misses are logged as well, in call order, so the five reads above give five records, the
    // second of them not found.
    ASSERT_EQ(reads.size(), 5u);
    EXPECT_EQ(reads[0].op, ReadOp::ByCamera);
    EXPECT_EQ(reads[0].scope, 2u);
    EXPECT_TRUE(reads[0].found);
    EXPECT_FALSE(reads[1].found);
}

TEST_F(SimMetadataStoreTest, AReplacedValueStaysReadableUntilItsNumberIsReleased)
{
    store.SetValue<int32_t>(kTag, 9, 1);
    const int32_t* old =
        static_cast<const int32_t*>(store.Read(ReadOp::GetMetadata, nullptr, 0, kTag, 9, 2, 0).data);
    ASSERT_NE(old, nullptr);
    store.SetValue<int32_t>(kTag, 9, 2);
    EXPECT_EQ(*old, 1) << "the node may still hold the earlier pointer";
    EXPECT_EQ(ReadInt(store, ReadOp::GetMetadata, 0, kTag, 9), 2);

    // From here on the old pointer must not be read, since releasing the number ends the life of
    // the replaced value too.
    store.ReleaseNumber(9);
    EXPECT_EQ(ReadInt(store, ReadOp::GetMetadata, 0, kTag, 9), -1);
}

// A reader that took what it needs of requests 1 to 3 lets them go; the
// usecase-wide values and the later requests stay, in every space.
TEST_F(SimMetadataStoreTest, ReleasingThroughANumberKeepsUsecaseValuesAndLaterNumbers)
{
    store.SetValue<int32_t>(kTag, 0, 10);
    store.SetValue<int32_t>(kTag, 2, 1);
    store.SetValue<int32_t>(kTag, 2, 2); // replaces, the first stays allocated until released
    store.SetValue<int32_t>(kTag, 3, 3);
    store.SetValue<int32_t>(kTag, 4, 4);
    const int32_t camera = 5;
    store.SetForCamera(1, kTag, 3, &camera, sizeof(camera));
    // The bound is inclusive: 2 and 3 go, 4 stays. Number 0 is exempt although it is below the
    // bound.
    store.ReleaseNumbersThrough(3);
    EXPECT_FALSE(store.Get(kTag, 2).has_value());
    EXPECT_FALSE(store.Get(kTag, 3).has_value());
    // The camera value goes with its number, and the 10 at number 0 of the plain pool does not
    // answer for a camera.
    EXPECT_EQ(ReadInt(store, ReadOp::ByCamera, 1, kTag, 3), -1);
    EXPECT_EQ(ReadInt(store, ReadOp::GetMetadata, 0, kTag, 4), 4);
    EXPECT_EQ(ReadInt(store, ReadOp::GetMetadata, 0, kTag, 0), 10);
    // A released number answers the usecase-wide value again, as one never set.
    EXPECT_EQ(ReadInt(store, ReadOp::GetMetadata, 0, kTag, 2), 10);
}

TEST_F(SimMetadataStoreTest, ReleasingReplacedValuesKeepsEveryCurrentOne)
{
    store.SetValue<int32_t>(kTag, 0, 1);
    store.SetValue<int32_t>(kTag, 0, 2);
    store.SetValue<int32_t>(kTag, 9, 3);
    // Only superseded values go, here the 1 at number 0. The call takes no number, so it also
    // reaches usecase-wide values, which a release by number range leaves alone.
    store.ReleaseReplaced();
    EXPECT_EQ(ReadInt(store, ReadOp::GetMetadata, 0, kTag, 0), 2);
    EXPECT_EQ(ReadInt(store, ReadOp::GetMetadata, 0, kTag, 9), 3);
}

TEST_F(SimMetadataStoreTest, AnEmptyValueIsPresentNotNull)
{
    store.Set(kTag, 3, nullptr, 0);
    const SimMetadataStore::Found found = store.Read(ReadOp::GetMetadata, nullptr, 0, kTag, 3, 2, 0);
    // A null pointer means absent, so an empty value needs a non-null one with length 0. The int
    // helper is no use here, as it would copy four bytes out of an empty value.
    EXPECT_NE(found.data, nullptr);
    EXPECT_EQ(found.length, 0u);
    ASSERT_TRUE(store.Get(kTag, 3).has_value());
    EXPECT_TRUE(store.Get(kTag, 3)->empty());
}

} // namespace
