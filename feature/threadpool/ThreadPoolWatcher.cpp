// ThreadPool::Impl: the watcher and the elastic threads.
//
// The watcher polls coarsely (a 5 s period in 33 ms steps) so that it costs
// nothing measurable; it adds at most one variable thread per round while the
// stable group is saturated and retires variable threads whose idle credit
// has run out. Only the watcher and TryRecycle change m_variableThreads
// outside finalisation, always under m_variableMutex.
#include <chrono>
#include <functional>
#include <iterator>
#include <memory>
#include <thread>
#include <utility>

#include "feature/threadpool/ThreadPoolImpl.h"

void ThreadPool::Impl::StartWatcher()
{
    if (m_watching.exchange(true)) {
        return;
    }
    // The flag is set before the thread starts, which would otherwise find it
    // clear and end at once.
    m_watcher = std::thread(&ThreadPool::Impl::watcher, this);
}

void ThreadPool::Impl::StopWatcher()
{
    m_watching.store(false, std::memory_order_release);
    if (m_watcher.joinable()) {
        m_watcher.join();
    }
}

void ThreadPool::Impl::watcher()
{
    const std::chrono::milliseconds step(m_timing.stepMs);
    while (m_watching.load(std::memory_order_acquire)) {
        while (!m_initialized.load(std::memory_order_acquire) && m_watching.load(std::memory_order_acquire)) {
            std::this_thread::sleep_for(step);
        }
        if (!m_watching.load(std::memory_order_acquire)) {
            break;
        }
        GrowIfSaturated();
        for (long budget = m_timing.periodMs; budget >= 1 && m_watching.load(std::memory_order_acquire) &&
                                              m_initialized.load(std::memory_order_acquire);
             budget -= m_timing.stepMs) {
            std::this_thread::sleep_for(step);
        }
        RecycleIdleThreads();
    }
}

bool ThreadPool::Impl::IsSaturated()
{
    KivLock lock(m_stableMutex);
    if (m_stableThreads.size() < static_cast<size_t>(m_stableThreadNum) || m_stableThreads.empty()) {
        return true;
    }
    for (StableThread* thread : m_stableThreads) {
        if (thread == nullptr || !thread->IsRunning()) {
            return false;
        }
    }
    return true;
}

void ThreadPool::Impl::GrowIfSaturated()
{
    const bool saturated = IsSaturated();
    const bool backlog   = !m_taskQueue->Empty();
    if (saturated || backlog) {
        AddVariableThread();
    }
}

bool ThreadPool::Impl::AddVariableThread()
{
    // Under the lifecycle lock, so that no elastic thread is added behind the
    // back of a finalisation that has already collected them.
    KivLock lifecycle(m_lifecycleMutex);
    if (!m_initialized.load(std::memory_order_acquire)) {
        return false;
    }
    KivLock lock(m_variableMutex);
    if (static_cast<int64_t>(m_variableThreads.size()) >=
        static_cast<int64_t>(m_maxThreadNum) - static_cast<int64_t>(m_stableThreadNum)) {
        return false;
    }
    auto thread = std::make_unique<VariableThread>();
    thread->SetupGroupOverview(m_taskQueue.get());
    thread->Initialize();
    m_variableThreads.push_back(std::move(thread));
    return true;
}

void ThreadPool::Impl::RetireVariableThreadsIf(const std::function<bool(VariableThread&)>& retire)
{
    for (auto it = m_variableThreads.begin(); it != m_variableThreads.end();) {
        if (retire(**it)) {
            (*it)->Finalize();
            it = m_variableThreads.erase(it);
        } else {
            ++it;
        }
    }
}

void ThreadPool::Impl::RecycleIdleThreads()
{
    KivLock lock(m_variableMutex);
    RetireVariableThreadsIf([](VariableThread& thread) { return thread.CanBeFree(); });
}

bool ThreadPool::Impl::TryRecycle()
{
    KivLock lock(m_variableMutex);
    const size_t before = m_variableThreads.size();
    RetireVariableThreadsIf([](VariableThread& thread) { return thread.IsStopped(); });
    int asked = 0;
    for (auto it = m_variableThreads.begin(); it != m_variableThreads.end() && asked < 2; ++it, ++asked) {
        (*it)->RequestStop();
    }
    return m_variableThreads.size() != before;
}
