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

namespace KivSim {

// Thread-safe. Tasks run one at a time on the worker's own thread, in order
// of due time and, for equal times, of posting. m_mutex guards m_tasks,
// m_running, m_stopping and m_nextSeq.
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

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::map<Key, std::function<void()>> m_tasks;
    uint64_t m_nextSeq = 0;
    bool m_running     = false;
    bool m_stopping    = false;
    bool m_runPending  = false;
    std::thread m_thread;
    std::thread::id m_threadId; // written once before any task runs
};

} // namespace KivSim
