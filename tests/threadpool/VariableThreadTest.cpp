/*
 * Exercises a worker thread that serves a queue it does not own: how repeated asks use up its idle
 * credit, the order in which it takes tasks, and what discard, commit and a visitor do. Tests that
 * run tasks attach the queue with SetupGroupOverview before Initialize, then follow the worker
 * through gates, arrivals and polling, because its counters change on another thread. The queue is
 * declared ahead of the thread in those tests, so it is destroyed after it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "feature/threadpool/VariableThread.h"
#include "tests/support/Gate.h"

namespace {

using KivTest::Arrivals;
using KivTest::Gate;
using KivTest::PollUntil;

using SharedQueue = VariableThread::SharedQueue;

MyTask Task(std::function<void()> fn, std::unique_ptr<TPriority> priority = nullptr)
{
    return MyTask(FunctionWrapper(std::move(fn)), std::move(priority));
}

TEST(VariableThreadTest, NeverBusyThreadMayBeFreedOnTheTenthAsk)
{
    VariableThread thread;
    for (int i = 1; i <= 9; ++i) {
        EXPECT_FALSE(thread.CanBeFree()) << "ask " << i;
    }
    EXPECT_TRUE(thread.CanBeFree());
}

TEST(VariableThreadTest, StopRequestedThreadIsNotFreedAgain)
{
    VariableThread thread;
    for (int i = 0; i < 9; ++i) {
        ASSERT_FALSE(thread.CanBeFree());
    }
    // The stop comes after nine refused asks, so the next is the tenth, which would otherwise be
    // granted.
    thread.RequestStop();
    EXPECT_FALSE(thread.CanBeFree());
}

TEST(VariableThreadTest, BusyObservationGivesOneCreditBack)
{
    SharedQueue queue;
    VariableThread thread;
    thread.SetupGroupOverview(&queue);
    Gate gate;
    Arrivals started;
    queue.Push(Task([&] {
        started.Arrive();
        gate.Wait();
    }));
    thread.Initialize();
    started.WaitFor(1);

    // Busy at full credit: the credit stays at its ceiling.
    ASSERT_TRUE(thread.IsRunning());
    EXPECT_FALSE(thread.CanBeFree());
    EXPECT_EQ(thread.GetIdleCredit(), VariableThread::kIdleCredit);
    gate.Open();
    // The count and the running flag change on the worker after the gate opens; without this wait
    // the idle asks below could still meet a busy thread.
    ASSERT_TRUE(PollUntil([&] { return thread.GetTaskCount() == 1 && !thread.IsRunning(); }));

    for (int i = 0; i < 5; ++i) {
        ASSERT_FALSE(thread.CanBeFree());
    }
    // One busy observation in between: the thread needs one more idle ask.
    Gate second;
    Arrivals secondStarted;
    queue.Push(Task([&] {
        secondStarted.Arrive();
        second.Wait();
    }));
    secondStarted.WaitFor(1);
    ASSERT_TRUE(thread.IsRunning());
    EXPECT_FALSE(thread.CanBeFree());
    second.Open();
    ASSERT_TRUE(PollUntil([&] { return thread.GetTaskCount() == 2 && !thread.IsRunning(); }));
    // Five idle asks took five credits and the busy one gave one back, leaving four spent; five
    // more make nine, so the sixth is the tenth and succeeds.
    for (int i = 0; i < 5; ++i) {
        EXPECT_FALSE(thread.CanBeFree()) << "idle ask " << i;
    }
    EXPECT_TRUE(thread.CanBeFree());
    thread.Finalize();
    EXPECT_EQ(thread.GetTaskCount(), 0);
}

TEST(VariableThreadTest, ServesTheSharedQueueInPriorityOrder)
{
    SharedQueue queue;
    std::vector<int> ran;
    std::mutex ranMutex;
    auto record = [&](int label) {
        return [&ran, &ranMutex, label] {
            std::lock_guard<std::mutex> lock(ranMutex);
            ran.push_back(label);
        };
    };
    // Queued before the thread starts, so it meets them all at once.
    queue.Push(Task(record(3), std::make_unique<TPriority>(3)));
    queue.Push(Task(record(1), std::make_unique<TPriority>(1)));
    // A task without a priority is expected to run ahead of priority 1, although it is pushed
    // third.
    queue.Push(Task(record(0)));
    queue.Push(Task(record(2), std::make_unique<TPriority>(2)));
    VariableThread thread;
    thread.SetupGroupOverview(&queue);
    thread.Initialize();
    // An empty queue alone would not show that the last task taken has been counted.
    ASSERT_TRUE(PollUntil([&] { return queue.Empty() && thread.GetTaskCount() == 4; }));
    thread.Finalize();
    EXPECT_EQ(ran, std::vector<int>({0, 1, 2, 3}));
}

TEST(VariableThreadTest, DiscardAndCommitRunNothing)
{
    SharedQueue queue;
    auto token = std::make_shared<int>(0);
    int ran    = 0;
    for (int i = 0; i < 3; ++i) {
        queue.Push(Task([&ran, token] { ++ran; }));
    }
    VariableThread thread;
    // No queue is attached yet, so this discard has nothing to act on and the three tasks stay.
    thread.DiscardTask();
    EXPECT_EQ(queue.Size(), 3U);
    thread.SetupGroupOverview(&queue);
    thread.DiscardTask();
    EXPECT_TRUE(queue.Empty());
    // Each queued closure held a copy of the token, four owners in all; one owner left proves that
    // discarding destroyed the closures as well as emptying the queue.
    EXPECT_EQ(token.use_count(), 1);

    MyTask task = Task([&ran, token] { ++ran; });
    thread.CommitTask(std::move(task));
    EXPECT_TRUE(queue.Empty());
    EXPECT_EQ(ran, 0);
}

struct KindRecord : IThreadVisitor {
    void OnStableThread(StableThread*) override { ++m_stable; }
    void OnVariableThread(VariableThread* thread) override { m_variable.push_back(thread); }
    int m_stable = 0;
    std::vector<VariableThread*> m_variable;
};

TEST(VariableThreadTest, VisitorSeesAVariableThread)
{
    VariableThread thread;
    KindRecord record;
    thread.RunThreadVisitor(record);
    EXPECT_EQ(record.m_variable, std::vector<VariableThread*>({&thread}));
    EXPECT_EQ(record.m_stable, 0);
}

} // namespace
