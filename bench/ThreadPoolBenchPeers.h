#pragma once
// The pool and its peers behind one face, so that every workload runs the
// same code against each: Post (fire and forget), Submit (a future),
// StartRunning and StopWhileRunning (stop the threads while a task runs), and
// PinWorkers (one worker per CPU, for rows that must not flip between the
// scheduler's placements).
//
// Peers: oneTBB (task_arena / task_group), Boost.Asio thread_pool, and a
// minimal mutex + condition-variable hand-off as the floor.
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <tbb/global_control.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>
#include <tbb/task_scheduler_observer.h>

#include "bench/ThreadPinning.h"
#include "feature/threadpool/ThreadPool.h"

namespace Bench {

// Lets count threads through together; shared by the tasks that use it, so
// that the last one out never touches a destroyed object.
class StartLine {
public:
    explicit StartLine(int count) : m_remaining(count) {}
    void ArriveAndWait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (--m_remaining == 0) {
            m_cond.notify_all();
            return;
        }
        m_cond.wait(lock, [this] { return m_remaining == 0; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    int m_remaining;
};

// Posts one task per CPU that pins its thread and holds it until every other
// one has been pinned too, so that each lands on a thread of its own.
template <typename PostFn> void PinByBlockingTasks(PostFn post, const std::vector<int>& cpus)
{
    auto line = std::make_shared<StartLine>(static_cast<int>(cpus.size()) + 1);
    for (int cpu : cpus) {
        post([line, cpu] {
            PinCurrentThread(cpu);
            line->ArriveAndWait();
        });
    }
    line->ArriveAndWait();
}

template <typename PostFn> std::future<void> SubmitThroughPost(PostFn post, std::function<void()> fn)
{
    auto promise        = std::make_shared<std::promise<void>>();
    std::future<void> f = promise->get_future();
    post([promise, fn = std::move(fn)] {
        fn();
        promise->set_value();
    });
    return f;
}

class KivPeer {
public:
    explicit KivPeer(unsigned int threads) : m_pool(threads, threads, false) {}
    void Post(std::function<void()> fn) { m_pool.enqueueTask(std::move(fn)); }
    void StartRunning(std::function<void()> fn) { Post(std::move(fn)); }
    std::future<void> Submit(std::function<void()> fn) { return m_pool.SubmitJob(std::move(fn)); }
    bool StopWhileRunning() { return m_pool.Flush(); }
    // A fresh pool hands blocking tasks round-robin, one to each thread.
    void PinWorkers(const std::vector<int>& cpus)
    {
        PinByBlockingTasks([this](std::function<void()> fn) { Post(std::move(fn)); }, cpus);
    }

private:
    ThreadPool m_pool;
};

class TbbPeer {
public:
    // No slot is reserved for the caller: every task is handed to a worker,
    // as in the pool. The handle lets StopWhileRunning end oneTBB's threads.
    explicit TbbPeer(unsigned int threads) : m_scheduler(tbb::attach{}), m_arena(static_cast<int>(threads), 0)
    {
    }
    ~TbbPeer()
    {
        if (m_pinning) {
            m_pinning->observe(false);
        }
    }
    void Post(std::function<void()> fn) { m_arena.enqueue(std::move(fn)); }
    // Tracked by the group, so that StopWhileRunning can cancel and wait for it.
    void StartRunning(std::function<void()> fn)
    {
        m_arena.execute([&] { m_group.run(std::move(fn)); });
    }
    std::future<void> Submit(std::function<void()> fn)
    {
        return SubmitThroughPost([this](std::function<void()> task) { Post(std::move(task)); },
                                 std::move(fn));
    }
    // Cancels and waits for the group, then ends the arena and waits until
    // oneTBB's worker threads have exited, as a flush of the pool does.
    // False if oneTBB refused (another user of the scheduler is alive).
    bool StopWhileRunning()
    {
        m_arena.execute([&] {
            m_group.cancel();
            m_group.wait();
        });
        m_arena.terminate();
        return tbb::finalize(m_scheduler, std::nothrow);
    }
    // oneTBB picks its workers itself, so every thread that enters the arena
    // is pinned to the next CPU and let go again when it leaves.
    void PinWorkers(const std::vector<int>& cpus)
    {
        m_arena.initialize();
        m_pinning = std::make_unique<PinningObserver>(m_arena, cpus);
        m_pinning->observe(true);
    }

private:
    class PinningObserver : public tbb::task_scheduler_observer {
    public:
        PinningObserver(tbb::task_arena& arena, std::vector<int> cpus)
            : tbb::task_scheduler_observer(arena), m_cpus(std::move(cpus))
        {
        }
        void on_scheduler_entry(bool isWorker) override
        {
            if (isWorker) {
                std::lock_guard<std::mutex> lock(m_mutex);
                PinCurrentThread(m_cpus[m_next++ % m_cpus.size()]);
            }
        }
        void on_scheduler_exit(bool isWorker) override
        {
            if (isWorker) {
                UnpinCurrentThread();
            }
        }

    private:
        std::mutex m_mutex;
        std::vector<int> m_cpus;
        size_t m_next = 0;
    };

    tbb::task_scheduler_handle m_scheduler;
    tbb::task_arena m_arena;
    tbb::task_group m_group;
    std::unique_ptr<PinningObserver> m_pinning;
};

class AsioPeer {
public:
    explicit AsioPeer(unsigned int threads) : m_pool(threads) {}
    void Post(std::function<void()> fn) { boost::asio::post(m_pool, std::move(fn)); }
    void StartRunning(std::function<void()> fn) { Post(std::move(fn)); }
    std::future<void> Submit(std::function<void()> fn)
    {
        return SubmitThroughPost([this](std::function<void()> task) { Post(std::move(task)); },
                                 std::move(fn));
    }
    bool StopWhileRunning()
    {
        m_pool.stop();
        m_pool.join();
        return true;
    }
    void PinWorkers(const std::vector<int>& cpus)
    {
        PinByBlockingTasks([this](std::function<void()> fn) { Post(std::move(fn)); }, cpus);
    }

private:
    boost::asio::thread_pool m_pool;
};

// The floor: one queue under one mutex, workers waiting on one condition variable.
class FloorPeer {
public:
    explicit FloorPeer(unsigned int threads)
    {
        for (unsigned int i = 0; i < threads; ++i) {
            m_workers.emplace_back([this] { Work(); });
        }
    }
    ~FloorPeer() { StopWhileRunning(); }
    void Post(std::function<void()> fn)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_queue.push_back(std::move(fn));
        }
        m_cond.notify_one();
    }
    void StartRunning(std::function<void()> fn) { Post(std::move(fn)); }
    std::future<void> Submit(std::function<void()> fn)
    {
        return SubmitThroughPost([this](std::function<void()> task) { Post(std::move(task)); },
                                 std::move(fn));
    }
    bool StopWhileRunning()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
            m_queue.clear();
        }
        m_cond.notify_all();
        for (std::thread& t : m_workers) {
            if (t.joinable()) {
                t.join();
            }
        }
        return true;
    }
    void PinWorkers(const std::vector<int>& cpus)
    {
        PinByBlockingTasks([this](std::function<void()> fn) { Post(std::move(fn)); }, cpus);
    }

