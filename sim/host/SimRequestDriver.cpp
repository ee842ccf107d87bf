/*
 * Calls a node's process callback for a request, again and again, until the node reports no
 * dependency, fails, or has to wait. Submit lists the request and starts at sequence 0, Resume
 * continues at the stored sequence id, and both go through Run, which records every call. Drive
 * adds the blocking: it sleeps on m_served until no earlier request of the same node session is
 * listed, then resumes. The list m_submitted links the threads, since a request leaves it only
 * when served.
 */
#include "sim/host/SimRequestDriver.h"

#include <algorithm>
#include <chrono>

#include "sim/framework/SimCallClock.h"
#include "sim/framework/SimTimeline.h"

namespace KivSim {

SimRequest::SimRequest(CHIHANDLE hNodeSession, uint64_t frameNumber, uint32_t requestId,
                       std::vector<CHINODEBUFFERHANDLE> inputs, std::vector<CHINODEBUFFERHANDLE> outputs)
    : m_inputs(std::move(inputs)), m_outputs(std::move(outputs))
{
    // The info record points into this object's own members, which is why a request cannot be
    // copied and the two vectors must not change afterwards.
    m_dependency.size     = sizeof(m_dependency);
    m_bypass.size         = sizeof(m_bypass);
    m_info.size           = sizeof(m_info);
    m_info.hNodeSession   = hNodeSession;
    m_info.frameNum       = frameNumber;
    m_info.pDependency    = &m_dependency;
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
    {
        KivLock lock(m_mutex);
        // Submitting a listed request again keeps its old place, so its order against other
        // requests of the node does not change.
        if (std::find(m_submitted.begin(), m_submitted.end(), &request) == m_submitted.end()) {
            m_submitted.push_back(&request);
        }
    }
    return Run(request);
}

SimRequestOutcome SimRequestDriver::Drive(SimRequest& request)
{
    SimRequestOutcome outcome = Submit(request);
    while (outcome.state == SimRequestState::WaitingForPrevious) {
        {
            // The condition is tested under the mutex that guards the list, so a request served
            // just before the wait is not missed. The loop covers spurious wake-ups and wake-ups
            // meant for other nodes.
            KivLock lock(m_mutex);
            while (!EarlierServed(request)) {
                m_served.wait(lock.Native());
            }
        }
        SimRequestOutcome next = Resume(request);
        // Each Run returns only its own calls, so the earlier ones go in front to keep the full
        // history in call order.
        next.calls.insert(next.calls.begin(), outcome.calls.begin(), outcome.calls.end());
        outcome = std::move(next);
    }
    return outcome;
}

// The budget is shared by all requests of the driver. After SetInputBuffersPending(2) the next two
// callback calls get 1, whichever requests they serve, and the third gets 0.
uint32_t SimRequestDriver::TakePendingCall()
{
    KivLock lock(m_mutex);
    if (m_pendingCalls == 0) {
        return 0;
    }
    --m_pendingCalls;
    return 1;
}

// Calls the node at once without checking again that the missing value or predecessor has arrived;
// that is up to the caller.
SimRequestOutcome SimRequestDriver::Resume(SimRequest& request)
{
    return Run(request);
}

bool SimRequestDriver::PropertiesMet(const SimRequest& request) const
{
    const ChiDependencyInfo& dependency = request.m_dependency;
    const uint32_t count                = std::min(dependency.count, ChiNodeMaxPropertyDependencies);
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t offset = dependency.offsets[i];
        // Also keeps the unsigned subtraction below from wrapping. Frame 10 with offset 2 looks up
        // number 8; frame 1 with offset 2 counts as met.
        if (offset > request.m_info.frameNum) {
            continue; // before the first frame: nothing to wait for
        }
        if (!m_host.Metadata().Contains(dependency.properties[i], request.m_info.frameNum - offset)) {
            return false;
        }
    }
    return true;
}

