// `kivnode-sim run` refuses what it cannot play before anything runs: a
// malformed scenario or conflicting options give exit 2 and name the problem.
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

TEST_F(RunArguments, ScenarioThatDoesNotParseIsRefused)
{
    Write("broken.json", "{\"frames\": 12,");
    const ToolResult result = Run("run --scenario broken.json --json");
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find("broken.json: $: expected a JSON document"), std::string::npos) << result.err;
    EXPECT_TRUE(result.out.empty()) << result.out;
}

TEST_F(RunArguments, WrittenScenarioIsTheDefault)
{
    const ToolResult result = Run("run --write-scenario start.json");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const nlohmann::json written = nlohmann::json::parse(Read(folder / "start.json"));
    EXPECT_EQ(written, KivNodeSim::ScenarioToJson(KivNodeSim::DefaultScenario()));
}

struct BadArguments {
    const char* arguments;
    const char* said;
};

class RunRefusesArguments : public KivTest::ToolRun, public ::testing::WithParamInterface<BadArguments> {};

TEST_P(RunRefusesArguments, WithExitTwo)
{
    Write("s.json", "{}");
    const ToolResult result = Run(GetParam().arguments);
    EXPECT_EQ(result.exitCode, 2) << result.out << result.err;
    EXPECT_NE(result.err.find(GetParam().said), std::string::npos) << result.err;
    EXPECT_EQ(result.out.find("verdict"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Options, RunRefusesArguments,
    ::testing::Values(BadArguments{"run --scenario missing.json", "missing.json"},
                      BadArguments{"run --scenario s.json --write-scenario t.json", "excludes"},
                      BadArguments{"run --replay s.json --record r.json", "excludes"},
                      BadArguments{"run --replay s.json", "s.json: $.format: expected a recording"},
                      BadArguments{"run --trace", "--trace"},
                      BadArguments{"run --frobnicate", "frobnicate"}));

} // namespace
