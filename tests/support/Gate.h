#pragma once
// Test helpers: a gate that blocked tasks wait on, and a bounded poll for
// states that other threads reach at their own pace (the suite's time-out is
// the real bound; the poll only keeps a failure from hanging).
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace KivTest {

class Gate {
public:
    // Notifies under the lock, so that a waiter that returns and destroys the
    // object cannot race the notification.
    void Open()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_cond.notify_all();
    }
    void Wait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cond.wait(lock, [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_open = false;
};

// Counts arrivals and lets a test wait for a number of them.
class Arrivals {
public:
    void Arrive()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_count;
        m_cond.notify_all();
    }
    void WaitFor(int count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cond.wait(lock, [this, count] { return m_count >= count; });
    }
    int Count()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_count;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    int m_count = 0;
};

inline bool PollUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds limit = std::chrono::milliseconds(20000))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace KivTest