bool SimRequestDriver::EarlierServed(const SimRequest& request) const
{
    // The list is in submission order, so reaching the request itself first means nothing earlier
    // is open for its node. Requests of other sessions are passed over.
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
    // The state keeps its default, Failed, and the call list stays empty.
    if (process == nullptr) {
        outcome.result = CDKResultEInvalidPointer;
        return outcome;
    }
    ChiDependencyInfo& dependency = request.m_dependency;
    // The limit holds for one Run, so a Resume starts with a fresh set of calls.
    for (int call = 0; call < kMaxCalls; ++call) {
        // What the node reported last time has been consumed by the host.
        dependency.count                        = 0;
        dependency.hasDependency                = 0;
        dependency.sequentialExecutionNeeded    = 0;
        dependency.processSequenceId            = request.m_nextSequence;
        dependency.inputBufferDependencyPending = TakePendingCall();

        // Kept apart because the node may write to the record during the call.
        const uint32_t pending = dependency.inputBufferDependencyPending;
        KIVSIM_NOTE_HOST("node.ProcessRequest frame=%llu sequence=%d",
                         static_cast<unsigned long long>(request.m_info.frameNum), request.m_nextSequence);
        const bool timed            = SimCallClock::Enabled();
        const int64_t standInBefore = timed ? SimCallClock::ThreadNanos() : 0;
        const int64_t scopesBefore  = timed ? SimCallClock::ThreadScopes() : 0;
        const auto before =
            timed ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
        const int64_t cpuBefore   = timed ? SimCallClock::ThreadCpuNow() : 0;
        const CDKResult result    = process(&request.m_info);
        const int64_t insideCpuNs = timed ? SimCallClock::ThreadCpuNow() - cpuBefore : 0;
        const int64_t insideNs    = timed ? std::chrono::duration_cast<std::chrono::nanoseconds>(
                                             std::chrono::steady_clock::now() - before)
                                             .count()
                                          : 0;
        // The stand-ins' time, with what measuring it cost outside its scopes
        // and one read of the CPU clock, whose cost lies between the two reads.
        const int64_t standInNs =
            timed ? SimCallClock::ThreadNanos() - standInBefore +
                        ((SimCallClock::ThreadScopes() - scopesBefore) * SimCallClock::ScopeOverheadNanos()) +
                        SimCallClock::CpuReadNanos()
                  : 0;
        KIVSIM_NOTE_HOST("node.ProcessRequest returned frame=%llu result=%d dependencies=%u sequential=%u",
                         static_cast<unsigned long long>(request.m_info.frameNum), result,
                         dependency.hasDependency, dependency.sequentialExecutionNeeded);
        SimProcessCall record{request.m_nextSequence,
                              pending,
                              result,
                              dependency.hasDependency,
                              dependency.count,
                              dependency.count > 0 ? dependency.properties[0] : 0,
                              dependency.count > 0 ? dependency.offsets[0] : 0,
                              dependency.sequentialExecutionNeeded,
                              dependency.processSequenceId,
                              insideNs,
                              insideCpuNs,
                              standInNs};
        outcome.calls.push_back(record);
        outcome.result = result;
        // A failed request stays in m_submitted, so later requests of the node that ask for
        // sequential execution keep waiting until it is submitted again and served.
        if (result != CDKResultSuccess) {
            outcome.state = SimRequestState::Failed;
            return outcome;
        }
        // Only these two flags decide; a count without hasDependency does not hold the request
        // back.
        if (dependency.hasDependency == 0 && dependency.sequentialExecutionNeeded == 0) {
            request.m_served = true;
            outcome.state    = SimRequestState::Served;
            {
                // The request must leave the list before the notify, or woken threads would still
                // find it there and go back to sleep.
                KivLock lock(m_mutex);
                m_submitted.erase(std::remove(m_submitted.begin(), m_submitted.end(), &request),
                                  m_submitted.end());
            }
            // Wakes all waiters because they may wait for different nodes, and a single wake-up
            // could reach the wrong one.
            m_served.notify_all();
            return outcome;
        }
        // Stored before any return below, so that Resume passes the id the node chose.
        request.m_nextSequence = dependency.processSequenceId;
        // Properties are checked first: when both conditions are open the outcome is
        // WaitingForProperty, which Drive returns instead of blocking.
        if (dependency.hasDependency != 0 && !PropertiesMet(request)) {
            outcome.state = SimRequestState::WaitingForProperty;
            return outcome;
        }
        bool earlierServed = true;
        if (dependency.sequentialExecutionNeeded != 0) {
            KivLock lock(m_mutex);
            earlierServed = EarlierServed(request);
        }
        // With everything met, the loop calls the node again right away.
        if (!earlierServed) {
            outcome.state = SimRequestState::WaitingForPrevious;
            return outcome;
        }
    }
    outcome.state = SimRequestState::GaveUp;
    return outcome;
}

} // namespace KivSim
