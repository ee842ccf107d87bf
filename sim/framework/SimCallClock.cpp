#include "sim/framework/SimCallClock.h"

#include <algorithm>
#include <climits>
#include <ctime>

namespace KivSim {
namespace {

thread_local uint32_t t_depth     = 0;
thread_local int64_t t_nanos      = 0;
thread_local int64_t t_scopes     = 0;
thread_local int64_t t_waited     = 0;
thread_local uint32_t t_waitDepth = 0;

int64_t Since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
        .count();
}

// Of a batch of empty scopes or back-to-back reads, the cheapest: a batch the
// thread was interrupted in says nothing about the cost.
constexpr int kCalibrationBatches = 16;
constexpr int kScopesPerBatch     = 256;

} // namespace

std::atomic<bool> SimCallClock::s_enabled{false};
std::atomic<int64_t> SimCallClock::s_scopeOverheadNanos{0};
std::atomic<int64_t> SimCallClock::s_cpuReadNanos{0};

void SimCallClock::Enable(bool on)
{
    if (on) {
        Calibrate();
    }
    s_enabled.store(on, std::memory_order_relaxed);
}

void SimCallClock::Calibrate()
{
    // Inside a scope the empty scopes would not be outermost and would record
    // nothing, so their whole cost would read as overhead: the figures stand.
    if (t_depth != 0) {
        return;
    }
    // The empty scopes are not the thread's: what they recorded is put back.
    const int64_t nanosBefore  = t_nanos;
    const int64_t scopesBefore = t_scopes;
    s_enabled.store(true, std::memory_order_relaxed);
    int64_t scopeCost = INT64_MAX;
    int64_t readCost  = INT64_MAX;
    for (int batch = 0; batch < kCalibrationBatches; ++batch) {
        const int64_t recordedBefore = t_nanos;
        const auto start             = std::chrono::steady_clock::now();
        for (int i = 0; i < kScopesPerBatch; ++i) {
            const Scope empty;
        }
        const int64_t spent    = Since(start);
        const int64_t recorded = t_nanos - recordedBefore;
        scopeCost              = std::min(scopeCost, (spent - recorded) / kScopesPerBatch);
        const int64_t first    = ThreadCpuNow();
        readCost               = std::min(readCost, ThreadCpuNow() - first);
    }
    t_nanos  = nanosBefore;
    t_scopes = scopesBefore;
    s_scopeOverheadNanos.store(std::max<int64_t>(scopeCost, 0), std::memory_order_relaxed);
    s_cpuReadNanos.store(std::max<int64_t>(readCost, 0), std::memory_order_relaxed);
}

int64_t SimCallClock::ThreadNanos()
{
    return t_nanos;
}

int64_t SimCallClock::ThreadScopes()
{
    return t_scopes;
}

int64_t SimCallClock::ThreadCpuNow()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return (static_cast<int64_t>(now.tv_sec) * 1'000'000'000) + now.tv_nsec;
}

// The clock is read first on the way in and last on the way out, so that the
// scope's own bookkeeping falls inside the time it records.
SimCallClock::Scope::Scope() : m_counted(Enabled())
{
    if (!m_counted) {
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    if (t_depth++ == 0) {
        m_outermost  = true;
        m_waitedFrom = t_waited;
        m_start      = start;
        ++t_scopes;
    }
}

SimCallClock::Scope::~Scope()
{
    if (!m_counted) {
        return;
    }
    --t_depth;
    if (m_outermost) {
        const int64_t waited = t_waited - m_waitedFrom;
        t_nanos += Since(m_start) - waited;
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
