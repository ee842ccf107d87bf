#include "tools/kivnode-sim/SessionFeed.h"

#include <cstdlib>
#include <cstring>

#include "tools/kivnode-sim/SessionChecks.h"
#include "tools/kivnode-sim/SessionReport.h"

namespace KivNodeSim {
namespace {

constexpr const char* kTimeoutNeedle = "current frameNumber: ";
constexpr const char* kTimeoutTail   = ", timeout occured";

} // namespace

void FeedSession(const SessionRecord& record, ReportSeries* series, SnapshotPicker* picker)
{
    for (const RequestRecord& r : record.requests) {
        if (r.sent && !r.calls.empty()) {
            series->AddNodeTime(r.instance, r.frame, NodeMilliseconds(r) * 1000);
        }
    }
    for (uint32_t frame : record.scenario.flushBeforeFrames) {
        series->AddFlush(frame);
    }
    for (const LogLine& line : record.nodeLog) {
        const size_t at = line.message.find(kTimeoutNeedle);
        if (at != std::string::npos && line.message.find(kTimeoutTail, at) != std::string::npos) {
            series->AddTimeout(static_cast<uint32_t>(
                std::strtoul(line.message.c_str() + at + std::strlen(kTimeoutNeedle), nullptr, 10)));
        }
    }
    const std::vector<BoxError> errors = TrackedBoxErrors(record);
    auto next                          = errors.begin();
    for (const auto& entry : record.analysis) {
        if (!entry.second.reportedAutoTrack) {
            continue;
        }
        while (next != errors.end() && next->frame < entry.first) {
            ++next;
        }
        if (next == errors.end() || next->frame != entry.first) {
            picker->Offer(entry.first, std::nullopt, std::nullopt, false);
            continue;
        }
        series->AddTrackingError(next->frame, next->error);
        picker->Offer(next->frame, next->published, next->error,
                      BoxOnTruth(record.scenario, next->published, next->truth));
    }
}

} // namespace KivNodeSim
