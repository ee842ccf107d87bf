#pragma once
// The scenario fields of sessions like a phone's: the camera device, the
// zoom, stabilisation, the faces of the scene, smile settings, magic
// moments, body results, and the faults of the stand-ins that go with them.
#include <nlohmann/json.hpp>

#include "tools/kivnode-sim/Scenario.h"
#include "tools/kivnode-sim/ScenarioFieldReader.h"

namespace KivNodeSim {

// The top-level field names and the names within "faults" read here.
const std::set<std::string>& PhoneFieldNames();
const std::set<std::string>& PhoneFaultNames();

void PhoneFieldsToJson(const Scenario& scenario, nlohmann::json* document);
bool PhoneFieldsFromJson(ScenarioFieldReader& reader, const nlohmann::json& document, Scenario* scenario);
// The checks of these fields that need the whole scenario.
bool ValidatePhoneFields(ScenarioFieldReader& reader, const Scenario& scenario);

} // namespace KivNodeSim
