// The pool against its peers, three workloads, one program run:
//   RoundTrip   the node's use: one stable thread, submit one job, wait on its
//               future, repeated; per-round-trip latency (p50, p99).
//   Throughput  100 000 empty tasks spread over N threads, waiting for all.
//   FlushReturn stop the pool while one 1 ms task runs; time from the task's
//               end to the return of the stop call.
// Peers: oneTBB (task_arena / task_group), Boost.Asio thread_pool, and a
// minimal mutex + condition-variable hand-off as the floor. At the end the
// program prints kiv / peer for every workload (below 1: the pool is faster).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <tbb/global_control.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>
#include <unistd.h>

#include "feature/threadpool/ThreadPool.h"

namespace {

using Clock = std::chrono::steady_clock;

// The row label in RatioReporter::ReportRuns spells this number out as text, so the two have to
// change together.
constexpr int kThroughputTasks = 100000;

// ---- peers ---------------------------------------------------------------

class KivPeer {
public:
    explicit KivPeer(unsigned int threads) : m_pool(threads, threads, false) {}
    void Post(std::function<void()> fn) { m_pool.enqueueTask(std::move(fn)); }
    // Flush itself deals with the running task, so nothing has to track it here, whereas TbbPeer
    // needs a group for that.
    void StartRunning(std::function<void()> fn) { Post(std::move(fn)); }
    std::future<void> Submit(std::function<void()> fn) { return m_pool.SubmitJob(std::move(fn)); }
    // FlushReturn keeps one KivPeer for all its iterations, so the pool has to accept new tasks
    // after this call.
    void StopWhileRunning() { m_pool.Flush(); }

private:
    ThreadPool m_pool;
};

// Post and Submit hand tasks straight to the arena, while StartRunning goes through m_group,
// because a task given to enqueue has no handle to wait on. Each use of the group sits inside
// m_arena.execute, which ties its tasks to this arena and not to the caller's default one.
class TbbPeer {
public:
    // No slot is reserved for the caller: every task is handed to a worker,
    // as in the pool.
    explicit TbbPeer(unsigned int threads) : m_arena(static_cast<int>(threads), 0) {}
    void Post(std::function<void()> fn) { m_arena.enqueue(std::move(fn)); }
    // Tracked by the group, so that StopWhileRunning can cancel and wait for it.
    void StartRunning(std::function<void()> fn)
    {
        // The lambda may capture fn by reference because execute returns only after the lambda has
        // run. By then fn has been moved into the group's task.
        m_arena.execute([&] { m_group.run(std::move(fn)); });
    }
    std::future<void> Submit(std::function<void()> fn)
    {
        // A promise can't be copied, but a shared pointer to it can, so the task lambda stays
        // copyable. It also lets the non-mutable lambda call set_value.
        auto promise        = std::make_shared<std::promise<void>>();
        std::future<void> f = promise->get_future();
        m_arena.enqueue([promise, fn = std::move(fn)] {
            fn();
            // Reached only when fn returns normally, so the tasks submitted here must not throw.
            promise->set_value();
        });
        return f;
    }
    void StopWhileRunning()
    {
        m_arena.execute([&] {
            // Cancelling drops group tasks that have not started but does not interrupt one
            // already running. The wait that follows therefore lasts until the running task has
            // ended.
            m_group.cancel();
            m_group.wait();
        });
    }

private:
    tbb::task_arena m_arena;
    // Declared after the arena, so it is destroyed before it.
    tbb::task_group m_group;
};

class AsioPeer {
public:
    explicit AsioPeer(unsigned int threads) : m_pool(threads) {}
    // post never runs fn inside the calling thread, so the caller pays only for the hand-off.
    void Post(std::function<void()> fn) { boost::asio::post(m_pool, std::move(fn)); }
    void StartRunning(std::function<void()> fn) { Post(std::move(fn)); }
    std::future<void> Submit(std::function<void()> fn)
    {
        auto promise        = std::make_shared<std::promise<void>>();
        std::future<void> f = promise->get_future();
        boost::asio::post(m_pool, [promise, fn = std::move(fn)] {
            fn();
            promise->set_value();
        });
        return f;
    }
    void StopWhileRunning()
    {
        // The order matters: stop abandons tasks still queued, and join then waits only for the
        // ones running. With join alone, the pool would first work through its whole queue.
        m_pool.stop();
        m_pool.join();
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
            // The threads start in the constructor body, when every member Work touches is already
            // initialised.
            m_workers.emplace_back([this] { Work(); });
        }
    }
    // Also runs after an explicit StopWhileRunning. The second pass finds no joinable thread and
    // does nothing more.
    ~FloorPeer() { StopWhileRunning(); }
    void Post(std::function<void()> fn)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_queue.push_back(std::move(fn));
        }
        // Notifying after the lock is released spares the woken worker from blocking on a mutex
        // the poster still holds. One task needs one worker, so notify_one is enough.
        m_cond.notify_one();
    }
    void StartRunning(std::function<void()> fn) { Post(std::move(fn)); }
    std::future<void> Submit(std::function<void()> fn)
    {
        auto promise        = std::make_shared<std::promise<void>>();
        std::future<void> f = promise->get_future();
        Post([promise, fn = std::move(fn)] {
            fn();
            promise->set_value();
        });
        return f;
    }
    void StopWhileRunning()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Set under the mutex so that a worker can't test the predicate, miss the flag and
            // then sleep through the notification.
            m_stop = true;
            // Queued tasks are destroyed without running. If one came from Submit, its promise
            // goes with it and the future reports broken_promise.
            m_queue.clear();
        }
        m_cond.notify_all();
        for (std::thread& t : m_workers) {
            if (t.joinable()) {
                t.join();
            }
        }
    }

