#pragma once
// One host session with one started node and its request, the calls the node
// made for that request, and their replay straight to the stand-ins
// (RequestBench.cpp times the two against each other).
#include <chrono>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "feature/frame/FrameImpl.h"
#include "platform/chi/Chi.h"
#include "platform/kiv/Kiv.h"
#include "sim/framework/SimFramework.h"
#include "sim/host/SimHost.h"
#include "sim/host/SimImageList.h"
#include "sim/host/SimRequestDriver.h"

struct __android_logger_data;

namespace Bench {

using Clock = std::chrono::steady_clock;

inline double ThreadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Wall and host-thread CPU time of one turn, in seconds.
struct Spent {
    double wall = 0;
    double cpu  = 0;
    Spent& operator+=(const Spent& other)
    {
        wall += other.wall;
        cpu += other.cpu;
        return *this;
    }
};

template <typename Work> Spent Timed(Work&& work)
{
    const double cpuStart = ThreadCpuSeconds();
    const auto start      = Clock::now();
    work();
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    return Spent{wall, ThreadCpuSeconds() - cpuStart};
}

// The Android logger that keeps nothing.
void DropLine(const struct __android_logger_data*, const char*);

// What the node called during one request, replayed without it.
struct CallList {
    struct Read {
        KivSim::SimMetadataStore::ReadOp op;
        uint32_t tag;
        uint64_t number;
    };
    std::vector<Read> reads;
    std::vector<std::pair<std::string, std::string>> lookups;
    std::vector<uint32_t> setMetadataTagCounts;
    size_t cacheOps = 0;
    std::vector<uint32_t> databaseWrites;
    std::vector<uint32_t> databaseReads;
    size_t processCalls = 1; // each asks the host for the last flushed frame
};

// One host session with one started node of an instance and one ready
// request (or, asInSession, the default session's request), and a bare bridge
// for the replay. With outputFromFramework the framework asks the node for an
// output frame, writes the input's luma rows into it and returns it, as the
// tool's framework does on PostIpp; the bare bridge runs the same transform.
class RequestSession {
public:
    RequestSession(uint32_t instanceId, uint32_t nodeFlags, const KivSim::SimImageShape& shape,
                   bool asInSession = false, bool outputFromFramework = false);

    ~RequestSession();

    void SetSceneMode(int32_t mode);

    // One request through the callback table: one process call of a ready
    // request, or the session's two; only the process calls are timed.
    Spent Serve();

    // What the node called for one request, made straight to the stand-ins.
    void Bare();

    // The stand-ins keep what they record; a long run lets it go now and then.
    void Forget();

    const CallList& Calls() const { return m_calls; }

    // The last Serve's node cost as kivnode-sim reckons it, while the stand-ins
    // measure their own time (KivSim::SimCallClock): the host thread's CPU time
    // in the process calls less the time spent inside the stand-ins.
    double ToolOwnSeconds() const { return static_cast<double>(m_toolOwnNs) * 1e-9; }

private:
    void Expect(const KivSim::SimRequestOutcome& outcome, KivSim::SimRequestState state);

    // What the session's framework reports on a tracked frame: the object's
    // box as a face box and as the auto-track box, delivered inside the
    // transform, so the node has a box to publish.
    static void ReportAutoTrack();

    // The transform of a framework that fills and returns the output frame.
    static KivSim::TransformScript WriteOutput();

    // What the node's output supply makes the stand-ins do, made from the
    // bare bridge's worker as the node's is: the output's two cache
    // operations and its conversion to a camera buffer.
    std::shared_ptr<ZqCamera::Frame> BareOutput();

    // The values a phone's host holds for a single-camera preview, which the
    // node reads on every request; without them the request would take the
    // missing-value paths and their warnings, which a session does not.
    void SetCameraValues();

    // No camera switch, dissolve or urgent-capture skip, the whole sensor as
    // crop; the node reads some by request id and some by frame number.
    void SetPreviewRequestValues();

    void SetRequestValues();

    // One request with every stand-in recording, to learn what the node calls.
    void Record();

    uint32_t m_instanceId;
    bool m_asInSession;
    bool m_outputFromFramework;
    std::unique_ptr<KivSim::SimHost> m_host;
    CHIHANDLE m_session = nullptr;
    CHIHANDLE m_node    = nullptr;
    KivSim::SimImageList m_input;
    KivSim::SimImageList m_output;
    std::unique_ptr<KivSim::SimRequest> m_request;
    std::unique_ptr<KivSim::SimRequestDriver> m_driver;
    int32_t m_sceneMode = INT32_MIN;
    int32_t m_maxFps    = 60;
    size_t m_lastCalls  = 0; // process calls made by Serve since it was last reset
    int64_t m_toolOwnNs = 0; // of the last Serve
    Kiv::Adapter::Node::NodeAdapter m_bare;
    std::shared_ptr<ZqCamera::FrameImpl> m_bareFrame;
    std::shared_ptr<ZqCamera::ICameraBuffer> m_bareTiny;    // StatIpp only
    std::shared_ptr<ZqCamera::FrameImpl> m_bareOutputFrame; // outputFromFramework only
    ChiNodeInterface m_hostTable{};
    CallList m_calls;
    uint32_t m_tinySizeTag = 0;
};

} // namespace Bench
