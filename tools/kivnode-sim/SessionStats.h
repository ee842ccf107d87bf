#pragma once
// The summary's figures of a session, gathered frame by frame as one of its
// sinks: per instance the requests by path, the monitored transforms and the
// node's own and wall time per request (percentiles from a LogHistogram),
// every published tag with its count, the tracked box's error from the
// truth, and the round trip of the framework's boxes. Fixed memory beside the tag names. Thread-bound: the
// session's control thread.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/kivnode-sim/FrameSink.h"
#include "tools/kivnode-sim/LogHistogram.h"
#include "tools/kivnode-sim/RoundTrip.h"

namespace KivNodeSim {

struct InstanceStats {
    uint64_t requests = 0;
    std::map<RequestPath, uint64_t> paths;
    uint64_t monitored = 0;
    LogHistogram nodeOwnNs; // of the requests that reached the node
    LogHistogram wallNs;
};

class SessionStats : public FrameSink {
public:
    explicit SessionStats(const Scenario& scenario);
    void OnFrame(const CompletedFrame& frame) override;

    const std::map<uint32_t, InstanceStats>& Instances() const { return m_instances; }
    const std::map<std::string, uint64_t>& PublishedByTag() const { return m_published; }
    // Largest edge distance of the published box from the truth, over the frames the framework tracked.
    const LogHistogram& BoxErrors() const { return m_boxErrors; }
    // The framework's boxes and how they came back (RoundTrip.h).
    RoundTrip Boxes() const { return m_boxes.Result(); }

private:
    std::map<uint32_t, InstanceStats> m_instances;
    std::map<std::string, uint64_t> m_published;
    LogHistogram m_boxErrors;
    RoundTripTally m_boxes;
};

} // namespace KivNodeSim
