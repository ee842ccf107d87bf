// What the tool does with input it cannot play and an environment it cannot
// work in: every case exits with its code before a session runs (or, for
// the node library, before its first frame), prints the one line that says
// what is wrong, and never a verdict. 2: bad arguments, a malformed scenario
// or recording; 3: the node library or an output path.
#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/ToolRun.h"

namespace {

using KivTest::ToolResult;

// An input file that a case needs. Both members are plain pointers, so they must point at text
// that lives until the tests run, long after the table is built; literals and the namespace
// constants below do.
struct File {
    const char* name;
    // Written out as it stands, so a newline in it counts towards the line and column that a
    // syntax error reports.
    const char* content;
};

// One row of the table below. Rows are filled by position, so a new field in the middle shifts the
// initialisers of every row. The name also becomes the test's name, so it must be unique and made
// of letters and digits.
struct BadInput {
    const char* name;
    // Empty where the arguments alone are at fault, and for MissingScenario, whose point is that
    // the file it names does not exist.
    std::vector<File> files; // written into the run's folder first
    // Quotes are resolved as a shell would do it: '' reaches the tool as an empty argument, which
    // is how the empty-name cases differ from an option with no value at all.
    const char* arguments;   // "{build}" stands for the folder of the built tool
    // The direction of a path decides the code: a scenario that cannot be found is a bad argument
    // and gives 2, while an output that cannot be created gives 3.
    int exitCode;
    // Matched as a substring, so a row may stop before wording that is not the tool's own, such as
    // the parser's text after "syntax error" or the loader's after the library path.
    const char* said; // a part of what stderr must say
};

// The tool fixture is already a gtest fixture, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class BadInputRun : public KivTest::ToolRun, public ::testing::WithParamInterface<BadInput> {};

// Writes the row's files, fills in the build folder, runs the tool once and checks exit code,
// stderr and stdout. The checks are EXPECTs, so a wrong exit code still lets the missing message
// be reported in the same run.
TEST_P(BadInputRun, ExitsWithItsCodeAndSaysWhy)
{
    const BadInput& c = GetParam();
    // The arguments name these files without a folder, so they have to be in the run's folder
    // before the tool starts.
    for (const File& file : c.files) {
        Write(file.name, file.content);
    }
    std::string arguments   = c.arguments;
    // The library that is no node is looked up beside the tool itself, so the case works from
    // whichever folder the build was made in.
    const std::string build = std::filesystem::path(Tool()).parent_path().string();
    // Searches again after each replacement until no placeholder is left. In "run --node
    // {build}/libkivfw-sim.so" the first search stops at offset 11, the second finds nothing;
    // arguments without a placeholder pass through unchanged.
    for (size_t at = arguments.find("{build}"); at != std::string::npos; at = arguments.find("{build}")) {
        // 7 is the length of "{build}", braces included; it has to change along with the
        // placeholder.
        arguments.replace(at, 7, build);
    }
    const ToolResult result = Run(arguments);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.out << result.err;
    EXPECT_NE(result.err.find(c.said), std::string::npos) << result.err;
    // A finished session prints its verdict on stdout, so the word's absence there shows that the
    // tool stopped before one.
    EXPECT_EQ(result.out.find("verdict"), std::string::npos) << "nothing may run: " << result.out;
}

// Well-formed JSON with a tag the node does not have: the fault shows up when the tag is looked up
// in the node's catalogue, not while the file is parsed. It still counts as a malformed scenario,
// exit code 2.
const char* const kUnknownTag =
    R"({"faults": {"shrunkTagCounts": [{"tag": "com.zentavo.capture.metadata.noSuchTag", "count": 1}]}})";
// Sits on the boundary: the catalogue gives this tag 7 values and a shrunk count must be strictly
// smaller, so 7 is refused where 6 would be fewer.
const char* const kTagNotShrunk = R"({"faults": {"shrunkTagCounts":
    [{"tag": "com.zentavo.capture.metadata.autoTrackSotInfo", "count": 7}]}})";

