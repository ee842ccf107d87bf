#include "tools/kivnode-sim/SessionTrace.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "tools/kivnode-sim/FrameRow.h"
#include "tools/kivnode-sim/SessionChecks.h"

namespace KivNodeSim {
namespace {

using nlohmann::json;

// Requests in flight at once are a handful per frame; a transform that comes
// back later than this many requests after its own has no request to tie to.
constexpr size_t kWaitingSides = 32;

struct Boundary {
    const char* step;
    Clock at;
    bool hostFact; // happened on the host thread, so it is in order there
};

// The first step of `name` within [from, to], by start.
std::optional<Clock> First(const RequestRecord& r, const char* name, Clock from, Clock to)
{
    std::optional<Clock> first;
    for (const StepSpan& step : r.steps) {
        if (step.name == name && step.start >= from && step.start <= to && (!first || step.start < *first)) {
            first = step.start;
        }
    }
    return first;
}

// The host thread's steps of the request's last process call, in order.
std::vector<Boundary> Boundaries(const RequestRecord& r, Clock start, Clock end)
{
    const std::optional<Clock> transformStart = First(r, "transform start", start, end);
    const std::optional<Clock> transformEnd =
        transformStart ? First(r, "transform end", *transformStart, end) : std::nullopt;
    // What the node publishes once it has the frame back, or, without a
    // transform, everything it publishes.
    const std::optional<Clock> publish = First(r, "set metadata", transformStart.value_or(start), end);
    std::optional<Clock> published;
    for (const StepSpan& step : r.steps) {
        if (step.name == "set metadata" && publish && step.start >= *publish && step.end <= end) {
            published = std::max(published.value_or(step.end), step.end);
        }
    }
    const Clock beforeHandOver            = transformStart.value_or(publish.value_or(end));
    const std::optional<Clock> invalidate = First(r, "cache invalidate", start, beforeHandOver);
    const Clock afterTransform = transformEnd.value_or(transformStart.value_or(invalidate.value_or(start)));
    const std::optional<Clock> clean = First(r, "cache clean", afterTransform, publish.value_or(end));

    std::vector<Boundary> steps{{"request set-up", start, true}};
    if (invalidate) {
        steps.push_back({"input conversion and frame", *invalidate, true});
    }
    if (transformStart) {
        steps.push_back({"framework transform", *transformStart, false});
    }
    if (transformEnd) {
        steps.push_back({"transform wait", *transformEnd, false});
    }
    if (clean) {
        steps.push_back({"wait for processed frame", *clean, true});
    }
    if (publish && published) {
        steps.push_back({"publication", *publish, true});
        steps.push_back({"outputs and copy", *published, true});
    }
    // The framework's times between the host facts around them; host facts
    // are in order already, and a step they leave empty is dropped.
    for (size_t i = 0; i < steps.size(); ++i) {
        Clock next = end;
        for (size_t j = i + 1; j < steps.size(); ++j) {
            if (steps[j].hostFact) {
                next = steps[j].at;
                break;
            }
        }
        const Clock previous = i == 0 ? start : steps[i - 1].at;
        steps[i].at          = std::clamp(steps[i].at, previous, std::max(previous, next));
    }
    return steps;
}

} // namespace

void SessionTrace::Served(const RequestRecord& request)
{
    if (request.calls.empty()) {
        return;
    }
    const Clock start = request.calls.back().start;
    const Clock end   = request.calls.back().end;
    Steps(request, start, end);
    m_writer.Counter(request.hostThread, "node own time " + std::to_string(request.instance), "us", end,
                     static_cast<double>(NodeOwnTime(request)) / 1e3); // whole nanoseconds

    const HostSide host{request.instance, request.frame, request.hostThread, start, end};
    std::lock_guard<std::mutex> lock(m_mutex);
    bool tied = false;
    for (auto it = m_transforms.begin(); it != m_transforms.end();) {
        if (it->instance == host.instance && it->frame == host.frame) {
            Tie(host, *it);
            it   = m_transforms.erase(it);
            tied = true;
        } else {
            ++it;
        }
    }
    if (!tied) {
        m_hosts.push_back(host);
        if (m_hosts.size() > kWaitingSides) {
            m_hosts.pop_front();
        }
    }
}

void SessionTrace::Transformed(uint32_t instance, uint32_t frame, const std::string& frameworkTrack,
                               const std::string& callerTrack, Clock start, Clock end)
{
    const TransformSide transform{instance, frame, frameworkTrack, callerTrack, start, end};
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const HostSide& host : m_hosts) {
        if (host.instance == instance && host.frame == frame) {
            Tie(host, transform);
            return; // the host side stays: a second transform of the request ties to it too
        }
    }
    m_transforms.push_back(transform);
    if (m_transforms.size() > kWaitingSides) {
        m_transforms.pop_front();
    }
}

void SessionTrace::Steps(const RequestRecord& request, Clock start, Clock end)
{
    const std::vector<Boundary> steps = Boundaries(request, start, end);
    for (size_t i = 0; i < steps.size(); ++i) {
        const Clock to = i + 1 < steps.size() ? steps[i + 1].at : end;
        if (to > steps[i].at) {
            m_writer.Complete(request.hostThread, steps[i].step, "request step", steps[i].at, to,
                              {{"frame", request.frame}, {"instance", request.instance}});
        }
    }
}

void SessionTrace::Tie(const HostSide& host, const TransformSide& transform)
{
    // The flow leaves the process call where the framework took the frame
    // and runs forward in time through the slices it ties.
    if (transform.start < host.start || transform.start > host.end || transform.end < transform.start) {
        return;
    }
    const uint64_t id = m_nextFlow++;
    const Clock third = (transform.end - transform.start) / 3;
    m_writer.Flow('s', id, host.track, transform.start);
    if (transform.callerTrack != host.track) {
        m_writer.Flow('t', id, transform.callerTrack, transform.start + third);
    }
    m_writer.Flow('f', id, transform.frameworkTrack, transform.start + 2 * third);
}

} // namespace KivNodeSim
