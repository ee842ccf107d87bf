/*
 * Runs a node's process callback through the dependency protocol and notes each call. Submit
 * starts a request at sequence 0 and Resume goes on from the stored sequence; both lead to Run,
 * which repeats the callback until the request is served, fails, has to wait or reaches the call
 * limit. Host and node talk through the request's dependency record, which Run resets before each
 * call and reads after it. Between calls, PropertiesMet asks the metadata store and EarlierServed
 * looks at the list of unserved requests.
 */
#include "sim/host/SimRequestDriver.h"

#include <algorithm>

namespace KivSim {

SimRequest::SimRequest(CHIHANDLE hNodeSession, uint64_t frameNumber, uint32_t requestId,
                       std::vector<CHINODEBUFFERHANDLE> inputs, std::vector<CHINODEBUFFERHANDLE> outputs)
    : m_inputs(std::move(inputs)), m_outputs(std::move(outputs))
{
    m_dependency.size     = sizeof(m_dependency);
    m_bypass.size         = sizeof(m_bypass);
    m_info.size           = sizeof(m_info);
    m_info.hNodeSession   = hNodeSession;
    m_info.frameNum       = frameNumber;
    // The info record points into this same object, here and for the buffer arrays and bypass
    // data, so a request must stay where it was built.
    m_info.pDependency    = &m_dependency;
    // Counts and pointers come from the members, since the parameters have been moved from.
    m_info.inputNum       = static_cast<uint32_t>(m_inputs.size());
    m_info.phInputBuffer  = m_inputs.empty() ? nullptr : m_inputs.data();
    m_info.outputNum      = static_cast<uint32_t>(m_outputs.size());
    m_info.phOutputBuffer = m_outputs.empty() ? nullptr : m_outputs.data();
    m_info.pBypassData    = &m_bypass;
    m_info.requestId      = requestId;
    m_info.chiFrameNumber = frameNumber;
}

SimRequestDriver::SimRequestDriver(SimHost& host) : m_host(host) {}

SimRequestOutcome SimRequestDriver::Submit(SimRequest& request)
{
    request.m_nextSequence = 0;
    request.m_served       = false;
    // A request submitted again restarts at sequence 0 but keeps its old place in the order and is
    // not listed twice.
    if (std::find(m_submitted.begin(), m_submitted.end(), &request) == m_submitted.end()) {
        m_submitted.push_back(&request);
    }
    return Run(request);
}

// Does not add the request to the list, so it has to follow a Submit.
SimRequestOutcome SimRequestDriver::Resume(SimRequest& request)
{
    return Run(request);
}

bool SimRequestDriver::PropertiesMet(const SimRequest& request) const
{
    const ChiDependencyInfo& dependency = request.m_dependency;
    // The count is written by the node, so it is limited to what the arrays hold.
    const uint32_t count                = std::min(dependency.count, ChiNodeMaxPropertyDependencies);
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t offset = dependency.offsets[i];
        // For frame 10 an offset of 2 looks at frame 8. For frame 1 the unsigned subtraction would
        // wrap to a huge number, hence the skip.
        if (offset > request.m_info.frameNum) {
            continue; // before the first frame: nothing to wait for
        }
        // Contains uses the fallback, so a value under number 0 meets the dependency for any
        // frame. It adds nothing to the read log.
        if (!m_host.Metadata().Contains(dependency.properties[i], request.m_info.frameNum - offset)) {
            return false;
        }
    }
    return true;
}

bool SimRequestDriver::EarlierServed(const SimRequest& request) const
{
    // Served requests are removed from the list, so an entry of the same node session found before
    // this request is still unserved. Entries of other sessions do not hold it back.
    for (const SimRequest* earlier : m_submitted) {
        if (earlier == &request) {
            return true;
        }
        if (earlier->m_info.hNodeSession == request.m_info.hNodeSession) {
            return false;
        }
    }
    return true;
}

SimRequestOutcome SimRequestDriver::Run(SimRequest& request)
{
    SimRequestOutcome outcome;
    PFNNODEPROCREQUEST process = m_host.Callbacks().pProcessRequest;
    // The outcome keeps its default state, Failed, with no calls noted.
    if (process == nullptr) {
        outcome.result = CDKResultEInvalidPointer;
        return outcome;
    }
    ChiDependencyInfo& dependency = request.m_dependency;
    for (int call = 0; call < kMaxCalls; ++call) {
        // What the node reported last time has been consumed by the host.
        dependency.count                        = 0;
        dependency.hasDependency                = 0;
        dependency.sequentialExecutionNeeded    = 0;
        dependency.processSequenceId            = request.m_nextSequence;
        dependency.inputBufferDependencyPending = m_pendingCalls > 0 ? 1u : 0u;
        // Counted down after the flag is set: with 2 pending calls, the next two calls report 1
        // and the third 0. The counter belongs to the driver, so it runs on across requests.
        if (m_pendingCalls > 0) {
            --m_pendingCalls;
        }

        // Saved before the call because the node can write to the same record.
        const uint32_t pending = dependency.inputBufferDependencyPending;
        const CDKResult result = process(&request.m_info);
        SimProcessCall record{request.m_nextSequence,
                              pending,
                              result,
                              dependency.hasDependency,
                              dependency.count,
                              dependency.count > 0 ? dependency.properties[0] : 0,
                              dependency.count > 0 ? dependency.offsets[0] : 0,
                              dependency.sequentialExecutionNeeded,
                              dependency.processSequenceId};
        outcome.calls.push_back(record);
        outcome.result = result;
        // A failure outranks whatever the node reported. The stored sequence is unchanged, so
        // Resume would repeat the same id.
        if (result != CDKResultSuccess) {
            outcome.state = SimRequestState::Failed;
            return outcome;
        }
        if (dependency.hasDependency == 0 && dependency.sequentialExecutionNeeded == 0) {
            request.m_served = true;
            outcome.state    = SimRequestState::Served;
            // Leaving the list unblocks later requests of the session. Requests that fail or wait
            // stay listed and hold them back.
            m_submitted.erase(std::remove(m_submitted.begin(), m_submitted.end(), &request),
                              m_submitted.end());
            return outcome;
        }
        // Stored before the waiting checks, so Resume continues with the id the node chose.
        request.m_nextSequence = dependency.processSequenceId;
        // If the node reports both kinds, both must be met, properties first. When they are, the
        // loop calls again at once.
        if (dependency.hasDependency != 0 && !PropertiesMet(request)) {
            outcome.state = SimRequestState::WaitingForProperty;
            return outcome;
        }
        if (dependency.sequentialExecutionNeeded != 0 && !EarlierServed(request)) {
            outcome.state = SimRequestState::WaitingForPrevious;
            return outcome;
        }
    }
    // The request keeps its sequence and its place in the list, so Resume grants it another round
    // of calls.
    outcome.state = SimRequestState::GaveUp;
    return outcome;
}

} // namespace KivSim
