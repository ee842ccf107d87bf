#include "tools/kivnode-sim/FrameRow.h"

#include <algorithm>

#include "tools/kivnode-sim/SessionChecks.h"

namespace KivNodeSim {
namespace {

constexpr uint32_t kAnalysisInstance = 257;

} // namespace

Clock NodeOwnTime(const RequestRecord& request)
{
    // A monitored transform runs on the node's pool while the host thread
    // waits; the framework's part of that wait is not the node's. An
    // unmonitored one runs on the host thread, inside the stand-in time.
    const Clock away = request.standInTime + (request.monitored ? request.frameworkTime : 0);
    return std::max<Clock>(request.insideNode - away, 0);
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
