#pragma once
// Scenarios as JSON files: `run --write-scenario FILE` writes one, `run
// --scenario FILE` reads one. Every field is optional and defaults to the
// built-in scenario; a field that is present must have the stated type and
// range, and a field the tool does not know is refused too (a misspelt name
// must not fall back to a default silently).
#include <string>

#include <nlohmann/json.hpp>

#include "tools/kivnode-sim/Scenario.h"

namespace KivNodeSim {

struct ScenarioError {
    std::string file;
    std::string path;     // JSON path of the bad field, e.g. "$.instances[1].id"
    std::string expected; // what the field should have been
    std::string Message() const;
};

nlohmann::json ScenarioToJson(const Scenario& scenario);
bool ScenarioFromJson(const nlohmann::json& document, Scenario* scenario, ScenarioError* error);

// Reads a JSON file; on failure `syntaxError` says where ("line 3, column 7: ...") or that it cannot be
// opened.
bool ParseJsonFile(const std::string& file, nlohmann::json* document, std::string* syntaxError);
// A parser's error as ParseJsonFile says it: from its line and column on
// (its text begins with the exception's own name), or at `byte`.
std::string JsonSyntaxErrorText(const std::string& what, size_t byte);
bool ReadScenarioFile(const std::string& file, Scenario* scenario, ScenarioError* error);
bool WriteScenarioFile(const std::string& file, const Scenario& scenario, std::string* error);

// The checks that need the whole scenario (ids known to the node, frames in range).
bool ValidateScenario(const Scenario& scenario, ScenarioError* error);

} // namespace KivNodeSim
