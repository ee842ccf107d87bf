#include "tools/kivnode-sim/StopSignal.h"

#include <csignal>

#include <atomic>

namespace KivNodeSim {
namespace {

std::atomic<bool> g_stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler may only touch a lock-free flag");

extern "C" void OnInterrupt(int /*signal*/)
{
    g_stopRequested.store(true, std::memory_order_relaxed);
}

} // namespace

void StopSignal::Install()
{
    g_stopRequested.store(false, std::memory_order_relaxed);
    struct sigaction action {};
    action.sa_handler = &OnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART; // a host thread's blocking call goes on; the flag is read between frames
    (void)sigaction(SIGINT, &action, nullptr);
}

bool StopSignal::Requested()
{
    return g_stopRequested.load(std::memory_order_relaxed);
}

void StopSignal::Request()
{
    g_stopRequested.store(true, std::memory_order_relaxed);
}

} // namespace KivNodeSim