private:
    void Work()
    {
        for (;;) {
            // Declared inside the loop so that a finished task and its captures are destroyed
            // before the worker waits again.
            std::function<void()> fn;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_cond.wait(lock, [this] { return m_stop || !m_queue.empty(); });
                // Tested before the queue is read, so a stop takes precedence over remaining work.
                if (m_stop) {
                    return;
                }
                fn = std::move(m_queue.front());
                m_queue.pop_front();
            }
            // Runs with the mutex released. Under the lock, workers would take turns, and a task
            // that called Post would deadlock on itself.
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
    // Only the address of fn is passed on, which is sound because the call returns after the job
    // has run. There is a single job slot, so only one thread may call this at a time.
    void RoundTrip(const std::function<void()>& fn)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_job  = &fn;
        m_done = false;
        // The worker can't act on this until the wait below releases the mutex, so it sees m_job
        // and m_done as set together.
        m_jobCond.notify_one();
        m_doneCond.wait(lock, [this] { return m_done; });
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
            // Cleared before the job runs. Otherwise the next wait would find the pointer still
            // set and run the same job again.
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
    // Declared last because members are initialised in declaration order and the thread starts
    // using the others at once.
    std::thread m_worker;
};

// ---- helpers -------------------------------------------------------------

double Percentile(std::vector<double>& samples, double p)
{
    // Without this, size() - 1 would wrap around and the read below would have no element.
    if (samples.empty()) {
        return 0.0;
    }
    // With 300 samples, p = 0.50 gives rank 150 and p = 0.99 gives rank 297. The min keeps p = 1.0
    // at 299, the last valid index.
    const size_t rank =
        std::min(samples.size() - 1, static_cast<size_t>(p * static_cast<double>(samples.size())));
    // Puts just the wanted element in its sorted place, which is cheaper than a full sort. It
    // reorders the caller's vector, so samples lose their time order.
    std::nth_element(samples.begin(), samples.begin() + static_cast<long>(rank), samples.end());
    return samples[rank];
}

// RatioReporter looks the counters up by these exact names.
void ReportLatency(benchmark::State& state, std::vector<double>& samplesUs)
{
    state.counters["p50_us"] = Percentile(samplesUs, 0.50);
    state.counters["p99_us"] = Percentile(samplesUs, 0.99);
}

// Counts completions; the last one wakes the waiter.
class Countdown {
public:
    // Call it only when no task of the previous round is outstanding, since it overwrites the
    // count.
    void Reset(int count) { m_remaining.store(count, std::memory_order_relaxed); }
    void Arrive()
    {
        // fetch_sub returns the value before the decrement: from 3, the arrivals see 3, 2 and 1,
        // and the one that sees 1 is the last.
        if (m_remaining.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            // Taking the mutex closes the gap in which the waiter has read a nonzero count but is
            // not yet asleep; a notification sent there would be lost.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_cond.notify_all();
        }
    }
    void Wait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cond.wait(lock, [this] { return m_remaining.load(std::memory_order_acquire) == 0; });
    }

private:
    std::atomic<int> m_remaining{0};
    std::mutex m_mutex;
    std::condition_variable m_cond;
};

// ---- workloads -----------------------------------------------------------

template <typename Peer> void RoundTrip(benchmark::State& state)
{
    Peer peer(1);
    std::vector<double> samples;
    // Room for 65 536 samples up front, so that regrowing the vector seldom disturbs the loop.
    samples.reserve(1 << 16);
    int sink = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        // The sample covers building the std::function and the future as well as the hand-off. The
        // worker alone changes sink, and the wait keeps this thread from going on meanwhile.
        peer.Submit([&sink] { benchmark::DoNotOptimize(++sink); }).wait();
        samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    ReportLatency(state, samples);
}

