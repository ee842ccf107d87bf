// The stand-in call clock counts a thread's time inside stand-in calls once,
// however deeply they nest, and nothing while it is off; each thread has its own.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>

#include "sim/framework/SimCallClock.h"

namespace {

using KivSim::SimCallClock;

// A stand-in that another stand-in calls.
void AnotherStandInCall()
{
    KIVSIM_TIMED_CALL();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

class CallClock : public ::testing::Test {
protected:
    void TearDown() override { SimCallClock::Enable(false); }
};

TEST_F(CallClock, CountsNothingWhileOff)
{
    SimCallClock::Enable(false);
    const int64_t before = SimCallClock::ThreadNanos();
    {
        KIVSIM_TIMED_CALL();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(SimCallClock::ThreadNanos(), before);
}

TEST_F(CallClock, NestedCallsCountOnceAndOnlyOnTheirThread)
{
    SimCallClock::Enable(true);
    const int64_t before = SimCallClock::ThreadNanos();
    const auto start     = std::chrono::steady_clock::now();
    {
        KIVSIM_TIMED_CALL();
        AnotherStandInCall();
    }
    const int64_t outside =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
            .count();
    const int64_t counted = SimCallClock::ThreadNanos() - before;
    EXPECT_GE(counted, 2'000'000);
    EXPECT_LE(counted, outside) << "the inner call was counted again";

    int64_t other = -1;
    std::thread([&other] { other = SimCallClock::ThreadNanos(); }).join();
    EXPECT_EQ(other, 0);
}

} // namespace
