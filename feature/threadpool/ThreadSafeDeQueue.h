#pragma once
// A locked double-ended queue. The pool keeps in it the order in which its
// stable threads receive work.
//
// Thread-safe: m_mutex guards m_items. While the order holds one element,
// that element is also published, written under m_mutex and read without it,
// so that the worker of a group of one learns that it is already first
// without taking the lock that every dispatch takes. A longer order publishes
// nothing: its front changes with every dispatch, and publishing it would add
// a store that every worker's copy must see to each hold of the lock.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <type_traits>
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
        PublishSole();
        return value;
    }

    void PushBack(const T& value)
    {
        std::lock_guard<Mutex> lock(m_mutex);
        m_items.push_back(value);
        PublishSole();
    }

    // Takes the first element equal to value out, if any, and puts value first.
    void MoveToFront(const T& value)
    {
        // Already first: taking it out and putting it back would change
        // nothing. A published element was the whole order at some instant
        // between the call and this read, so answering from it is answering
        // under the lock at that instant.
        if (m_hasSole.load(std::memory_order_acquire) && m_sole.load(std::memory_order_acquire) == value) {
            return;
        }
        std::unique_lock<Mutex> lock = AdaptiveLock(m_mutex);
        if (!m_items.empty() && m_items.front() == value) {
            return;
        }
        auto it = std::find(m_items.begin(), m_items.end(), value);
        if (it != m_items.end()) {
            // In place, for the same reason as above.
            std::rotate(m_items.begin(), it, it + 1);
        } else {
            m_items.push_front(value);
        }
        PublishSole();
    }

    void Clear()
    {
        std::lock_guard<Mutex> lock(m_mutex);
        m_items.clear();
        PublishSole();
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
    static_assert(std::is_trivially_copyable_v<T>, "the sole element is published through an atomic");

    // Under m_mutex. The value is written before the flag and only while the
    // order holds one element, and every change of that element passes
    // through a longer or an empty order, which clears the flag; so a reader
    // that sees the flag and then a value sees an order of that one element
    // at some instant between its two reads. Each store is skipped when it
    // would change nothing, so that readers keep their copy of the line while
    // the order stands still.
    void PublishSole()
    {
        const bool sole = m_items.size() == 1;
        if (sole && m_sole.load(std::memory_order_relaxed) != m_items.front()) {
            m_sole.store(m_items.front(), std::memory_order_release);
        }
        if (m_hasSole.load(std::memory_order_relaxed) != sole) {
            m_hasSole.store(sole, std::memory_order_release);
        }
    }

    std::deque<T> m_items;
    mutable Mutex m_mutex;
    // Apart from the lock, which every dispatch writes.
    alignas(64) std::atomic<T> m_sole{};
    std::atomic<bool> m_hasSole{false};
};
