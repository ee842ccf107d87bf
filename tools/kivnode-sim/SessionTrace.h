#pragma once
// What the trace shows of each request beyond the spans the driver and the
// framework script write themselves: the steps inside the request's last
// process call on its host thread, one flow from that call to the
// framework's transform of the request (through the node's pool worker that
// called TransformFrame, when it was not the host thread), and the counters:
// the node's own time in each request, a counter track per instance, at the
// end of the request; and the tracking error of each tracked analysis frame
// (the published auto-track box against the ground truth, as the checks
// measure it) at the end of its request, written once the checks have the
// session.
//
// The steps are a partition of the process call, so they nest in it and
// never overlap each other: the host thread's own facts (cache operations,
// set-metadata calls) bound them in the order they happened there; the
// framework's start and end of the transform are clamped between those
// facts, because the framework runs on other threads and may finish after
// the node stopped waiting for it.
//
// A request's host side and its transform reach this object in either order
// (a transform that outlives the node's wait arrives after its request), so
// each waits for the other in a short queue; only the last few are kept, so
// that a session of any length keeps the same few.
//
// Thread-safe: m_mutex guards the queues; the session tap's lock may be held
// by the caller (it comes first).
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include "tools/kivnode-sim/SessionRecord.h"
#include "tools/kivnode-sim/TraceWriter.h"

namespace KivNodeSim {

class SessionTrace {
public:
    explicit SessionTrace(TraceWriter& writer) : m_writer(writer) {}

    TraceWriter& Writer() { return m_writer; }

    // A request its host thread has served; its rounds are on that track already.
    void Served(const RequestRecord& request);
    // The framework transformed the request (instance, frame) on `frameworkTrack`,
    // called from `callerTrack`.
    void Transformed(uint32_t instance, uint32_t frame, const std::string& frameworkTrack,
                     const std::string& callerTrack, Clock start, Clock end);

private:
    struct HostSide {
        uint32_t instance = 0, frame = 0;
        std::string track;
        Clock start = 0, end = 0; // the last process call
    };
    struct TransformSide {
        uint32_t instance = 0, frame = 0;
        std::string frameworkTrack, callerTrack;
        Clock start = 0, end = 0;
    };
    void Steps(const RequestRecord& request, Clock start, Clock end);
    void Tie(const HostSide& host, const TransformSide& transform); // m_mutex held

    TraceWriter& m_writer;
    std::mutex m_mutex;
    std::deque<HostSide> m_hosts;           // guarded by m_mutex
    std::deque<TransformSide> m_transforms; // guarded by m_mutex
    uint64_t m_nextFlow = 1;                // guarded by m_mutex
};

} // namespace KivNodeSim
