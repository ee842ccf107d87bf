#pragma once
// The summary of a session for people (a table on stdout) and for machines
// (`--json`, one document with the same content).
#include <ostream>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/kivnode-sim/SessionChecks.h"
#include "tools/kivnode-sim/SessionRecord.h"

namespace KivNodeSim {

// The node's own time in a request: its process calls, less the framework's work.
double NodeMilliseconds(const RequestRecord& request);
nlohmann::json SummaryJson(const SessionRecord& record, const std::vector<CheckResult>& checks);
void PrintSummary(std::ostream& out, const SessionRecord& record, const std::vector<CheckResult>& checks);

} // namespace KivNodeSim
