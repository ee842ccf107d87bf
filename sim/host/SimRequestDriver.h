#pragma once
// The host side of the request dependency protocol. The host calls a node's
// process callback first with sequence id 0; a node that is not ready fills
// the dependency record (property values it waits for, or a run after its
// previous request) and returns; the host calls again, with the sequence id
// the node set, once those are met; a call in which the node reports nothing
// served the request.
//
// SimRequest owns the records of one request as a host allocates them.
// SimRequestDriver runs the protocol for the requests of one session.
// A property dependency is met when the metadata store holds the property
// for the request's frame number minus its offset; a sequential run is met
// when every request submitted earlier for the same node has been served.
// When a dependency is not met, the request waits; Resume continues it after
// the test or tool supplied what was missing. Drive runs the protocol to its
// end as a host does: a request asked to run after its predecessor waits
// until that predecessor is served, then is called again.
//
// SimRequest is thread-bound: one request is driven by one thread at a time.
// SimRequestDriver is thread-safe: host threads may submit and drive requests
// of the same or of different nodes at once. m_mutex guards m_submitted and
// m_pendingCalls; m_served is signalled whenever a request is served. The
// node's callback is never called with m_mutex held.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/KivThreadSafety.h"
#include "platform/chi/Chi.h"
#include "sim/host/SimHost.h"

namespace KivSim {

class SimRequest {
public:
    SimRequest(CHIHANDLE hNodeSession, uint64_t frameNumber, uint32_t requestId,
               std::vector<CHINODEBUFFERHANDLE> inputs, std::vector<CHINODEBUFFERHANDLE> outputs);
    SimRequest(const SimRequest&)            = delete;
    SimRequest& operator=(const SimRequest&) = delete;

    ChiNodeProcessRequestInfo& Info() { return m_info; }
    ChiDependencyInfo& Dependency() { return m_dependency; }
    ChiNodeBypassInfo& Bypass() { return m_bypass; }
    bool Served() const { return m_served; }

private:
    friend class SimRequestDriver;

    std::vector<CHINODEBUFFERHANDLE> m_inputs;
    std::vector<CHINODEBUFFERHANDLE> m_outputs;
    ChiDependencyInfo m_dependency{};
    ChiNodeBypassInfo m_bypass{};
    ChiNodeProcessRequestInfo m_info{}; // points at the fields above
    int32_t m_nextSequence = 0;
    bool m_served          = false;
};

// One call of the node's process callback, as the driver saw it.
struct SimProcessCall {
    int32_t sequenceIn;           // what the host passed
    uint32_t inputBuffersPending; // what the host passed in the pending field
    CDKResult result;
    uint32_t hasDependency; // the node's reporting flag
    uint32_t count;         // property dependencies reported
    uint32_t firstProperty; // valid when count > 0
    uint64_t firstOffset;
    uint32_t sequential; // the node asked to run after its previous request
    int32_t sequenceOut; // what the node set
    // While the stand-in call clock runs (SimCallClock.h): the elapsed time
    // the call spent inside the node's callback, this thread's CPU time in
    // it, and the time this thread ran back inside the stand-ins during it,
    // what measuring them cost included (SimCallClock's overheads). 0 otherwise.
    int64_t insideNs    = 0;
    int64_t insideCpuNs = 0;
    int64_t standInNs   = 0;
};

enum class SimRequestState {
    Served,             // the node reported nothing: the request was served
    WaitingForProperty, // a property value is missing from the store
    WaitingForPrevious, // an earlier request of the node is not served yet
    Failed,             // the callback answered non-zero
    GaveUp,             // the node kept reporting after kMaxCalls calls
};

struct SimRequestOutcome {
    SimRequestState state = SimRequestState::Failed;
    CDKResult result      = CDKResultSuccess; // last callback answer
    std::vector<SimProcessCall> calls;        // calls made by this Submit or Resume
};

class SimRequestDriver {
public:
    static constexpr int kMaxCalls = 8;

    explicit SimRequestDriver(SimHost& host);

    SimRequestOutcome Submit(SimRequest& request);
    SimRequestOutcome Resume(SimRequest& request);
    // Submit, then every call the protocol needs until the request is served
    // or fails; waits (without a limit) while an earlier request of the node is
    // unserved. A missing property value is not waited for: the outcome then
    // says WaitingForProperty, as Submit does.
    SimRequestOutcome Drive(SimRequest& request);

    // The host reports its input buffers as not yet available on the next
    // `calls` calls (the dependency record's pending field).
    void SetInputBuffersPending(uint32_t calls)
    {
        KivLock lock(m_mutex);
        m_pendingCalls = calls;
    }

private:
    SimRequestOutcome Run(SimRequest& request);
    bool PropertiesMet(const SimRequest& request) const;
    bool EarlierServed(const SimRequest& request) const KIV_REQUIRES(m_mutex);
    uint32_t TakePendingCall();

    SimHost& m_host;
    mutable KivMutex m_mutex;
    std::condition_variable m_served;
    // Requests submitted and not yet served, in submission order. Borrowed: the
    // caller keeps a request alive until it is served (or the driver is gone).
    std::vector<SimRequest*> m_submitted KIV_GUARDED_BY(m_mutex);
    uint32_t m_pendingCalls KIV_GUARDED_BY(m_mutex) = 0;
};

} // namespace KivSim
