/*
 * Exercises the pool with real threads: dispatch order, flushing and restarting, elastic threads
 * and their watcher, shutdown, and delivery of results. Gates hold tasks in place and arrival
 * counters report that they have started, which puts the pool into a known state before a check;
 * polling covers changes that happen some time after a task ends. Tests that need the thread
 * order, the shared queue or the recycling steps use ThreadPool::Impl directly, the others go
 * through ThreadPool. Since tasks capture locals by reference, those locals are mostly declared
 * before the pool, whose destruction joins the threads. The parameterised tests at the end repeat
 * submission, destruction and flushing under load.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "feature/threadpool/ThreadPool.h"
#include "feature/threadpool/ThreadPoolImpl.h"
#include "tests/support/Gate.h"

namespace {

using KivTest::Arrivals;
using KivTest::Gate;
using KivTest::PollUntil;

// Wraps a function as a task without a priority, in the form that Impl::EnqueueTask and the shared
// queue take.
MyTask Task(std::function<void()> fn)
{
    return MyTask(FunctionWrapper(std::move(fn)));
}

// Expects a future whose job was destroyed without being run. The zero wait demands that this has
// already happened, and get() uses the future up, so it can be called once per future.
template <typename R> void ExpectBrokenPromise(std::future<R>& future)
{
    ASSERT_EQ(future.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    try {
        future.get();
        ADD_FAILURE() << "a discarded job reported success";
    } catch (const std::future_error& e) {
        EXPECT_EQ(e.code(), std::make_error_code(std::future_errc::broken_promise));
    }
}

// Index of each stable thread by its worker's id.
std::map<std::thread::id, int32_t> IndexByThread(ThreadPool::Impl& impl)
{
    std::map<std::thread::id, int32_t> indices;
    // The lock keeps the list of stable threads unchanged while it is walked.
    KivLock lock(impl.m_stableMutex);
    for (StableThread* thread : impl.m_stableThreads) {
        indices[thread->GetThreadId()] = thread->GetIndex();
    }
    return indices;
}

TEST(ThreadPoolTest, OneStableThreadRunsTasksInSubmissionOrder)
{
    ThreadPool pool(1, 8, false, 8);
    std::vector<int> ran;
    for (int i = 0; i < 200; ++i) {
        // The priorities fall from 200 to 1, so an order by smallest number would run the tasks
        // backwards. The expected result is submission order, which shows that priorities do not
        // reorder tasks given to a stable thread. The vector needs no lock because a single worker
        // writes it.
        pool.enqueueTask([&ran, i] { ran.push_back(i); }, std::make_unique<TPriority>(200 - i));
    }
    // Runs after the others on the same thread, so it also publishes their writes.
    pool.SubmitJob([] {}).get();
    std::vector<int> expected;
    for (int i = 0; i < 200; ++i) {
        expected.push_back(i);
    }
    EXPECT_EQ(ran, expected);
}

TEST(ThreadPoolTest, DispatchIsRoundRobinThenIdleFirst)
{
    // Declared before the pool, which joins the tasks that use them.
    std::mutex ranMutex;
    std::vector<int32_t> ranOn(4, -1);
    // One gate for each of the first three tasks keeps its thread busy until the test lets that
    // thread go.
    Gate gates[3];
    Arrivals started;
    Arrivals fourth;
    ThreadPool::Impl impl(ComputeThreadPoolSizing(3, 3, 8));
    impl.Initialize();
    const std::map<std::thread::id, int32_t> indices = IndexByThread(impl);
    ASSERT_EQ(indices.size(), 3U);

    for (int i = 0; i < 3; ++i) {
        impl.EnqueueTask(Task([&, i] {
            {
                // Guards ranOn, which several workers write. The lock is released before Arrive,
                // so the test can take it as soon as it has been woken. The indices map is not
                // changed after it is built and needs no lock.
                std::lock_guard<std::mutex> lock(ranMutex);
                ranOn[static_cast<size_t>(i)] = indices.at(std::this_thread::get_id());
            }
            started.Arrive();
            gates[i].Wait();
        }));
    }
    // The tasks all block on their gates, so three arrivals mean that three threads are occupied
    // at the same time.
    started.WaitFor(3);
    {
        std::lock_guard<std::mutex> lock(ranMutex);
        EXPECT_EQ(std::vector<int32_t>(ranOn.begin(), ranOn.begin() + 3), std::vector<int32_t>({0, 1, 2}));
    }
    // Each dispatch moves the front to the back: [0, 1, 2], [1, 2, 0], [2, 0, 1], and after the
    // third task [0, 1, 2] again.
    EXPECT_EQ(impl.m_threadOrder.Snapshot(), std::vector<unsigned long>({0, 1, 2}));

    // Thread 1 becomes idle and moves to the front, ahead of 0 and 2, which are still blocked.
    // This happens some time after its task returns, hence the polling.
    gates[1].Open();
    ASSERT_TRUE(PollUntil([&] { return impl.m_threadOrder.Snapshot().front() == 1; }));
    EXPECT_EQ(impl.m_threadOrder.Snapshot(), std::vector<unsigned long>({1, 0, 2}));

    // By rotation alone this task would go to thread 0 and sit behind a closed gate; the idle
    // thread 1 has to get it.
    impl.EnqueueTask(Task([&] {
        {
            std::lock_guard<std::mutex> lock(ranMutex);
            ranOn[3] = indices.at(std::this_thread::get_id());
        }
        fourth.Arrive();
    }));
    fourth.WaitFor(1);
    {
        std::lock_guard<std::mutex> lock(ranMutex);
        EXPECT_EQ(ranOn[3], 1);
    }
    // The two remaining tasks must be let go before the pool is destroyed, because its destruction
    // waits for them.
    gates[0].Open();
    gates[2].Open();
}

TEST(ThreadPoolTest, FlushDiscardsQueuedJobsAndWaitsForTheRunningOne)
{
    Gate gate;
    Arrivals started;
    std::atomic<bool> firstDone{false};
    std::atomic<int> discardedRan{0};
    ThreadPool pool(1, 4, false, 8);
    pool.enqueueTask([&] {
        started.Arrive();
        gate.Wait();
        firstDone = true;
    });
    // Flush must meet a job that is already running; one still queued would be discarded with the
    // others.
    started.WaitFor(1);
    std::future<void> second = pool.SubmitJob([&] { ++discardedRan; });
    std::future<int> third   = pool.SubmitJob([&] {
        ++discardedRan;
        return 3;
    });

    // Flush blocks until the running job ends, and that job waits for a gate opened further down,
    // so the call needs a thread of its own.
    std::future<bool> flushed = std::async(std::launch::async, [&] { return pool.Flush(); });
    // The queued jobs are abandoned while the first one still runs.
    second.wait();
    third.wait();
    // Both queued futures are settled by now, yet Flush has not returned, since the first job is
    // still at the gate.
    EXPECT_EQ(flushed.wait_for(std::chrono::seconds(0)), std::future_status::timeout);

    gate.Open();
    EXPECT_TRUE(flushed.get());
    EXPECT_TRUE(firstDone);
    EXPECT_EQ(discardedRan, 0);
    // Read once the flushing thread is done with the jobs: the sanitizer cannot
    // see the standard library's reference count on the stored error.
    ExpectBrokenPromise(second);
    ExpectBrokenPromise(third);

    // The next task starts the stable thread again.
    std::future<int> after = pool.SubmitJob([](int x) { return x * 2; }, 21);
    EXPECT_EQ(after.get(), 42);
    auto visitorCount = std::make_shared<Arrivals>();
    // Turns each stable thread visited into an arrival. It holds a reference, so the counter must
    // outlive the visit.
    struct Counter : IThreadVisitor {
        explicit Counter(Arrivals& a) : m_arrivals(a) {}
        void OnStableThread(StableThread*) override { m_arrivals.Arrive(); }
        void OnVariableThread(VariableThread*) override {}
        Arrivals& m_arrivals;
    };
    pool.ForeachThread(std::make_shared<Counter>(*visitorCount));
    // The restart after the flush gives exactly one stable thread, with none left over from
    // before.
    EXPECT_EQ(visitorCount->Count(), 1);
}

TEST(ThreadPoolTest, FlushOfAnIdlePoolAndRepeatedFlushesKeepTheOrderAndQueueUsable)
{
    ThreadPool::Impl impl(ComputeThreadPoolSizing(3, 3, 8));
    impl.Initialize();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // The first round flushes a pool that has not had any task; the later ones flush a pool
        // that was restarted by the task of the round before.
        EXPECT_TRUE(impl.Flush());
        EXPECT_FALSE(impl.m_initialized);
        // A flush leaves no stable threads and an empty order, with the shared queue stopped and
        // the pool marked uninitialised.
        EXPECT_EQ(impl.StableThreadCount(), 0U);
        EXPECT_EQ(impl.m_threadOrder.Size(), 0U);
        EXPECT_TRUE(impl.m_taskQueue->IsStopped());

        Arrivals ran;
        // This single task has to bring everything back: the flag, three threads, an order of
        // three entries and a queue that accepts waiting again.
        impl.EnqueueTask(Task([&ran] { ran.Arrive(); }));
        ran.WaitFor(1);
        EXPECT_TRUE(impl.m_initialized);
        EXPECT_EQ(impl.StableThreadCount(), 3U);
        EXPECT_EQ(impl.m_threadOrder.Size(), 3U);
        EXPECT_FALSE(impl.m_taskQueue->IsStopped());
    }
}

TEST(ThreadPoolTest, ConcurrentFirstTasksAfterAFlushStartOneGroup)
{
    constexpr int kCallers = 6;
    ThreadPool::Impl impl(ComputeThreadPoolSizing(3, 3, 8));
    impl.Initialize();
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_TRUE(impl.Flush());
        // The gate lines the callers up so that their first tasks reach the flushed pool at nearly
        // the same moment; thirty rounds vary how they interleave.
        Gate start;
        Arrivals ran;
        std::vector<std::thread> callers;
        for (int i = 0; i < kCallers; ++i) {
            callers.emplace_back([&] {
                start.Wait();
                impl.EnqueueTask(Task([&ran] { ran.Arrive(); }));
            });
        }
        start.Open();
        for (std::thread& t : callers) {
            t.join();
        }
        // All six tasks must run, so none is lost while another caller is starting the group.
        ran.WaitFor(kCallers);
        // If two callers each started a group, there would be six threads instead of three.
        EXPECT_EQ(impl.StableThreadCount(), 3U);
        EXPECT_EQ(impl.m_threadOrder.Size(), 3U);
    }
}

// Keeps the indices in a vector, so the order of the visits and any repeats stay visible.
class CountingVisitor : public IThreadVisitor {
public:
    void OnStableThread(StableThread* thread) override { m_stable.push_back(thread->GetIndex()); }
    void OnVariableThread(VariableThread*) override { ++m_variable; }
    std::vector<int32_t> m_stable;
    int m_variable = 0;
};

TEST(ThreadPoolTest, ForeachThreadVisitsEachStableThreadOnceAndNoVariableThread)
{
    // The maximum equals the hardware count, so nothing is reserved and 8 - 4 = 4 places are free
    // for the two elastic threads added below.
    ThreadPool::Impl impl(ComputeThreadPoolSizing(4, 8, 8));
    impl.Initialize();
    ASSERT_TRUE(impl.AddVariableThread());
    ASSERT_TRUE(impl.AddVariableThread());
    CountingVisitor visitor;
    impl.ForeachThread(visitor);
    EXPECT_EQ(visitor.m_stable, std::vector<int32_t>({0, 1, 2, 3}));
    EXPECT_EQ(visitor.m_variable, 0);
}

TEST(ThreadPoolTest, VariableThreadsStayWithinTheMaximum)
{
    // Six of the eight places belong to stable threads, which leaves room for two elastic ones;
    // the third request must be refused.
    ThreadPool::Impl impl(ComputeThreadPoolSizing(6, 8, 8));
    EXPECT_FALSE(impl.AddVariableThread()) << "no elastic thread before the pool is initialised";
    impl.Initialize();
    EXPECT_TRUE(impl.AddVariableThread());
    EXPECT_TRUE(impl.AddVariableThread());
    EXPECT_FALSE(impl.AddVariableThread());
    EXPECT_EQ(impl.VariableThreadCount(), 2U);
}

TEST(ThreadPoolTest, TryRecycleRetiresInTwoSteps)
{
    ThreadPool::Impl impl(ComputeThreadPoolSizing(1, 8, 8));
    impl.Initialize();
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(impl.AddVariableThread());
    }
    // Copies the stop flags while holding the mutex of the elastic threads, so the list cannot
    // change during the walk. The length of the result also shows how many threads are still kept.
    auto stopFlags = [&impl] {
        std::vector<bool> flags;
        KivLock lock(impl.m_variableMutex);
        for (const std::unique_ptr<VariableThread>& thread : impl.m_variableThreads) {
            flags.push_back(thread->IsStopped());
        }
        return flags;
    };
    // The first call only marks: two of the three threads are told to stop and none is removed, so
    // the result is false. The second removes those two and marks the last one, and the third
    // removes that one. In this sequence the result is true exactly when the count went down,
    // which is why the fourth call, on an empty list, gives false.
    EXPECT_FALSE(impl.TryRecycle());
    EXPECT_EQ(stopFlags(), std::vector<bool>({true, true, false}));
    EXPECT_TRUE(impl.TryRecycle());
    EXPECT_EQ(stopFlags(), std::vector<bool>({true}));
    EXPECT_TRUE(impl.TryRecycle());
    EXPECT_EQ(impl.VariableThreadCount(), 0U);
    EXPECT_FALSE(impl.TryRecycle());
}

TEST(ThreadPoolTest, WatcherAddsElasticThreadsWhileSaturatedAndRetiresThemWhenIdle)
{
    // 64 is above the hardware count of 8, so the maximum becomes 8 - 2 = 6. With four stable
    // threads, two places remain for elastic ones.
    const ThreadPoolSizing sizing = ComputeThreadPoolSizing(4, 64, 8);
    ASSERT_EQ(sizing.maxThreadNum, 6);
    Gate gate;
    Arrivals started;
    ThreadPool::Impl impl(sizing, WatcherTiming{1, 4});
    impl.Initialize();
    // Four tasks held at one gate occupy the four stable threads, which is the saturated state the
    // watcher reacts to.
    for (int i = 0; i < 4; ++i) {
        impl.EnqueueTask(Task([&] {
            started.Arrive();
            gate.Wait();
        }));
    }
    started.WaitFor(4);
    // Started only after the stable threads are all busy, so the watcher finds a saturated pool
    // from its first look.
    impl.StartWatcher();
    // Highest count seen in any sample. It is kept across both loops so that a brief excess is not
    // forgotten when the count drops again.
    size_t most = 0;
    ASSERT_TRUE(PollUntil([&] {
        most = std::max(most, impl.VariableThreadCount());
        return impl.VariableThreadCount() == 2;
    }));
    // Further saturated rounds find no room for a third. Nothing feeds the
    // shared queue, so idle elastic threads also retire and are replaced
    // meanwhile; the count never passes the room left by the stable group.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    while (std::chrono::steady_clock::now() < until) {
        most = std::max(most, impl.VariableThreadCount());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(most, 2U);

    // With the stable threads free again the pool is no longer saturated, so retired elastic
    // threads are not replaced and the count falls to zero.
    gate.Open();
    EXPECT_TRUE(PollUntil([&] { return impl.VariableThreadCount() == 0; }));
    impl.StopWatcher();
}

TEST(ThreadPoolTest, WatcherServesABacklogInTheSharedQueue)
{
    Arrivals ran;
    ThreadPool::Impl impl(ComputeThreadPoolSizing(1, 4, 8), WatcherTiming{1, 4});
    impl.Initialize();
    // Goes straight into the shared queue, past EnqueueTask and its dispatch to the stable thread,
    // so the watcher finds a backlog there.
    impl.m_taskQueue->Push(Task([&ran] { ran.Arrive(); }));
    impl.StartWatcher();
    ran.WaitFor(1);
    // The watcher may have added more than one thread by now, up to 4 - 1 = 3, so only the lower
    // bound is checked.
    EXPECT_GE(impl.VariableThreadCount(), 1U);
}

TEST(ThreadPoolTest, PublicPoolWithWatcherStopsOnDestruction)
{
    std::atomic<int> ran{0};
    {
        // The third argument turns the watcher on, so leaving this scope has to end the watcher as
        // well as the workers.
        ThreadPool pool(2, 8, true, 8);
        for (int i = 0; i < 10; ++i) {
            pool.enqueueTask([&ran] { ++ran; });
        }
        EXPECT_FALSE(pool.TryRecycle());
    }
    // Read after the pool is gone: destruction must have let all ten tasks finish.
    EXPECT_EQ(ran, 10);
}

TEST(ThreadPoolTest, DestructionRunsTasksQueuedOnTheStableThread)
{
    std::vector<int> ran;
    Gate gate;
    Arrivals started;
    auto pool = std::make_unique<ThreadPool>(1, 4, false, 8);
    // Holds the only worker, so that the next two tasks are still queued behind it when they are
    // added.
    pool->enqueueTask([&] {
        started.Arrive();
        gate.Wait();
        ran.push_back(0);
    });
    started.WaitFor(1);
    pool->enqueueTask([&ran] { ran.push_back(1); });
    pool->enqueueTask([&ran] { ran.push_back(2); });
    // Destruction waits for the held task, so it runs on another thread while this one opens the
    // gate.
    std::future<void> destroyed = std::async(std::launch::async, [&pool] { pool.reset(); });
    gate.Open();
    // Returns after the worker has been joined, so the plain vector can be read below without a
    // lock.
    destroyed.get();
    EXPECT_EQ(ran, std::vector<int>({0, 1, 2}));
}

TEST(ThreadPoolTest, TaskMayEnqueueWhileThePoolShutsDown)
{
    Gate gate;
    Arrivals started;
    std::future<int> followUp;
    std::mutex followUpMutex;
    auto pool       = std::make_unique<ThreadPool>(2, 4, false, 8);
    // The task needs a plain pointer because reset() clears the unique_ptr before it deletes the
    // pool, while the task may still be submitting to it.
    ThreadPool* raw = pool.get();
    pool->enqueueTask([&] {
        started.Arrive();
        gate.Wait();
        std::future<int> f = raw->SubmitJob([] { return 1; });
        std::lock_guard<std::mutex> lock(followUpMutex);
        followUp = std::move(f);
    });
    started.WaitFor(1);
    std::future<void> destroyed = std::async(std::launch::async, [&pool] { pool.reset(); });
    gate.Open();
    destroyed.get();
    std::lock_guard<std::mutex> lock(followUpMutex);
    // A valid future shows that the held task did run and got through its SubmitJob call during
    // shutdown.
    ASSERT_TRUE(followUp.valid());
    // Run by its thread's last round or released with it; never left pending.
    ASSERT_EQ(followUp.wait_for(std::chrono::seconds(0)), std::future_status::ready);
}

TEST(ThreadPoolTest, SubmitJobDeliversResultsArgumentsAndExceptions)
{
    ThreadPool pool(2, 4, false, 8);
    std::future<std::string> text = pool.SubmitJob(
        [](const std::string& a, int n) { return a + std::to_string(n); }, std::string("frame-"), 7);
    EXPECT_EQ(text.get(), "frame-7");

    // One worker means that the job submitted next runs after the throwing one, on the same
    // thread.
    ThreadPool single(1, 4, false, 8);
    std::future<int> failing =
        single.SubmitJob([]() -> int { throw std::runtime_error("transform failed"); });
    // The worker survives the throwing job. Waiting for the next job first also
    // lets the worker drop its share of the exception before this thread reads
    // it (the sanitizer cannot see the standard library's own reference count).
    EXPECT_EQ(single.SubmitJob([] { return 5; }).get(), 5);
    try {
        // The exception is carried by the future and thrown again here, in the thread that asks
        // for the result.
        failing.get();
        ADD_FAILURE() << "the job's exception was lost";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "transform failed");
    }
}

struct LoadCase {
    unsigned int stableThreads;
    int producers;
    int tasksPerProducer;
};

class ThreadPoolLoadTest : public ::testing::TestWithParam<LoadCase> {};

TEST_P(ThreadPoolLoadTest, EveryTaskRunsExactlyOnce)
{
    const LoadCase& c = GetParam();
    const int total   = c.producers * c.tasksPerProducer;
    // One counter for each task: a lost task shows as 0 and a repeated one as 2, which a plain
    // total could hide if both happened.
    std::vector<std::atomic<int>> runs(static_cast<size_t>(total));
    std::atomic<int> done{0};
    // Giving 64 for both the maximum and the hardware count avoids the reserve and keeps the
    // stable count from the case on any machine.
    ThreadPool pool(c.stableThreads, 64, false, 64);
    std::vector<std::thread> producers;
    for (int p = 0; p < c.producers; ++p) {
        // p is copied because the loop goes on changing it while the producers run.
        producers.emplace_back([&, p] {
            for (int i = 0; i < c.tasksPerProducer; ++i) {
                // Gives each task its own slot: with 2000 tasks per producer, producer 1 and i = 5
                // use slot 2005.
                const size_t slot = static_cast<size_t>(p * c.tasksPerProducer + i);
                pool.enqueueTask([&runs, &done, slot] {
                    // Counted before done, so when done reaches the total the slots already hold
                    // their counts.
                    runs[slot].fetch_add(1);
                    done.fetch_add(1);
                });
            }
        });
    }
    for (std::thread& t : producers) {
        t.join();
    }
    ASSERT_TRUE(PollUntil([&] { return done.load() == total; }));
    for (int i = 0; i < total; ++i) {
        ASSERT_EQ(runs[static_cast<size_t>(i)].load(), 1) << "task " << i;
    }
}

// Each case comes to 6000 tasks, spread over different numbers of workers and producers.
INSTANTIATE_TEST_SUITE_P(ThreadCounts, ThreadPoolLoadTest,
                         ::testing::Values(LoadCase{1, 3, 2000}, LoadCase{2, 3, 2000}, LoadCase{4, 4, 1500},
                                           LoadCase{8, 4, 1500}));

class ThreadPoolShutdownTest : public ::testing::TestWithParam<unsigned int> {};

TEST_P(ThreadPoolShutdownTest, DestroyingRightAfterEnqueueingRunsEveryQueuedTask)
{
    for (int round = 0; round < 20; ++round) {
        // Declared outside the pool's scope, because tasks still update it while the pool is being
        // destroyed.
        std::atomic<int> ran{0};
        {
            ThreadPool pool(GetParam(), 64, false, 64);
            // There is no wait between the last enqueue and the end of the scope, so destruction
            // usually meets a queue that still holds tasks.
            for (int i = 0; i < 50; ++i) {
                pool.enqueueTask([&ran] { ++ran; });
            }
        }
        ASSERT_EQ(ran, 50) << "round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(ThreadCounts, ThreadPoolShutdownTest, ::testing::Values(1U, 2U, 4U));

class ThreadPoolFlushLoadTest : public ::testing::TestWithParam<unsigned int> {};

TEST_P(ThreadPoolFlushLoadTest, FlushUnderLoadRunsOrAbandonsEveryJob)
{
    ThreadPool pool(GetParam(), 64, false, 64);
    std::vector<std::future<void>> futures;
    std::atomic<int> ran{0};
    std::atomic<bool> producing{true};
    // Flushes over and over during submission, so SubmitJob meets the pool running, stopping and
    // restarting.
    std::thread flusher([&] {
        while (producing) {
            pool.Flush();
            std::this_thread::yield();
        }
    });
    for (int i = 0; i < 3000; ++i) {
        futures.push_back(pool.SubmitJob([&ran] { ++ran; }));
    }
    producing = false;
    flusher.join();
    // Settles what was submitted after the flusher's last round. It has to follow the join and the
    // end of submission, or some futures below could still be pending.
    pool.Flush();
    int abandoned = 0;
    for (std::future<void>& f : futures) {
        // After the final flush a job has either run or been dropped, so no future may need a
        // wait.
        ASSERT_EQ(f.wait_for(std::chrono::seconds(0)), std::future_status::ready);
        try {
            f.get();
        } catch (const std::future_error& e) {
            ASSERT_EQ(e.code(), std::make_error_code(std::future_errc::broken_promise));
            ++abandoned;
        }
    }
    // Each job must be counted once, as run or as abandoned. A job that ran and still reported a
    // broken promise would push the sum above 3000.
    EXPECT_EQ(ran + abandoned, 3000);
}

INSTANTIATE_TEST_SUITE_P(ThreadCounts, ThreadPoolFlushLoadTest, ::testing::Values(1U, 2U, 4U));

} // namespace
