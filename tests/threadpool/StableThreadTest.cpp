/*
 * Drives StableThread through the groups that StableGroup wires but leaves unstarted, so that a
 * test decides which workers run. Work committed to an unstarted thread stays queued, which gives
 * a steal a known victim; calling StealTask from the test then makes one steal at a time. Where
 * workers do run, a Gate holds one inside a task and Arrivals tell the test how far it has come.
 * Results are read after Finalize has joined the worker, or after an arrival or a poll. The rest
 * covers how threads end: finalised, terminated, or destroyed with work still queued.
 */
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <mutex>
#include <vector>

#include "feature/threadpool/StableThread.h"
#include "tests/support/Gate.h"
#include "tests/support/StableGroup.h"

namespace {

using KivTest::Arrivals;
using KivTest::Gate;
using KivTest::PollUntil;
using KivTest::StableGroup;

MyTask Task(std::function<void()> fn)
{
    return MyTask(FunctionWrapper(std::move(fn)));
}

// The expected range counts the following neighbours a thief may take from: all others in groups
// of 2 and 3, but only three in groups of 5 and 8.
struct StealCase {
    int groupSize;
    int thief;
    int expectedRange;
};

class StealRangeTest : public ::testing::TestWithParam<StealCase> {};

TEST_P(StealRangeTest, StealsTheNewerTaskFromTheFollowingNeighboursOnly)
{
    const StealCase& c = GetParam();
    // Each victim gets a new group, since a steal changes the queues and the counts.
    for (int victim = 0; victim < c.groupSize; ++victim) {
        if (victim == c.thief) {
            continue;
        }
        SCOPED_TRACE("victim " + std::to_string(victim));
        // Outlives the group: a thief's last round may still run a task.
        std::vector<int> ran;
        StableGroup group(c.groupSize);
        // Only the thief is started. The victim's own worker would otherwise drain the queue and
        // make the counts below uncertain.
        group[c.thief].Initialize();
        ASSERT_EQ(group[c.thief].GetStealRange(), c.expectedRange);

        // Two tasks are needed because a victim keeps its last pending one.
        group[victim].CommitTask(Task([&ran] { ran.push_back(1); }));
        group[victim].CommitTask(Task([&ran] { ran.push_back(2); }));
        group[c.thief].StealTask();

        // Steps forward from thief to victim, wrapping at the end; adding the size keeps the
        // dividend from going negative. In a group of 5 with thief 3, victim 1 gives (1 - 3 + 5) %
        // 5 = 3, in range, and victim 2 gives 4, out of range.
        const int distance  = (victim - c.thief + c.groupSize) % c.groupSize;
        const bool inRange  = distance <= c.expectedRange;
        const auto expected = inRange ? std::vector<int>({2}) : std::vector<int>();
        EXPECT_EQ(ran, expected);
        EXPECT_EQ(group[victim].GetPendingCount(), inRange ? 1 : 2);
        EXPECT_EQ(group[c.thief].GetTaskCount(), inRange ? 1 : 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Groups, StealRangeTest,
                         ::testing::Values(StealCase{2, 0, 1}, StealCase{2, 1, 1}, StealCase{3, 0, 2},
                                           StealCase{3, 2, 2}, StealCase{5, 0, 3}, StealCase{5, 3, 3},
                                           StealCase{8, 6, 3}));

TEST(StableThreadTest, GroupOfOneNeverStealsAndRunsItsQueueInOrder)
{
    std::vector<int> ran;
    Gate gate;
    StableGroup group(1);
    // Queued before the worker starts, so the worker meets them all at once.
    group[0].CommitTask(Task([&gate] { gate.Wait(); }));
    for (int i = 0; i < 50; ++i) {
        group[0].CommitTask(Task([&ran, i] { ran.push_back(i); }));
    }
    group[0].Initialize();
    EXPECT_EQ(group[0].GetStealRange(), 0);
    gate.Open();
    // Finalize drains the queue and joins the worker, so the vector can be read without a lock.
    group[0].Finalize();
    std::vector<int> expected;
    for (int i = 0; i < 50; ++i) {
        expected.push_back(i);
    }
    EXPECT_EQ(ran, expected);
}

TEST(StableThreadTest, VictimWithOnePendingTaskKeepsIt)
{
    bool ran = false;
    StableGroup group(2);
    group[0].Initialize();
    group[1].CommitTask(Task([&ran] { ran = true; }));
    group[0].StealTask();
    EXPECT_FALSE(ran);
    EXPECT_EQ(group[1].GetPendingCount(), 1);
    EXPECT_EQ(group[0].GetTaskCount(), 0);
}

TEST(StableThreadTest, StealsAtMostOneTaskPerCall)
{
    std::vector<int> ran;
    StableGroup group(3);
    group[0].Initialize();
    // Thread 1 holds 10, 11, 12 and thread 2 holds 20, 21, 22, so each number names its victim and
    // its place in that queue.
    for (int victim : {1, 2}) {
        for (int i = 0; i < 3; ++i) {
            group[victim].CommitTask(Task([&ran, victim, i] { ran.push_back(victim * 10 + i); }));
        }
    }
    group[0].StealTask();
    EXPECT_EQ(ran, std::vector<int>({12}));
    group[0].StealTask();
    EXPECT_EQ(ran, std::vector<int>({12, 11}));
    // Down to one pending task, thread 1 is passed over for thread 2.
    group[0].StealTask();
    EXPECT_EQ(ran, std::vector<int>({12, 11, 22}));
}

TEST(StableThreadTest, IdleWorkerStealsFromABusyNeighbourAndMovesToTheFront)
{
    // Declared before the group, so that the workers are joined before the gate and the counters
    // they use are destroyed.
    Gate gate;
    Arrivals started;
    Arrivals done;
    StableGroup group(2);
    // The group starts in the order 0, 1. With 1 moved ahead, finding 0 in front later can only
    // come from thread 0 moving itself.
    group.m_order.MoveToFront(1);
    // Thread 1 holds three tasks it cannot start on while its first is blocked.
    group[1].CommitTask(Task([&] {
        started.Arrive();
        gate.Wait();
    }));
    group[1].Initialize();
    // Makes sure the blocking task is the one running before the tasks to be stolen are queued.
    started.WaitFor(1);
    group[1].CommitTask(Task([&] { done.Arrive(); }));
    group[1].CommitTask(Task([&] { done.Arrive(); }));
    group[0].Initialize();
    // Thread 0 only wakes for work of its own; afterwards it steals.
    group[0].CommitTask(Task([] {}));
    // The gate is still closed, so this arrival can only come from a task that thread 0 stole.
    done.WaitFor(1);
    EXPECT_TRUE(PollUntil([&] { return group.m_order.Snapshot().front() == 0; }));
    // Its own empty task and at least one stolen task.
    EXPECT_GE(group[0].GetTaskCount(), 2);
    gate.Open();
    done.WaitFor(2);
}

TEST(StableThreadTest, FinalizeOfASleepingThreadReturns)
{
    StableGroup group(1);
    group[0].Initialize();
    EXPECT_NE(group[0].GetThreadId(), std::thread::id());
    // The group's destructor finalises this thread once more, so a second call has to be harmless.
    group[0].Finalize();
    EXPECT_EQ(group[0].GetThreadId(), std::thread::id());
    EXPECT_EQ(group[0].GetTaskCount(), 0);
    EXPECT_FALSE(group[0].IsRunning());
}

TEST(StableThreadTest, FinalizeRunsWhatIsQueuedBeforeItReturns)
{
    Gate gate;
    Arrivals started;
    std::vector<int> ran;
    StableGroup group(1);
    group[0].Initialize();
    group[0].CommitTask(Task([&] {
        started.Arrive();
        gate.Wait();
        ran.push_back(0);
    }));
    started.WaitFor(1);
    group[0].CommitTask(Task([&ran] { ran.push_back(1); }));
    group[0].CommitTask(Task([&ran] { ran.push_back(2); }));
    // Finalize blocks until the queue is drained, and the queue waits for the gate, so it runs on
    // a helper thread while this one opens the gate.
    std::future<void> finalized = std::async(std::launch::async, [&] { group[0].Finalize(); });
    EXPECT_EQ(finalized.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    gate.Open();
    finalized.get();
    EXPECT_EQ(ran, std::vector<int>({0, 1, 2}));
    EXPECT_EQ(group[0].GetPendingCount(), 0);
}

TEST(StableThreadTest, DiscardTaskDestroysQueuedTasksUnrun)
{
    auto token = std::make_shared<int>(0);
    int ran    = 0;
    StableGroup group(1);
    for (int i = 0; i < 3; ++i) {
        group[0].CommitTask(Task([&ran, token] { ++ran; }));
    }
    // One reference here and one in each of the three queued tasks; the count falls back to 1 only
    // if the discarded tasks are really destroyed.
    EXPECT_EQ(token.use_count(), 4);
    group[0].DiscardTask();
    EXPECT_EQ(token.use_count(), 1);
    EXPECT_EQ(ran, 0);
    // Pending stays until finalisation clears it.
    EXPECT_EQ(group[0].GetPendingCount(), 3);
    group[0].Initialize();
    group[0].Finalize();
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(group[0].GetPendingCount(), 0);
}

TEST(StableThreadTest, DestroyingARunningThreadReleasesQueuedTasksAndDoesNotWait)
{
    auto token = std::make_shared<int>(0);
    int ran    = 0;
    {
        // The view and the order are declared before the thread so that they outlive it.
        std::vector<StableThread*> threads;
        ThreadSafeDeQueue<unsigned long, std::mutex> order;
        StableThread thread;
        threads.push_back(&thread);
        thread.SetupGroupOverview(GroupOverview{0, 1, &threads, &order});
        thread.CommitTask(Task([&ran, token] { ++ran; }));
        thread.DiscardTask();
        thread.Initialize();
        thread.CommitTask(Task([&ran, token] { ++ran; }));
        // The worker is asleep or about to run the task; either way the
        // destructor must neither hang nor leak the task.
    }
    // The first task was discarded before the start and cannot run; the second may or may not have
    // run.
    EXPECT_LE(ran, 1);
    EXPECT_EQ(token.use_count(), 1);
}

TEST(StableThreadTest, TerminateWakesASleepingWorker)
{
    StableGroup group(1);
    group[0].Initialize();
    // No work was ever committed, so nothing but Terminate itself can wake the worker. The group's
    // destructor then finalises the terminated thread, which must work as well.
    group[0].Terminate();
    EXPECT_TRUE(group[0].IsStopped());
    EXPECT_EQ(group[0].GetThreadId(), std::thread::id());
}

// Records which of the two callbacks a thread picks for itself.
struct VisitorRecord : IThreadVisitor {
    void OnStableThread(StableThread* thread) override { m_stable.push_back(thread); }
    void OnVariableThread(VariableThread*) override { ++m_variable; }
    std::vector<StableThread*> m_stable;
    int m_variable = 0;
};

TEST(StableThreadTest, VisitorSeesAStableThread)
{
    StableGroup group(1);
    VisitorRecord record;
    group[0].RunThreadVisitor(record);
    EXPECT_EQ(record.m_stable, std::vector<StableThread*>({&group[0]}));
    EXPECT_EQ(record.m_variable, 0);
}

} // namespace
