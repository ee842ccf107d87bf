// `kivnode-sim run` refuses what it cannot play before anything runs: a
// malformed scenario gives exit 2 and names the file and the field (the
// whole table of refused input: BadInputTest.cpp).
#include <nlohmann/json.hpp>

#include "tests/tools/ToolRun.h"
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

} // namespace
