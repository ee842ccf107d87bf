/*
 * Checks how MetadataCache merges events and hands them out. Tag and type together form the key: a
 * repeated key replaces the stored event but keeps its position, and a new key is appended. Drain
 * gives out the list and leaves the cache empty for the next batch. Int32Meta builds the events,
 * and Drained collects them into a fresh vector that the tests compare.
 */
#include "feature/node/KIVNode/KIVNode.h"

#include <gtest/gtest.h>

namespace {

using MetadataCache = Kiv::Adapter::Node::KIVNode::MetadataCache;
using ZqCamera::EventMeta;

constexpr uint32_t kOrlixFaceRects = 0xc0000010;
constexpr uint32_t kAutoTrackInfos = 0xc00201b5;

EventMeta Int32Meta(uint32_t tag, std::vector<int32_t> values)
{
    EventMeta meta;
    meta.tagId       = tag;
    meta.type        = 1;
    // Read before the move below, because a moved-from vector has no dependable size.
    meta.count       = static_cast<uint32_t>(values.size());
    meta.int32Values = std::move(values);
    return meta;
}

std::vector<EventMeta> Drained(MetadataCache& cache)
{
    std::vector<EventMeta> out;
    cache.Drain(out);
    return out;
}

TEST(MetadataCacheTest, SameTagAndTypeKeepsOnlyTheNewestInItsPlace)
{
    MetadataCache cache;
    cache.Add(Int32Meta(kOrlixFaceRects, {1, 2, 3}));
    cache.Add(Int32Meta(kAutoTrackInfos, {7}));
    // Replaces entry 0 instead of appending, so kOrlixFaceRects stays ahead of kAutoTrackInfos and
    // now holds {4, 5} with count 2.
    cache.Add(Int32Meta(kOrlixFaceRects, {4, 5}));

    const std::vector<EventMeta> out = Drained(cache);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].tagId, kOrlixFaceRects);
    EXPECT_EQ(out[0].int32Values, (std::vector<int32_t>{4, 5}));
    EXPECT_EQ(out[0].count, 2u);
    EXPECT_EQ(out[1].tagId, kAutoTrackInfos);
}

TEST(MetadataCacheTest, SameTagWithAnotherTypeIsASecondEntry)
{
    MetadataCache cache;
    cache.Add(Int32Meta(kOrlixFaceRects, {1}));
    EventMeta asInt64   = Int32Meta(kOrlixFaceRects, {});
    asInt64.type        = 3;
    asInt64.int64Values = {9};
    cache.Add(asInt64);
    EXPECT_EQ(cache.Size(), 2u);
}

TEST(MetadataCacheTest, DrainEmptiesAndANewEventStartsAFreshList)
{
    MetadataCache cache;
    cache.Add(Int32Meta(kOrlixFaceRects, {1}));
    cache.Add(Int32Meta(kAutoTrackInfos, {2}));
    ASSERT_EQ(Drained(cache).size(), 2u);
    EXPECT_EQ(cache.Size(), 0u);

    // This tag was at index 1 of the drained batch; now it must be the only entry, at index 0.
    cache.Add(Int32Meta(kAutoTrackInfos, {3}));
    const std::vector<EventMeta> out = Drained(cache);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].int32Values, (std::vector<int32_t>{3}));
}

TEST(MetadataCacheTest, CountDifferentFromTheListIsStoredAsItIs)
{
    MetadataCache cache;
    EventMeta meta = Int32Meta(kOrlixFaceRects, {1, 2});
    // Claims 150 values while the list holds 2; the cache must neither correct the count nor
    // resize the list.
    meta.count     = 150;
    cache.Add(meta);
    const std::vector<EventMeta> out = Drained(cache);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].count, 150u);
    EXPECT_EQ(out[0].int32Values.size(), 2u);
}

TEST(MetadataCacheTest, ClearForgetsEverything)
{
    MetadataCache cache;
    cache.Add(Int32Meta(kOrlixFaceRects, {1}));
    cache.Clear();
    EXPECT_TRUE(Drained(cache).empty());
}

} // namespace
