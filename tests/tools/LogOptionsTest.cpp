// What of the node's log kivnode-sim prints, and what it lets the host's log
// take: each node line once (the Android line, never the host log's copy), by
// default the first warnings and errors, every line with --verbose, none with
// --quiet; --log-level sets the host's switches.
#include <cstdint>
#include <string>

#include "tests/tools/ToolRun.h"

namespace {

using KivTest::ToolResult;

const std::string kShortSession = std::string(TOOLS_TEST_DATA) + "/short-session.json";

size_t LinesStartingWith(const std::string& text, const std::string& head)
{
    size_t count = 0;
    size_t at    = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            end = text.size();
        }
        count += text.compare(at, head.size(), head) == 0 ? 1 : 0;
        at = end + 1;
    }
    return count;
}

struct EchoCase {
    const char* options;
    size_t warnings;    // "ChiX: [ WARN]" lines; SIZE_MAX: more than the default shows
    bool verboseLines;  // any "[VERBOSE]" line
    bool heldBackCount; // the closing count of lines not shown
};

class LogOptions : public KivTest::ToolRun {};

TEST_F(LogOptions, EachNodeLineIsPrintedOnceAndOnlyWhatTheOptionsAskFor)
{
    const EchoCase cases[] = {
        {"", 5, false, true},
        {"--quiet", 0, false, false},
        {"--verbose", SIZE_MAX, true, false},
        {"--log-level warn --verbose", SIZE_MAX, false, false},
    };
    for (const EchoCase& c : cases) {
        SCOPED_TRACE(c.options);
        const ToolResult result = Run(std::string(c.options) + " run --scenario '" + kShortSession + "'");
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(LinesStartingWith(result.err, "ChiHost:"), 0u);
        const size_t warnings = LinesStartingWith(result.err, "ChiX: [ WARN]");
        if (c.warnings == SIZE_MAX) {
            EXPECT_GT(warnings, 5u);
        } else {
            EXPECT_EQ(warnings, c.warnings);
        }
        EXPECT_EQ(LinesStartingWith(result.err, "ChiX: [VERBOSE]") != 0, c.verboseLines);
        EXPECT_EQ(result.err.find("further node warning") != std::string::npos, c.heldBackCount);
    }
}

TEST_F(LogOptions, AnUnknownLevelOrQuietWithVerboseIsAUsageError)
{
    for (const char* options : {"--log-level loud", "--quiet --verbose"}) {
        SCOPED_TRACE(options);
        const ToolResult result = Run(std::string(options) + " run --scenario '" + kShortSession + "'");
        EXPECT_EQ(result.exitCode, 2);
    }
}

} // namespace
