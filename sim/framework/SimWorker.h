#pragma once
// One framework thread with a queue of tasks, each due at a time of its own.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/KivThreadSafety.h"

namespace KivSim {

// Thread-safe. Tasks run one at a time on the worker's own thread, in order
// of due time and, for equal times, of posting. m_mutex guards the task
// queue and the worker's state (KIV_GUARDED_BY).
class SimWorker {
public:
    SimWorker();
    // Drops pending tasks and joins the thread.
    ~SimWorker();
    SimWorker(const SimWorker&)            = delete;
    SimWorker& operator=(const SimWorker&) = delete;

    // false, with the task dropped, once the worker is stopping.
    bool Post(std::function<void()> task, std::chrono::milliseconds delay = std::chrono::milliseconds(0));
    // Destroys the tasks not yet started; a running one finishes.
    void DropPending();
    // Returns when no task is queued or running; tasks posted meanwhile are waited for too.
    void WaitIdle();
    // Ends the thread after the running task; pending tasks run first when
    // runPending is set, else they are dropped. Must not be called on the
    // worker's own thread.
    void Stop(bool runPending);
    bool OnWorkerThread() const { return std::this_thread::get_id() == m_threadId; }

private:
    using Clock = std::chrono::steady_clock;
    using Key   = std::pair<Clock::time_point, uint64_t>;

    void Run();

    KivMutex m_mutex;
    std::condition_variable m_cv;
    std::map<Key, std::function<void()>> m_tasks KIV_GUARDED_BY(m_mutex);
    uint64_t m_nextSeq KIV_GUARDED_BY(m_mutex) = 0;
    bool m_running KIV_GUARDED_BY(m_mutex)     = false;
    bool m_stopping KIV_GUARDED_BY(m_mutex)    = false;
    bool m_runPending KIV_GUARDED_BY(m_mutex)  = false;
    std::thread m_thread;
    std::thread::id m_threadId; // written once before any task runs
};

} // namespace KivSim
