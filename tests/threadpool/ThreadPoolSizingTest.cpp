/*
 * Checks how requested thread counts are fitted to the hardware, and that pools started with such
 * numbers have the expected stable threads and can run a job. One table of cases drives the
 * computation alone; a second builds real pools with a given hardware count and counts their
 * threads through a visitor. Two single tests cover a maximum taken from the machine and a pool
 * with no stable thread, whose job must end as a broken promise.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <set>
#include <thread>

#include "feature/threadpool/StableThread.h"
#include "feature/threadpool/ThreadPool.h"
#include "feature/threadpool/ThreadPoolImpl.h"
#include "feature/threadpool/VariableThread.h"

namespace {

// The first three fields are the inputs and the last two the expected results. The inputs are
// unsigned and the results signed, so the table can also probe wrapping and the change of type.
struct SizingCase {
    unsigned int hardware;
    unsigned int stable;
    unsigned int max;
    int32_t expectedMax;
    int32_t expectedStable;
};

class ThreadPoolSizingTest : public ::testing::TestWithParam<SizingCase> {};

TEST_P(ThreadPoolSizingTest, AppliesTheHardwareReserveWithoutWrapping)
{
    const SizingCase& c           = GetParam();
    // The function takes stable, maximum, hardware, while the cases list the hardware first.
    const ThreadPoolSizing sizing = ComputeThreadPoolSizing(c.stable, c.max, c.hardware);
    EXPECT_EQ(sizing.maxThreadNum, c.expectedMax);
    EXPECT_EQ(sizing.stableThreadNum, c.expectedStable);
}

constexpr unsigned int kUintMax = std::numeric_limits<unsigned int>::max();
constexpr int32_t kInt32Max     = std::numeric_limits<int32_t>::max();

// The reserve is two threads and applies when the maximum asked for exceeds the hardware count.
// For {8, 4, 64} the maximum becomes 8 - 2 = 6 and the 4 stable threads fit; for {4, 8, 64} it
// becomes 2, which also cuts the stable count to 2. The last two cases exceed the signed range and
// must end at its top instead of turning negative.
INSTANTIATE_TEST_SUITE_P(Cases, ThreadPoolSizingTest,
                         ::testing::Values(SizingCase{8, 4, 64, 6,
                                                      4}, // above the hardware: count minus the reserve
                                           SizingCase{8, 1, 8, 8, 1}, // at the hardware count: no reserve
                                           SizingCase{16, 20, 12, 12, 12}, // stable capped by the maximum
                                           SizingCase{4, 8, 64, 2, 2}, // stable capped by the reduced maximum
                                           SizingCase{3, 2, 4, 1, 1},  // the reserve would leave nothing
                                           SizingCase{2, 1, 4, 1, 1},  // the reserve would leave nothing
                                           SizingCase{1, 1, 4, 1, 1},  // the subtraction would wrap
                                           SizingCase{0, 1, 4, 1, 1},  // the machine reports no count
                                           SizingCase{8, 0, 8, 8, 0},  // asked for no stable thread
                                           SizingCase{kUintMax, 1, kUintMax, kInt32Max, 1},
                                           SizingCase{kUintMax, kUintMax, kUintMax, kInt32Max, kInt32Max}));

// Counts visits and collects indices separately: a thread visited twice, or two threads sharing an
// index, makes the set smaller than the visit count.
class CountingVisitor : public IThreadVisitor {
public:
    void OnStableThread(StableThread* thread) override
    {
        ++m_stableVisits;
        m_indices.insert(thread->GetIndex());
    }
    void OnVariableThread(VariableThread*) override { ++m_variableVisits; }

    int m_stableVisits   = 0;
    int m_variableVisits = 0;
    std::set<int32_t> m_indices;
};

struct PoolCase {
    unsigned int hardware;
    unsigned int stable;
    unsigned int max;
    int expectedStable;
};

class ThreadPoolStartTest : public ::testing::TestWithParam<PoolCase> {};

TEST_P(ThreadPoolStartTest, StartsTheSizedStableGroupAndRunsWork)
{
    const PoolCase& c = GetParam();
    // The last argument stands in for the machine's own count, so small machines can be tested on
    // any host.
    ThreadPool pool(c.stable, c.max, false, c.hardware);
    auto visitor = std::make_shared<CountingVisitor>();
    pool.ForeachThread(visitor);
    EXPECT_EQ(visitor->m_stableVisits, c.expectedStable);
    EXPECT_EQ(static_cast<int>(visitor->m_indices.size()), c.expectedStable);
    EXPECT_EQ(visitor->m_variableVisits, 0);
    // A small machine must not leave the pool without a worker.
    std::future<int> answer = pool.SubmitJob([] { return 42; });
    EXPECT_EQ(answer.get(), 42);
}

// In {8, 8, 64, 6} the eight stable threads asked for are cut to 8 - 2 = 6, and in {1, 3, 8, 1}
// three are cut to the single one that must remain.
INSTANTIATE_TEST_SUITE_P(Cases, ThreadPoolStartTest,
                         ::testing::Values(PoolCase{8, 4, 64, 4}, PoolCase{2, 1, 4, 1}, PoolCase{1, 3, 8, 1},
                                           PoolCase{0, 1, 4, 1}, PoolCase{8, 8, 64, 6}));

TEST(ThreadPoolCreationTest, NodeConfigurationHasOneStableThread)
{
    // The maximum varies with the machine that runs the test, but the single stable thread and its
    // index 0 must not.
    ThreadPool pool(1, std::thread::hardware_concurrency(), false);
    auto visitor = std::make_shared<CountingVisitor>();
    pool.ForeachThread(visitor);
    EXPECT_EQ(visitor->m_stableVisits, 1);
    EXPECT_EQ(visitor->m_indices, std::set<int32_t>({0}));
}

TEST(ThreadPoolCreationTest, PoolWithoutStableThreadsAbandonsWhatItCannotRun)
{
    ThreadPool pool(0, 8, false, 8);
    bool ran               = false;
    std::future<void> done = pool.SubmitJob([&ran] { ran = true; });
    // With no thread to take the job, its promise is already dropped when SubmitJob returns, so
    // the future is ready without any wait.
    ASSERT_EQ(done.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    try {
        done.get();
        ADD_FAILURE() << "an undispatched job reported success";
    } catch (const std::future_error& e) {
        EXPECT_EQ(e.code(), std::make_error_code(std::future_errc::broken_promise));
    }
    EXPECT_FALSE(ran);
}

} // namespace
