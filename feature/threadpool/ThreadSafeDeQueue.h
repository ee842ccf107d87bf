#pragma once
// A locked double-ended queue. The pool keeps in it the order in which its
// stable threads receive work.
//
// Thread-safe: m_mutex guards m_items.
#include <algorithm>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "feature/threadpool/AdaptiveLock.h"

template <typename T, typename Mutex> class ThreadSafeDeQueue {
public:
    ThreadSafeDeQueue()                                    = default;
    ThreadSafeDeQueue(const ThreadSafeDeQueue&)            = delete;
    ThreadSafeDeQueue& operator=(const ThreadSafeDeQueue&) = delete;

    // The front element, which also moves to the back: round-robin.
    std::optional<T> GetFrontMoveToBack()
    {
        std::unique_lock<Mutex> lock = AdaptiveLock(m_mutex);
        if (m_items.empty()) {
            return std::nullopt;
        }
        // Rotated in place: taking the front out and appending it would walk
        // the deque through memory, allocating a block every few dozen moves.
        T value = m_items.front();
        std::rotate(m_items.begin(), m_items.begin() + 1, m_items.end());
        return value;
    }

    void PushBack(const T& value)
    {
        std::lock_guard<Mutex> lock(m_mutex);
        m_items.push_back(value);
    }

    // Takes the first element equal to value out, if any, and puts value first.
    void MoveToFront(const T& value)
    {
        std::unique_lock<Mutex> lock = AdaptiveLock(m_mutex);
        // Already first: taking it out and putting it back would change nothing.
        if (!m_items.empty() && m_items.front() == value) {
            return;
        }
        auto it = std::find(m_items.begin(), m_items.end(), value);
        if (it != m_items.end()) {
            // In place, for the same reason as above.
            std::rotate(m_items.begin(), it, it + 1);
            return;
        }
        m_items.push_front(value);
    }

    void Clear()
    {
        std::lock_guard<Mutex> lock(m_mutex);
        m_items.clear();
    }

    size_t Size() const
    {
        std::lock_guard<Mutex> lock(m_mutex);
        return m_items.size();
    }

    // A copy of the order, front first, for diagnostics.
    std::vector<T> Snapshot() const
    {
        std::lock_guard<Mutex> lock(m_mutex);
        return std::vector<T>(m_items.begin(), m_items.end());
    }

private:
    std::deque<T> m_items;
    mutable Mutex m_mutex;
};
