#pragma once
// The library's task thread pool: a fixed group of stable worker threads, each
// with its own queue, balancing load by work stealing, and optionally a watcher
// that adds elastic threads while the group is saturated.
//
// Thread-safe: every operation may be called from any thread. All state lives in
// ThreadPool::Impl (ThreadPoolImpl.h), whose mutexes are described there.
#include <functional>
#include <future>
#include <memory>
#include <type_traits>
#include <utility>

#include "feature/threadpool/FunctionWrapper.h"
#include "feature/threadpool/IThreadVisitor.h"
#include "feature/threadpool/TPriority.h"
#include "feature/threadpool/ThreadPoolJob.h"
#include "platform/KivExport.h"

class KIV_EXPORT ThreadPool {
public:
    class Impl;

    // A maximum above the hardware thread count becomes that count minus a
    // reserve of 2, but never less than 1; the stable count is capped by the maximum.
    ThreadPool(unsigned int stableThreadNum, unsigned int maxThreadNum, bool enableWatcher);
    // The same, sized against hardwareThreadNum instead of the machine's count.
    ThreadPool(unsigned int stableThreadNum, unsigned int maxThreadNum, bool enableWatcher,
               unsigned int hardwareThreadNum);
    ~ThreadPool();

    ThreadPool(const ThreadPool&)            = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // Hands the task to the next stable thread of the dispatch order. The
    // priority does not take part in dispatch; it is released on return.
    void enqueueTask(std::function<void()>&& fn, std::unique_ptr<TPriority> priority = nullptr);

    // Runs fn(args...) on a stable thread. When the task is discarded (Flush,
    // or no stable thread to take it) the future becomes ready with
    // std::future_errc::broken_promise.
    template <typename F, typename... Args, int kBuildMode = ThreadPoolJob::kCallerBuildMode>
    auto SubmitJob(F&& fn, Args&&... args)
        -> std::future<std::invoke_result_t<std::decay_t<F>, std::decay_t<Args>...>>
    {
        using Result  = std::invoke_result_t<std::decay_t<F>, std::decay_t<Args>...>;
        using JobType = ThreadPoolJob::Job<kBuildMode, Result, std::decay_t<F>, std::decay_t<Args>...>;
        // The job lives in the task's own holder: one allocation for both, and
        // the promise's shared state is the only other. Dropping the task
        // unrun destroys the job, which abandons the future.
        auto holder = std::make_unique<FunctionWrapper::ImplType<JobType>>(std::in_place, std::forward<F>(fn),
                                                                           std::forward<Args>(args)...);
        std::future<Result> f = holder->m_func.GetFuture();
        EnqueueJob(FunctionWrapper(std::move(holder)));
        return f;
    }

    // Discards every queued task, lets running ones finish, stops all threads
    // and returns true. The next enqueueTask starts the stable threads again.
    bool Flush();

    // Calls the visitor once for every stable thread, in index order. The
    // caller owns the visitor; the pool uses it only during the call.
    void ForeachThread(std::shared_ptr<IThreadVisitor> callback);

    // Retires variable threads whose stop was requested and asks up to two
    // more to stop; true if the number of variable threads changed.
    bool TryRecycle();

private:
    // enqueueTask for a task whose holder SubmitJob has built.
    void EnqueueJob(FunctionWrapper&& job);

    // Owned: the pool is a handle to its implementation.
    std::unique_ptr<Impl> m_impl;
};
