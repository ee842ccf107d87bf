#pragma once
// One of the pool's fixed group of workers. It owns a queue that the pool fills
// round-robin; the owner takes from the front (oldest first), thieves from the
// back (newest first), so the two work at opposite ends. When it runs dry it
// steals one task from a busy neighbour and then offers itself first for the
// next task.
//
// Thread-safe: m_tasksMutex guards m_tasks. m_wakeCount is atomic, and
// m_wakeMutex orders only a sleeping worker's wait against the wake that ends
// it. m_pendingCount is atomic so that thieves can judge a victim without its
// lock.
// Lock order: the pool's stable mutex, then m_tasksMutex, then m_wakeMutex;
// the owner and thieves only ever try-lock m_tasksMutex and never run a task
// under any lock.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

#include "feature/threadpool/BlockRecyclingAllocator.h"
#include "feature/threadpool/GroupOverview.h"
#include "feature/threadpool/LivedThreadBase.h"
#include "platform/KivExport.h"
#include "platform/KivThreadSafety.h"

class KIV_EXPORT StableThread : public LivedThreadBase {
public:
    // Neighbours tried per steal attempt, and the pending tasks a victim must
    // have so that it always keeps work of its own.
    static constexpr int32_t kMaxStealRange  = 3;
    static constexpr int64_t kStealThreshold = 2;

    StableThread();
    ~StableThread() override;

    void SetupGroupOverview(const GroupOverview& group);
    void Initialize() override;
    void Worker();
    void Finalize() override;
    void CommitTask(MyTask&& task) override;
    void DiscardTask() override;
    void ProcessTask() override;
    void StealTask();
    void RunThreadVisitor(IThreadVisitor& visitor) override;
    // Also wakes a sleeping worker, so that a stop never waits for a task.
    void RequestStop() override;

    int32_t GetIndex() const { return m_group.m_index; }
    int32_t GetStealRange() const { return m_stealRange; }
    int64_t GetPendingCount() const { return m_pendingCount.load(std::memory_order_acquire); }

private:
    // Gives one wake credit; wakes the worker if it sleeps.
    void Wake();
    // Takes up to `most` credits, as many as there are, without waiting;
    // returns how many it took.
    int32_t TakeWakeCredits(int32_t most);
    // Takes one wake credit: at once if one is left, after a short spin if one
    // arrives meanwhile, otherwise after sleeping until one is given.
    void WaitForWake();
    enum class QueueEnd { kOldest, kNewest };
    // Takes a task from one end: the owner the oldest, a thief the newest.
    // Without waitForLock a held queue counts as empty, so that neither the
    // draining owner nor a thief ever blocks on it.
    bool TakeTask(MyTask& task, QueueEnd end, bool waitForLock);
    bool TakeTaskLocked(MyTask& task, QueueEnd end) KIV_REQUIRES(m_tasksMutex);

    // Written before the worker starts; read-only while it runs.
    GroupOverview m_group;
    int32_t m_stealRange = 0;
    std::deque<MyTask, BlockRecyclingAllocator<MyTask>> m_tasks KIV_GUARDED_BY(m_tasksMutex);
    KivMutex m_tasksMutex;
    KivMutex m_wakeMutex;
    std::condition_variable m_wakeCond;
    // The credits left; -1 while the worker sleeps (or is about to) on a
    // credit it took ahead, which the next Wake gives back.
    std::atomic<int32_t> m_wakeCount;
    std::atomic<int64_t> m_pendingCount;
};
