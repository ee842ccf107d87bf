/*
 * Reads the process's CPU set once into a mask and an ascending list; pinned rows choose from the
 * list, and unpinning restores the mask.
 */
#include "bench/ThreadPinning.h"

#include <pthread.h>
#include <sched.h>

namespace Bench {

namespace {

cpu_set_t g_allowed;
std::vector<int> g_allowedList;

} // namespace

void RememberAllowedCpus()
{
    CPU_ZERO(&g_allowed);
    if (sched_getaffinity(0, sizeof(g_allowed), &g_allowed) != 0) {
        return;
    }
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &g_allowed)) {
            g_allowedList.push_back(cpu);
        }
    }
}

std::vector<int> PinnedCpus(int count)
{
    if (count <= 0 || static_cast<size_t>(count) > g_allowedList.size()) {
        return {};
    }
    // Walks the list backwards: with CPUs 0 to 7 allowed and count 3 this gives 7, 6, 5.
    return std::vector<int>(g_allowedList.rbegin(), g_allowedList.rbegin() + count);
}

void PinCurrentThread(int cpu)
{
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    pthread_setaffinity_np(pthread_self(), sizeof(one), &one);
}

void UnpinCurrentThread()
{
    // An empty list means no set was read, so there is nothing to restore.
    if (!g_allowedList.empty()) {
        pthread_setaffinity_np(pthread_self(), sizeof(g_allowed), &g_allowed);
    }
}

} // namespace Bench
