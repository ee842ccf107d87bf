// The replacements of the global operator new and delete. Closed, the window
// costs one relaxed load of a flag that is only ever read, so the other
// workloads keep their timing.
#include "bench/CountingAllocator.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// The flag and the count are separate atomics, so an allocation racing with Open or Close may fall
// on either side of the window.
std::atomic<bool> g_countingOpen{false};
std::atomic<uint64_t> g_allocationCount{0};

// Counts the attempt before malloc runs and hands a null result back, leaving each operator new to
// abort or return it.
void* Allocate(std::size_t size)
{
    if (g_countingOpen.load(std::memory_order_relaxed)) {
        g_allocationCount.fetch_add(1, std::memory_order_relaxed);
    }
    // malloc(0) may return null, which the throwing forms would take for exhaustion and abort on.
    return std::malloc(size == 0 ? 1 : size);
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment)
{
    if (g_countingOpen.load(std::memory_order_relaxed)) {
        g_allocationCount.fetch_add(1, std::memory_order_relaxed);
    }
    const std::size_t align = static_cast<std::size_t>(alignment);
    // aligned_alloc wants a multiple of the alignment: 100 bytes at 64 become (100 + 63) / 64 * 64
    // = 128. Zero bytes round to 0, so one whole alignment unit is requested instead.
    const std::size_t round = (size + align - 1) / align * align;
    return std::aligned_alloc(align, round == 0 ? align : round);
}

} // namespace

namespace CountingAllocator {

void Open()
{
    // Cleared before the flag goes up, or allocations made just after opening would be wiped.
    // Opening again restarts the count.
    g_allocationCount.store(0, std::memory_order_relaxed);
    g_countingOpen.store(true, std::memory_order_seq_cst);
}

uint64_t Close()
{
    g_countingOpen.store(false, std::memory_order_seq_cst);
    return g_allocationCount.load(std::memory_order_relaxed);
}

} // namespace CountingAllocator

// The benchmark never runs out of memory; a failed allocation ends it as the
// library's own code would.
void* operator new(std::size_t size)
{
    void* p = Allocate(size);
    if (p == nullptr) {
        std::abort();
    }
    return p;
}
void* operator new[](std::size_t size)
{
    // Forwarding keeps the abort on null and counts the array once.
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    // Null goes to the caller here, as the nothrow contract requires.
    return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return Allocate(size);
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    void* p = AllocateAligned(size, alignment);
    if (p == nullptr) {
        std::abort();
    }
    return p;
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return operator new(size, alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return AllocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return AllocateAligned(size, alignment);
}

// Frees are not counted, so the figure is allocations made, not blocks still held.
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
// Memory from aligned_alloc is released by plain free, so the alignment is not needed.
void operator delete(void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}
// The nothrow deletes run when a constructor throws inside a nothrow new expression.
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    std::free(p);
}
