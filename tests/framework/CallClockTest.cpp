// The stand-in call clock counts a thread's time inside stand-in calls once,
// however deeply they nest, and its outermost scopes, nothing while it is off and nothing of a marked
// wait for another thread, a contended stand-in lock included, once however
// the waits nest; each thread has its own.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <thread>

#include "sim/framework/SimCallClock.h"

namespace {

using KivSim::SimCallClock;

// Runs on this thread's CPU until its CPU clock has moved `nanos`.
void Spin(int64_t nanos)
{
    const int64_t start = SimCallClock::ThreadCpuNow();
    while (SimCallClock::ThreadCpuNow() - start < nanos) {
    }
}

// A stand-in that another stand-in calls.
void AnotherStandInCall()
{
    KIVSIM_TIMED_CALL();
    Spin(2'000'000);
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

// Each outermost scope is counted once, so that a caller can take what the
// measuring cost off its figure; switching the clock on times that cost
// without leaving its empty scopes in the thread's counts.
TEST_F(CallClock, CountsOutermostScopesAndCalibratesWithoutTrace)
{
    const int64_t nanosBefore  = SimCallClock::ThreadNanos();
    const int64_t scopesBefore = SimCallClock::ThreadScopes();
    SimCallClock::Enable(true);
    EXPECT_EQ(SimCallClock::ThreadNanos(), nanosBefore);
    EXPECT_EQ(SimCallClock::ThreadScopes(), scopesBefore);
    EXPECT_GT(SimCallClock::ScopeOverheadNanos(), 0) << "reading the clock costs something";
    EXPECT_GT(SimCallClock::CpuReadNanos(), 0);

    {
        KIVSIM_TIMED_CALL();
        AnotherStandInCall();
    }
    {
        KIVSIM_TIMED_CALL();
    }
    EXPECT_EQ(SimCallClock::ThreadScopes() - scopesBefore, 2) << "a nested scope was counted";

    SimCallClock::Enable(false);
    {
        KIVSIM_TIMED_CALL();
    }
    EXPECT_EQ(SimCallClock::ThreadScopes() - scopesBefore, 2) << "a scope was counted while off";
}

// A stand-in that waits for another thread: what it runs is counted, its
// marked wait is not, and what the other thread runs is counted on neither.
TEST_F(CallClock, BlockedTimeIsNotCounted)
{
    SimCallClock::Enable(true);
    const int64_t before = SimCallClock::ThreadNanos();
    int64_t worker       = -1;
    {
        KIVSIM_TIMED_CALL();
        Spin(1'000'000);
        std::thread other([&worker] {
            Spin(40'000'000);
            worker = SimCallClock::ThreadNanos();
        });
        KIVSIM_BLOCKED_WAIT();
        other.join();
    }
    const int64_t counted = SimCallClock::ThreadNanos() - before;
    EXPECT_GE(counted, 1'000'000);
    EXPECT_LT(counted, 20'000'000) << "the wait for the worker was counted";
    EXPECT_EQ(worker, 0);
}

// A stand-in that finds its mutex held by another thread for 40 ms: the
// sleep on it is a marked wait.
TEST_F(CallClock, ContendedStandInLockIsAMarkedWait)
{
    SimCallClock::Enable(true);
    KivMutex mutex;
    std::promise<void> held;
    std::thread holder([&mutex, &held] {
        const KivLock lock(mutex);
        held.set_value();
        Spin(40'000'000);
    });
    held.get_future().wait();
    const int64_t before = SimCallClock::ThreadNanos();
    {
        KIVSIM_TIMED_CALL();
        Spin(1'000'000);
        const KivSim::SimLock lock(mutex);
    }
    holder.join();
    const int64_t counted = SimCallClock::ThreadNanos() - before;
    EXPECT_GE(counted, 1'000'000);
    EXPECT_LT(counted, 20'000'000) << "the sleep on the held lock was counted";
}

// A marked wait inside another (a contended lock taken while waiting)
// leaves the blocked time out once: taken out twice, the stand-in's own
// millisecond would come out below zero.
TEST_F(CallClock, NestedWaitsAreLeftOutOnce)
{
    SimCallClock::Enable(true);
    const int64_t before = SimCallClock::ThreadNanos();
    {
        KIVSIM_TIMED_CALL();
        Spin(1'000'000);
        KIVSIM_BLOCKED_WAIT();
        const SimCallClock::Wait inner;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    const int64_t counted = SimCallClock::ThreadNanos() - before;
    EXPECT_GE(counted, 1'000'000) << "the nested wait was taken off twice";
    EXPECT_LT(counted, 20'000'000) << "the wait was counted";
}

} // namespace
