#pragma once
// The summary of a session for people (a table on stdout) and for machines
// (`--json`, one document with the same content).
#include <ostream>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/kivnode-sim/SessionChecks.h"
#include "tools/kivnode-sim/SessionRecord.h"
#include "tools/kivnode-sim/SessionStats.h"

namespace KivNodeSim {

// The version of the `--json` document's layout: raised whenever a field
// changes meaning or goes away, so that a script can tell which it reads.
inline constexpr int kSummarySchemaVersion = 3;

nlohmann::json SummaryJson(const SessionRecord& record, const SessionStats& stats,
                           const std::vector<CheckResult>& checks);
void PrintSummary(std::ostream& out, const SessionRecord& record, const SessionStats& stats,
                  const std::vector<CheckResult>& checks);

} // namespace KivNodeSim
