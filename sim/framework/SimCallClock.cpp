#include "sim/framework/SimCallClock.h"

#include <ctime>

namespace KivSim {
namespace {

thread_local uint32_t t_depth     = 0;
thread_local int64_t t_nanos      = 0;
thread_local int64_t t_waited     = 0;
thread_local uint32_t t_waitDepth = 0;

int64_t Since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
        .count();
}

} // namespace

std::atomic<bool> SimCallClock::s_enabled{false};

int64_t SimCallClock::ThreadNanos()
{
    return t_nanos;
}

int64_t SimCallClock::ThreadCpuNow()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return (static_cast<int64_t>(now.tv_sec) * 1'000'000'000) + now.tv_nsec;
}

SimCallClock::Scope::Scope() : m_counted(Enabled())
{
    if (m_counted && t_depth++ == 0) {
        m_outermost  = true;
        m_waitedFrom = t_waited;
        m_start      = std::chrono::steady_clock::now();
    }
}

SimCallClock::Scope::~Scope()
{
    if (!m_counted) {
        return;
    }
    --t_depth;
    if (m_outermost) {
        t_nanos += Since(m_start) - (t_waited - m_waitedFrom);
    }
}

SimCallClock::Wait::Wait() : m_counted(t_depth > 0)
{
    if (m_counted && t_waitDepth++ == 0) {
        m_outermost = true;
        m_start     = std::chrono::steady_clock::now();
        m_cpuStart  = ThreadCpuNow();
    }
}

SimCallClock::Wait::~Wait()
{
    if (!m_counted) {
        return;
    }
    --t_waitDepth;
    if (m_outermost) {
        // Going to sleep and waking up again runs on this thread: that part
        // of the wait is the stand-in's.
        const int64_t ran = ThreadCpuNow() - m_cpuStart;
        t_waited += Since(m_start) - ran;
    }
}

} // namespace KivSim
