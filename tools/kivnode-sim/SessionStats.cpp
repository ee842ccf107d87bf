/*
 * Folds each completed frame into running totals and histograms, so no frame has to be kept for
 * the summary. Published tags are counted whether or not a request claimed them.
 */
#include "tools/kivnode-sim/SessionStats.h"

#include <algorithm>
#include <cmath>

#include "tools/kivnode-sim/InstanceNames.h"

namespace KivNodeSim {
namespace {

// Rounds to whole nanoseconds: 1.2346 us becomes 1235. A negative time is raised to 0 first, since
// the unsigned cast would turn it into a huge value.
uint64_t Nanos(double micros)
{
    return static_cast<uint64_t>(std::llround(std::max(micros, 0.0) * 1000.0));
}

} // namespace

SessionStats::SessionStats(const Scenario& scenario) : m_boxes(scenario) {}

void SessionStats::OnFrame(const CompletedFrame& frame)
{
    // rows[i] describes requests[i], so both lists must have the same length and order.
    for (size_t i = 0; i < frame.requests.size(); ++i) {
        const RequestRecord& r = frame.requests[i];
        const FrameRow& row    = frame.rows[i];
        InstanceStats& s       = m_instances[r.instance];
        ++s.requests;
        ++s.paths[r.path];
        s.monitored += r.monitored ? 1 : 0;
        // Requests that never reached the node would pull the percentiles towards zero.
        if (r.sent && !r.calls.empty()) {
            s.nodeOwnNs.Add(Nanos(row.nodeOwnUs));
            s.wallNs.Add(Nanos(row.wallUs));
        }
        for (const PublishedValue& v : r.published) {
            ++m_published[v.name];
        }
        if (frame.analysis && frame.analysis->reportedAutoTrack && row.error) {
            m_boxErrors.Add(static_cast<uint64_t>(std::max(*row.error, 0)));
        }
        if (frame.analysis && r.instance == kAnalysisInstance && !r.secondCamera) {
            m_boxes.AddFrame(*frame.analysis, r, frame.masterView, row.timedOut);
        }
    }
    for (const PublishedValue& v : frame.unattributed) {
        ++m_published[v.name];
    }
}

} // namespace KivNodeSim
