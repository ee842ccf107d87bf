#pragma once
// Hands each completed frame of a session to the report's series, the
// snapshot picker and the trace's tracking-error counter, the per-frame
// consumers that keep only what they need: the node's own time per request,
// the flush and time-out marks, and the tracking error of every frame the
// framework tracked. One of the session's sinks; thread-bound.
#include "tools/kivnode-sim/FrameSink.h"
#include "tools/kivnode-sim/ReportSeries.h"
#include "tools/kivnode-sim/SnapshotPicker.h"
#include "tools/kivnode-sim/TraceWriter.h"

namespace KivNodeSim {

class SessionFeed : public FrameSink {
public:
    // Borrowed for the session.
    SessionFeed(const Scenario& scenario, ReportSeries* series, SnapshotPicker* picker, TraceWriter* trace);
    void OnFrame(const CompletedFrame& frame) override;

private:
    const Scenario& m_scenario;
    ReportSeries* m_series;
    SnapshotPicker* m_picker;
    TraceWriter* m_trace; // written to while open
};

} // namespace KivNodeSim