INSTANTIATE_TEST_SUITE_P(
    Cases, BadInputRun,
    ::testing::Values(
        // Arguments.
        BadInput{"UnknownOption", {}, "run --frobnicate", 2, "frobnicate"},
        BadInput{"OutputWithoutName", {}, "run --trace", 2, "--trace"},
        BadInput{
            "EmptyTraceName", {}, "run --trace ''", 2, "--trace: expected a file name, not an empty one"},
        BadInput{
            "EmptyFramesName", {}, "run --frames ''", 2, "--frames: expected a file name, not an empty one"},
        BadInput{"EmptySnapshotFolder",
                 {},
                 "run --snapshots ''",
                 2,
                 "--snapshots: expected a folder name, not an empty one"},
        BadInput{"ReplayAndRecord", {{"s.json", "{}"}}, "run --replay s.json --record r.json", 2, "excludes"},
        BadInput{"MissingScenario", {}, "run --scenario missing.json", 2, "missing.json"},
        BadInput{"UnknownBuiltinScenario",
                 {},
                 "run --scenario no-such-scenario",
                 2,
                 "no built-in scenario of that name"},
        BadInput{"ListAndScenario", {}, "run --list-scenarios --scenario faces", 2, "excludes"},
        BadInput{"FootageFramesWithoutFootage",
                 {},
                 "run --footage-frames 10",
                 2,
                 "--footage-frames and --loop are for footage"},
        // Scenarios and recordings.
        BadInput{"ScenarioSyntaxError",
                 {{"broken.json", "{\"frames\": 12,\n \"fps\": 30 \"name\": \"x\"}"}},
                 "run --scenario broken.json",
                 2,
                 "broken.json: $: expected a JSON document (line 2, column 17: syntax error"},
        BadInput{"InvertedTouch",
                 {{"touch.json", R"({"touches": [{"frame": 30, "region": [900, 400, 100, 800]}]})"}},
                 "run --scenario touch.json",
                 2,
                 "touch.json: $.touches[0].region: expected left < right and top < bottom"},
        BadInput{"UnknownShrunkTag",
                 {{"tag.json", kUnknownTag}},
                 "run --scenario tag.json",
                 2,
                 "tag.json: faults.shrunkTagCounts: the node's catalogue has no tag "
                 "com.zentavo.capture.metadata.noSuchTag"},
        BadInput{"ShrunkTagNotFewer",
                 {{"tag.json", kTagNotShrunk}},
                 "run --scenario tag.json",
                 2,
                 "autoTrackSotInfo holds 7 values in the node's catalogue; 7 is not fewer"},
        BadInput{"NotARecording",
                 {{"s.json", "{}"}},
                 "run --replay s.json",
                 2,
                 "s.json: $.format: expected a recording"},
        BadInput{"RecordingWithDigestsOnly",
                 {{"old.json", R"({"format": "kivnode-sim recording 1", "scenario": {}, "requests": []})"}},
                 "run --replay old.json",
                 2,
                 "old.json: $.format: \"kivnode-sim recording 1\" keeps only digests of published values; "
                 "record the scenario again with --record"},
        BadInput{"RecordingSyntaxError",
                 {{"r.json", "{\"format\": \n"}},
                 "run --replay r.json",
                 2,
                 "r.json: $: expected a JSON document (line 2, column 1: syntax error"},
        // A replay reads the recording's frames as its own come, so they must go in order.
        BadInput{
            "RecordedRequestsOutOfOrder",
            {{"r.json", R"({"format": "kivnode-sim recording 2", "scenario": {},
                                 "requests": [{"frame": 3, "instance": 257}, {"frame": 2, "instance": 257}]})"}},
            "run --replay r.json",
            2,
            "r.json: $.requests[1].frame: frame 2 comes after frame 3; a recording keeps its requests in "
            "frame order (record the session again)"},
        BadInput{"RecordedAnalysisOutOfOrder",
                 {{"r.json", R"({"format": "kivnode-sim recording 2", "scenario": {}, "requests": [],
                                 "analysis": [{"frame": 5}, {"frame": 6}, {"frame": 1}]})"}},
                 "run --replay r.json",
                 2,
                 "r.json: $.analysis[2].frame: frame 1 comes after frame 6; a recording keeps its analysed "
                 "frames in frame order"},
        BadInput{"RecordedFrameNotANumber",
                 {{"r.json", R"({"format": "kivnode-sim recording 2", "scenario": {},
                                 "requests": [{"frame": 1}, {"frame": "two"}]})"}},
                 "run --replay r.json",
                 2,
                 "r.json: $.requests[1].frame: expected a frame number"},
        BadInput{"RecordedAnalysisNotAList",
                 {{"r.json", R"({"format": "kivnode-sim recording 2", "scenario": {}, "requests": [],
                                 "analysis": {"frame": 1}})"}},
                 "run --replay r.json",
                 2,
                 "r.json: $.analysis: expected the analysed frames"},
        // The node library.
        BadInput{"RunWithoutNode",
                 {},
                 "run --node /nonexistent/zid.ire.zuri.kiv.so",
                 3,
                 "kivnode-sim run: cannot load the node: dlopen /nonexistent/zid.ire.zuri.kiv.so"},
        BadInput{"RunWithALibraryThatIsNoNode",
                 {},
                 "run --node {build}/libkivfw-sim.so",
                 3,
                 "cannot load the node: ChiNodeEntry not found in"},
        BadInput{"TagsWithoutNode",
                 {},
                 "tags --node /nonexistent/zid.ire.zuri.kiv.so",
                 3,
                 "kivnode-sim tags: cannot load the node"},
        BadInput{"LifecycleWithoutNode",
                 {},
                 "--node /nonexistent/zid.ire.zuri.kiv.so",
                 3,
                 "kivnode-sim: cannot load the node"},
        // Output paths, checked before the session starts.
        BadInput{"TraceIntoMissingFolder",
                 {},
                 "run --trace /nonexistent/trace.json",
                 3,
                 "--trace /nonexistent/trace.json: cannot be written (No such file or directory)"},
        BadInput{"MetadataOntoAFolder",
                 {},
                 "run --metadata .",
                 3,
                 "--metadata .: cannot be written (it is a folder)"},
        BadInput{"FramesIntoMissingFolder",
                 {},
                 "run --frames /nonexistent/frames.csv",
                 3,
                 "--frames /nonexistent/frames.csv: cannot be written"},
        BadInput{"RecordIntoMissingFolder",
                 {},
                 "run --record /nonexistent/r.json",
                 3,
                 "--record /nonexistent/r.json: cannot be written"},
        BadInput{"SnapshotsBelowAFile",
                 {{"file.txt", "x"}},
                 "run --snapshots file.txt/shots",
                 3,
                 "--snapshots file.txt/shots: cannot be written"},
        BadInput{"ScenarioWrittenIntoMissingFolder",
                 {},
                 "run --write-scenario /nonexistent/s.json",
                 3,
                 "/nonexistent/s.json: cannot be written"}),
    [](const ::testing::TestParamInfo<BadInput>& param) { return std::string(param.param.name); });

} // namespace
