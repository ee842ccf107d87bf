#pragma once
// The scenarios `kivnode-sim run --scenario NAME` knows by name, each with
// the line `--list-scenarios` prints for it.
#include <string>
#include <vector>

#include "tools/kivnode-sim/Scenario.h"

namespace KivNodeSim {

struct BuiltinScenario {
    const char* name;
    const char* summary;
    Scenario (*make)();
};

const std::vector<BuiltinScenario>& BuiltinScenarios();
// The scenario of that name; false when there is none.
bool FindBuiltinScenario(const std::string& name, Scenario* scenario);

Scenario DualCameraZoomScenario();
Scenario SceneTourScenario();
Scenario FacesScenario();

} // namespace KivNodeSim
