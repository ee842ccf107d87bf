#pragma once
// Counts the program's heap allocations made through operator new (every
// standard container, std::function, make_shared and make_unique), while a
// window is open. Allocators of their own, such as oneTBB's scalable
// allocator, bypass operator new and are not seen.
//
// Thread-safe: the window and the count are atomics; allocations on every
// thread of the process count while the window is open.
#include <cstdint>

namespace CountingAllocator {

void Open();
// Closes the window and returns the allocations made while it was open.
uint64_t Close();

} // namespace CountingAllocator
