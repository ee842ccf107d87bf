#pragma once
// Taking a hot lock: the pool's locks are held for a few instructions at a
// time (a queue push or pop, a counter), so a caller that finds one held
// usually sees it free again within a few hundred nanoseconds. Blocking at
// once would turn each such meeting into a sleep and a wake in the kernel;
// retrying a bounded number of times first keeps it in user space, and the
// blocking lock after the last try keeps a long hold from being spun on.
//
// Stateless; the caller owns the mutex.
#include <mutex>

#include "platform/KivThreadSafety.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

// Tells the core that this is a spin-wait loop, which yields its pipeline to
// a sibling hardware thread and keeps the loop from flooding the memory bus.
inline void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#elif defined(__aarch64__)
    asm volatile("yield" ::: "memory");
#endif
}

// Tries this many times before blocking, pausing between two tries first 1,
// then 2, then kMostAdaptiveLockPauses times: some 60 pauses in all, about
// the time a holder needs to push or pop one element under the lock. Each try
// takes the lock's cache line from the holder, so the first tries come quickly
// (most holds end within them) and the later ones leave the holder alone.
inline constexpr int kAdaptiveLockTries      = 16;
inline constexpr int kMostAdaptiveLockPauses = 4;

template <typename Mutex> std::unique_lock<Mutex> AdaptiveLock(Mutex& mutex)
{
    for (int i = 0, pauses = 1; i < kAdaptiveLockTries; ++i) {
        if (mutex.try_lock()) {
            return std::unique_lock<Mutex>(mutex, std::adopt_lock);
        }
        for (int p = 0; p < pauses; ++p) {
            CpuRelax();
        }
        if (pauses < kMostAdaptiveLockPauses) {
            pauses *= 2;
        }
    }
    return std::unique_lock<Mutex>(mutex);
}

// The same for an annotated mutex, held for a scope as KivLock holds one, so
// that the analysis sees what the lock guards. Lock() takes it again
// adaptively after an Unlock().
class KIV_SCOPED_CAPABILITY AdaptiveKivLock {
public:
    explicit AdaptiveKivLock(KivMutex& mutex) KIV_ACQUIRE(mutex) : m_lock(AdaptiveLock(mutex.Native())) {}
    ~AdaptiveKivLock() KIV_RELEASE() {}
    AdaptiveKivLock(const AdaptiveKivLock&)            = delete;
    AdaptiveKivLock& operator=(const AdaptiveKivLock&) = delete;

    void Unlock() KIV_RELEASE() { m_lock.unlock(); }
    void Lock() KIV_ACQUIRE() { m_lock = AdaptiveLock(*m_lock.mutex()); }

    // The lock a std::condition_variable waits on.
    std::unique_lock<std::mutex>& Native() { return m_lock; }

private:
    std::unique_lock<std::mutex> m_lock;
};
