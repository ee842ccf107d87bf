// The lifecycle job and `tags` as integrators call them: exit codes and what
// they print, and the usage errors of the command line.
#include <cstdio>
#include <iterator>
#include <string>

#include <nlohmann/json.hpp>
#include <sstream>

#include "tests/tools/ToolRun.h"

namespace {

using KivTest::ToolResult;
using nlohmann::json;

// Adds nothing to the tool fixture; it gives the tests below a suite name of their own, apart from
// the parameterised suites.
class Commands : public KivTest::ToolRun {};

// The pipeline places a preview-and-capture usecase creates, with the stream
// type each one feeds, as integrators expect to read them.
struct ExpectedInstance {
    uint32_t id;
    const char* name;
    int streamType;
};
// The order counts as much as the values: the table test joins the rows into one text and the JSON
// test compares by index. A new instance needs its row at the place where the tool lists it.
constexpr ExpectedInstance kInstances[] = {
    {256, "PostIpp", 1},
    {257, "StatIpp", 0},
    {258, "PostPp", 8},
    {259, "ForePp", 8},
    {260, "PreviewVideoIpp", 1},
    {261, "RecordVideoIpp", 0},
    {262, "PreviewSat", 11},
    {263, "StreamingForeIpp", 1},
    {264, "StreamingPreviewIpp", 1},
    {265, "StreamingRecordVideo", 2},
};

// Running without arguments starts the lifecycle job. The header and all rows are searched for as
// one block, so a missing, changed or swapped row, or one slipped in between, fails. A row after
// the last would still match; the size check of the JSON test covers that.
TEST_F(Commands, LifecycleJobCreatesAndDestroysEveryInstance)
{
    const ToolResult result = Run("");
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    std::string table = "  instance  name                  create  bridge(camera)  stream type  destroy  "
                        "callbacks withdrawn\n";
    for (const ExpectedInstance& instance : kInstances) {
        // A row takes 99 characters and a terminator as long as its values fit their columns; the
        // longest name, StreamingRecordVideo, fills its 20 exactly. A wider column needs the same
        // change here and in the header above.
        char row[160];
        std::snprintf(row, sizeof(row), "  %-8u  %-20s  %6d  %-14s  %11d  %7d  %s\n", instance.id,
                      instance.name, 0, "opened(0)", instance.streamType, 0, "yes, bridge closed");
        table += row;
    }
    EXPECT_NE(result.out.find(table), std::string::npos) << "expected every row of\n"
                                                         << table << "in\n"
                                                         << result.out;
}

TEST_F(Commands, LifecycleJsonHasOneCleanEntryPerInstance)
{
    const ToolResult result = Run("--json");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // With exceptions turned off, malformed output gives a discarded value, which is not an
    // object, so the next check fails and prints the output instead of throwing.
    const json document = json::parse(result.out, nullptr, false);
    ASSERT_TRUE(document.is_object()) << result.out;
    // Has to be an ASSERT: the loop indexes a const array, and reading past its end is undefined.
    ASSERT_EQ(document["nodes"].size(), std::size(kInstances));
    for (size_t i = 0; i < std::size(kInstances); ++i) {
        const json& node = document["nodes"][i];
        EXPECT_EQ(node["instanceId"], kInstances[i].id);
        EXPECT_EQ(node["name"], kInstances[i].name);
        EXPECT_EQ(node["streamType"], kInstances[i].streamType);
        EXPECT_EQ(node["create"], 0);
        EXPECT_EQ(node["destroy"], 0);
        EXPECT_EQ(node["bridgeCamera"], 0);
        EXPECT_EQ(node["callbacksWithdrawn"], true);
        EXPECT_EQ(node["bridgeClosed"], true);
    }
}

TEST_F(Commands, TagsJsonIsTheCatalogueTheHostRegistered)
{
    const ToolResult result = Run("tags --json");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const json sections = json::parse(result.out, nullptr, false);
    ASSERT_TRUE(sections.is_array());
    size_t tags = 0;
    for (const json& section : sections) {
        // Sums over the sections, so a tag that moves from one section to another leaves the total
        // unchanged, while one added or dropped shows.
        tags += section["tags"].size();
    }
    // Both totals are tied to the node's catalogue and have to be updated whenever it gains or
    // loses a section or tag.
    EXPECT_EQ(sections.size(), 12u);
    EXPECT_EQ(tags, 1637u);
}

struct TagsFilterCase {
    const char* arguments;
    int exitCode;
    // Not looked at when a non-zero exit code is expected; those rows hold zeros.
    size_t sections, tags; // what the JSON lists
};

class TagsFilterRun : public KivTest::ToolRun, public ::testing::WithParamInterface<TagsFilterCase> {};

TEST_P(TagsFilterRun, ListsWhatTheFiltersName)
{
    const TagsFilterCase& c = GetParam();
    const ToolResult result = Run(std::string("tags --json ") + c.arguments);
    ASSERT_EQ(result.exitCode, c.exitCode) << result.err;
    // A filter that matches nothing is an error, not an empty list: the reason goes to stderr and
    // there is no JSON to parse.
    if (c.exitCode != 0) {
        EXPECT_NE(result.err.find("in the node's catalogue"), std::string::npos) << result.err;
        return;
    }
    const json sections = json::parse(result.out, nullptr, false);
    ASSERT_TRUE(sections.is_array()) << result.out;
    size_t tags = 0;
    for (const json& section : sections) {
        tags += section["tags"].size();
    }
    EXPECT_EQ(sections.size(), c.sections);
    EXPECT_EQ(tags, c.tags);
}

// The two filters must both hold: autoTrackInfos is found by name alone and with its own section,
// but asking for it in another section gives exit code 2.
INSTANTIATE_TEST_SUITE_P(
    Filters, TagsFilterRun,
    ::testing::Values(TagsFilterCase{"--name autoTrackInfos", 0, 1, 1},
                      TagsFilterCase{"--section com.zentavo.capture.metadata --name autoTrackInfos", 0, 1, 1},
                      TagsFilterCase{"--section com.zentavo.device.capabilities --name autoTrackInfos", 2, 0,
                                     0},
                      TagsFilterCase{"--name noSuchTag", 2, 0, 0},
                      TagsFilterCase{"--section no.such.section", 2, 0, 0}));

// A tag reads the same in both places a person looks it up: the catalogue
// and the metadata lines of a session.
TEST_F(Commands, TagsAndMetadataLinesNameAHostIdAndTypeAlike)
{
    const ToolResult listed = Run("tags --json --name autoTrackInfos");
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    // The name filter leaves one section with one tag, as the first filter case above checks, so
    // index 0 is the tag itself in both places.
    const json tag = json::parse(listed.out)[0]["tags"][0];
    Write("s.json", R"({"frames": 12, "touches": [], "flushBeforeFrames": [], "slowAnalysisFrames": [],
                        "captures": []})");
    const ToolResult run = Run("run --scenario s.json --metadata tags.jsonl");
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    std::istringstream lines(Read(folder / "tags.jsonl"));
    bool found = false;
    for (std::string line; std::getline(lines, line);) {
        // The metadata file holds one JSON document per line, so it is parsed line by line rather
        // than as a whole.
        const json value = json::parse(line);
        if (value["tag"] == "com.zentavo.capture.metadata.autoTrackInfos") {
            found = true;
            EXPECT_EQ(value["hostId"], tag["hostId"]) << line;
            EXPECT_EQ(value["type"], tag["type"]) << line;
        }
    }
    // Without this check a session that published no such tag would pass with nothing compared.
    EXPECT_TRUE(found);
}

