// The node's own cost of serving a request, through ChiNodeEntry, the
// callback table and the stand-in host and framework, beside the bare
// stand-in calls that request makes:
//   node    one ready process request on PostIpp (256) or StatIpp (257): the
//           node's dispatch and frame processing plus every host, framework
//           and bridge call it makes (the framework takes the frame and
//           returns it at once)
//   bare    the same host reads, vendor-tag lookups, set-metadata calls,
//           cache operations, database calls, the framework's input
//           conversion (the copy into a small buffer on 257) and bridge calls
//           (SetFrameInfo and TransformFrame of a ready-made frame) made
//           straight to the stand-ins, in one go, without the node
// Node and bare run in rounds in alternating order, each timed on its own;
// the figures are medians over the rounds, and node - bare is the node's own
// cost; beside each median the 99th percentile (of node and bare, and of the
// per-round difference). The node is linked into the program so that its log
// switches can be set: "phone_logs" logs errors and warnings only, as a
// phone's host ships, "all_logs" formats every line (the lines are dropped,
// as a host that does not keep them would). A run at one setting:
// --benchmark_filter=all_logs or --benchmark_filter=phone_logs.
//
// Also measured:
//   overshoot  how far past its 16 ms limit the monitored wait of StatIpp ends
//              (from the "(IN)" to the "(OUT)" line of TransformFrameToStats,
//              with a transform that takes longer than the limit), beside a bare
//              std::future::wait_until with the same limit
//   allocs     heap allocations per request (a counting operator new)
//   HandOff/ProcessMutex  what releasing a mutex another thread is blocked on
//              costs the releasing thread: on 256 the framework returns the
//              processed frame at once and NotifyProcessDone waits for
//              m_processMutex, so the request's last unlock is such a hand-off,
//              which the bare replay does not make
//   PublishMetaData/257/*  the per-request publication alone (PublicationBench.cpp)
//   Session/*  the request as the default session of kivnode-sim makes it:
//              two process calls (the first, with no sensor timestamp yet and
//              no flush since the session began, reports the dependencies; the
//              host adds the timestamp and calls again), and on 257 scene mode 0
//              at 30 fps with the session's 320x240 analysis image, so that
//              the transform goes through the node's pool
//              and is waited for, with a framework that takes 150 us over the
//              small image (the session's median) and reports a face box and an
//              auto-track box, which the node publishes. Only the process
//              calls are timed; the bare replay makes the flush query once per
//              call. Beside the wall-clock figures, the host thread's CPU time
//              (node_cpu and bare_cpu), which is what the tool's "node own us"
//              is made of: a wait for the pool worker is wall time, not CPU time,
//              but going to sleep and waking from it is the node's CPU time; and
//              the node's cost reckoned as the tool reckons it (SimCallClock on).
//   Session/*Cold/*  the same with the caches cold, as the session leaves them:
//              between two requests of one instance the tool renders and
//              copies two 1920x1440 frames and the other instances' threads
//              run, so the node's code and data are no longer in L1 or L2 when
//              its next request comes. Before each timed turn (clock stopped) the
//              round writes and reads a buffer of kColdBytes, larger than L2.
//   Session/PostIpp256Full/*  the same on 256 with the session's own shape: a
//              1920x1440 NV12 preview, node flags 0, and a framework that asks
//              the node for the output frame (two cache operations and a
//              conversion of the output, on the bridge's worker), writes the
//              input's luma rows into it and returns it. The bare bridge runs
//              the same transform and its output supply makes the same calls.
// At the end the program prints the medians, node - bare and node / bare.
// The session, its request and the bare replay: RequestSession.h.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/FigureReporter.h"
#include "bench/PublicationBench.h"
#include "bench/RequestSession.h"
#include "platform/android/Android.h"
#include "platform/chi/Chi.h"
#include "platform/chi/ChiLog.h"
#include "sim/framework/SimCallClock.h"
#include "sim/framework/SimFramework.h"

