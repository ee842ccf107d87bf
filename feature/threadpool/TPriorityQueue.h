#pragma once
// The pool's shared queue: a heap ordered by Compare with a timed Pop. Once
// stopped, Pop no longer waits, so that elastic threads notice a shutdown at
// once instead of at the end of their pop time-out.
//
// Thread-safe: m_mutex guards every field; Pop releases it while waiting.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

template <typename T, typename Compare, typename Mutex> class TPriorityQueue {
public:
    TPriorityQueue()                                 = default;
    TPriorityQueue(const TPriorityQueue&)            = delete;
    TPriorityQueue& operator=(const TPriorityQueue&) = delete;

    void Push(T&& item)
    {
        {
            std::lock_guard<Mutex> lock(m_mutex);
            m_heap.push_back(std::move(item));
            std::push_heap(m_heap.begin(), m_heap.end(), m_compare);
        }
        m_cond.notify_one();
    }

    // The element ranked first, or nothing after timeoutMs (at once when stopped).
    std::optional<T> Pop(long timeoutMs)
    {
        std::unique_lock<Mutex> lock(m_mutex);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        if (!m_stop) {
            m_cond.wait_until(lock, deadline, [this] { return !m_heap.empty() || m_stop; });
        }
        if (m_heap.empty()) {
            return std::nullopt;
        }
        std::pop_heap(m_heap.begin(), m_heap.end(), m_compare);
        std::optional<T> top(std::move(m_heap.back()));
        m_heap.pop_back();
        return top;
    }

    void Stop()
    {
        {
            std::lock_guard<Mutex> lock(m_mutex);
            m_stop = true;
        }
        m_cond.notify_all();
    }

    // Lets a pool that starts its threads again after a flush wait on the
    // queue once more instead of spinning on an empty, stopped one.
    void Restart()
    {
        std::lock_guard<Mutex> lock(m_mutex);
        m_stop = false;
    }

    bool IsStopped() const
    {
        std::lock_guard<Mutex> lock(m_mutex);
        return m_stop;
    }

    bool Empty() const
    {
        std::lock_guard<Mutex> lock(m_mutex);
        return m_heap.empty();
    }

    size_t Size() const
    {
        std::lock_guard<Mutex> lock(m_mutex);
        return m_heap.size();
    }

private:
    std::vector<T> m_heap;
    Compare m_compare;
    mutable Mutex m_mutex;
    std::condition_variable_any m_cond;
    bool m_stop = false;
};
