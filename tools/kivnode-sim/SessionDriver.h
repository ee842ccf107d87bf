#pragma once
// Plays the phone around the node for one scenario: loads the .so into the
// stand-in host, publishes the camera's configuration, creates the nodes,
// negotiates buffers, switches the streams on, and for every frame renders
// the images, sets the request's settings and runs the dependency protocol
// on each node's host thread; flushes, stream cycles and touches happen on
// their scripted frames. Each frame goes to the sinks once it is complete;
// a stop request (StopSignal) ends the session in order before the next
// frame. Returns what happened; it judges nothing.
#include <functional>
#include <string>
#include <vector>

#include "tools/kivnode-sim/FrameSink.h"
#include "tools/kivnode-sim/Scenario.h"
#include "tools/kivnode-sim/SessionRecord.h"
#include "tools/kivnode-sim/TraceWriter.h"

namespace KivNodeSim {

struct SessionOptions {
    std::string nodePath; // empty: the host's default
    // Called after each frame with (frame, frames); for the progress line.
    std::function<void(uint32_t, uint32_t)> progress;
    TraceWriter* trace = nullptr; // open: the session is written to it as it runs
    // Each completed frame goes to these, in order (FrameSink.h); borrowed for the call.
    std::vector<FrameSink*> sinks;
};

SessionRecord RunSession(const Scenario& scenario, const SessionOptions& options);

// A digest of the bytes a renderer produced, for recordings.
uint64_t Digest(const uint8_t* data, size_t bytes, uint64_t seed = 0);

} // namespace KivNodeSim