struct Usage {
    const char* arguments;
    const char* said;
    const char* usage;
};

class UsageError : public KivTest::ToolRun, public ::testing::WithParamInterface<Usage> {};

// Nothing may reach stdout on a usage error, so a caller that pipes the output onwards gets no
// help text mixed into its data.
TEST_P(UsageError, ExitsTwoAndSaysWhy)
{
    const ToolResult result = Run(GetParam().arguments);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find(GetParam().said), std::string::npos) << result.err;
    // The usage text of the command in use follows the reason.
    EXPECT_NE(result.err.find(GetParam().usage), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("Options:"), std::string::npos) << result.err;
    EXPECT_TRUE(result.out.empty()) << result.out;
}

// The last row shows that the usage text follows the command: the stray word comes after tags, so
// the usage of tags is expected, not the general one.
INSTANTIATE_TEST_SUITE_P(
    Arguments, UsageError,
    ::testing::Values(Usage{"bogus", "bogus", "Usage: kivnode-sim [OPTIONS] [SUBCOMMAND]"},
                      Usage{"--frobnicate", "frobnicate", "Usage: kivnode-sim [OPTIONS]"},
                      Usage{"--node", "--node", "Usage: kivnode-sim [OPTIONS]"},
                      Usage{"tags run", "run", "Usage: kivnode-sim tags [OPTIONS]"}));

// Help that was asked for is a success and goes to stdout, unlike the usage text after an error,
// which goes to stderr.
TEST_F(Commands, HelpExitsZeroAndNamesTheCommands)
{
    const ToolResult result = Run("--help");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.out.find("tags"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("run"), std::string::npos) << result.out;
}

TEST_F(Commands, ProgressLineOnATerminal)
{
    // `script` runs the tool on a terminal of its own and copies what it wrote there.
    Write(
        "s.json",
        R"({"frames": 20, "touches": [], "flushBeforeFrames": [], "slowAnalysisFrames": [], "captures": []})");
    // The -e flag makes script return the exit code of the tool; without it the check below would
    // see script's own. The session log goes to /dev/null because script also copies the terminal
    // to its stdout, which lands in tty.txt. The cd comes first so that s.json and tty.txt are
    // both found in the run's folder.
    const std::string command = "cd '" + folder.string() + "' && script -qec \"" + ToolCommand() +
                                " run --scenario s.json\" /dev/null > tty.txt 2>&1 < /dev/null";
    const int status = std::system(command.c_str());
    // std::system returns a wait status, not an exit code; WEXITSTATUS has a meaning only once
    // WIFEXITED holds.
    ASSERT_TRUE(WIFEXITED(status)) << command;
    EXPECT_EQ(WEXITSTATUS(status), 0) << Read(folder / "tty.txt");
    const std::string seen = Read(folder / "tty.txt");
    // The carriage return is part of the match: it takes the cursor back to the start of the line,
    // so that progress overwrites itself. Frame 20 of 20 is the last update for the 20 frames of
    // s.json.
    EXPECT_NE(seen.find("\rkivnode-sim run: frame 20 of 20"), std::string::npos) << seen;
    EXPECT_NE(seen.find("verdict: PASS"), std::string::npos) << seen;
}

} // namespace
