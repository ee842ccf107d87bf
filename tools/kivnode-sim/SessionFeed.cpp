/*
 * Each completed frame is split among three consumers: node times, time-outs and flushes go to the
 * series, analysed frames the framework tracked also reach the picker, and the error of a
 * published one goes to the trace too. Requests are taken in order, each read beside its row of
 * the same index, so both lists must line up.
 */
#include "tools/kivnode-sim/SessionFeed.h"

#include <algorithm>

#include "tools/kivnode-sim/InstanceNames.h"
#include "tools/kivnode-sim/SessionChecks.h"

namespace KivNodeSim {

SessionFeed::SessionFeed(const Scenario& scenario, ReportSeries* series, SnapshotPicker* picker,
                         TraceWriter* trace)
    : m_scenario(scenario), m_series(series), m_picker(picker), m_trace(trace)
{
}

void SessionFeed::OnFrame(const CompletedFrame& frame)
{
    const std::vector<uint32_t>& flushes = m_scenario.flushBeforeFrames;
    if (std::find(flushes.begin(), flushes.end(), frame.frame) != flushes.end()) {
        m_series->AddFlush(frame.frame);
    }
    for (size_t i = 0; i < frame.requests.size(); ++i) {
        const RequestRecord& r = frame.requests[i];
        const FrameRow& row    = frame.rows[i];
        if (r.sent && !r.calls.empty()) {
            m_series->AddNodeTime(r.instance, r.frame, row.nodeOwnUs);
        }
        if (row.timedOut) {
            m_series->AddTimeout(r.frame);
        }
        if (r.instance != kAnalysisInstance || r.secondCamera || !frame.analysis ||
            !frame.analysis->reportedAutoTrack) {
            continue;
        }
        // A tracked frame without a published box is still offered, with empty values. A published
        // row must carry both error and truth, as they are dereferenced below.
        if (!row.published) {
            m_picker->Offer(frame.frame, std::nullopt, std::nullopt, false);
            continue;
        }
        m_series->AddTrackingError(frame.frame, *row.error);
        if (m_trace->IsOpen() && !r.calls.empty()) {
            m_trace->Counter(r.hostThread, "tracking error", "px", r.calls.back().end, *row.error);
        }
        m_picker->Offer(frame.frame, row.published, row.error,
                        BoxOnTruth(m_scenario, *row.published, *row.truth));
    }
}

} // namespace KivNodeSim
