// A worker that spins before it sleeps must never miss the commit that comes
// as it gives up: the tests let every worker's spin learn a fast pace, wait
// until the kernel reports every worker asleep, and then hand them work. A
// lost wake-up leaves a job unrun and the bounded wait below fails.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "feature/threadpool/IdleSpin.h"
#include "feature/threadpool/ThreadPool.h"
#include "tests/support/Gate.h"
#include "tests/support/StableGroup.h"

namespace {

using KivTest::Arrivals;
using KivTest::Gate;
using KivTest::PollUntil;
using KivTest::StableGroup;

// Far beyond any wake-up; only keeps a lost one from hanging the suite.
constexpr std::chrono::seconds kHangGuard(20);

long CurrentTid()
{
    return static_cast<long>(syscall(SYS_gettid));
}

// The scheduler state of one of this process's threads: 'S' while it sleeps
// in the kernel, 'R' while it runs or spins.
char ThreadState(long tid)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() ? '?' : line[close + 2];
}

// The kernel ids of the pool's workers: one blocking task per thread, each
// held until all have started, so that each lands on a thread of its own.
// Shared with the tasks, which may outlive the call when a wake-up is lost.
std::vector<long> WorkerTids(ThreadPool& pool, int workers)
{
    struct Meeting {
        std::mutex mutex;
        std::vector<long> tids;
        Gate release;
        Arrivals started;
    };
    auto meeting = std::make_shared<Meeting>();
    for (int i = 0; i < workers; ++i) {
        pool.enqueueTask([meeting] {
            {
                std::lock_guard<std::mutex> lock(meeting->mutex);
                meeting->tids.push_back(CurrentTid());
            }
            meeting->started.Arrive();
            meeting->release.Wait();
        });
    }
    const bool allStarted = PollUntil([&] { return meeting->started.Count() >= workers; }, kHangGuard);
    meeting->release.Open();
    if (!allStarted) {
        return {};
    }
    std::lock_guard<std::mutex> lock(meeting->mutex);
    return meeting->tids;
}

bool AllAsleep(const std::vector<long>& tids)
{
    for (long tid : tids) {
        if (ThreadState(tid) != 'S') {
            return false;
        }
    }
    return true;
}

class ThreadPoolWakeTest : public ::testing::TestWithParam<unsigned int> {};

TEST_P(ThreadPoolWakeTest, ParkedWorkersWakeForEveryJob)
{
    const unsigned int workers = GetParam();
    ThreadPool pool(workers, workers, false, 64);
    const std::vector<long> tids = WorkerTids(pool, static_cast<int>(workers));
    ASSERT_EQ(tids.size(), workers) << "a worker never woke for its first job";

    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Back to back, so that every worker learns to spin across short gaps.
        for (int i = 0; i < 50; ++i) {
            pool.SubmitJob([] {}).get();
        }
        ASSERT_TRUE(PollUntil([&] { return AllAsleep(tids); })) << "a worker never went to sleep";

        std::vector<std::future<long>> jobs;
        for (unsigned int i = 0; i < 2 * workers; ++i) {
            jobs.push_back(pool.SubmitJob(CurrentTid));
        }
        for (std::future<long>& job : jobs) {
            ASSERT_EQ(job.wait_for(kHangGuard), std::future_status::ready) << "a wake-up was lost";
            EXPECT_NE(std::find(tids.begin(), tids.end(), job.get()), tids.end());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Workers, ThreadPoolWakeTest, ::testing::Values(1U, 2U, 4U));

// A stop that arrives while a worker spins or sleeps ends it either way.
TEST(ThreadPoolWakeTest, FlushEndsSpinningAndSleepingWorkers)
{
    ThreadPool pool(4, 4, false, 64);
    for (int round = 0; round < 50; ++round) {
        for (int i = 0; i < 20; ++i) {
            pool.SubmitJob([] {}).get();
        }
        // Some workers are still spinning here, others already asleep.
        EXPECT_TRUE(pool.Flush());
    }
    EXPECT_EQ(pool.SubmitJob([] { return 7; }).get(), 7);
}

// Commits that come at every distance from the worker's last task, from back
// to back to well past the spin bound, meet it spinning, giving up, taking
// its credit ahead and asleep: each must wake it.
TEST(ThreadPoolWakeTest, ACommitAtAnyPointOfTheIdlePeriodWakesTheWorker)
{
    ThreadPool pool(1, 1, false, 64);
    std::mt19937 random(7);
    const auto longestGapUs = static_cast<unsigned int>(3 * IdleSpin::kMaxSpinNs / 1000);
    for (int i = 0; i < 400; ++i) {
        std::future<void> job = pool.SubmitJob([] {});
        ASSERT_EQ(job.wait_for(kHangGuard), std::future_status::ready) << "a wake-up was lost at job " << i;
        std::this_thread::sleep_for(std::chrono::microseconds(random() % longestGapUs));
    }
}

// Bursts that a lone worker drains several at a time, so that it takes the
// credits of a burst at once, mixed with commits that land while it drains
// or as it goes to sleep: every job of every burst runs.
TEST(ThreadPoolWakeTest, ALoneWorkerThatDrainsBurstsMissesNoneOfTheirJobs)
{
    ThreadPool pool(1, 1, false, 64);
    std::mt19937 random(11);
    const auto longestGapUs = static_cast<unsigned int>(2 * IdleSpin::kMaxSpinNs / 1000);
    for (int burst = 0; burst < 300; ++burst) {
        std::vector<std::future<void>> jobs;
        const unsigned int size = 1 + random() % 64;
        for (unsigned int i = 0; i < size; ++i) {
            jobs.push_back(pool.SubmitJob([] {}));
            if (random() % 8 == 0) {
                std::this_thread::sleep_for(std::chrono::microseconds(random() % 20));
            }
        }
        for (std::future<void>& job : jobs) {
            ASSERT_EQ(job.wait_for(kHangGuard), std::future_status::ready)
                << "a job of burst " << burst << " never ran";
        }
        std::this_thread::sleep_for(std::chrono::microseconds(random() % longestGapUs));
    }
}

// A flush leaves the pending count of a worker standing while its queue is
// empty; the worker must still go to sleep rather than run round after round.
TEST(ThreadPoolWakeTest, AWorkerWhoseQueueWasDiscardedStillSleeps)
{
    StableGroup group(1);
    StableThread& thread = group[0];
    for (int i = 0; i < 8; ++i) {
        thread.CommitTask(MyTask(FunctionWrapper([] {})));
    }
    thread.DiscardTask();
    ASSERT_EQ(thread.GetPendingCount(), 8);
    thread.Initialize();
    std::promise<long> tid;
    std::future<long> workerTid = tid.get_future();
    thread.CommitTask(MyTask(FunctionWrapper([&tid] { tid.set_value(CurrentTid()); })));
    ASSERT_EQ(workerTid.wait_for(kHangGuard), std::future_status::ready);
    const long worker = workerTid.get();
    EXPECT_TRUE(PollUntil([worker] { return ThreadState(worker) == 'S'; }))
        << "the worker kept running rounds over an empty queue";
}

} // namespace