namespace {

std::atomic<uint64_t> g_allocations{0};

} // namespace

// Every allocation of the process, the node's included, goes through here.
void* operator new(std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    std::abort();
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

using Bench::Clock;
using Bench::DropLine;
using Bench::RequestSession;
using Bench::Spent;
using Bench::Timed;

constexpr int kRecordsKeptFor = 512;             // rounds between clearing what the stand-ins recorded
constexpr size_t kColdBytes   = size_t{8} << 20; // two NV12 frames of 1920x1440, about
constexpr uint32_t kPhoneLogs = ChiLogLevelError | ChiLogLevelWarn;

double Percentile(std::vector<double> samples, double fraction)
{
    std::sort(samples.begin(), samples.end());
    return samples.empty() ? 0.0
                           : samples[static_cast<size_t>(fraction * static_cast<double>(samples.size() - 1))];
}

double Median(std::vector<double> samples)
{
    return Percentile(std::move(samples), 0.5);
}

struct Workload {
    const char* name;
    uint32_t instanceId;
    uint32_t logLevels;
    bool asInSession = false;
    bool full        = false; // the session's preview image, node flags and framework output
    bool cold        = false; // caches evicted before each timed turn
};

// Pushes the node's and the stand-ins' lines out of L1 and L2 (and most of
// them out of L3), as the session's frame rendering does between requests.
void EvictCaches()
{
    static std::vector<uint64_t> buffer(kColdBytes / sizeof(uint64_t));
    static uint64_t pass = 0;
    ++pass;
    uint64_t sum = 0;
    for (uint64_t& word : buffer) {
        word += pass;
        sum += word;
    }
    benchmark::DoNotOptimize(sum);
}

KivSim::SimImageShape ShapeOf(const Workload& workload)
{
    if (workload.full) {
        return KivSim::SimImageShape::PaddedNv12(1920, 1440); // the default session's preview
    }
    if (workload.asInSession && workload.instanceId == 257) {
        return KivSim::SimImageShape::PaddedNv12(320, 240); // the default session's analysis image
    }
    KivSim::SimImageShape shape;
    const uint32_t instanceId = workload.instanceId;
    shape.format              = ChiFormatYUV420NV21;
    shape.width               = instanceId == 257 ? 160 : 64;
    shape.height              = instanceId == 257 ? 120 : 48;
    shape.stride              = shape.width;
    shape.sliceHeight         = shape.height;
    return shape;
}

// Node and bare in alternating order per round, each timed on its own.
void RequestRound(benchmark::State& state, const Workload* workload)
{
    g_enableChxLogs = workload->logLevels;
    // PostIpp leaves its outputs alone (flag bit 0): the figure is the request, not a copy; the
    // full session row keeps the session's flags 0, where the framework fills the output.
    const uint32_t flags = workload->instanceId == 256 && !workload->full ? ChiNodeFlagNoOutputCopy : 0;
    RequestSession session(workload->instanceId, flags, ShapeOf(*workload), workload->asInSession,
                           workload->full);
    std::vector<double> node;
    std::vector<double> bare;
    std::vector<double> own; // node - bare of the same round
    std::vector<double> nodeCpu;
    std::vector<double> bareCpu;
    std::vector<double> toolOwn; // the node turn as kivnode-sim reckons the node's own cost
    // The session rows measure the node as the tool does, too: the stand-ins
    // time their calls (on both turns, so node - bare is reckoned alike).
    KivSim::SimCallClock::Enable(workload->asInSession);
    uint64_t round = 0;
    for (auto _ : state) {
        double seconds = 0;
        for (int i = 0; i < 2; ++i) {
            const bool nodeTurn = ((round + i) % 2) == 0;
            if (workload->cold) {
                EvictCaches();
            }
            const Spent spent = nodeTurn ? session.Serve() : Timed([&session] { session.Bare(); });
            (nodeTurn ? node : bare).push_back(spent.wall * 1e6);
            (nodeTurn ? nodeCpu : bareCpu).push_back(spent.cpu * 1e6);
            if (nodeTurn) {
                toolOwn.push_back(session.ToolOwnSeconds() * 1e6);
            }
            seconds += spent.wall;
        }
        state.SetIterationTime(seconds);
        own.push_back(node.back() - bare.back());
        if (++round % kRecordsKeptFor == 0) {
            session.Forget();
        }
    }
    // Allocations of the whole process (host, framework and node) per request,
    // and of the bare stand-in calls; the difference is the node's own.
    constexpr int kCounted = 200;
    session.Forget();
    uint64_t before = g_allocations.load();
    for (int i = 0; i < kCounted; ++i) {
        session.Serve();
    }
    const double allocations = static_cast<double>(g_allocations.load() - before) / kCounted;
    session.Forget();
    before = g_allocations.load();
    for (int i = 0; i < kCounted; ++i) {
        session.Bare();
    }
    const double bareAllocations  = static_cast<double>(g_allocations.load() - before) / kCounted;
    const double nodeUs           = Median(node);
    const double bareUs           = Median(bare);
    state.counters["node_us"]     = nodeUs;
    state.counters["bare_us"]     = bareUs;
    state.counters["own_us"]      = nodeUs - bareUs;
    state.counters["node_p99"]    = Percentile(node, 0.99);
    state.counters["bare_p99"]    = Percentile(bare, 0.99);
    state.counters["own_p99"]     = Percentile(own, 0.99);
    state.counters["allocs"]      = allocations;
    state.counters["bare_allocs"] = bareAllocations;
    state.counters["host_reads"]  = static_cast<double>(session.Calls().reads.size());
    state.counters["tag_lookups"] = static_cast<double>(session.Calls().lookups.size());
    if (workload->asInSession) {
        state.counters["node_cpu_us"]  = Median(nodeCpu);
        state.counters["bare_cpu_us"]  = Median(bareCpu);
        state.counters["tool_own_us"]  = Median(toolOwn);
        state.counters["tool_own_p99"] = Percentile(toolOwn, 0.99);
    }
    KivSim::SimCallClock::Enable(false);
    g_enableChxLogs = ChiLogAllLevels;
}

// When the monitored wait's two log lines were written: by the request's own
// thread, read by it after the request returned.
std::atomic<int64_t> g_waitIn{0};
std::atomic<int64_t> g_waitOut{0};

void StampWaitLines(const struct __android_logger_data*, const char* message)
{
    if (message == nullptr) {
        return;
    }
    const int64_t now = Clock::now().time_since_epoch().count();
    if (std::strstr(message, "TransformFrameToStats (IN)") != nullptr) {
        g_waitIn = now;
    } else if (std::strstr(message, "TransformFrameToStats (OUT)") != nullptr) {
        g_waitOut = now;
    }
}

constexpr std::chrono::milliseconds kLimit{16};

void MonitoredWaitOvershoot(benchmark::State& state)
{
    g_enableChxLogs = ChiLogLevelVerbose;
    const Workload statIpp{"", 257, ChiLogLevelVerbose};
    RequestSession session(257, 0, ShapeOf(statIpp));
    session.SetSceneMode(0);
    KivSim::TransformScript slow;
    slow.processingTime = std::chrono::milliseconds(20);
    KivSim::SimFramework::SetTransformScript(257, slow);
    const int32_t priorityBefore = __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
    __android_log_set_logger(&StampWaitLines);
    std::vector<double> overshoot;
    int round = 0;
    for (auto _ : state) {
        session.Serve();
        const std::chrono::duration<double> waited{Clock::duration(g_waitOut.load() - g_waitIn.load())};
        overshoot.push_back((waited.count() - std::chrono::duration<double>(kLimit).count()) * 1e6);
        state.SetIterationTime(waited.count());
        if (++round % kRecordsKeptFor == 0) {
            session.Forget();
        }
    }
    __android_log_set_logger(&DropLine);
    __android_log_set_minimum_priority(priorityBefore);
    state.counters["overshoot_us"] = Median(overshoot);
    g_enableChxLogs                = ChiLogAllLevels;
}

void BareWaitUntilOvershoot(benchmark::State& state)
{
    std::vector<double> overshoot;
    for (auto _ : state) {
        std::promise<void> never;
        std::future<void> future = never.get_future();
        const auto start         = Clock::now();
        benchmark::DoNotOptimize(future.wait_until(start + kLimit));
        const std::chrono::duration<double> waited = Clock::now() - start;
        overshoot.push_back((waited.count() - std::chrono::duration<double>(kLimit).count()) * 1e6);
        state.SetIterationTime(waited.count());
    }
    state.counters["overshoot_us"] = Median(overshoot);
}

// The releasing thread's side of a hand-off: a second thread is blocked on
// the mutex (given time to get there, clock stopped), then the unlock is
// timed; the clock stays stopped until the waiter has taken and left the
// mutex. On one core the waiter may run inside the timed unlock, as the
// framework's thread may inside the request's last unlock.
void ProcessMutexHandOff(benchmark::State& state)
{
    std::mutex mutex;
    std::mutex turnMutex;
    std::condition_variable turnCv;
    int turn  = 0; // 1: the waiter should lock; 2: it left the mutex; 3: stop
    bool stop = false;
    std::thread waiter([&] {
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(turnMutex);
                turnCv.wait(lock, [&] { return turn == 1 || stop; });
                if (stop) {
                    return;
                }
            }
            mutex.lock();
            mutex.unlock();
            {
                std::lock_guard<std::mutex> lock(turnMutex);
                turn = 2;
            }
            turnCv.notify_all();
        }
    });
    std::vector<double> unlock;
    for (auto _ : state) {
        mutex.lock();
        {
            std::lock_guard<std::mutex> lock(turnMutex);
            turn = 1;
        }
        turnCv.notify_all();
        // Long enough for the waiter to block in lock(); not timed.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        const auto start = Clock::now();
        mutex.unlock();
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(elapsed);
        unlock.push_back(elapsed * 1e6);
        std::unique_lock<std::mutex> lock(turnMutex);
        turnCv.wait(lock, [&] { return turn == 2; });
        turn = 0;
    }
    {
        std::lock_guard<std::mutex> lock(turnMutex);
        stop = true;
    }
    turnCv.notify_all();
    waiter.join();
    state.counters["handoff_us"]  = Median(unlock);
    state.counters["handoff_p99"] = Percentile(unlock, 0.99);
}

