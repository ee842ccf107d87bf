#pragma once
// `--trace FILE`: the session as Chrome trace-event JSON, which the Perfetto
// UI opens: one track (thread) per host thread, framework thread and node
// pool worker; complete events for each span, instant events for the
// time-outs and flushes.
#include <string>

#include <nlohmann/json.hpp>

#include "tools/kivnode-sim/SessionRecord.h"

namespace KivNodeSim {

nlohmann::json TraceJson(const SessionRecord& record);
bool WriteTrace(const std::string& file, const SessionRecord& record, std::string* error);

} // namespace KivNodeSim
