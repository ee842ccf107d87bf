/*
 * Forwards each public call to the implementation, wrapping work as a MyTask on the way, so that
 * callers never touch the pool's locks or threads.
 */
#include "feature/threadpool/ThreadPool.h"

#include <thread>
#include <utility>

#include "feature/threadpool/ThreadPoolImpl.h"

ThreadPool::ThreadPool(unsigned int stableThreadNum, unsigned int maxThreadNum, bool enableWatcher)
    : ThreadPool(stableThreadNum, maxThreadNum, enableWatcher, std::thread::hardware_concurrency())
{
}

// With 8 hardware threads, a request for 4 stable and 16 at most gives 4 and 6; a hardware count
// of 0 lowers any nonzero maximum to 1.
ThreadPool::ThreadPool(unsigned int stableThreadNum, unsigned int maxThreadNum, bool enableWatcher,
                       unsigned int hardwareThreadNum)
    : m_impl(
          std::make_unique<Impl>(ComputeThreadPoolSizing(stableThreadNum, maxThreadNum, hardwareThreadNum)))
{
    m_impl->Initialize();
    // Elastic threads come only from watcher rounds, and only while the maximum exceeds the stable
    // count.
    if (enableWatcher) {
        m_impl->StartWatcher();
    }
}

// The watcher stops first; finalisation then lets every stable thread run what
// is left in its own queue; the shared queue goes with the implementation.
ThreadPool::~ThreadPool() = default;

void ThreadPool::enqueueTask(std::function<void()>&& fn, std::unique_ptr<TPriority> priority)
{
    static_cast<void>(priority);
    m_impl->EnqueueTask(MyTask(FunctionWrapper(std::move(fn))));
}

void ThreadPool::EnqueueJob(FunctionWrapper&& job)
{
    m_impl->EnqueueTask(MyTask(std::move(job)));
}

bool ThreadPool::Flush()
{
    return m_impl->Flush();
}

void ThreadPool::ForeachThread(std::shared_ptr<IThreadVisitor> callback)
{
    // The implementation takes a reference, so null ends here as a no-op. The visit holds
    // m_stableMutex, making dispatches from other threads wait.
    if (callback) {
        m_impl->ForeachThread(*callback);
    }
}

bool ThreadPool::TryRecycle()
{
    return m_impl->TryRecycle();
}
