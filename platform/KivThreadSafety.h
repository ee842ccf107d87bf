#pragma once
// Clang's thread-safety analysis for the node, the pool and the stand-ins:
// fields say which mutex guards them (KIV_GUARDED_BY), functions which mutex
// their caller must hold (KIV_REQUIRES), and clang builds (-Wthread-safety,
// warnings as errors) refuse an access without it. Other compilers see plain
// code.
//
// KivMutex is a std::mutex the analysis knows; it has the size and layout of
// the std::mutex it holds. KivLock holds one for a scope; a condition
// variable waits on its Native() lock, which gives the mutex back before the
// wait returns, so the analysis rightly counts it as held throughout.
// Predicates of such waits read guarded fields, so they are written as loops
// around KivCondition::Wait rather than as lambdas, which the analysis checks
// as functions of their own: the loop's condition is then checked with the
// mutex held, and Wait itself insists on it.
#include <condition_variable>
#include <mutex>

#if defined(__clang__)
#define KIV_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define KIV_THREAD_ANNOTATION(x)
#endif

#define KIV_CAPABILITY(x) KIV_THREAD_ANNOTATION(capability(x))
#define KIV_SCOPED_CAPABILITY KIV_THREAD_ANNOTATION(scoped_lockable)
#define KIV_GUARDED_BY(x) KIV_THREAD_ANNOTATION(guarded_by(x))
#define KIV_PT_GUARDED_BY(x) KIV_THREAD_ANNOTATION(pt_guarded_by(x))
#define KIV_ACQUIRED_BEFORE(...) KIV_THREAD_ANNOTATION(acquired_before(__VA_ARGS__))
#define KIV_ACQUIRED_AFTER(...) KIV_THREAD_ANNOTATION(acquired_after(__VA_ARGS__))
#define KIV_REQUIRES(...) KIV_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define KIV_ACQUIRE(...) KIV_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define KIV_RELEASE(...) KIV_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define KIV_TRY_ACQUIRE(...) KIV_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define KIV_ASSERT_CAPABILITY(x) KIV_THREAD_ANNOTATION(assert_capability(x))
#define KIV_EXCLUDES(...) KIV_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define KIV_RETURN_CAPABILITY(x) KIV_THREAD_ANNOTATION(lock_returned(x))
#define KIV_NO_THREAD_SAFETY_ANALYSIS KIV_THREAD_ANNOTATION(no_thread_safety_analysis)

class KIV_CAPABILITY("mutex") KivMutex {
public:
    KivMutex()                           = default;
    KivMutex(const KivMutex&)            = delete;
    KivMutex& operator=(const KivMutex&) = delete;

    void lock() KIV_ACQUIRE() { m_mutex.lock(); }
    void unlock() KIV_RELEASE() { m_mutex.unlock(); }
    bool try_lock() KIV_TRY_ACQUIRE(true) { return m_mutex.try_lock(); }

    // For the scoped lock only.
    std::mutex& Native() { return m_mutex; }

private:
    std::mutex m_mutex;
};
static_assert(sizeof(KivMutex) == sizeof(std::mutex), "a KivMutex is as large as the std::mutex it holds");
static_assert(alignof(KivMutex) == alignof(std::mutex), "and aligned as it");

class KIV_SCOPED_CAPABILITY KivLock {
public:
    explicit KivLock(KivMutex& mutex) KIV_ACQUIRE(mutex) : m_lock(mutex.Native()) {}
    // Takes over a mutex the caller has just locked, as after a try_lock.
    KivLock(KivMutex& mutex, std::adopt_lock_t) KIV_REQUIRES(mutex) : m_lock(mutex.Native(), std::adopt_lock)
    {
    }
    ~KivLock() KIV_RELEASE() {}
    KivLock(const KivLock&)            = delete;
    KivLock& operator=(const KivLock&) = delete;

    // Lets go for a stretch of work outside the lock, and takes it again.
    void Unlock() KIV_RELEASE() { m_lock.unlock(); }
    void Lock() KIV_ACQUIRE() { m_lock.lock(); }

    // The lock a std::condition_variable waits on.
    std::unique_lock<std::mutex>& Native() { return m_lock; }

private:
    std::unique_lock<std::mutex> m_lock;
};

// A condition variable bound to the KivMutex its waiters hold: Wait requires
// that mutex, so a wait outside it, or a predicate read outside it, does not
// build under the analysis.
class KivCondition {
public:
    KivCondition()                               = default;
    KivCondition(const KivCondition&)            = delete;
    KivCondition& operator=(const KivCondition&) = delete;

    // `lock` holds `mutex`; gives it back for the wait and has it again on return.
    void Wait(KivMutex& mutex, KivLock& lock) KIV_REQUIRES(mutex)
    {
        (void)mutex;
        m_cv.wait(lock.Native());
    }
    // The same, giving up after `timeout`; false when the time ran out.
    template <class Duration>
    bool WaitFor(KivMutex& mutex, KivLock& lock, Duration timeout) KIV_REQUIRES(mutex)
    {
        (void)mutex;
        return m_cv.wait_for(lock.Native(), timeout) == std::cv_status::no_timeout;
    }
    void NotifyOne() { m_cv.notify_one(); }
    void NotifyAll() { m_cv.notify_all(); }

private:
    std::condition_variable m_cv;
};
