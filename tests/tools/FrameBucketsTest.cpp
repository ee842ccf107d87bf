// The report's per-frame series stay within their buckets however long the
// session, and keep every frame's extremes: a spike on one frame of a
// hundred thousand is still the largest value of some bucket.
#include <gtest/gtest.h>

#include <algorithm>

#include "tools/kivnode-sim/FrameBuckets.h"

namespace {

using KivNodeSim::FrameBucket;
using KivNodeSim::FrameBuckets;

// Feeds a series one value per frame and checks how the buckets widen once the frames outgrow the
// capacity. In these cases the width doubles until the frames fit: 9 frames in 8 buckets take 2
// each and fill 5. The parameterized test covers unbroken runs of frames, the last test a series
// with gaps.
struct BucketCase {
    const char* name;
    uint32_t capacity;
    uint32_t firstFrame;
    uint32_t frames;
    uint32_t buckets;         // expected
    uint32_t framesPerBucket; // expected
};

class Buckets : public ::testing::TestWithParam<BucketCase> {};

TEST_P(Buckets, StayBoundedAndKeepTheExtremes)
{
    const BucketCase c = GetParam();
    FrameBuckets series(c.capacity);
    // The spike falls inside the run and the dip on its last frame. In the long case they are
    // frames 33334 and 100000, the second in a last bucket that is only partly filled.
    const uint32_t spike = c.firstFrame + c.frames / 3, dip = c.firstFrame + c.frames - 1;
    for (uint32_t frame = c.firstFrame; frame < c.firstFrame + c.frames; ++frame) {
        // The other values run from 0 to 6, so neither extreme can come from an ordinary frame.
        series.Add(frame, frame == spike ? 1000.0 : frame == dip ? -5.0 : static_cast<double>(frame % 7));
    }
    const std::vector<FrameBucket>& buckets = series.Buckets();
    EXPECT_EQ(buckets.size(), c.buckets);
    EXPECT_EQ(series.FramesPerBucket(), c.framesPerBucket);
    EXPECT_EQ(series.Values(), c.frames);
    uint64_t values   = 0;
    uint32_t previous = 0;
    for (const FrameBucket& b : buckets) {
        EXPECT_TRUE(values == 0 || b.firstFrame > previous) << b.firstFrame;
        EXPECT_LE(b.firstFrame, b.lastFrame);
        // Both ends are inclusive, so a bucket of 128 frames spans a difference of at most 127.
        EXPECT_LT(b.lastFrame - b.firstFrame, series.FramesPerBucket());
        previous = b.lastFrame;
        values += b.count;
    }
    // The counts must add up to every frame added, so widening the buckets neither drops a value
    // nor counts one twice.
    EXPECT_EQ(values, c.frames);
    auto holding = [&](uint32_t frame) {
        return *std::find_if(buckets.begin(), buckets.end(), [&](const FrameBucket& b) {
            return b.firstFrame <= frame && frame <= b.lastFrame;
        });
    };
    // Compared exactly: an average over the bucket would flatten the spike, and the extreme must
    // survive unchanged.
    EXPECT_EQ(holding(spike).max, 1000.0);
    EXPECT_EQ(holding(dip).min, -5.0);
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, Buckets,
    ::testing::Values(BucketCase{"short", 1024, 1, 300, 300, 1}, BucketCase{"exactlyFull", 8, 1, 8, 8, 1},
                      BucketCase{"oneOver", 8, 1, 9, 5, 2}, BucketCase{"fromFrame40", 8, 40, 30, 8, 4},
                      BucketCase{"long", 1024, 1, 100000, 782, 128}),
    [](const ::testing::TestParamInfo<BucketCase>& param) { return std::string(param.param.name); });

TEST(FrameBuckets, FramesWithoutAValueLeaveNoBucket)
{
    FrameBuckets series(4);
    for (uint32_t frame : {1u, 2u, 50u, 51u, 100u}) {
        series.Add(frame, frame);
    }
    std::vector<uint32_t> firsts;
    for (const FrameBucket& b : series.Buckets()) {
        firsts.push_back(b.firstFrame);
    }
    // 100 frames in 4 buckets: 32 frames each, counted from the first frame.
    EXPECT_EQ(series.FramesPerBucket(), 32u);
    // Frames 50 and 51 share the bucket that starts at 33, so a bucket's first frame is its place
    // on the grid, not its first value. Frames 65 to 96 hold no value and get no bucket.
    EXPECT_EQ(firsts, (std::vector<uint32_t>{1, 33, 97}));
}

} // namespace
