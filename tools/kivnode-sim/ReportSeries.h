#pragma once
// The plots of the report page: the node's own time per request, one series
// per instance, and the tracking error of the published box per frame, each
// in FrameBuckets so that a session of any length gives plots of the same
// size; and the frames to mark, flushes and transform time-outs. Marks are
// kept whole up to kMaxMarks of each kind (a session times out on a few
// frames, not on every one); past that they are counted, not kept.
// Thread-bound.
#include <cstdint>
#include <map>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/kivnode-sim/FrameBuckets.h"

namespace KivNodeSim {

class ReportSeries {
public:
    void AddNodeTime(uint32_t instance, uint32_t frame, double microseconds);
    void AddTrackingError(uint32_t frame, double activeArrayPixels);
    void AddFlush(uint32_t beforeFrame);
    void AddTimeout(uint32_t frame);

    // {"nodeTime": [series], "trackingError": [series], "marks": {...}}; a
    // series is {"label", "frames", "min", "max", "framesPerBucket"}.
    nlohmann::json Json() const;

    static constexpr size_t kMaxMarks = 4096;

private:
    void Mark(std::vector<uint32_t>& marks, uint32_t frame);

    std::map<uint32_t, FrameBuckets> m_nodeTime; // by instance
    FrameBuckets m_trackingError;
    std::vector<uint32_t> m_flushes;
    std::vector<uint32_t> m_timeouts;
    uint64_t m_droppedMarks = 0;
};

} // namespace KivNodeSim