private:
    void Work()
    {
        for (;;) {
            std::function<void()> fn;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_cond.wait(lock, [this] { return m_stop || !m_queue.empty(); });
                if (m_stop) {
                    return;
                }
                fn = std::move(m_queue.front());
                m_queue.pop_front();
            }
            fn();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::deque<std::function<void()>> m_queue;
    bool m_stop = false;
    std::vector<std::thread> m_workers;
};

// The floor's round trip is the bare hand-off: no future, one mutex, two
// condition variables, a worker that is already waiting.
class FloorHandOff {
public:
    FloorHandOff() : m_worker([this] { Work(); }) {}
    ~FloorHandOff()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_jobCond.notify_one();
        m_worker.join();
    }
    void RoundTrip(const std::function<void()>& fn)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_job  = &fn;
        m_done = false;
        m_jobCond.notify_one();
        m_doneCond.wait(lock, [this] { return m_done; });
    }
    void PinWorker(int cpu)
    {
        const std::function<void()> pin = [cpu] { PinCurrentThread(cpu); };
        RoundTrip(pin);
    }

private:
    void Work()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_jobCond.wait(lock, [this] { return m_stop || m_job != nullptr; });
            if (m_stop) {
                return;
            }
            const std::function<void()>* job = m_job;
            m_job                            = nullptr;
            lock.unlock();
            (*job)();
            lock.lock();
            m_done = true;
            m_doneCond.notify_one();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_jobCond;
    std::condition_variable m_doneCond;
    const std::function<void()>* m_job = nullptr;
    bool m_done                        = false;
    bool m_stop                        = false;
    std::thread m_worker;
};

} // namespace Bench
