#pragma once
// An allocator for the stable workers' task queues that hands freed blocks to
// the next allocation instead of back to the heap.
//
// A double-ended queue used first-in first-out walks through memory: the
// committer allocates a block each time the back crosses into a new one, the
// owner frees one each time the front leaves one, both while holding the
// queue's lock. The block is allocated on the committing thread and freed on
// the worker, so the heap takes its arena lock for both, and a committer and
// a worker that meet there sleep on it while the other waits for the queue.
// Here the block goes into one of a few process-wide slots, and the next
// allocation of its size takes it from there with one atomic exchange.
//
// Thread-safe: every slot is one atomic pointer; a block is in at most one
// slot or in use, never both. Stateless, so a queue using it keeps the layout
// of one using the standard allocator.
#include <atomic>
#include <cstddef>
#include <memory>

template <typename T> class BlockRecyclingAllocator {
public:
    using value_type = T;

    // Enough for a few queues to pass blocks round without touching the heap;
    // at most this many blocks stay allocated while no queue uses them.
    static constexpr size_t kSlots = 16;

    BlockRecyclingAllocator() noexcept = default;
    template <typename U> BlockRecyclingAllocator(const BlockRecyclingAllocator<U>&) noexcept {}

    T* allocate(size_t n)
    {
        Cache& cache = TheCache();
        if (n == cache.blockElements.load(std::memory_order_relaxed)) {
            for (std::atomic<T*>& slot : cache.slots) {
                T* block = slot.load(std::memory_order_relaxed);
                if (block != nullptr &&
                    slot.compare_exchange_strong(block, nullptr, std::memory_order_acquire)) {
                    return block;
                }
            }
        }
        return std::allocator<T>().allocate(n);
    }

    void deallocate(T* block, size_t n)
    {
        Cache& cache = TheCache();
        // The queue allocates its blocks in one size; the first block given
        // back fixes it, and a block of any other size goes to the heap.
        size_t expected = 0;
        if (cache.blockElements.compare_exchange_strong(expected, n, std::memory_order_relaxed) ||
            expected == n) {
            for (std::atomic<T*>& slot : cache.slots) {
                T* empty = nullptr;
                if (slot.load(std::memory_order_relaxed) == nullptr &&
                    slot.compare_exchange_strong(empty, block, std::memory_order_release)) {
                    return;
                }
            }
        }
        std::allocator<T>().deallocate(block, n);
    }

    template <typename U> bool operator==(const BlockRecyclingAllocator<U>&) const noexcept { return true; }
    template <typename U> bool operator!=(const BlockRecyclingAllocator<U>&) const noexcept { return false; }

private:
    struct Cache {
        std::atomic<size_t> blockElements{0};
        std::atomic<T*> slots[kSlots] = {};
    };

    // Blocks left in the slots at exit stay reachable from here.
    static Cache& TheCache()
    {
        static Cache cache;
        return cache;
    }
};
