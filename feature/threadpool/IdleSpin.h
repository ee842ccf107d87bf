#pragma once
// How long an idle stable worker spins on its wake count before it sleeps.
//
// A sleep costs the committing thread a kernel wake and the worker a context
// switch, tens of microseconds of latency on a busy machine. Spinning pays
// only where the next task comes sooner than that, and only where it comes
// alone, so the budget follows what the worker has seen:
// - a spin that met work raises the budget to twice the wait it saw (if that
//   is more), a spin that met none halves it;
// - a round that took more than one task from the worker's own queue drops it
//   to 0: the tasks came faster than the worker took them one by one, and a
//   sleep gathers them into one batch for one wake, where a spin would meet
//   them task by task on cache lines the committer is writing;
// - a sleep that ended sooner than the bound and brought exactly one task
//   raises it to twice the sleep (a spin would have caught that hand-over).
// A worker fed at a slow pace, such as one task per frame, thus stops
// spinning after a few idle periods; one handed single jobs back to back
// spins across the gaps; one that its caller feeds a stream sleeps between
// batches (the worker decides what counts as a queue-up, StableThread).
//
// Thread-bound: each worker keeps its own.
#include <chrono>
#include <cstdint>

#include "feature/threadpool/AdaptiveLock.h"

class IdleSpin {
public:
    // The bound on one spin: about twice the latency of a kernel wake-up on
    // a loaded machine (around 100 us on the shared build machines), so that
    // a spin can outwait a submitter that is itself waking up and a worker
    // that is handed work only now and then is not put to sleep between two
    // tasks; a worker with nothing to do burns at most that per idle period,
    // and less each time it meets nothing.
    static constexpr int64_t kMaxSpinNs = 200000;
    // Pauses between two looks at the clock; a look costs about as much as
    // the pauses together.
    static constexpr int kPausesPerClockRead = 16;

    // Spins until arrived() holds or the budget is spent; true if it held.
    template <typename Arrived> bool Spin(Arrived&& arrived)
    {
        if (m_budgetNs <= 0) {
            return false;
        }
        const int64_t start = NowNs();
        for (;;) {
            for (int i = 0; i < kPausesPerClockRead; ++i) {
                if (arrived()) {
                    Met(NowNs() - start);
                    return true;
                }
                CpuRelax();
            }
            if (NowNs() - start >= m_budgetNs) {
                m_budgetNs /= 2;
                return false;
            }
        }
    }

    // A sleep of sleptNs ended because work (or a stop) arrived; it is judged
    // by the round that follows (Drained).
    void Slept(int64_t sleptNs) { m_sleptNs = sleptNs; }

    // The round after a wait took `tasks` from the worker's own queue. More
    // than one means that they queued up faster than the worker took them one
    // at a time: a stream, which a sleep gathers into one batch for one wake,
    // where spinning would meet it task by task, each meeting a handful of
    // contended cache lines with the committer. Exactly one after a sleep
    // shorter than the bound is a hand-over that a spin would have caught.
    void Drained(int64_t tasks)
    {
        if (tasks > 1) {
            m_budgetNs = 0;
        } else if (tasks == 1 && m_sleptNs >= 0 && m_sleptNs < kMaxSpinNs) {
            Met(m_sleptNs);
        }
        m_sleptNs = -1;
    }

    static int64_t NowNs()
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    int64_t BudgetNs() const { return m_budgetNs; }

private:
    void Met(int64_t waitedNs)
    {
        const int64_t wanted = 2 * waitedNs;
        if (wanted > m_budgetNs) {
            m_budgetNs = wanted < kMaxSpinNs ? wanted : kMaxSpinNs;
        }
    }

    int64_t m_budgetNs = 0;
    // The last sleep, until the round after it is judged; -1 when none.
    int64_t m_sleptNs = -1;
};
