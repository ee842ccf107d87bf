#pragma once
// Hands a finished session's requests, frame by frame, to the report's
// series and the snapshot picker, the per-frame consumers that keep only
// what they need.
#include "tools/kivnode-sim/ReportSeries.h"
#include "tools/kivnode-sim/SessionRecord.h"
#include "tools/kivnode-sim/SnapshotPicker.h"

namespace KivNodeSim {

void FeedSession(const SessionRecord& record, ReportSeries* series, SnapshotPicker* picker);

} // namespace KivNodeSim
