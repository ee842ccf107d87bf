#pragma once
// What a stable thread knows of its group: its own index, the group size, and
// (borrowed from the pool) the thread vector and the dispatch order.
//
// Externally synchronised: copied into each thread before its worker starts
// and only read afterwards.
#include <cstdint>
#include <mutex>
#include <vector>

#include "feature/threadpool/ThreadSafeDeQueue.h"

class StableThread;

struct GroupOverview {
    int32_t m_index     = -1;
    int32_t m_groupSize = 0;
    // Borrowed from the pool, which fills it before any of its workers starts
    // and empties it only after all of them have been joined.
    std::vector<StableThread*>* m_threads = nullptr;
    // Borrowed from the pool.
    ThreadSafeDeQueue<unsigned long, std::mutex>* m_threadOrder = nullptr;
};
