#pragma once
// The state of a ThreadPool. Internal to the library; tests drive it directly
// to reach what the handle does not show (the dispatch order, the elastic
// threads, the watcher's timing).
//
// Threads that enter: callers of the pool (any thread), the watcher, and the
// stable workers (they move their own index in m_threadOrder).
// Locks:
//   m_lifecycleMutex  serialises Initialize and Finalize, so that two callers
//                     enqueueing after a flush never start two groups;
//   m_stableMutex     guards m_stableThreads;
//   m_variableMutex   guards m_variableThreads;
//   m_threadOrder and m_taskQueue have their own locks.
// Lock order: m_lifecycleMutex, then m_stableMutex or m_variableMutex (never
// both at once), then the locks of a thread or of the two queues.
#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "feature/threadpool/MyTask.h"
#include "feature/threadpool/StableThread.h"
#include "feature/threadpool/TPriorityQueue.h"
#include "feature/threadpool/ThreadPool.h"
#include "feature/threadpool/ThreadSafeDeQueue.h"
#include "feature/threadpool/VariableThread.h"
#include "platform/KivThreadSafety.h"

struct ThreadPoolSizing {
    int32_t maxThreadNum;
    int32_t stableThreadNum;
};

// A maximum above the hardware thread count becomes that count minus the
// reserve of 2, at least 1 (a machine that reports 2 or fewer threads, or none,
// still gets a worker); the stable count is capped by the maximum. Counts
// beyond the int32 range are clamped rather than wrapped.
ThreadPoolSizing ComputeThreadPoolSizing(unsigned int stableThreadNum, unsigned int maxThreadNum,
                                         unsigned int hardwareThreadNum);

struct WatcherTiming {
    long stepMs   = 33;
    long periodMs = 5000;
};

class ThreadPool::Impl {
public:
    using SharedQueue = TPriorityQueue<MyTask, MyTask::PriorityCompare, std::mutex>;

    static constexpr unsigned int kHardwareReserve = 2;

    Impl(const ThreadPoolSizing& sizing, const WatcherTiming& timing = WatcherTiming());
    // Stops the watcher, finalises the threads and releases what is left in
    // the shared queue without running it.
    ~Impl();
    Impl(const Impl&)            = delete;
    Impl& operator=(const Impl&) = delete;

    void Initialize() KIV_EXCLUDES(m_lifecycleMutex, m_stableMutex);
    void Finalize() KIV_EXCLUDES(m_lifecycleMutex, m_stableMutex);
    void StartWatcher();
    void StopWatcher();
    void watcher();

    void EnqueueTask(MyTask&& task);
    bool Flush();
    void ForeachThread(IThreadVisitor& visitor);
    bool TryRecycle();

    // One watcher round without its sleep: adds a variable thread when the
    // stable group is saturated or the shared queue has a backlog.
    void GrowIfSaturated();
    // The recycling step of a watcher round.
    void RecycleIdleThreads();
    // Adds one variable thread bound to the shared queue, if there is room.
    bool AddVariableThread() KIV_EXCLUDES(m_lifecycleMutex);

    size_t VariableThreadCount();
    size_t StableThreadCount();

    std::atomic<bool> m_initialized;
    std::atomic<bool> m_watching;
    const int32_t m_maxThreadNum;
    const int32_t m_stableThreadNum;
    ThreadSafeDeQueue<unsigned long, std::mutex> m_threadOrder;
    // Owned; outlives every variable thread bound to it.
    std::unique_ptr<SharedQueue> m_taskQueue;
    // The stable group by index, borrowed from m_ownedStableThreads: this is
    // the vector the exported group overview points at, whose element type a
    // host's own group of stable threads shares, so it stays a vector of plain
    // pointers. The stable workers read it without the lock, which is sound
    // only because it is filled before the first of them starts and emptied
    // after the last has been joined.
    std::vector<StableThread*> m_stableThreads KIV_GUARDED_BY(m_stableMutex);
    // Owned: created by the watcher, deleted when retired or by Finalize.
    std::list<std::unique_ptr<VariableThread>> m_variableThreads KIV_GUARDED_BY(m_variableMutex);
    // On a line of its own: every dispatch writes it, and the workers read
    // the thread vector beside it in every round.
    alignas(64) KivMutex m_stableMutex;
    KivMutex m_variableMutex;
    // Guards no field: it only keeps two lifecycle changes from overlapping.
    KivMutex m_lifecycleMutex;
    std::thread m_watcher;
    const WatcherTiming m_timing;
    // Owns the stable group in index order: created by Initialize, deleted by
    // Finalize together with the view m_stableThreads. At the end, so that the
    // fields before keep the order the pool's users know.
    std::vector<std::unique_ptr<StableThread>> m_ownedStableThreads KIV_GUARDED_BY(m_stableMutex);

private:
    bool IsSaturated();
    // Unlinks, finalises and deletes every variable thread for which retire
    // is true; the caller holds m_variableMutex.
    void RetireVariableThreadsIf(const std::function<bool(VariableThread&)>& retire)
        KIV_REQUIRES(m_variableMutex);
};
