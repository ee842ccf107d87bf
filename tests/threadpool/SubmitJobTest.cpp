#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>

#include "feature/threadpool/ThreadPool.h"
#include "tests/support/Gate.h"
#include "tests/threadpool/SubmitJobWithoutExceptions.h"

namespace {

using KivTest::Arrivals;
using KivTest::Gate;

// The same job type is submitted from this file (exceptions on) and from a
// file built without exceptions and RTTI; discarding both must leave each
// future ready, and the one seen by this file must carry broken_promise.
TEST(SubmitJobTest, AbandonedFuturesAreReadyWhateverTheCallerWasBuiltWith)
{
    Gate gate;
    Arrivals started;
    std::atomic<int> ran{0};
    ThreadPool pool(1, 4, false, 8);
    pool.enqueueTask([&] {
        started.Arrive();
        gate.Wait();
    });
    started.WaitFor(1);
    std::future<void> fromPlainCode = SubmitWithoutExceptions(pool, [&ran] { ++ran; });
    std::future<void> fromHere      = pool.SubmitJob(std::function<void()>([&ran] { ++ran; }));
    std::future<bool> flushed       = std::async(std::launch::async, [&pool] { return pool.Flush(); });

    fromPlainCode.wait();
    fromHere.wait();
    gate.Open();
    EXPECT_TRUE(flushed.get());
    EXPECT_EQ(ran, 0);
    try {
        fromHere.get();
        ADD_FAILURE() << "a discarded job reported success";
    } catch (const std::future_error& e) {
        EXPECT_EQ(e.code(), std::make_error_code(std::future_errc::broken_promise));
    }
}

TEST(SubmitJobTest, JobsFromCodeWithoutExceptionsRun)
{
    std::atomic<int> ran{0};
    ThreadPool pool(1, 4, false, 8);
    SubmitWithoutExceptions(pool, [&ran] { ++ran; }).get();
    EXPECT_EQ(ran, 1);
}

} // namespace
