#include "feature/node/KIVNode/TRingBufferQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>
#include <utility>

#include "tests/support/Gate.h"

namespace {

using Kiv::Adapter::Node::TRingBufferQueue;
using KivTest::Gate;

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

// The ring waits through a condition variable that releases the ring's
// mutex while it waits. A push into a full ring, or a pop from an empty one,
// therefore lets go of the mutex for the first time inside its wait. This
// mutex opens the gate armed on the calling thread at that first release.
class ReleaseGateMutex {
public:
    void lock() { m_mutex.lock(); }
    void unlock()
    {
        m_mutex.unlock();
        if (t_gate != nullptr) {
            std::exchange(t_gate, nullptr)->Open();
        }
    }
    static void ArmOnThisThread(Gate& gate) { t_gate = &gate; }

private:
    static thread_local Gate* t_gate;
    std::mutex m_mutex;
};
thread_local Gate* ReleaseGateMutex::t_gate = nullptr;

template <typename T> using ObservedRing = TRingBufferQueue<T, 16, ReleaseGateMutex>;

TEST(TRingBufferQueueTest, SixteenSlotsHoldFifteenAndTheSixteenthPushWaitsForAPop)
{
    ObservedRing<int> ring;
    for (int i = 0; i < 15; ++i) {
        ring.Push(i);
    }
    EXPECT_EQ(ring.Size(), 15);

    Gate released;
    std::atomic<bool> pushed{false};
    std::thread pusher([&] {
        ReleaseGateMutex::ArmOnThisThread(released);
        ring.Push(15);
        pushed = true;
    });
    // The pusher has let go of the mutex: either it waits for room, or it
    // stored the sixteenth element and is on its way out.
    released.Wait();
    EXPECT_EQ(ring.Size(), 15) << "the sixteenth push went into the ring without waiting";
    EXPECT_FALSE(pushed);

    EXPECT_EQ(ring.Pop(0), std::optional<int>(0));
    pusher.join();
    EXPECT_TRUE(pushed);
    EXPECT_EQ(ring.Size(), 15);
    for (int i = 1; i <= 15; ++i) {
        EXPECT_EQ(ring.Pop(0), std::optional<int>(i));
    }
}

TEST(TRingBufferQueueTest, APushDuringAWaitingPopIsReturned)
{
    ObservedRing<int> ring;
    Gate released;
    auto popped = std::async(std::launch::async, [&] {
        ReleaseGateMutex::ArmOnThisThread(released);
        return ring.Pop(60000);
    });
    // The pop found the ring empty and waits; only then comes the push.
    released.Wait();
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
