#pragma once
// How the stand-in host registers the node's vendor-tag catalogue for a
// session: as the node gives it, or, when the scenario says the host's own
// tag definitions disagree, with some tags holding fewer values than the
// node publishes. What the host registered is what the session's checks
// hold the node's publications against.
#include <string>
#include <vector>

#include "sim/host/SimHost.h"
#include "tools/kivnode-sim/Scenario.h"
#include "tools/kivnode-sim/SessionRecord.h"

namespace KivNodeSim {

// What went wrong, with the reason in *error: the environment when the host
// could not register the node's catalogue; the scenario when a shrunk tag is
// not in it or would not be smaller than the node's count.
SetupFault RegisterNodeCatalogue(KivSim::SimHost& host, const std::vector<ShrunkTagCount>& shrunk,
                                 std::string* error);

} // namespace KivNodeSim
