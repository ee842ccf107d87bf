#include "sim/framework/SimCallClock.h"

#include <ctime>

namespace KivSim {
namespace {

thread_local uint32_t t_depth = 0;
thread_local int64_t t_nanos  = 0;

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
    return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

SimCallClock::Scope::Scope() : m_counted(Enabled())
{
    if (m_counted && t_depth++ == 0) {
        m_outermost = true;
        m_start     = ThreadCpuNow();
    }
}

SimCallClock::Scope::~Scope()
{
    if (!m_counted) {
        return;
    }
    --t_depth;
    if (m_outermost) {
        t_nanos += ThreadCpuNow() - m_start;
    }
}

} // namespace KivSim
