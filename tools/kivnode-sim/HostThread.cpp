/*
 * Runs posted jobs one at a time on a single worker thread, executing each with the mutex released
 * so that a job may itself post another.
 */
#include "tools/kivnode-sim/HostThread.h"

#include <pthread.h>

#include "tools/kivnode-sim/SessionTap.h"

namespace KivNodeSim {

// The thread starts inside this initialiser list; m_thread is declared last, so all that Run uses
// exists by then.
HostThread::HostThread(std::string name) : m_name(std::move(name)), m_thread([this] { Run(); }) {}

HostThread::~HostThread()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

std::future<void> HostThread::Post(std::function<void()> job)
{
    std::packaged_task<void()> task(std::move(job));
    std::future<void> done = task.get_future();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_jobs.push_back(std::move(task));
    }
    m_wake.notify_one();
    return done;
}

void HostThread::Run()
{
    SessionTap::Instance().NameThisThread(m_name);
    // The same name for perf, top and gdb; the kernel keeps 15 characters.
    (void)pthread_setname_np(pthread_self(), m_name.substr(0, 15).c_str());
    for (;;) {
        std::packaged_task<void()> task;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            // An empty queue here means m_stopping is set; while jobs remain they are still run,
            // even after the stop.
            if (m_jobs.empty()) {
                return;
            }
            task = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        // An exception from the job is kept in its future, so the loop goes on.
        task();
    }
}

} // namespace KivNodeSim
