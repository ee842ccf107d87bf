#pragma once
// How long each thread has spent running inside the stand-ins: every call
// the node makes into the stand-in framework, the database, the extension
// module and the camera-buffer library opens a scope here, and so does each
// entry of the host's function table the tool hands the node. Only the
// outermost scope of a thread counts, so a stand-in that calls another is not
// counted twice. A stand-in that waits for another thread marks the wait,
// and the wait is left out of its scope, all but the CPU time the thread
// spends going to sleep and waking. The tool reads a host thread's
// figure before and after each process call and takes the difference from
// the thread's CPU time in the call, which leaves the node's own cost.
//
// Why CPU time for the call: while the node waits for its pool worker or the
// framework's signal, the host thread is blocked and runs no node code.
// Why elapsed time less marked waits for the scopes: the node makes hundreds
// of stand-in calls per request with every log level on, and reading the
// thread CPU clock is a system call that costs a few hundred nanoseconds
// here, which would land in the node's figure at every scope; the steady
// clock is read in user space, and the CPU clock only at the few waits.
//
// A stand-in that takes a mutex another thread may hold takes it through
// SimLock: free, it costs what a lock costs; held, the wait for it is a
// marked wait. A contended lock left unmarked would put the time the thread
// sleeps on it into the stand-in's figure, and take it off the node's; on the
// default session the host threads sleep on the tool's recording mutex, the
// metadata store's or the tag registry's in about one process call in three.
// Only the outermost marked wait of a thread counts, so a SimLock inside a
// marked wait does not take the same time off twice.
//
// Measuring costs something too, and a part of it lies outside every scope:
// the half of each clock read before the scope's start and after its end,
// and the thread-local bookkeeping around them; with every log level on the
// node's lines open two scopes each, hundreds per request. Enable(true) times
// that remainder for an empty scope once (ScopeOverheadNanos), and each
// thread counts its outermost scopes (ThreadScopes), so that a caller can take
// the measuring off the node's figure as well.
//
// Off by default: while off, a scope costs one atomic load. It lives in
// libkivfw-sim.so, so that the host (a static library of the tool) and the
// framework share the one switch and the one counter per thread.
//
// API (namespace KivSim, all static, thread-safe; the counters are per thread)
//   SimCallClock::Enable(on)      switches the measuring on or off
//   SimCallClock::ThreadNanos()   nanoseconds the calling thread has spent in
//                                 outermost scopes since it started, marked
//                                 waits inside them left out
//   SimCallClock::ThreadScopes()  outermost scopes the calling thread has opened
//   SimCallClock::ScopeOverheadNanos()  what an outermost scope costs outside
//                                 the time it records (set by Enable(true))
//   SimCallClock::CpuReadNanos()  what reading the thread CPU clock costs
//                                 (set by Enable(true)): a span between two
//                                 reads holds one read's worth of their cost
//   SimCallClock::ThreadCpuNow()  the calling thread's CPU clock, nanoseconds
//   KIVSIM_TIMED_CALL()           opens a scope to the end of the enclosing block
//   KIVSIM_BLOCKED_WAIT()         marks the rest of the enclosing block as a wait
//                                 for another thread
//   SimLock lock(mutex)           holds a KivMutex to the end of the enclosing
//                                 block, a wait for it marked
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

#include "platform/KivThreadSafety.h"

namespace KivSim {

class SimCallClock {
public:
    static void Enable(bool on);
    static bool Enabled() { return s_enabled.load(std::memory_order_relaxed); }
    static int64_t ThreadNanos();
    static int64_t ThreadScopes();
    static int64_t ScopeOverheadNanos() { return s_scopeOverheadNanos.load(std::memory_order_relaxed); }
    static int64_t CpuReadNanos() { return s_cpuReadNanos.load(std::memory_order_relaxed); }
    static int64_t ThreadCpuNow();

    class Scope {
    public:
        Scope();
        ~Scope();
        Scope(const Scope&)            = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        bool m_counted       = false; // measuring was on when the scope opened
        bool m_outermost     = false;
        int64_t m_waitedFrom = 0; // the thread's marked waits when the scope opened
        std::chrono::steady_clock::time_point m_start;
    };

    class Wait {
    public:
        Wait();
        ~Wait();
        Wait(const Wait&)            = delete;
        Wait& operator=(const Wait&) = delete;

    private:
        bool m_counted     = false; // inside a counted scope when the wait began
        bool m_outermost   = false;
        int64_t m_cpuStart = 0;
        std::chrono::steady_clock::time_point m_start;
    };

private:
    static void Calibrate();

    static std::atomic<bool> s_enabled;
    static std::atomic<int64_t> s_scopeOverheadNanos;
    static std::atomic<int64_t> s_cpuReadNanos;
};

} // namespace KivSim

namespace KivSim {

class KIV_SCOPED_CAPABILITY SimLock {
public:
    explicit SimLock(KivMutex& mutex) KIV_ACQUIRE(mutex) : m_lock(mutex.Native(), std::try_to_lock)
    {
        if (!m_lock.owns_lock()) {
            const SimCallClock::Wait wait;
            m_lock.lock();
        }
    }
    ~SimLock() KIV_RELEASE() {}
    SimLock(const SimLock&)            = delete;
    SimLock& operator=(const SimLock&) = delete;

private:
    std::unique_lock<std::mutex> m_lock;
};

} // namespace KivSim

#define KIVSIM_TIMED_CALL() const ::KivSim::SimCallClock::Scope kivsimTimedCall_
#define KIVSIM_BLOCKED_WAIT() const ::KivSim::SimCallClock::Wait kivsimBlockedWait_
