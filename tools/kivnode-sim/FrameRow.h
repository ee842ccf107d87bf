#pragma once
// One row per request of a session: what `--frames` writes, what the report
// plots per frame and what the trace draws as counters. Built on the control
// thread once the frame's requests have all returned, from the request's
// record and what the framework found in the frame; plain values.
#include <cstdint>
#include <optional>

#include "tools/kivnode-sim/Scenario.h"
#include "tools/kivnode-sim/SessionRecord.h"

namespace KivNodeSim {

struct FrameRow {
    uint32_t frame    = 0;
    uint32_t instance = 0;
    RequestPath path  = RequestPath::NotSent;
    // The node's own time in the request: its process calls, less the time
    // spent inside the stand-in host and framework and the tool's recording
    // on the host thread, and less the transform it waited for on its pool.
    double nodeOwnUs   = 0;
    double wallUs      = 0;     // inside the node's process callback, every round together
    double transformMs = 0;     // the framework's transform work for the request
    bool monitored     = false; // the transform ran on the node's pool under its time limit
    bool timedOut      = false; // the node flushed its pool on this frame's monitored transform
    // Analysis requests only, in active-array pixels: where the object was,
    // and the auto-track box the node published, when it published one.
    std::optional<Rect> truth;
    std::optional<Rect> published;
    std::optional<int32_t> error; // the largest edge distance of the two boxes
};

// The node's own time in a request, as FrameRow::nodeOwnUs says, in nanoseconds.
Clock NodeOwnTime(const RequestRecord& request);

// The row of one completed request; `timedOut` as the session tap saw it.
FrameRow MakeFrameRow(const Scenario& scenario, const RequestRecord& request, bool timedOut);

} // namespace KivNodeSim
