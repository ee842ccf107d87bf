/*
 * Exercises a fixed-capacity queue whose element type and slot count are template arguments, first
 * from one thread and then with a second thread at the other end. Pop takes a wait limit and
 * yields an empty optional when nothing arrives within it, while Push blocks as long as the ring
 * is full. One slot stays free, so N slots hold N - 1 elements.
 */
#include "feature/node/KIVNode/TRingBufferQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace {

using Kiv::Adapter::Node::TRingBufferQueue;

TEST(TRingBufferQueueTest, PopsInPushOrderAndTimesOutWhenEmpty)
{
    TRingBufferQueue<int, 16> ring;
    ring.Push(1);
    ring.Push(2);
    EXPECT_EQ(ring.Size(), 2);
    EXPECT_EQ(ring.Pop(20), std::optional<int>(1));
    EXPECT_EQ(ring.Pop(20), std::optional<int>(2));
    EXPECT_EQ(ring.Pop(20), std::nullopt);
    EXPECT_EQ(ring.Size(), 0);
}

TEST(TRingBufferQueueTest, WrapsAroundItsSlots)
{
    // Twenty pushes pass through four slots with at most two elements held, so no push waits and
    // each slot is reused five times.
    TRingBufferQueue<int, 4> ring;
    for (int round = 0; round < 10; ++round) {
        ring.Push(round);
        ring.Push(round + 100);
        EXPECT_EQ(ring.Pop(0), std::optional<int>(round));
        EXPECT_EQ(ring.Pop(0), std::optional<int>(round + 100));
    }
}

TEST(TRingBufferQueueTest, SixteenSlotsHoldFifteenAndTheSixteenthPushWaitsForAPop)
{
    TRingBufferQueue<int, 16> ring;
    for (int i = 0; i < 15; ++i) {
        ring.Push(i);
    }
    EXPECT_EQ(ring.Size(), 15);

    std::atomic<bool> pushed{false};
    std::thread pusher([&] {
        ring.Push(15);
        pushed = true;
    });
    // The pusher cannot finish before room is made; the pop below makes it.
    EXPECT_EQ(ring.Pop(20), std::optional<int>(0));
    pusher.join();
    EXPECT_TRUE(pushed);
    EXPECT_EQ(ring.Size(), 15);
    // The late push landed behind the earlier ones, so 1 to 15 come out in order.
    for (int i = 1; i <= 15; ++i) {
        EXPECT_EQ(ring.Pop(0), std::optional<int>(i));
    }
}

TEST(TRingBufferQueueTest, APushDuringAWaitingPopIsReturned)
{
    TRingBufferQueue<int, 16> ring;
    // Either order passes: the push may come before the pop or during its wait.
    auto popped = std::async(std::launch::async, [&] { return ring.Pop(60000); });
    ring.Push(42);
    EXPECT_EQ(popped.get(), std::optional<int>(42));
}

TEST(TRingBufferQueueTest, DestructionReleasesHeldElements)
{
    auto element = std::make_shared<int>(7);
    {
        TRingBufferQueue<std::shared_ptr<int>, 16> ring;
        ring.Push(element);
        ring.Push(element);
        // Three owners: the local pointer and two copies in the ring.
        EXPECT_EQ(element.use_count(), 3);
    }
    EXPECT_EQ(element.use_count(), 1);
}

} // namespace
