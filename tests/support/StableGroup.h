#pragma once
// A group of stable threads wired like the pool wires them, none started:
// tests start the ones they need and commit work to the others directly.
// The group finalises its threads and then deletes them when it ends.
#include <memory>
#include <mutex>
#include <vector>

#include "feature/threadpool/StableThread.h"
#include "feature/threadpool/ThreadSafeDeQueue.h"

namespace KivTest {

class StableGroup {
public:
    explicit StableGroup(int size)
    {
        for (int i = 0; i < size; ++i) {
            m_owned.push_back(std::make_unique<StableThread>());
            m_threads.push_back(m_owned.back().get());
            m_order.PushBack(static_cast<unsigned long>(i));
        }
        for (int i = 0; i < size; ++i) {
            m_threads[static_cast<size_t>(i)]->SetupGroupOverview(
                GroupOverview{i, size, &m_threads, &m_order});
        }
    }
    ~StableGroup()
    {
        // Every worker is joined before any thread is deleted: a running
        // worker may still look at its neighbours.
        for (StableThread* thread : m_threads) {
            thread->Finalize();
        }
    }
    StableGroup(const StableGroup&)            = delete;
    StableGroup& operator=(const StableGroup&) = delete;

    StableThread& operator[](int i) { return *m_threads[static_cast<size_t>(i)]; }

    // The view the group overview points at, as the pool keeps it.
    std::vector<StableThread*> m_threads;
    ThreadSafeDeQueue<unsigned long, std::mutex> m_order;
    // Last, so that the threads go before the view and the order they know.
    std::vector<std::unique_ptr<StableThread>> m_owned;
};

} // namespace KivTest
