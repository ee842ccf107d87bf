#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <set>
#include <thread>
#include <vector>

#include "feature/threadpool/BlockRecyclingAllocator.h"

namespace {

// Each test uses an element type of its own, and so a cache of its own.
template <int kTag> struct Element {
    int64_t value;
    int64_t pad;
};

TEST(BlockRecyclingAllocatorTest, AFreedBlockIsHandedToTheNextAllocationOfItsSize)
{
    using E = Element<1>;
    BlockRecyclingAllocator<E> allocator;
    E* first = allocator.allocate(32);
    allocator.deallocate(first, 32);
    E* again = allocator.allocate(32);
    EXPECT_EQ(again, first);
    // Only the size the queue settled on is kept; another comes from the heap
    // and never takes a block that is too small for it.
    E* larger = allocator.allocate(64);
    EXPECT_NE(larger, first);
    allocator.deallocate(again, 32);
    allocator.deallocate(larger, 64);
    E* afterLarger = allocator.allocate(64);
    EXPECT_NE(afterLarger, first);
    allocator.deallocate(afterLarger, 64);
}

TEST(BlockRecyclingAllocatorTest, TheSlotsHandBackTheFirstBlocksGivenAndTheHeapTakesTheRest)
{
    using E = Element<2>;
    BlockRecyclingAllocator<E> allocator;
    constexpr size_t kSlots  = BlockRecyclingAllocator<E>::kSlots;
    constexpr size_t kBlocks = kSlots + 4;
    std::vector<E*> held;
    for (size_t i = 0; i < kBlocks; ++i) {
        held.push_back(allocator.allocate(8));
    }
    for (E* block : held) {
        allocator.deallocate(block, 8);
    }
    // The slots fill with the first blocks given back; the heap may hand the
    // others out again in its own time, so only the first ones are certain.
    std::set<E*> fromSlots;
    std::vector<E*> again;
    for (size_t i = 0; i < kBlocks; ++i) {
        again.push_back(allocator.allocate(8));
        if (i < kSlots) {
            fromSlots.insert(again.back());
        }
    }
    EXPECT_EQ(fromSlots, std::set<E*>(held.begin(), held.begin() + kSlots));
    EXPECT_EQ(std::set<E*>(again.begin(), again.end()).size(), kBlocks) << "a block was handed out twice";
    for (E* block : again) {
        allocator.deallocate(block, 8);
    }
}

TEST(BlockRecyclingAllocatorTest, AFirstInFirstOutQueueKeepsItsOrderAcrossManyBlocks)
{
    std::deque<int64_t, BlockRecyclingAllocator<int64_t>> queue;
    int64_t next     = 0;
    int64_t expected = 0;
    // The front chases the back through far more blocks than there are slots.
    for (int round = 0; round < 2000; ++round) {
        for (int i = 0; i < 7; ++i) {
            queue.push_back(next++);
        }
        for (int i = 0; i < 6; ++i) {
            ASSERT_EQ(queue.front(), expected++);
            queue.pop_front();
        }
    }
    EXPECT_EQ(static_cast<int64_t>(queue.size()), next - expected);
}

// Blocks given back on one thread and taken on others, as the committer and
// the worker do: no block is ever held by two at once. A block held twice
// shows as a stamp overwritten by the other holder (and as a race to TSan).
TEST(BlockRecyclingAllocatorTest, ThreadsNeverHoldOneBlockAtTheSameTime)
{
    using E                   = Element<3>;
    constexpr int kThreads    = 4;
    constexpr int64_t kRounds = 20000;
    std::atomic<int> overwritten{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&overwritten, t] {
            BlockRecyclingAllocator<E> allocator;
            for (int64_t i = 0; i < kRounds; ++i) {
                E* block            = allocator.allocate(16);
                const int64_t stamp = t * kRounds + i;
                block->value        = stamp;
                block->pad          = ~stamp;
                std::this_thread::yield();
                if (block->value != stamp || block->pad != ~stamp) {
                    overwritten.fetch_add(1, std::memory_order_relaxed);
                }
                allocator.deallocate(block, 16);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(overwritten.load(), 0);
}

} // namespace