void RoundTripFloor(benchmark::State& state)
{
    FloorHandOff handOff;
    std::vector<double> samples;
    samples.reserve(1 << 16);
    int sink                       = 0;
    // Built once, outside the loop, so the floor's samples contain no construction cost.
    const std::function<void()> fn = [&sink] { benchmark::DoNotOptimize(++sink); };
    for (auto _ : state) {
        const auto start = Clock::now();
        handOff.RoundTrip(fn);
        samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    ReportLatency(state, samples);
}

template <typename Peer> void Throughput(benchmark::State& state)
{
    Peer peer(static_cast<unsigned int>(state.range(0)));
    Countdown countdown;
    for (auto _ : state) {
        countdown.Reset(kThroughputTasks);
        for (int i = 0; i < kThroughputTasks; ++i) {
            peer.Post([&countdown] { countdown.Arrive(); });
        }
        // Inside the loop so that an iteration covers running the tasks as well as posting them,
        // and the next Reset starts from zero.
        countdown.Wait();
    }
    state.SetItemsProcessed(state.iterations() * kThroughputTasks);
}

// Spins rather than sleeps so that the task takes its 1 ms on the CPU and
// ends at a known instant.
void RunForOneMillisecond(std::atomic<int64_t>& endNs, std::promise<void>& started)
{
    // Signalled before the millisecond starts, so the stop call is made while the task is still
    // spinning.
    started.set_value();
    const auto until = Clock::now() + std::chrono::milliseconds(1);
    while (Clock::now() < until) {
    }
    // Reads the clock again instead of storing `until`, so any overshoot of the spin is not
    // charged to the stop call.
    endNs.store(Clock::now().time_since_epoch().count(), std::memory_order_release);
}

template <typename Peer> void FlushReturn(benchmark::State& state)
{
    std::vector<double> samples;
    std::unique_ptr<Peer> peer = std::make_unique<Peer>(1);
    for (auto _ : state) {
        state.PauseTiming();
        if (!peer) {
            peer = std::make_unique<Peer>(1);
        }
        // The task holds references to these locals, so StopWhileRunning must not return before
        // the task has ended.
        std::atomic<int64_t> endNs{0};
        std::promise<void> started;
        std::future<void> running = started.get_future();
        peer->StartRunning([&endNs, &started] { RunForOneMillisecond(endNs, started); });
        running.wait();
        state.ResumeTiming();
        peer->StopWhileRunning();
        const int64_t returnedNs = Clock::now().time_since_epoch().count();
        // Takes the clock's ticks as nanoseconds: a difference of 25 000 becomes 25 µs, and
        // SetIterationTime below gets 0.000025 s.
        const double afterEndUs =
            static_cast<double>(returnedNs - endNs.load(std::memory_order_acquire)) / 1000.0;
        state.SetIterationTime(afterEndUs / 1e6);
        samples.push_back(afterEndUs);
        state.PauseTiming();
        // Asio and the floor cannot be restarted after a stop; the pool can.
        if (!std::is_same_v<Peer, KivPeer>) {
            peer.reset();
        }
        state.ResumeTiming();
    }
    ReportLatency(state, samples);
}

void RegisterAll()
{
    const unsigned int cores    = std::max(1U, std::thread::hardware_concurrency());
    std::vector<int64_t> counts = {1, 2, 4};
    // With 8 cores the counts are 1, 2, 4, 8; with 4 cores they stay 1, 2, 4, so no case is
    // registered twice.
    if (std::find(counts.begin(), counts.end(), static_cast<int64_t>(cores)) == counts.end()) {
        counts.push_back(cores);
    }

    // The "workload/peer" form is what RatioReporter splits. Real time is used because the work
    // happens on other threads, which the main thread's CPU time would miss.
    benchmark::RegisterBenchmark("RoundTrip/kiv", RoundTrip<KivPeer>)->UseRealTime();
    benchmark::RegisterBenchmark("RoundTrip/tbb", RoundTrip<TbbPeer>)->UseRealTime();
    benchmark::RegisterBenchmark("RoundTrip/asio", RoundTrip<AsioPeer>)->UseRealTime();
    benchmark::RegisterBenchmark("RoundTrip/floor", RoundTripFloor)->UseRealTime();

    for (const char* name : {"kiv", "tbb", "asio", "floor"}) {
        auto* b = benchmark::RegisterBenchmark((std::string("Throughput/") + name).c_str(),
                                               std::string(name) == "kiv"    ? Throughput<KivPeer>
                                               : std::string(name) == "tbb"  ? Throughput<TbbPeer>
                                               : std::string(name) == "asio" ? Throughput<AsioPeer>
                                                                             : Throughput<FloorPeer>);
        for (int64_t n : counts) {
            b->Arg(n);
        }
        b->UseRealTime()->Unit(benchmark::kMillisecond);
    }

    // The count is fixed because the manual time leaves out the 1 ms spin. Left to itself, the
    // library would aim at a total of these tiny times and run far too many iterations.
    benchmark::RegisterBenchmark("FlushReturn/kiv", FlushReturn<KivPeer>)->UseManualTime()->Iterations(300);
    benchmark::RegisterBenchmark("FlushReturn/tbb", FlushReturn<TbbPeer>)->UseManualTime()->Iterations(300);
    benchmark::RegisterBenchmark("FlushReturn/asio", FlushReturn<AsioPeer>)->UseManualTime()->Iterations(300);
    benchmark::RegisterBenchmark("FlushReturn/floor", FlushReturn<FloorPeer>)
        ->UseManualTime()
        ->Iterations(300);
}

// ---- ratios --------------------------------------------------------------

// Keeps what the console shows and prints kiv / peer per workload at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(OutputOptions options) : ConsoleReporter(options) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const std::string name = run.benchmark_name();
            // "Workload/peer[/arg][/manual_time|/real_time]"
            const size_t first         = name.find('/');
            const size_t second        = name.find('/', first + 1);
            const std::string workload = name.substr(0, first);
            const std::string peer =
                name.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
            // "Throughput/tbb/4/real_time" gives arg "4". In a name without an argument the rest
            // starts with a letter and arg stays empty.
            std::string arg;
            if (second != std::string::npos) {
                const std::string rest = name.substr(second + 1);
                if (!rest.empty() && rest[0] >= '0' && rest[0] <= '9') {
                    arg = rest.substr(0, rest.find('/'));
                }
            }
            if (workload == "Throughput") {
                Row("Throughput N=" + arg + " (time for 100000 tasks)")[peer] = run.GetAdjustedRealTime();
            } else {
                for (const char* counter : {"p50_us", "p99_us"}) {
                    auto it = run.counters.find(counter);
                    if (it != run.counters.end()) {
                        Row(workload + " " + counter)[peer] = it->second.value;
                    }
                }
            }
        }
    }

    void PrintRatios() const
    {
        std::printf("\nRatios kiv / peer (below 1: the pool is faster)\n");
        std::printf("%-44s %10s %10s %10s\n", "workload", "tbb", "asio", "floor");
        for (const auto& [workload, byPeer] : m_values) {
            auto kiv = byPeer.find("kiv");
            // A row without the pool's own value, for example after a benchmark filter, has
            // nothing to divide and is left out.
            if (kiv == byPeer.end()) {
                continue;
            }
            std::printf("%-44s", workload.c_str());
            for (const char* peer : {"tbb", "asio", "floor"}) {
                auto it = byPeer.find(peer);
                // The dash covers a peer that did not run and also a zero or negative time, which
                // would make the ratio meaningless.
                if (it == byPeer.end() || it->second <= 0.0) {
                    std::printf(" %10s", "-");
                } else {
                    std::printf(" %10.2f", kiv->second / it->second);
                }
            }
            std::printf("\n");
        }
    }

private:
    // Rows in the order the workloads ran.
    std::map<std::string, double>& Row(const std::string& workload)
    {
        for (auto& [name, byPeer] : m_values) {
            if (name == workload) {
                return byPeer;
            }
        }
        // The returned reference lasts only until the next new row, as growing the vector may move
        // the elements. Callers use it within one statement.
        m_values.emplace_back(workload, std::map<std::string, double>());
        return m_values.back().second;
    }

    std::vector<std::pair<std::string, std::map<std::string, double>>> m_values;
};

} // namespace

int main(int argc, char** argv)
{
    // oneTBB's default leaves one core to the caller; the arenas here are sized
    // to hand every task to a worker, like the other peers.
    tbb::global_control parallelism(tbb::global_control::max_allowed_parallelism,
                                    std::max(1U, std::thread::hardware_concurrency()) + 1);
    RegisterAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    // Colour is left out when the output is not a terminal, so no escape codes end up in a file or
    // pipe.
    RatioReporter reporter(isatty(STDOUT_FILENO) != 0 ? benchmark::ConsoleReporter::OO_Defaults
                                                      : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Has to follow the run, because ReportRuns fills the rows while the benchmarks execute.
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
