// ThreadPool::Impl: the stable group, dispatch and flush.
//
// The stable group is built whole before any of its workers starts and is
// taken down only after all of them have been joined, because workers read
// the thread vector without a lock when they steal. Finalize joins the workers
// without holding m_stableMutex, so that a running task may still hand a
// follow-up task to the pool (that task is released unrun with its thread).
#include "feature/threadpool/ThreadPoolImpl.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

#include "feature/threadpool/AdaptiveLock.h"

ThreadPoolSizing ComputeThreadPoolSizing(unsigned int stableThreadNum, unsigned int maxThreadNum,
                                         unsigned int hardwareThreadNum)
{
    unsigned int maxNum = maxThreadNum;
    if (hardwareThreadNum < maxNum) {
        maxNum = hardwareThreadNum > ThreadPool::Impl::kHardwareReserve
                     ? hardwareThreadNum - ThreadPool::Impl::kHardwareReserve
                     : 1U;
    }
    const unsigned int stableNum = std::min(stableThreadNum, maxNum);
    const unsigned int int32Max  = static_cast<unsigned int>(std::numeric_limits<int32_t>::max());
    return ThreadPoolSizing{static_cast<int32_t>(std::min(maxNum, int32Max)),
                            static_cast<int32_t>(std::min(stableNum, int32Max))};
}

ThreadPool::Impl::Impl(const ThreadPoolSizing& sizing, const WatcherTiming& timing)
    : m_initialized(false), m_watching(false), m_maxThreadNum(sizing.maxThreadNum),
      m_stableThreadNum(sizing.stableThreadNum), m_taskQueue(std::make_unique<SharedQueue>()),
      m_timing(timing)
{
    m_stableThreads.reserve(static_cast<size_t>(std::max(m_stableThreadNum, 0)));
}

ThreadPool::Impl::~Impl()
{
    StopWatcher();
    Finalize();
}

void ThreadPool::Impl::Initialize()
{
    KivLock lifecycle(m_lifecycleMutex);
    if (m_initialized.load(std::memory_order_acquire)) {
        return;
    }
    // Elastic threads started after a flush must wait on the queue again
    // rather than find it stopped and spin.
    m_taskQueue->Restart();

    std::vector<std::unique_ptr<StableThread>> created;
    created.reserve(static_cast<size_t>(std::max(m_stableThreadNum, 0)));
    for (int32_t i = 0; i < m_stableThreadNum; ++i) {
        auto thread = std::make_unique<StableThread>();
        thread->SetupGroupOverview(GroupOverview{i, m_stableThreadNum, &m_stableThreads, &m_threadOrder});
        created.push_back(std::move(thread));
    }
    std::vector<StableThread*> group;
    {
        KivLock lock(m_stableMutex);
        for (size_t i = 0; i < created.size(); ++i) {
            m_stableThreads.push_back(created[i].get());
            m_threadOrder.PushBack(static_cast<unsigned long>(i));
            m_ownedStableThreads.push_back(std::move(created[i]));
        }
        group = m_stableThreads;
    }
    for (StableThread* thread : group) {
        thread->Initialize();
    }
    m_initialized.store(true, std::memory_order_release);
}

void ThreadPool::Impl::Finalize()
{
    KivLock lifecycle(m_lifecycleMutex);
    if (!m_initialized.load(std::memory_order_acquire)) {
        return;
    }
    m_taskQueue->Stop();

    std::vector<StableThread*> stable;
    {
        KivLock lock(m_stableMutex);
        stable = m_stableThreads;
    }
    // Each join returns once its worker has finished its round, which runs
    // what is left in its own queue.
    for (StableThread* thread : stable) {
        thread->Finalize();
    }
    {
        KivLock lock(m_stableMutex);
        m_stableThreads.clear();
        m_ownedStableThreads.clear();
    }

    {
        KivLock lock(m_variableMutex);
        for (const std::unique_ptr<VariableThread>& thread : m_variableThreads) {
            thread->Finalize();
        }
        m_variableThreads.clear();
    }

    // The next Initialize registers every index again; without this the order
    // would grow by a full group on every flush.
    m_threadOrder.Clear();
    m_initialized.store(false, std::memory_order_release);
}

void ThreadPool::Impl::EnqueueTask(MyTask&& task)
{
    // One hold of the stable mutex covers the emptiness test, the choice of
    // thread and the commit; it is let go only to start the group after a flush.
    AdaptiveKivLock lock(m_stableMutex);
    if (m_stableThreads.empty()) {
        lock.Unlock();
        Initialize();
        lock.Lock();
    }
    const std::optional<unsigned long> index = m_threadOrder.GetFrontMoveToBack();
    if (!index) {
        return;
    }
    if (*index < m_stableThreads.size() && m_stableThreads[*index] != nullptr) {
        // Named rather than virtual: the group holds only StableThreads, and the
        // virtual call would read the object's first cache line, which its
        // worker writes twice per task.
        m_stableThreads[*index]->StableThread::CommitTask(std::move(task));
    }
}

bool ThreadPool::Impl::Flush()
{
    {
        KivLock lock(m_stableMutex);
        for (StableThread* thread : m_stableThreads) {
            thread->DiscardTask();
        }
    }
    {
        KivLock lock(m_variableMutex);
        for (const std::unique_ptr<VariableThread>& thread : m_variableThreads) {
            thread->DiscardTask();
        }
    }
    Finalize();
    return true;
}

void ThreadPool::Impl::ForeachThread(IThreadVisitor& visitor)
{
    KivLock lock(m_stableMutex);
    for (StableThread* thread : m_stableThreads) {
        thread->RunThreadVisitor(visitor);
    }
}

size_t ThreadPool::Impl::StableThreadCount()
{
    KivLock lock(m_stableMutex);
    return m_stableThreads.size();
}

size_t ThreadPool::Impl::VariableThreadCount()
{
    KivLock lock(m_variableMutex);
    return m_variableThreads.size();
}
