#pragma once
// Bounded FIFO with a blocking push and a timed pop, the ring under the tiny
// buffer pool. One slot always stays free to tell full from empty, so a ring
// of N slots holds N - 1 elements.
//
// Thread-safe: every field and slot is guarded by m_mutex. Both waits use a
// condition variable that works with any lock, so the mutex type is free.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace Kiv {
namespace Adapter {
namespace Node {

template <typename T, uint32_t N, typename Mutex = std::mutex> class TRingBufferQueue {
    static_assert(N >= 2, "a ring needs a free slot besides its elements");

public:
    TRingBufferQueue() : m_slots(N) {}

    ~TRingBufferQueue()
    {
        std::lock_guard<Mutex> lock(m_mutex);
        for (auto& slot : m_slots) {
            slot.reset();
        }
        m_head = 0;
        m_tail = 0;
        m_size = 0;
    }

    TRingBufferQueue(const TRingBufferQueue&)            = delete;
    TRingBufferQueue& operator=(const TRingBufferQueue&) = delete;

    void Push(const T& item)
    {
        {
            std::unique_lock<Mutex> lock(m_mutex);
            m_notFull.wait(lock, [this] { return !IsFull(); });
            // A slot keeps the moved-from element of an earlier pop; it takes
            // the copy, so that a ring in steady use allocates nothing.
            std::unique_ptr<T>& slot = m_slots[m_tail];
            if (slot != nullptr) {
                *slot = item;
            } else {
                slot = std::make_unique<T>(item);
            }
            m_tail = (m_tail + 1) % m_capacity;
            ++m_size;
        }
        m_notEmpty.notify_one();
    }

    std::optional<T> Pop(long timeoutMs)
    {
        std::optional<T> item;
        {
            std::unique_lock<Mutex> lock(m_mutex);
            if (IsEmpty()) {
                const auto deadline =
                    std::chrono::steady_clock::now() + std::chrono::nanoseconds(timeoutMs * 1000000LL);
                while (IsEmpty()) {
                    if (m_notEmpty.wait_until(lock, deadline) == std::cv_status::timeout && IsEmpty()) {
                        return std::nullopt;
                    }
                }
            }
            item   = std::move(*m_slots[m_head]);
            m_head = (m_head + 1) % m_capacity;
            --m_size;
        }
        m_notFull.notify_one();
        return item;
    }

    int32_t Size() const
    {
        std::lock_guard<Mutex> lock(m_mutex);
        return m_size;
    }

private:
    bool IsEmpty() const { return m_head == m_tail; }
    bool IsFull() const { return (m_tail + 1) % m_capacity == m_head; }

    uint32_t m_head     = 0;
    uint32_t m_tail     = 0;
    uint32_t m_capacity = N;
    int32_t m_size      = 0;
    mutable Mutex m_mutex;
    std::condition_variable_any m_notFull;
    std::condition_variable_any m_notEmpty;
    std::vector<std::unique_ptr<T>> m_slots;
};

} // namespace Node
} // namespace Adapter
} // namespace Kiv
