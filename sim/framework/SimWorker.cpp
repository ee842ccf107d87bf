#include "sim/framework/SimWorker.h"

#include <cstdlib>
#include <vector>

namespace KivSim {

SimWorker::SimWorker()
{
    // The id is published under the mutex so that OnWorkerThread never races the start.
    KivLock lock(m_mutex);
    m_thread   = std::thread([this] { Run(); });
    m_threadId = m_thread.get_id();
}

SimWorker::~SimWorker()
{
    Stop(false);
}

bool SimWorker::Post(std::function<void()> task, std::chrono::milliseconds delay)
{
    {
        KivLock lock(m_mutex);
        if (!m_stopping) {
            m_tasks.emplace(Key{Clock::now() + delay, m_nextSeq++}, std::move(task));
            m_cv.notify_all();
            return true;
        }
    }
    return false;
}

void SimWorker::DropPending()
{
    std::map<Key, std::function<void()>> dropped;
    {
        KivLock lock(m_mutex);
        dropped.swap(m_tasks);
        m_cv.notify_all();
    }
    // Tasks hold shares of frames and buffers; release them outside the lock.
}

void SimWorker::WaitIdle()
{
    KivLock lock(m_mutex);
    while (!m_tasks.empty() || m_running) {
        m_cv.wait(lock.Native());
    }
}

void SimWorker::Stop(bool runPending)
{
    if (OnWorkerThread()) {
        // Joining itself would never return; this is a misuse of the stand-in.
        std::abort();
    }
    std::map<Key, std::function<void()>> dropped;
    {
        KivLock lock(m_mutex);
        if (m_stopping && !m_thread.joinable()) {
            return;
        }
        m_stopping   = true;
        m_runPending = runPending;
        if (!runPending) {
            dropped.swap(m_tasks);
        }
        m_cv.notify_all();
    }
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void SimWorker::Run()
{
    KivLock lock(m_mutex);
    for (;;) {
        if (m_tasks.empty()) {
            if (m_stopping) {
                break;
            }
            m_cv.wait(lock.Native());
            continue;
        }
        auto first = m_tasks.begin();
        // A stopping worker that runs its pending tasks does not wait out their delays.
        if (!(m_stopping && m_runPending) && first->first.first > Clock::now()) {
            m_cv.wait_until(lock.Native(), first->first.first);
            continue;
        }
        std::function<void()> task = std::move(first->second);
        m_tasks.erase(first);
        m_running = true;
        lock.Unlock();
        task();
        task = nullptr;
        lock.Lock();
        m_running = false;
        m_cv.notify_all();
    }
    m_cv.notify_all();
}

} // namespace KivSim
