#pragma once
// `--record FILE` and `--replay FILE`. A recording keeps the scenario and,
// per request, what the host fed the node (a digest of the rendered image)
// and every call the node made on the host while serving it: its dependency
// reports and results, the path the request took, whether its transform was
// monitored, a count and a digest of its metadata reads and vendor-tag
// lookups (what it asked and whether it was found), and each tag it
// published with its count and a digest of its values; and what the
// framework found and read. Replaying runs the recorded scenario
// again and lists every request where the node now answers differently.
// Timings and thread identities are left out: they differ on every run.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/kivnode-sim/SessionRecord.h"

namespace KivNodeSim {

nlohmann::json RecordingJson(const SessionRecord& record);
bool WriteRecording(const std::string& file, const SessionRecord& record, std::string* error);
// Reads a recording; its scenario goes to `scenario`. On failure `error`
// names the file and what is wrong.
bool ReadRecording(const std::string& file, nlohmann::json* recording, Scenario* scenario,
                   std::string* error);
// Differences between a recording and a new session, one line each.
std::vector<std::string> CompareWithRecording(const nlohmann::json& recording, const SessionRecord& now);

} // namespace KivNodeSim
