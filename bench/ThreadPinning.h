#pragma once
// Pins threads to CPUs for the rows whose two or three threads would
// otherwise land together on one CPU in some runs and apart in others, and so
// flip between two modes. The CPUs are taken from the end of the set the
// process may use: the caller gets the last, its workers the ones before.
//
// Thread-safe: the set is read once, before any workload runs.
#include <vector>

namespace Bench {

// Remembers the set the process started with; call once from main.
void RememberAllowedCpus();
// count CPUs for a pinned row, caller first; empty if the set is too small.
std::vector<int> PinnedCpus(int count);
void PinCurrentThread(int cpu);
// Back to the set the process started with.
void UnpinCurrentThread();

} // namespace Bench
