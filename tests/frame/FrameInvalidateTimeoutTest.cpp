// A frame that stays held: the invalidation gives up after its ten bounded
// waits and leaves the frame as it was (valid and busy).
#include <string>

#include <gtest/gtest.h>

#include "tests/frame/FrameTestSupport.h"

namespace {

using LogCapture = KivTest::FrameLogCapture;
using KivTest::MakeBuffer;
using KivTest::MakeFrame;

constexpr int kDebug = ANDROID_LOG_DEBUG;

TEST(FrameInvalidateTimeoutTest, FrameThatStaysHeldIsNotInvalidated)
{
    LogCapture log;
    auto frame = MakeFrame({MakeBuffer()});
    ASSERT_TRUE(frame->HoldFrame());

    EXPECT_FALSE(frame->InvalidateFrame());

    for (unsigned retry = 0; retry < 10; ++retry) {
        EXPECT_EQ(log.Count("InvalidateFrame",
                            "FRAME_CTRL: InvalidateFrame: busy frame wait for idle, retry count " +
                                std::to_string(retry),
                            kDebug),
                  1)
            << retry;
    }
    EXPECT_FALSE(log.Has("InvalidateFrame",
                         "FRAME_CTRL: InvalidateFrame: busy frame wait for idle, retry count 10", kDebug));
    EXPECT_TRUE(
        log.Has("InvalidateFrame",
                "FRAME_CTRL: InvalidateFrame: busy frame wait for idle timeout, invalidate frame failed, "
                "validFlag(1), busyFlag(1)",
                kDebug));
    // Still valid and busy: a second hold is refused, the holder can release.
    EXPECT_FALSE(frame->HoldFrame());
    EXPECT_TRUE(log.Has(
        "HoldFrame", "FRAME_CTRL: HoldFrame: not a proper frame to hold, validFlag(1), busyFlag(1)", kDebug));
    EXPECT_TRUE(frame->ReleaseFrame());
}

} // namespace
