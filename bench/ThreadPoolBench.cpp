// The pool against its peers, one program run, every figure repeated
// (median and spread in the summary at the end, then the ratios kiv / peer):
//   RoundTrip       the node's use, back to back: one worker, submit one job,
//                   wait on its future, repeat. Latency p50 and p99, and the
//                   process CPU time per round trip.
//   PacedRoundTrip  the same at the node's real pace, one job every 16 ms, 200
//                   jobs: latency, and the process CPU time per job (which
//                   shows a pool that spins through the 16 ms).
//   Throughput      100 000 empty tasks over N workers, waiting for all: wall
//                   time per batch and process CPU time per task (a pool that
//                   burns every core to win shows it here).
//   FlushReturn     stop the threads while one 1 ms task runs; time from the
//                   task's end to the return of the stop call.
//   Allocations     heap allocations per submitted job and per posted task,
//                   one at a time, and per posted task in batches of 100 000
//                   (where growing queues add theirs), counted at operator new.
// Peers: oneTBB, Boost.Asio thread_pool and the mutex + condition-variable
// floor (ThreadPoolBenchPeers.h). Rows with one or two workers are pinned,
// caller and workers on CPUs of their own, so that they do not flip between
// the scheduler's placements; FlushReturn is not, as every peer starts new
// threads for each stop.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include <tbb/global_control.h>
#include <unistd.h>

#include "bench/CountingAllocator.h"
#include "bench/ThreadPinning.h"
#include "bench/ThreadPoolBenchPeers.h"
#include "bench/ThreadPoolBenchReport.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace Bench;

constexpr int kRepetitions       = 5;
constexpr int kThroughputTasks   = 100000;
constexpr int kPacedJobs         = 200;
constexpr int kPacedRepetitions  = 3;
constexpr int kFlushIterations   = 200;
constexpr int kAllocationJobs    = 2000;
constexpr int kAllocationRuns    = 3;
constexpr int kMostPinnedWorkers = 2;
constexpr auto kPacedPeriod      = std::chrono::milliseconds(16);

int64_t ProcessCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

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

double Microseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

// Pins the caller and the peer's workers for a row of one or two workers;
// lets the caller go again when the row ends.
class RowPinning {
public:
    template <typename Peer> RowPinning(Peer& peer, int workers)
    {
        if (workers > kMostPinnedWorkers) {
            return;
        }
        const std::vector<int> cpus = PinnedCpus(workers + 1);
        if (cpus.empty()) {
            return;
        }
        PinCurrentThread(cpus[0]);
        m_pinned = true;
        if constexpr (std::is_same_v<Peer, FloorHandOff>) {
            peer.PinWorker(cpus[1]);
        } else {
            peer.PinWorkers(std::vector<int>(cpus.begin() + 1, cpus.end()));
        }
    }
    ~RowPinning()
    {
        if (m_pinned) {
            UnpinCurrentThread();
        }
    }
    RowPinning(const RowPinning&)            = delete;
    RowPinning& operator=(const RowPinning&) = delete;

private:
    bool m_pinned = false;
};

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

// One round trip through a peer, or through the floor's bare hand-off.
template <typename Peer> void RoundTripOnce(Peer& peer, const std::function<void()>& fn)
{
    if constexpr (std::is_same_v<Peer, FloorHandOff>) {
        peer.RoundTrip(fn);
    } else {
        peer.Submit(fn).wait();
    }
}

template <typename Peer> std::unique_ptr<Peer> MakeOneWorker()
{
    if constexpr (std::is_same_v<Peer, FloorHandOff>) {
        return std::make_unique<Peer>();
    } else {
        return std::make_unique<Peer>(1);
    }
}

// ---- workloads -----------------------------------------------------------

template <typename Peer> void RoundTrip(benchmark::State& state)
{
    std::unique_ptr<Peer> peer = MakeOneWorker<Peer>();
    RowPinning pinning(*peer, 1);
    std::vector<double> samples;
    samples.reserve(1 << 16);
    int sink                       = 0;
    const std::function<void()> fn = [&sink] { benchmark::DoNotOptimize(++sink); };
    const int64_t cpuStart         = ProcessCpuNs();
    for (auto _ : state) {
        const auto start = Clock::now();
        RoundTripOnce(*peer, fn);
        samples.push_back(Microseconds(Clock::now() - start));
    }
    const int64_t cpuNs = ProcessCpuNs() - cpuStart;
    state.counters["cpu_us_per_job"] =
        static_cast<double>(cpuNs) / 1000.0 / static_cast<double>(samples.size());
    ReportLatency(state, samples);
}

