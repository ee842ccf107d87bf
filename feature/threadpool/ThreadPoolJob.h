#pragma once
// The state behind one SubmitJob future. It is compiled in the caller's
// translation unit, so it can only use what the caller was built with: a caller
// with exceptions or RTTI can record why a job never ran, a caller without
// either cannot (the standard library then makes the future ready with no
// error attached). The build mode is a template argument so that the linker
// never folds one kind of instantiation into the other.
#include <exception>
#include <functional>
#include <future>
#include <tuple>
#include <type_traits>
#include <utility>

namespace ThreadPoolJob {

#if defined(__cpp_exceptions)
inline constexpr int kCallerExceptions = 1;
#else
inline constexpr int kCallerExceptions = 0;
#endif
#if defined(__cpp_rtti)
inline constexpr int kCallerRtti = 2;
#else
inline constexpr int kCallerRtti       = 0;
#endif
inline constexpr int kCallerBuildMode = kCallerExceptions | kCallerRtti;

// Thread-bound: run at most once, by the worker that took the task; destroyed
// by whoever drops the last reference (the worker, or the thread that discards
// the task).
template <int kBuildMode, typename R, typename F, typename... Args> class Job {
public:
    template <typename G, typename... A>
    explicit Job(G&& fn, A&&... args) : m_fn(std::forward<G>(fn)), m_args(std::forward<A>(args)...)
    {
    }
    Job(const Job&)            = delete;
    Job& operator=(const Job&) = delete;

    ~Job()
    {
        if (!m_ran) {
            Abandon();
        }
    }

    std::future<R> GetFuture() { return m_promise.get_future(); }

    // So that the task's holder can keep the job itself.
    void operator()() { Run(); }

    void Run()
    {
        m_ran = true;
#if defined(__cpp_exceptions)
        // The worker is built without exceptions; what the job throws goes to
        // the future instead of unwinding through the worker and ending the process.
        try {
            Fulfil();
        } catch (...) {
            m_promise.set_exception(std::current_exception());
        }
#else
        Fulfil();
#endif
    }

private:
    void Fulfil()
    {
        if constexpr (std::is_void_v<R>) {
            std::apply(m_fn, m_args);
            m_promise.set_value();
        } else {
            m_promise.set_value(std::apply(m_fn, m_args));
        }
    }

    void Abandon()
    {
        if constexpr (kBuildMode != 0) {
            // Set explicitly rather than left to ~promise, whose out-of-line copy
            // may come from code built without exceptions and RTTI and would then
            // make the future ready without the error.
            m_promise.set_exception(
                std::make_exception_ptr(std::future_error(std::future_errc::broken_promise)));
        }
    }

    F m_fn;
    std::tuple<Args...> m_args;
    std::promise<R> m_promise;
    bool m_ran = false;
};

} // namespace ThreadPoolJob
