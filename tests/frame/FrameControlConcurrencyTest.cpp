// Frame control across threads: an invalidation waiting for a holder on
// another thread, and the custom-buffer map shared between threads.
#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "sim/framework/SimWaitPoints.h"
#include "tests/frame/FrameTestSupport.h"

namespace {

using LogCapture = KivTest::FrameLogCapture;
using KivTest::MakeBuffer;
using KivTest::MakeFrame;

constexpr int kDebug = ANDROID_LOG_DEBUG;

std::string Ctrl(const std::string& text)
{
    return "FRAME_CTRL: InvalidateFrame: " + text;
}

// The holder lets go once the invalidation has begun to wait for it: the
// frame reports its wait point under the control mutex that the release
// takes, so the release comes after the wait has begun. It wakes that wait,
// whichever retry it is in by then, and the invalidation ends in that same
// retry.
TEST(FrameControlConcurrencyTest, InvalidateWaitsForAHolderOnAnotherThread)
{
    LogCapture log;
    auto frame = MakeFrame({MakeBuffer()});
    ASSERT_TRUE(frame->HoldFrame());

    bool sawWait         = false;
    bool released        = false;
    const uint32_t waits = KivSim::SimWaitPoints::Reached("frame invalidation wait");
    std::thread holder([&] {
        sawWait  = KivSim::SimWaitPoints::WaitReached("frame invalidation wait", waits + 1);
        released = frame->ReleaseFrame();
    });
    const bool invalidated = frame->InvalidateFrame();
    holder.join();

    EXPECT_TRUE(sawWait) << "the invalidation did not wait for the holder";
    EXPECT_TRUE(released);
    EXPECT_TRUE(invalidated);
    std::vector<std::string> lines;
    for (const auto& line : log.FrameLines()) {
        if (line.operation == "InvalidateFrame" && line.priority == kDebug) {
            lines.push_back(line.body);
        }
    }
    ASSERT_GE(lines.size(), 2u);
    const std::string lastWait = lines[lines.size() - 2];
    const std::string prefix   = Ctrl("busy frame wait for idle, retry count ");
    ASSERT_EQ(lastWait.compare(0, prefix.size(), prefix), 0) << lastWait;
    const std::string retry = lastWait.substr(prefix.size());
    EXPECT_EQ(lines.back(), Ctrl("busy frame wait for idle done, retry count " + retry + ", set to invalid"));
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

// The attribute copy reads the source's named buffers while another thread
// attaches and detaches them there; the sanitizers see the read go through
// the source's mutex.
TEST(FrameControlConcurrencyTest, AttributeCopyReadsTheSourceMapUnderItsMutex)
{
    auto source = MakeFrame();
    auto target = MakeFrame();
    std::thread writer([&source] {
        uint8_t data[16] = {};
        for (int i = 0; i < 200; ++i) {
            source->attachCustomBuffer(data, sizeof(data), "w");
            source->detachCustomBuffer();
        }
    });
    size_t mostSeen = 0;
    for (int i = 0; i < 200; ++i) {
        target->attachBuffers(source.get(), false);
        mostSeen = std::max(mostSeen, target->GetCustomBufferNames().size());
    }
    writer.join();
    EXPECT_LE(mostSeen, 1u);
}

} // namespace
