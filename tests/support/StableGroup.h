#pragma once
// A group of stable threads wired like the pool wires them, none started:
// tests start the ones they need and commit work to the others directly.
// The group finalises and deletes its threads when it ends.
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
            m_threads.push_back(new StableThread());
            m_order.PushBack(static_cast<unsigned long>(i));
        }
        for (int i = 0; i < size; ++i) {
            m_threads[static_cast<size_t>(i)]->SetupGroupOverview(
                GroupOverview{i, size, &m_threads, &m_order});
        }
    }
    ~StableGroup()
    {
        for (StableThread* thread : m_threads) {
            thread->Finalize();
        }
        for (StableThread* thread : m_threads) {
            delete thread;
        }
    }
    StableGroup(const StableGroup&)            = delete;
    StableGroup& operator=(const StableGroup&) = delete;

    StableThread& operator[](int i) { return *m_threads[static_cast<size_t>(i)]; }

    std::vector<StableThread*> m_threads;
    ThreadSafeDeQueue<unsigned long, std::mutex> m_order;
};

} // namespace KivTest
