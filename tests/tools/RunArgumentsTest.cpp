// `kivnode-sim run` refuses what it cannot play before anything runs: a
// malformed scenario gives exit 2 and names the file and the field (the
// whole table of refused input: BadInputTest.cpp).
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

#include "tests/tools/ToolRun.h"
#include "tools/kivnode-sim/BuiltinScenarios.h"
#include "tools/kivnode-sim/ScenarioJson.h"

namespace {

using KivTest::ToolResult;

class RunArguments : public KivTest::ToolRun {};

TEST_F(RunArguments, MalformedScenarioFileIsRefusedNamingFileAndField)
{
    Write("bad.json", R"({"instances": [{"id": 257, "role": "analysis"},
                                                                 {"id": 999, "role": "preview"}]})");
    const ToolResult result = Run("run --scenario bad.json");
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find("run: bad.json: $.instances[1].id: expected an integer from 256 to 265"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(result.out.find("verdict"), std::string::npos) << "nothing may run: " << result.out;
}

TEST_F(RunArguments, WrittenScenarioIsTheDefault)
{
    const ToolResult result = Run("run --write-scenario start.json");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const nlohmann::json written = nlohmann::json::parse(Read(folder / "start.json"));
    EXPECT_EQ(written, KivNodeSim::ScenarioToJson(KivNodeSim::DefaultScenario()));
}

// Every built-in scenario is listed with one line, and --scenario NAME plays
// it: written out, it is that scenario and reads back as it.
TEST_F(RunArguments, BuiltinScenariosAreListedAndWrittenByName)
{
    const ToolResult list = Run("run --list-scenarios");
    ASSERT_EQ(list.exitCode, 0) << list.err;
    std::istringstream lines(list.out);
    std::vector<std::string> names;
    for (std::string line; std::getline(lines, line);) {
        names.push_back(line.substr(0, line.find(' ')));
        EXPECT_GT(line.size(), 30u) << line;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"default", "dual-camera-zoom", "scene-tour", "faces"}));
    for (const KivNodeSim::BuiltinScenario& builtin : KivNodeSim::BuiltinScenarios()) {
        const ToolResult written =
            Run(std::string("run --scenario ") + builtin.name + " --write-scenario s.json");
        ASSERT_EQ(written.exitCode, 0) << written.err;
        const nlohmann::json document = nlohmann::json::parse(Read(folder / "s.json"));
        EXPECT_EQ(document, KivNodeSim::ScenarioToJson(builtin.make())) << builtin.name;
        KivNodeSim::Scenario back;
        KivNodeSim::ScenarioError error;
        EXPECT_TRUE(KivNodeSim::ScenarioFromJson(document, &back, &error))
            << builtin.name << ": " << error.Message();
        EXPECT_EQ(KivNodeSim::ScenarioToJson(back), document) << builtin.name;
    }
}

} // namespace
