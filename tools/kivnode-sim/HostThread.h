#pragma once
// One host thread of the session: the host runs each node's requests on a
// thread of its own, in order. Post hands it a job; the future is ready when
// the job has run. Thread-safe; the destructor finishes queued jobs first.
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>

namespace KivNodeSim {

class HostThread {
public:
    explicit HostThread(std::string name);
    ~HostThread();
    HostThread(const HostThread&)            = delete;
    HostThread& operator=(const HostThread&) = delete;

    std::future<void> Post(std::function<void()> job);
    const std::string& Name() const { return m_name; }

private:
    void Run();

    std::string m_name;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::packaged_task<void()>> m_jobs; // guarded by m_mutex
    bool m_stopping = false;                       // guarded by m_mutex
    std::thread m_thread;
};

} // namespace KivNodeSim
