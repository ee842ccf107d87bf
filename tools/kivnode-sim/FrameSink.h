#pragma once
// How a session hands out what it did while it runs: after each frame whose
// requests have all returned, and whose analysis the framework has finished,
// the session driver gives that frame to every sink on its control thread,
// in frame order, and then drops it. The checks, the summary's figures and
// the per-frame files are sinks; none of them holds a frame's records after
// the call, so that memory stays flat however long the session.
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/chi/ChiTypes.h"
#include "tools/kivnode-sim/FrameRow.h"
#include "tools/kivnode-sim/SessionRecord.h"

namespace KivNodeSim {

struct CompletedFrame {
    uint32_t frame = 0;
    std::vector<RequestRecord> requests;    // the frame's requests, instance order of the scenario
    std::vector<FrameRow> rows;             // one per request, in the same order
    std::optional<AnalysisRecord> analysis; // what the framework found in the frame's analysis image
    // What the master camera's analysis image showed of the sensor output
    // (the crop of a zoom, a camera pair's master view).
    CHIRectangle masterView{};
    std::vector<SwitchWrite> switchWrites; // camera-switch values the preview nodes wrote for the frame
    // Set-metadata calls of threads that served no request, since the
    // previous frame was handed out.
    std::vector<PublishedValue> unattributed;
};

class FrameSink {
public:
    virtual ~FrameSink()                              = default;
    virtual void OnFrame(const CompletedFrame& frame) = 0;
    // Once, after the last frame (also after a stop or an abort): the session's aggregates.
    virtual void OnEnd(const SessionRecord& /*record*/) {}
};

} // namespace KivNodeSim
