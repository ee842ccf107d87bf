// Frame control on one thread: the (valid, busy) state machine with its
// FRAME_CTRL lines, and destruction order (callback while the frame is
// intact, buffers released last, no wait on a held frame).
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/frame/FrameTestSupport.h"

namespace {

using LogCapture = KivTest::FrameLogCapture;
using KivTest::MakeBuffer;
using KivTest::MakeFrame;
using ZqCamera::FrameImpl;

constexpr int kDebug = ANDROID_LOG_DEBUG;

std::string Ctrl(const std::string& operation, const std::string& text)
{
    return "FRAME_CTRL: " + operation + ": " + text;
}

// Formats the address with %p, whose text depends on the C library, so the expected line is built
// at run time and never written out as a literal.
std::string EnterLine(const std::string& operation, const void* frame)
{
    // Room for "0x", 16 hex digits and the terminator, 19 characters on a 64-bit platform;
    // snprintf cuts anything longer.
    char address[32];
    std::snprintf(address, sizeof(address), "%p", frame);
    return Ctrl(operation, std::string("enter, obj ") + address);
}

class FrameControlTest : public ::testing::Test {
protected:
    LogCapture log;
    std::shared_ptr<FrameImpl> frame = MakeFrame({MakeBuffer()});
};

// Walks (valid, busy) from (1,0) to (1,1) and back, trying each transition a second time. The
// refused calls log the flags they found, which shows the state unchanged.
TEST_F(FrameControlTest, HoldAndReleaseEachSucceedOnce)
{
    EXPECT_TRUE(frame->HoldFrame());
    EXPECT_TRUE(log.Has("HoldFrame", EnterLine("HoldFrame", frame.get()), kDebug));
    EXPECT_TRUE(log.Has("HoldFrame", Ctrl("HoldFrame", "valid idle frame set to busy"), kDebug));

    // Holds are not counted: a second one is refused even on the same thread, so one release is
    // enough to make the frame idle.
    EXPECT_FALSE(frame->HoldFrame());
    EXPECT_TRUE(log.Has("HoldFrame",
                        Ctrl("HoldFrame", "not a proper frame to hold, validFlag(1), busyFlag(1)"), kDebug));

    EXPECT_TRUE(frame->ReleaseFrame());
    EXPECT_TRUE(log.Has("ReleaseFrame", EnterLine("ReleaseFrame", frame.get()), kDebug));
    EXPECT_TRUE(log.Has("ReleaseFrame", Ctrl("ReleaseFrame", "valid busy frame set to idle"), kDebug));

    EXPECT_FALSE(frame->ReleaseFrame());
    EXPECT_TRUE(log.Has("ReleaseFrame",
                        Ctrl("ReleaseFrame", "not a proper frame to release, validFlag(1), busyFlag(0)"),
                        kDebug));
}

TEST_F(FrameControlTest, InvalidFrameRefusesHoldUntilValidatedAgain)
{
    // No one holds the frame, so this returns at once and the test needs no second thread.
    EXPECT_TRUE(frame->InvalidateFrame());
    EXPECT_TRUE(log.FrameLines().empty()) << "invalidating an idle frame is silent";
    EXPECT_TRUE(frame->InvalidateFrame()) << "an invalid frame stays invalid";

    EXPECT_FALSE(frame->HoldFrame());
    EXPECT_TRUE(log.Has("HoldFrame",
                        Ctrl("HoldFrame", "not a proper frame to hold, validFlag(0), busyFlag(0)"), kDebug));
    // Fails because the frame is not busy; the logged flags are (0,0).
    EXPECT_FALSE(frame->ReleaseFrame());
    EXPECT_TRUE(log.Has("ReleaseFrame",
                        Ctrl("ReleaseFrame", "not a proper frame to release, validFlag(0), busyFlag(0)"),
                        kDebug));

    EXPECT_TRUE(frame->ValidateFrame());
    EXPECT_TRUE(log.Has("ValidateFrame", EnterLine("ValidateFrame", frame.get()), kDebug));
    EXPECT_TRUE(log.Has("ValidateFrame", Ctrl("ValidateFrame", "idle invalid Frame, set to valid"), kDebug));

    // Validating a valid frame is a success too; only the log line tells the two cases apart.
    EXPECT_TRUE(frame->ValidateFrame());
    EXPECT_TRUE(log.Has("ValidateFrame", Ctrl("ValidateFrame", "frame already valid, just return"), kDebug));

    // A hold needs a frame both valid and idle, so this success confirms the state (1,0).
    EXPECT_TRUE(frame->HoldFrame());
}

TEST_F(FrameControlTest, DestroyingAHeldFrameRunsTheCallbackOnAnIntactFrameFirst)
{
    std::vector<std::string> events;
    // A weak pointer can tell whether the buffer is alive without keeping it alive.
    std::weak_ptr<KivTest::TestBuffer> watched;
    {
        auto buffer = MakeBuffer({}, [&events] { events.push_back("buffer released"); });
        watched     = buffer;
        // The frame holds the only share of the record; its deleter marks
        // when the frame drops it.
        std::shared_ptr<ZqCamera::KivFrameMetadata> meta(new ZqCamera::KivFrameMetadata{},
                                                         [&events](ZqCamera::KivFrameMetadata* record) {
                                                             events.push_back("record released");
                                                             delete record;
                                                         });
        meta->requestId = 31;
        // The record is moved in, so no local share delays its deleter.
        auto held = std::make_shared<FrameImpl>(std::vector<std::shared_ptr<ZqCamera::ICameraBuffer>>{buffer},
                                                std::move(meta));
        // Leaves the frame as the buffer's only owner; otherwise the release would wait for this
        // local variable and not for the frame.
        buffer.reset();
        held->SetFrameNumber(5);
        held->SetCaptureExifs({new unsigned char[8], 8});
        held->SetDeleteCallback([&](ZqCamera::Frame& f) {
            events.push_back("callback");
            EXPECT_EQ(f.getBufferCount(), 1);
            EXPECT_FALSE(watched.expired());
            EXPECT_EQ(f.getFrameNum(0), 5);
            EXPECT_EQ(f.GetRequestID(), 31u) << "the record is dropped only after the callback";
            // Starts as some non-null address that is never read through, so the null checked
            // below must come from the getter.
            unsigned char* exif = reinterpret_cast<unsigned char*>(&f);
            unsigned int size   = 0;
            f.GetCaptureExifs(&exif, size);
            EXPECT_EQ(exif, nullptr) << "the EXIF block is freed before the callback";
        });
        // The frame is still held when the scope ends, so its destruction meets a busy frame.
        ASSERT_TRUE(held->HoldFrame());
        // Removes the lines of the hold, so the loop below sees only what destruction logs.
        log.Clear();
    }
    // The vector keeps the order of events: the callback sees the frame complete, then the record
    // goes, and the buffers go last.
    EXPECT_EQ(events, (std::vector<std::string>{"callback", "record released", "buffer released"}));
    for (const auto& line : log.FrameLines()) {
        EXPECT_EQ(line.body.find("busy frame wait"), std::string::npos) << "destruction must not wait";
    }
}

} // namespace
