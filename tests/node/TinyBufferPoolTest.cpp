/*
 * Checks a pool of camera buffers that are filled with a copy of a given image when they are
 * handed out. AllocateBuffer queues five buffers shaped after an image, GetBuffer takes one out
 * and copies the image into it, and PutBuffer queues it again. The tests follow the queue's length
 * through these calls, including growth when it is empty, trimming when it is too long, and the
 * failures. Failures show as a null buffer and a log line, so most of those tests open a log
 * capture first.
 */
#include "feature/node/KIVNode/TinyBufferPool.h"

#include <gtest/gtest.h>

#include <cstring>

#include "sim/host/SimImageList.h"
#include "tests/support/NodeLog.h"

namespace {

using Kiv::Adapter::Node::TinyBufferPool;
using KivTest::NodeLevel;

class TinyBufferPoolTest : public ::testing::Test {
protected:
    // The image gets a pattern so that the comparison with a handed-out buffer cannot succeed on
    // blank memory.
    TinyBufferPoolTest() : image(Shape(320, 240)) { image.FillPattern(3); }

    static KivSim::SimImageShape Shape(uint32_t width, uint32_t height)
    {
        // Stride equals width and slice height equals height, so the planes have no padding.
        KivSim::SimImageShape shape;
        shape.width       = width;
        shape.height      = height;
        shape.stride      = width;
        shape.sliceHeight = height;
        return shape;
    }

    ChiImageList* List() { return image.List(); }

    // Looks at the android sink's count only.
    static int Count(const KivTest::LogCapture& capture, NodeLevel level, const char* function,
                     const std::string& text)
    {
        return KivTest::CountNodeLog(capture, level, function, text).android;
    }

    KivSim::SimImageList image;
    TinyBufferPool pool;
};

TEST_F(TinyBufferPoolTest, StartsWithFiveAndHandsOutACopyOfTheImage)
{
    ChiImageList* list = List();
    pool.AllocateBuffer(list);
    EXPECT_EQ(pool.QueuedCount(), 5);

    std::shared_ptr<ZqCamera::ICameraBuffer> buffer = pool.GetBuffer(list);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(pool.QueuedCount(), 4);
    EXPECT_STREQ(buffer->GetName(), "STAT_IPP");
    // Must hold before the memcmp below, which reads that many bytes from the buffer.
    ASSERT_GE(buffer->GetSize(), image.PlaneSize(0));
    EXPECT_EQ(std::memcmp(buffer->GetAddr(), image.Plane(0, 0), image.PlaneSize(0)), 0);

    pool.PutBuffer(buffer);
    EXPECT_EQ(pool.QueuedCount(), 5);
}

TEST_F(TinyBufferPoolTest, GivingBackWithSixQueuedTrimsTheQueueByOne)
{
    ChiImageList* list = List();
    pool.AllocateBuffer(list);
    std::shared_ptr<ZqCamera::ICameraBuffer> extra =
        ZqCamera::CameraBufferConvert::ChiImageToNewBuffer(list, "x");
    // The pool takes a buffer it did not make itself; the five it started with become six.
    pool.PutBuffer(extra);
    ASSERT_EQ(pool.QueuedCount(), 6);

    std::shared_ptr<ZqCamera::ICameraBuffer> returned =
        ZqCamera::CameraBufferConvert::ChiImageToNewBuffer(list, "y");
    // Watches without owning. As the pointer is moved into PutBuffer, the pool alone decides
    // whether the buffer lives on.
    std::weak_ptr<ZqCamera::ICameraBuffer> watch = returned;
    KivTest::NodeLogCapture capture;
    pool.PutBuffer(std::move(returned));
    // Six were queued: one is dropped and the returned one is not added, which leaves five.
    EXPECT_EQ(pool.QueuedCount(), 5);
    EXPECT_TRUE(watch.expired()) << "the returned buffer is released, not queued";
    EXPECT_EQ(Count(capture, NodeLevel::Verbose, "PutBuffer", "resize m_tinyCamBufferQue"), 1);
}

TEST_F(TinyBufferPoolTest, AnEmptyPoolGrowsByOneForTheRequest)
{
    ChiImageList* list                              = List();
    std::shared_ptr<ZqCamera::ICameraBuffer> buffer = pool.GetBuffer(list);
    ASSERT_NE(buffer, nullptr);
    // The new buffer goes straight to the caller and does not pass through the queue.
    EXPECT_EQ(pool.QueuedCount(), 0);
}

TEST_F(TinyBufferPoolTest, ABufferWhoseCopyFailsLeavesThePool)
{
    ChiImageList* list = List();
    pool.AllocateBuffer(list);
    // An image larger than the pool's buffers cannot be copied into them.
    KivSim::SimImageList large(Shape(640, 480));
    ChiImageList* largeList = large.List();

    KivTest::NodeLogCapture capture;
    EXPECT_EQ(pool.GetBuffer(largeList), nullptr);
    // The buffer was taken out before the copy failed and is not put back, so five become four.
    EXPECT_EQ(pool.QueuedCount(), 4);
    EXPECT_EQ(Count(capture, NodeLevel::Error, "GetBuffer", "copy chi image to camera buff fail ret = -2"),
              1);
    EXPECT_EQ(Count(capture, NodeLevel::Error, "GetBuffer", "get camera buff from Queue failed"), 1);
}

TEST_F(TinyBufferPoolTest, NoBufferCanBeMadeFromAMissingImage)
{
    ChiImageList* missing = nullptr;
    KivTest::NodeLogCapture capture;
    pool.AllocateBuffer(missing);
    EXPECT_EQ(pool.QueuedCount(), 0);
    // A failed attempt does not end the loop inside the pool: each of the five is tried and logged
    // under its own index.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(Count(capture, NodeLevel::Error, "AllocateBuffer",
                        "initial buffer[" + std::to_string(i) + "] is nullptr"),
                  1);
    }
    // The queue is empty, so the pool tries to make a buffer for this request and fails for the
    // same reason.
    EXPECT_EQ(pool.GetBuffer(missing), nullptr);
    EXPECT_EQ(Count(capture, NodeLevel::Error, "GetBuffer", "new buffer is nullptr"), 1);
}

TEST_F(TinyBufferPoolTest, AnEmptyBufferIsNeverQueued)
{
    ChiImageList* list = List();
    pool.AllocateBuffer(list);
    KivTest::NodeLogCapture capture;
    pool.PutBuffer(nullptr);
    EXPECT_EQ(pool.QueuedCount(), 5);
    EXPECT_EQ(Count(capture, NodeLevel::Warn, "PutBuffer", "empty buffer is not given back"), 1);
    // Every buffer handed out afterwards is a real one.
    for (int i = 0; i < 6; ++i) {
        // Five are queued and six are taken, so the last one comes from growth; a queued null
        // would show up before that.
        EXPECT_NE(pool.GetBuffer(list), nullptr) << i;
    }
}

} // namespace
