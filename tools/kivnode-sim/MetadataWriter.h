#pragma once
// `--metadata FILE`: every tag of every set-metadata call the node made, one
// JSON object per line: the request id the node gave, the instance and frame
// the host was serving, tag name, host id, type, count and the values.
#include <string>

#include <nlohmann/json.hpp>

#include "tools/kivnode-sim/SessionRecord.h"

namespace KivNodeSim {

nlohmann::json MetadataLine(const PublishedValue& value, uint32_t frame, uint32_t instance);
bool WriteMetadata(const std::string& file, const SessionRecord& record, std::string* error);

} // namespace KivNodeSim