const Workload kWorkloads[] = {
    {"Request/PostIpp256/phone_logs", 256, kPhoneLogs},
    {"Request/StatIpp257/phone_logs", 257, kPhoneLogs},
    {"Request/PostIpp256/all_logs", 256, ChiLogAllLevels},
    {"Request/StatIpp257/all_logs", 257, ChiLogAllLevels},
    {"Session/PostIpp256/phone_logs", 256, kPhoneLogs, true},
    {"Session/StatIpp257/phone_logs", 257, kPhoneLogs, true},
    {"Session/PostIpp256/all_logs", 256, ChiLogAllLevels, true},
    {"Session/StatIpp257/all_logs", 257, ChiLogAllLevels, true},
    {"Session/PostIpp256Full/phone_logs", 256, kPhoneLogs, true, true},
    {"Session/PostIpp256Full/all_logs", 256, ChiLogAllLevels, true, true},
    {"Session/PostIpp256FullCold/phone_logs", 256, kPhoneLogs, true, true, true},
    {"Session/StatIpp257Cold/phone_logs", 257, kPhoneLogs, true, false, true},
    {"Session/PostIpp256FullCold/all_logs", 256, ChiLogAllLevels, true, true, true},
    {"Session/StatIpp257Cold/all_logs", 257, ChiLogAllLevels, true, false, true},
};

