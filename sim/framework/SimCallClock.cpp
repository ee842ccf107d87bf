#include "sim/framework/SimCallClock.h"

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

SimCallClock::Scope::Scope() : m_counted(Enabled())
{
    if (m_counted && t_depth++ == 0) {
        m_outermost = true;
        m_start     = std::chrono::steady_clock::now();
    }
}

SimCallClock::Scope::~Scope()
{
    if (!m_counted) {
        return;
    }
    --t_depth;
    if (m_outermost) {
        t_nanos +=
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - m_start)
                .count();
    }
}

} // namespace KivSim