template <typename Peer> void PacedRoundTrip(benchmark::State& state)
{
    std::unique_ptr<Peer> peer = MakeOneWorker<Peer>();
    RowPinning pinning(*peer, 1);
    std::vector<double> samples;
    samples.reserve(kPacedJobs);
    int sink                       = 0;
    const std::function<void()> fn = [&sink] { benchmark::DoNotOptimize(++sink); };
    auto next                      = Clock::now();
    const int64_t cpuStart         = ProcessCpuNs();
    for (auto _ : state) {
        next += kPacedPeriod;
        std::this_thread::sleep_until(next);
        const auto start = Clock::now();
        RoundTripOnce(*peer, fn);
        const double us = Microseconds(Clock::now() - start);
        state.SetIterationTime(us / 1e6);
        samples.push_back(us);
    }
    const int64_t cpuNs = ProcessCpuNs() - cpuStart;
    state.counters["cpu_us_per_job"] =
        static_cast<double>(cpuNs) / 1000.0 / static_cast<double>(samples.size());
    ReportLatency(state, samples);
}

template <typename Peer> void Throughput(benchmark::State& state)
{
    const int workers = static_cast<int>(state.range(0));
    Peer peer(static_cast<unsigned int>(workers));
    RowPinning pinning(peer, workers);
    Countdown countdown;
    const int64_t cpuStart = ProcessCpuNs();
    const auto wallStart   = Clock::now();
    for (auto _ : state) {
        countdown.Reset(kThroughputTasks);
        for (int i = 0; i < kThroughputTasks; ++i) {
            peer.Post([&countdown] { countdown.Arrive(); });
        }
        countdown.Wait();
    }
    const double batches              = static_cast<double>(state.iterations());
    const double wallMs               = Microseconds(Clock::now() - wallStart) / 1000.0;
    const int64_t cpuNs               = ProcessCpuNs() - cpuStart;
    state.counters["ms_per_batch"]    = wallMs / batches;
    state.counters["cpu_ns_per_task"] = static_cast<double>(cpuNs) / (batches * kThroughputTasks);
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
    std::unique_ptr<Peer> peer;
    for (auto _ : state) {
        state.PauseTiming();
        // Only the pool starts its threads again after a stop; the peers are
        // built anew for every stop.
        if (!peer) {
            peer = std::make_unique<Peer>(1);
        }
        std::atomic<int64_t> endNs{0};
        std::promise<void> started;
        std::future<void> running = started.get_future();
        peer->StartRunning([&endNs, &started] { RunForOneMillisecond(endNs, started); });
        running.wait();
        state.ResumeTiming();
        const bool stopped       = peer->StopWhileRunning();
        const int64_t returnedNs = Clock::now().time_since_epoch().count();
        if (!stopped) {
            state.SkipWithError("the peer refused to stop its threads");
            break;
        }
        const double afterEndUs =
            static_cast<double>(returnedNs - endNs.load(std::memory_order_acquire)) / 1000.0;
        state.SetIterationTime(afterEndUs / 1e6);
        samples.push_back(afterEndUs);
        state.PauseTiming();
        if (!std::is_same_v<Peer, KivPeer>) {
            peer.reset();
        }
        state.ResumeTiming();
    }
    ReportLatency(state, samples);
}

