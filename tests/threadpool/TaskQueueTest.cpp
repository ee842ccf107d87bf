/*
 * Checks a blocking priority queue of tasks, a lock-guarded deque that holds an order of values,
 * and a move-only style callable wrapper. Task closures append a label to a vector, so the order
 * in which popped tasks are run can be read back as a list of numbers. The queue tests use an
 * hour-long limit where a stop or a push has to end the wait, and a short one where the time-out
 * itself is expected. The deque is tried with short hand-made sequences and with a long seeded run
 * against std::deque. Owner counts of a shared_ptr captured by a closure show when that closure is
 * destroyed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include "feature/threadpool/FunctionWrapper.h"
#include "feature/threadpool/MyTask.h"
#include "feature/threadpool/TPriorityQueue.h"
#include "feature/threadpool/ThreadSafeDeQueue.h"

namespace {

using TaskQueue = TPriorityQueue<MyTask, MyTask::PriorityCompare, std::mutex>;

// A task that appends its label to a shared log when run.
MyTask LabelledTask(std::vector<int>& log, int label, std::unique_ptr<TPriority> priority)
{
    // The closure holds a reference to log and a copy of label, so log must outlive any run of the
    // task.
    return MyTask(FunctionWrapper([&log, label] { log.push_back(label); }), std::move(priority));
}

TEST(PriorityCompareTest, TaskWithoutPriorityRanksBeforeNumberedOnes)
{
    std::vector<int> log;
    MyTask none = LabelledTask(log, 0, nullptr);
    MyTask one  = LabelledTask(log, 1, std::make_unique<TPriority>(1));
    MyTask::PriorityCompare compare;
    // The comparator is the heap's less-than: "a is below b".
    EXPECT_TRUE(compare(one, none));
    EXPECT_FALSE(compare(none, one));
    MyTask other = LabelledTask(log, 2, nullptr);
    // Two tasks without priority are equivalent, so neither may rank below the other; a heap needs
    // this strict ordering to stay consistent.
    EXPECT_FALSE(compare(none, other));
    EXPECT_FALSE(compare(other, none));
}

TEST(TPriorityQueueTest, PopsTaskWithoutPriorityFirst)
{
    std::vector<int> log;
    TaskQueue queue;
    queue.Push(LabelledTask(log, 1, std::make_unique<TPriority>(1)));
    // Pushed second on purpose: a queue that went by arrival would hand out label 1 first.
    queue.Push(LabelledTask(log, 0, nullptr));
    std::optional<MyTask> first = queue.Pop(20);
    ASSERT_TRUE(first.has_value());
    (*first)();
    EXPECT_EQ(log, std::vector<int>({0}));
}

TEST(TPriorityQueueTest, PopsSmallestNumberFirstAndDependentsAfterTheirDependencies)
{
    std::vector<int> log;
    TaskQueue queue;
    TPriority base(2);
    // This priority gets no number of its own. Its place follows from depending on base, which is
    // 2, so the task is labelled 3 and expected after label 2 and before label 4.
    auto dependent = std::make_unique<TPriority>();
    ASSERT_TRUE(dependent->AddPriorityDependency(&base));
    queue.Push(LabelledTask(log, 5, std::make_unique<TPriority>(5)));
    queue.Push(LabelledTask(log, 3, std::move(dependent)));
    queue.Push(LabelledTask(log, 1, std::make_unique<TPriority>(1)));
    queue.Push(LabelledTask(log, 0, nullptr));
    queue.Push(LabelledTask(log, 4, std::make_unique<TPriority>(4)));
    queue.Push(LabelledTask(log, 2, std::make_unique<TPriority>(2)));
    EXPECT_EQ(queue.Size(), 6U);
    // Pop(0) gives an empty optional once nothing is left, and that ends the loop without a wait.
    while (std::optional<MyTask> task = queue.Pop(0)) {
        (*task)();
    }
    EXPECT_EQ(log, std::vector<int>({0, 1, 2, 3, 4, 5}));
    EXPECT_TRUE(queue.Empty());
}

TEST(TPriorityQueueTest, PopTimesOutOnAnEmptyQueue)
{
    TaskQueue queue;
    EXPECT_FALSE(queue.Pop(20).has_value());
    // A time-out and a stop both give an empty result; IsStopped is what tells them apart.
    EXPECT_FALSE(queue.IsStopped());
}

TEST(TPriorityQueueTest, PopOnAStoppedEmptyQueueDoesNotWait)
{
    TaskQueue queue;
    queue.Stop();
    // An hour-long wait would run into the test's time-out.
    EXPECT_FALSE(queue.Pop(3600 * 1000).has_value());
    EXPECT_TRUE(queue.IsStopped());
}

TEST(TPriorityQueueTest, StoppedQueueStillHandsOutWhatItHolds)
{
    std::vector<int> log;
    TaskQueue queue;
    queue.Push(LabelledTask(log, 7, nullptr));
    queue.Stop();
    // Stopping ends the waiting, not the delivery: the held task still comes out, and only the
    // next Pop comes back empty.
    std::optional<MyTask> task = queue.Pop(3600 * 1000);
    ASSERT_TRUE(task.has_value());
    (*task)();
    EXPECT_EQ(log, std::vector<int>({7}));
    EXPECT_FALSE(queue.Pop(3600 * 1000).has_value());
}

TEST(TPriorityQueueTest, RestartMakesPopWaitAgain)
{
    std::vector<int> log;
    TaskQueue queue;
    queue.Stop();
    queue.Restart();
    EXPECT_FALSE(queue.IsStopped());
    // The push may land before or during the Pop below, and both orders must deliver the task. Had
    // Restart left the queue stopped, Pop could return empty before the producer got there.
    std::thread producer([&] { queue.Push(LabelledTask(log, 9, nullptr)); });
    std::optional<MyTask> task = queue.Pop(3600 * 1000);
    producer.join();
    ASSERT_TRUE(task.has_value());
    (*task)();
    EXPECT_EQ(log, std::vector<int>({9}));
}

TEST(TPriorityQueueTest, WaitingPopWakesOnStop)
{
    TaskQueue queue;
    // The stop may come before Pop starts to wait or while it waits; in either case Pop must
    // return long before the hour is over.
    std::thread stopper([&] { queue.Stop(); });
    EXPECT_FALSE(queue.Pop(3600 * 1000).has_value());
    stopper.join();
}

TEST(TPriorityQueueTest, DestroyingTheQueueReleasesTasksUnrun)
{
    bool ran   = false;
    auto token = std::make_shared<int>(0);
    {
        TaskQueue queue;
        queue.Push(MyTask(FunctionWrapper([&ran, token] { ran = true; })));
        // One owner is this test and the other is the closure in the queue, so moving the task in
        // left no second copy of the callable behind.
        EXPECT_EQ(token.use_count(), 2);
    }
    EXPECT_FALSE(ran);
    EXPECT_EQ(token.use_count(), 1);
}

TEST(ThreadSafeDeQueueTest, FrontMovesToBackAndIdleMovesToFront)
{
    ThreadSafeDeQueue<unsigned long, std::mutex> order;
    // An empty order has no front to rotate and reports that with an empty optional.
    EXPECT_FALSE(order.GetFrontMoveToBack().has_value());
    for (unsigned long i = 0; i < 3; ++i) {
        order.PushBack(i);
    }
    // Rotation returns the old front: [0, 1, 2] gives 0 and becomes [1, 2, 0].
    EXPECT_EQ(order.GetFrontMoveToBack(), std::optional<unsigned long>(0));
    EXPECT_EQ(order.Snapshot(), std::vector<unsigned long>({1, 2, 0}));
    // Taking 2 out of the middle leaves the others in their relative order, so [1, 2, 0] becomes
    // [2, 1, 0].
    order.MoveToFront(2);
    EXPECT_EQ(order.Snapshot(), std::vector<unsigned long>({2, 1, 0}));
    // Moving the value that is already first changes nothing and adds no duplicate.
    order.MoveToFront(2);
    EXPECT_EQ(order.Snapshot(), std::vector<unsigned long>({2, 1, 0}));
    // A value that is not there is still put first.
    order.MoveToFront(7);
    EXPECT_EQ(order.Snapshot(), std::vector<unsigned long>({7, 2, 1, 0}));
    order.Clear();
    EXPECT_EQ(order.Size(), 0U);
}

TEST(ThreadSafeDeQueueTest, MoveToFrontTakesOutOnlyTheFirstEqualElement)
{
    ThreadSafeDeQueue<unsigned long, std::mutex> order;
    for (unsigned long v : {1UL, 0UL, 2UL, 0UL}) {
        order.PushBack(v);
    }
    // The 0 at index 1 is taken out and put first, while the 0 at the end stays: [1, 0, 2, 0]
    // becomes [0, 1, 2, 0].
    order.MoveToFront(0);
    EXPECT_EQ(order.Snapshot(), std::vector<unsigned long>({0, 1, 2, 0}));
}

// The order answers "already first" from its published sole element without
// the lock; one left over from an emptied or longer order must never stand in
// for the real front. Every operation is checked against a plain deque.
TEST(ThreadSafeDeQueueTest, EveryOperationMatchesAPlainDequeWhateverTheFrontWas)
{
    ThreadSafeDeQueue<unsigned long, std::mutex> order;
    std::deque<unsigned long> model;
    // The fixed seed repeats the same sequence on each run, so a failing step number can be
    // reproduced.
    std::mt19937 random(13);
    for (int step = 0; step < 20000; ++step) {
        // With just four values, duplicates and moves of the current front come up often.
        const unsigned long value = random() % 4;
        // Of the eight draws one clears, two append, two rotate and the remaining three move a
        // value to the front. The clears bring the order back to empty and to a single element
        // again and again.
        switch (random() % 8) {
        case 0:
            order.Clear();
            model.clear();
            break;
        case 1:
        case 2:
            order.PushBack(value);
            model.push_back(value);
            break;
        case 3:
        case 4: {
            const std::optional<unsigned long> front = order.GetFrontMoveToBack();
            ASSERT_EQ(front.has_value(), !model.empty());
            if (!model.empty()) {
                ASSERT_EQ(*front, model.front());
                model.push_back(model.front());
                model.pop_front();
            }
            break;
        }
        default: {
            // Half the time the value that was first a moment ago.
            const unsigned long moved = (random() % 2 == 0 && !model.empty()) ? model.front() : value;
            order.MoveToFront(moved);
            // std::find yields the first equal element, which matches what MoveToFront removes. If
            // the value is absent, nothing is erased and the model grows by one.
            auto it = std::find(model.begin(), model.end(), moved);
            if (it != model.end()) {
                model.erase(it);
            }
            model.push_front(moved);
            break;
        }
        }
        // Comparing the whole contents after each step reports a difference at the step that
        // caused it.
        ASSERT_EQ(order.Snapshot(), std::vector<unsigned long>(model.begin(), model.end()))
            << "step " << step;
    }
}

TEST(ThreadSafeDeQueueTest, ASoleElementFromBeforeAClearOrAGrowthIsNotTakenAsFirst)
{
    ThreadSafeDeQueue<unsigned long, std::mutex> order;
    order.PushBack(3);
    order.Clear();
    // If the 3 from before the Clear still counted as first, this move would be skipped and the
    // order would stay empty.
    order.MoveToFront(3);
    EXPECT_EQ(order.Snapshot(), std::vector<unsigned long>({3}));
    // [3] grows to [5, 3]: 3 is no longer first and must move.
    order.MoveToFront(5);
    order.MoveToFront(3);
    EXPECT_EQ(order.Snapshot(), std::vector<unsigned long>({3, 5}));
}

TEST(FunctionWrapperTest, RunsAndReleasesItsCallable)
{
    int calls  = 0;
    auto token = std::make_shared<int>(0);
    {
        FunctionWrapper wrapper([&calls, token] { ++calls; });
        FunctionWrapper moved(std::move(wrapper));
        EXPECT_FALSE(static_cast<bool>(wrapper));
        moved();
        // A call does not use up the callable, so the same wrapper can run it twice.
        moved();
        // The test and the one stored closure own the token; the moved-from wrapper keeps no
        // share.
        EXPECT_EQ(token.use_count(), 2);
    }
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(token.use_count(), 1);
}

TEST(FunctionWrapperDeathTest, CallingNothingEndsTheProcess)
{
    // The statement runs in a child process, so its end does not take the test down, and the empty
    // pattern accepts whatever it prints. The two blocks cover both ways to hold nothing: built
    // from an empty std::function, and moved from.
    EXPECT_DEATH(
        {
            FunctionWrapper empty{std::function<void()>()};
            empty();
        },
        "");
    EXPECT_DEATH(
        {
            FunctionWrapper source([] {});
            FunctionWrapper target(std::move(source));
            source();
        },
        "");
}

} // namespace
