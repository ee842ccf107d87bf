// Frame control across threads: an invalidation waiting for a holder on
// another thread, and the custom-buffer map shared between threads.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/frame/FrameTestSupport.h"

namespace {

using FrameTest::LogCapture;
using FrameTest::MakeBuffer;
using FrameTest::MakeFrame;

constexpr int kDebug = ANDROID_LOG_DEBUG;

std::string Ctrl(const std::string& text)
{
    return "FRAME_CTRL: InvalidateFrame: " + text;
}

// The holder lets go 700 ms after the first wait began: the first 500 ms
// wait runs out, the second is woken by the release.
TEST(FrameControlConcurrencyTest, InvalidateWaitsForAHolderOnAnotherThread)
{
    LogCapture log;
    auto frame = MakeFrame({MakeBuffer()});
    ASSERT_TRUE(frame->HoldFrame());

    bool released = false;
    std::thread holder([&] {
        // Measured from the first wait, so a slow start of this thread
        // cannot shift which retry sees the release.
        ASSERT_TRUE(
            log.WaitForBody(Ctrl("busy frame wait for idle, retry count 0"), std::chrono::seconds(30)));
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        released = frame->ReleaseFrame();
    });
    const bool invalidated = frame->InvalidateFrame();
    holder.join();

    EXPECT_TRUE(released);
    EXPECT_TRUE(invalidated);
    EXPECT_TRUE(log.Has("InvalidateFrame", Ctrl("busy frame wait for idle, retry count 0"), kDebug));
    EXPECT_TRUE(log.Has("InvalidateFrame", Ctrl("busy frame wait for idle, retry count 1"), kDebug));
    EXPECT_TRUE(log.Has("InvalidateFrame",
                        Ctrl("busy frame wait for idle done, retry count 1, set to invalid"), kDebug));
    EXPECT_FALSE(log.Has("InvalidateFrame", Ctrl("busy frame wait for idle, retry count 2"), kDebug));
    EXPECT_FALSE(frame->HoldFrame()) << "the frame is invalid now";
    EXPECT_TRUE(frame->ValidateFrame());
    EXPECT_TRUE(frame->HoldFrame());
}

// Writers attach and detach named buffers while readers list and copy the
// map; the sanitizers see every access go through the frame's mutex.
TEST(FrameControlConcurrencyTest, CustomBufferMapIsSharedSafely)
{
    for (int threadsPerSide : {1, 2, 4}) {
        auto frame = MakeFrame();
        std::vector<std::thread> threads;
        for (int t = 0; t < threadsPerSide; ++t) {
            threads.emplace_back([&frame, t] {
                uint8_t data[16]       = {};
                const std::string name = "w" + std::to_string(t);
                for (int i = 0; i < 200; ++i) {
                    frame->attachCustomBuffer(data, sizeof(data), name.c_str());
                    if (i % 50 == 49) {
                        frame->detachCustomBuffer();
                    }
                }
            });
            threads.emplace_back([&frame, threadsPerSide] {
                const size_t most = static_cast<size_t>(threadsPerSide);
                for (int i = 0; i < 200; ++i) {
                    const auto names = frame->GetCustomBufferNames();
                    const auto map   = frame->GetCustomBuffer();
                    ASSERT_LE(names.size(), most);
                    ASSERT_LE(map.size(), most);
                    ASSERT_LE(frame->GetCustomBufferSize(), threadsPerSide);
                    for (const auto& entry : map) {
                        ASSERT_TRUE(entry.second) << entry.first;
                        ASSERT_EQ(entry.second->GetWidth(), 16u) << entry.first;
                    }
                }
            });
        }
        for (auto& thread : threads) {
            thread.join();
        }
        for (const std::string& name : frame->GetCustomBufferNames()) {
            EXPECT_EQ(name[0], 'w') << name;
            EXPECT_LT(std::stoi(name.substr(1)), threadsPerSide) << name;
        }
    }
}

} // namespace