template <typename Peer> void Allocations(benchmark::State& state)
{
    Peer peer(1);
    Countdown countdown;
    int sink                       = 0;
    const std::function<void()> fn = [&sink] { benchmark::DoNotOptimize(++sink); };
    // Warm: the queues have grown to their working size before counting.
    for (int i = 0; i < kAllocationJobs; ++i) {
        peer.Submit(fn).wait();
    }
    uint64_t submitted     = 0;
    uint64_t posted        = 0;
    uint64_t postedInBatch = 0;
    for (auto _ : state) {
        CountingAllocator::Open();
        for (int i = 0; i < kAllocationJobs; ++i) {
            peer.Submit(fn).wait();
        }
        submitted = CountingAllocator::Close();

        CountingAllocator::Open();
        for (int i = 0; i < kAllocationJobs; ++i) {
            countdown.Reset(1);
            peer.Post([&countdown] { countdown.Arrive(); });
            countdown.Wait();
        }
        posted = CountingAllocator::Close();

        countdown.Reset(kThroughputTasks);
        CountingAllocator::Open();
        for (int i = 0; i < kThroughputTasks; ++i) {
            peer.Post([&countdown] { countdown.Arrive(); });
        }
        countdown.Wait();
        postedInBatch = CountingAllocator::Close();
    }
    state.counters["per_submit"]        = static_cast<double>(submitted) / kAllocationJobs;
    state.counters["per_post"]          = static_cast<double>(posted) / kAllocationJobs;
    state.counters["per_post_in_batch"] = static_cast<double>(postedInBatch) / kThroughputTasks;
}

// ---- registration --------------------------------------------------------

using Workload  = void (*)(benchmark::State&);
using Configure = std::function<void(benchmark::internal::Benchmark*)>;

struct PeerRows {
    Workload kiv;
    Workload tbb;
    Workload asio;
    Workload floor;
};

void RegisterPeers(const std::string& workload, const PeerRows& rows, const Configure& configure)
{
    for (const auto& [peer, fn] : {std::pair<const char*, Workload>{"kiv", rows.kiv},
                                   {"tbb", rows.tbb},
                                   {"asio", rows.asio},
                                   {"floor", rows.floor}}) {
        configure(benchmark::RegisterBenchmark((workload + "/" + peer).c_str(), fn));
    }
}

void RegisterAll()
{
    const unsigned int cores    = std::max(1U, std::thread::hardware_concurrency());
    std::vector<int64_t> counts = {1, 2, 4};
    if (std::find(counts.begin(), counts.end(), static_cast<int64_t>(cores)) == counts.end()) {
        counts.push_back(cores);
    }

    // The floor's round trips use its bare hand-off rather than a queue.
    RegisterPeers("RoundTrip",
                  {RoundTrip<KivPeer>, RoundTrip<TbbPeer>, RoundTrip<AsioPeer>, RoundTrip<FloorHandOff>},
                  [](benchmark::internal::Benchmark* b) { b->UseRealTime()->Repetitions(kRepetitions); });
    RegisterPeers("PacedRoundTrip",
                  {PacedRoundTrip<KivPeer>, PacedRoundTrip<TbbPeer>, PacedRoundTrip<AsioPeer>,
                   PacedRoundTrip<FloorHandOff>},
                  [](benchmark::internal::Benchmark* b) {
                      b->Iterations(kPacedJobs)->UseManualTime()->Repetitions(kPacedRepetitions);
                  });
    RegisterPeers("Throughput",
                  {Throughput<KivPeer>, Throughput<TbbPeer>, Throughput<AsioPeer>, Throughput<FloorPeer>},
                  [&counts](benchmark::internal::Benchmark* b) {
                      for (int64_t n : counts) {
                          b->Arg(n);
                      }
                      b->UseRealTime()->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);
                  });
    RegisterPeers("FlushReturn",
                  {FlushReturn<KivPeer>, FlushReturn<TbbPeer>, FlushReturn<AsioPeer>, FlushReturn<FloorPeer>},
                  [](benchmark::internal::Benchmark* b) {
                      b->UseManualTime()->Iterations(kFlushIterations)->Repetitions(kRepetitions);
                  });
    RegisterPeers("Allocations",
                  {Allocations<KivPeer>, Allocations<TbbPeer>, Allocations<AsioPeer>, Allocations<FloorPeer>},
                  [](benchmark::internal::Benchmark* b) { b->Iterations(1)->Repetitions(kAllocationRuns); });
}

} // namespace

int main(int argc, char** argv)
{
    // oneTBB's default leaves one core to the caller; the arenas here are sized
    // to hand every task to a worker, like the other peers.
    tbb::global_control parallelism(tbb::global_control::max_allowed_parallelism,
                                    std::max(1U, std::thread::hardware_concurrency()) + 1);
    RememberAllowedCpus();
    RegisterAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    SummaryReporter reporter(isatty(STDOUT_FILENO) != 0 ? benchmark::ConsoleReporter::OO_Defaults
                                                        : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintSummary();
    benchmark::Shutdown();
    return 0;
}
