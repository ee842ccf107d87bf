#pragma once
// How much CPU time each thread has spent inside the stand-ins: every call
// the node makes into the stand-in framework, the database, the extension
// module and the camera-buffer library opens a scope here, and so does each
// entry of the host's function table the tool hands the node. Only the
// outermost scope of a thread counts, so a stand-in that calls another is not
// counted twice. The tool reads a host thread's figure before and after each
// process call and takes the difference from the thread's CPU time in the
// call, which leaves the node's own cost.
//
// Thread CPU time rather than elapsed time, on both sides of that
// difference: while the node waits for its pool worker or the framework's
// signal, the host thread is blocked and runs no node code, and a stand-in
// that blocks is likewise charged only for what it ran.
//
// Off by default: while off, a scope costs one atomic load. It lives in
// libkivfw-sim.so, so that the host (a static library of the tool) and the
// framework share the one switch and the one counter per thread.
//
// API (namespace KivSim, all static, thread-safe; the counters are per thread)
//   SimCallClock::Enable(on)      switches the measuring on or off
//   SimCallClock::ThreadNanos()   CPU nanoseconds the calling thread has spent
//                                 in outermost scopes since it started
//   SimCallClock::ThreadCpuNow()  the calling thread's CPU clock, nanoseconds
//   KIVSIM_TIMED_CALL()           opens a scope to the end of the enclosing block
#include <atomic>
#include <cstdint>

namespace KivSim {

class SimCallClock {
public:
    static void Enable(bool on) { s_enabled.store(on, std::memory_order_relaxed); }
    static bool Enabled() { return s_enabled.load(std::memory_order_relaxed); }
    static int64_t ThreadNanos();
    static int64_t ThreadCpuNow();

    class Scope {
    public:
        Scope();
        ~Scope();
        Scope(const Scope&)            = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        bool m_counted   = false; // measuring was on when the scope opened
        bool m_outermost = false;
        int64_t m_start  = 0;
    };

private:
    static std::atomic<bool> s_enabled;
};

} // namespace KivSim

#define KIVSIM_TIMED_CALL() const ::KivSim::SimCallClock::Scope kivsimTimedCall_