void PrintRatios(const std::vector<Bench::RunFigures>& runs)
{
    std::printf("\nPer request (microseconds): medians, and the 99th percentile below each; node - bare = "
                "the node's own cost (its p99: of node - bare per round)\n");
    std::printf("%-34s %9s %9s %9s %10s %8s %8s %8s\n", "workload", "node", "bare", "own", "node/bare",
                "allocs", "bare", "own");
    double bareWait = -1; // below zero: not run under the filter given
    double nodeWait = -1;
    for (const Bench::RunFigures& run : runs) {
        const std::map<std::string, double>& v = run.counters;
        if (v.count("node_us") != 0) {
            const double node = v.at("node_us");
            const double bare = v.at("bare_us");
            std::printf("%-34s %9.2f %9.2f %9.2f %10.3f %8.1f %8.1f %8.1f\n", run.function.c_str(), node,
                        bare, node - bare, bare > 0 ? node / bare : 0.0, v.at("allocs"), v.at("bare_allocs"),
                        v.at("allocs") - v.at("bare_allocs"));
            std::printf("%-34s %9.2f %9.2f %9.2f\n", "  p99", v.at("node_p99"), v.at("bare_p99"),
                        v.at("own_p99"));
            if (v.count("node_cpu_us") != 0) {
                std::printf("%-34s %9.2f %9.2f %9.2f\n", "  cpu (host thread)", v.at("node_cpu_us"),
                            v.at("bare_cpu_us"), v.at("node_cpu_us") - v.at("bare_cpu_us"));
                std::printf("%-34s %9s %9s %9.2f   (p99 %.2f)\n", "  own as kivnode-sim reckons it", "", "",
                            v.at("tool_own_us"), v.at("tool_own_p99"));
            }
        } else if (v.count("handoff_us") != 0) {
            std::printf("%-34s %9.2f (p99 %.2f): the releasing thread's cost of a contended unlock\n",
                        run.function.c_str(), v.at("handoff_us"), v.at("handoff_p99"));
        } else if (run.function.find("Bare") != std::string::npos && v.count("overshoot_us") != 0) {
            bareWait = v.at("overshoot_us");
        } else if (v.count("overshoot_us") != 0) {
            nodeWait = v.at("overshoot_us");
        }
    }
    if (nodeWait >= 0 && bareWait >= 0) {
        std::printf(
            "\nMonitored wait past its 16 ms limit (median microseconds): node %.1f, bare wait_until %.1f, "
            "node - bare %.1f\n",
            nodeWait, bareWait, nodeWait - bareWait);
    }
    Bench::PrintPublicationRatio(runs);
}

} // namespace

int main(int argc, char** argv)
{
    __android_log_set_logger(&DropLine);
    for (const Workload& workload : kWorkloads) {
        benchmark::internal::Benchmark* row =
            benchmark::RegisterBenchmark(workload.name, RequestRound, &workload)
                ->UseManualTime()
                ->Unit(benchmark::kMicrosecond);
        // A cold round spends most of its time evicting, off the clock: a fixed count of rounds.
        if (workload.cold) {
            row->Iterations(3000);
        } else {
            row->MinTime(2.0);
        }
    }
    benchmark::RegisterBenchmark("HandOff/ProcessMutex", ProcessMutexHandOff)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond)
        ->Iterations(2000);
    benchmark::RegisterBenchmark("MonitoredWait/StatIpp257", MonitoredWaitOvershoot)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(60);
    benchmark::RegisterBenchmark("MonitoredWait/BareWaitUntil", BareWaitUntilOvershoot)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(60);
    Bench::RegisterPublicationBenchmarks();
    return Bench::RunAndPrint(argc, argv, benchmark::ConsoleReporter::OO_Tabular, PrintRatios);
}
