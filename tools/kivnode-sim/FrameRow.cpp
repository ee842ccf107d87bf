#include "tools/kivnode-sim/FrameRow.h"

#include <algorithm>

#include "tools/kivnode-sim/InstanceNames.h"
#include "tools/kivnode-sim/SessionChecks.h"

namespace KivNodeSim {

Clock NodeOwnTime(const RequestRecord& request)
{
    // CPU time on the host thread: while the node waits for its pool worker
    // or the framework's signal the thread runs nothing, so a monitored
    // transform drops out with no subtraction; an unmonitored one is a
    // stand-in's marked wait, and so is a stand-in's wait for a held mutex
    // (unmarked, a third of the 256 and 260 requests of the default session
    // slept on one and read 0 here). What the node's own wake-ups of other
    // threads cost this thread stays in, as request_bench counts its
    // hand-off. The node's own code on its pool worker is left out: the
    // worker's task has no edge the host can see, only the stand-in calls
    // inside it. Checked against callgrind's instruction counts of the node's
    // process calls less their stand-in entries, and perf's task-clock
    // samples by caller, on the default session and request_bench; the
    // README's "node own us" gives the figures.
    return std::max<Clock>(request.insideNodeCpu - request.standInTime, 0);
}

FrameRow MakeFrameRow(const Scenario& scenario, const RequestRecord& request, bool timedOut)
{
    FrameRow row;
    row.frame       = request.frame;
    row.instance    = request.instance;
    row.path        = request.path;
    row.monitored   = request.monitored;
    row.timedOut    = timedOut;
    row.transformMs = static_cast<double>(request.frameworkTime) / 1e6;
    row.wallUs      = static_cast<double>(request.insideNode) / 1e3;
    row.nodeOwnUs   = static_cast<double>(NodeOwnTime(request)) / 1e3;
    if (request.instance == kAnalysisInstance && !request.secondCamera && request.sent &&
        HasGroundTruth(scenario)) {
        row.truth     = SceneObjectBoxAt(scenario, TouchedObject(scenario), request.frame);
        row.published = PublishedTrackBox(request);
        if (row.published) {
            row.error = EdgeDistance(*row.published, *row.truth);
        }
    }
    return row;
}

} // namespace KivNodeSim
