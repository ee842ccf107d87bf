// The report page opened the way a person opens it: from its file, in a real
// browser (Debian's headless Chromium, network off, a new empty profile).
// After drawing, the page writes what it drew into #report-status: the
// series of each plot with the pixels of its colour that reached the canvas,
// the marks, the snapshots that loaded and every error it saw. The test
// compares that with the session's own summary. Without Chromium it skips
// and says so; scripts/setup.sh installs it, so CI always opens the page.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>

#include "tests/tools/ToolRun.h"

namespace {

using KivTest::ToolResult;
using nlohmann::json;

std::string Chromium()
{
    for (const char* candidate : {"/usr/bin/chromium", "/usr/bin/chromium-browser"}) {
        if (access(candidate, X_OK) == 0) {
            return candidate;
        }
    }
    return "";
}

std::string Unescaped(std::string text)
{
    const std::pair<const char*, const char*> entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}};
    for (const auto& entity : entities) {
        for (size_t at = text.find(entity.first); at != std::string::npos;
             at        = text.find(entity.first, at + 1)) {
            text.replace(at, std::strlen(entity.first), entity.second);
        }
    }
    return text;
}

class ReportPage : public KivTest::ToolRun {
protected:
    void SetUp() override
    {
        ToolRun::SetUp();
        if (Chromium().empty()) {
            GTEST_SKIP() << "Chromium is not installed (scripts/setup.sh installs Debian's chromium): the "
                            "report page was not opened in a browser";
        }
    }

    // Opens the page headless and answers what it wrote into #report-status
    // after drawing; `console` gets the page's console lines Chromium logged.
    json OpenInChromium(const std::filesystem::path& page, std::string* console) const
    {
        const std::filesystem::path profile = folder / "chromium-profile";
        std::filesystem::create_directories(profile);
        const std::filesystem::path dom = folder / "dom.html", log = folder / "chromium.log";
        // A browser run as root refuses to start without --no-sandbox.
        const std::string sandbox = geteuid() == 0 ? " --no-sandbox" : "";
        const std::string command =
            "timeout 120 '" + Chromium() +
            "' --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking "
            "--disable-component-update --disable-sync --user-data-dir='" +
            profile.string() + "'" + sandbox +
            " --enable-logging=stderr --v=0 --virtual-time-budget=10000 --dump-dom 'file://" + page.string() +
            "' >'" + dom.string() + "' 2>'" + log.string() + "' </dev/null";
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command << "\n" << Read(log);
        std::istringstream lines(Read(log));
        for (std::string line; std::getline(lines, line);) {
            if (line.find(":CONSOLE") != std::string::npos) {
                *console += line + "\n";
            }
        }
        const std::string text = Read(dom);
        const std::string open = "<pre id=\"report-status\">";
        const size_t start     = text.find(open);
        const size_t end       = start == std::string::npos ? start : text.find("</pre>", start);
        if (end == std::string::npos) {
            ADD_FAILURE() << "no #report-status in the page Chromium rendered:\n" << text.substr(0, 2000);
            return json();
        }
        return json::parse(Unescaped(text.substr(start + open.size(), end - start - open.size())), nullptr,
                           false);
    }
};

// The page finished drawing with no script error; it logs nothing when all
// is well, so any console line is a fault of it.
void ExpectDrawnWithoutFault(const json& status, const std::string& console)
{
    EXPECT_EQ(status["drawn"], true) << status;
    EXPECT_EQ(status["errors"], json::array()) << status;
    EXPECT_EQ(console, "");
}

// Each instance's node-time series holds every request the instance was
// sent, one bucket per frame up to the buckets' capacity and fewer, wider
// buckets past it, and reached the canvas.
void ExpectDrawsEveryRequest(const json& summary, const json& plot)
{
    std::set<std::string> expected, drawn;
    for (const json& instance : summary["instances"]) {
        const uint64_t sent =
            instance["requests"].get<uint64_t>() - instance["paths"]["not sent"].get<uint64_t>();
        expected.insert(std::to_string(instance["instance"].get<uint32_t>()) + " " +
                        instance["name"].get<std::string>() + " " + std::to_string(sent));
    }
    for (const json& series : plot["series"]) {
        drawn.insert(series["label"].get<std::string>() + " " +
                     std::to_string(series["values"].get<uint64_t>()));
        // Widening halves the buckets only when they are full: at least half stay in use.
        const uint64_t buckets = series["buckets"].get<uint64_t>();
        const uint64_t held    = std::min<uint64_t>(series["values"].get<uint64_t>(), 1024);
        EXPECT_LE(buckets, held) << series;
        EXPECT_GE(2 * buckets, held) << series;
        EXPECT_GT(series["pixels"].get<uint32_t>(), 0u) << series;
    }
    EXPECT_EQ(drawn, expected) << plot;
}

struct PageCase {
    const char* name;
    const char* scenario; // the short session with these fields changed; empty: the default session
    uint32_t frames;
};

class ReportPageOf : public ReportPage, public ::testing::WithParamInterface<PageCase> {};

TEST_P(ReportPageOf, DrawsEverySeriesInChromium)
{
    const PageCase c = GetParam();
    std::string input;
    if (*c.scenario != '\0') {
        json scenario = json::parse(Read(std::string(TOOLS_TEST_DATA) + "/short-session.json"));
        scenario.update(json::parse(c.scenario));
        input = " --scenario " + Write("scenario.json", scenario.dump());
    }
    const ToolResult result = Run("run --json --report rep --snapshots snaps" + input);
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    const json summary = json::parse(result.out, nullptr, false);
    ASSERT_FALSE(summary.is_discarded()) << result.out;
    ASSERT_EQ(summary["frames"], c.frames);

    std::string console;
    const json status = OpenInChromium(folder / "rep" / "report.html", &console);
    ASSERT_TRUE(status.is_object()) << status;
    ExpectDrawnWithoutFault(status, console);
    // The scenario's name as text, whatever markup it holds.
    EXPECT_NE(status["title"].get<std::string>().find(summary["scenario"].get<std::string>()),
              std::string::npos)
        << status;

    // One node-time series per instance holding every request it was sent, drawn.
    const json& nodeTime = status["plots"]["node-time"];
    ExpectDrawsEveryRequest(summary, nodeTime);

    const json& tracking = status["plots"]["tracking-error"];
    ASSERT_EQ(tracking["series"].size(), 1u) << status;
    EXPECT_EQ(tracking["series"][0]["values"], summary["roundTripError"]["frames"]) << status;
    EXPECT_GT(tracking["series"][0]["pixels"].get<uint32_t>(), 0u) << status;

    // Both sessions' flush and time-out, marked and drawn on both plots.
    for (const json* plot : {&nodeTime, &tracking}) {
        EXPECT_EQ((*plot)["marks"]["flush"], 1) << *plot;
        EXPECT_EQ((*plot)["marks"]["timeout"], summary["timeouts"]) << *plot;
        EXPECT_GT((*plot)["markPixels"]["flush"].get<uint32_t>(), 0u) << *plot;
        EXPECT_GT((*plot)["markPixels"]["timeout"].get<uint32_t>(), 0u) << *plot;
    }

    // Every snapshot written to the folder is in the page, and loads there.
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "snaps")) {
        files += entry.path().extension() == ".png" ? 1 : 0;
    }
    EXPECT_GE(files, 1u);
    EXPECT_EQ(status["snapshots"]["shown"], files) << status;
    EXPECT_EQ(status["snapshots"]["loaded"], files) << status;

    // Nothing but the page itself: no file beside it that it would need.
    std::vector<std::string> beside;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "rep")) {
        beside.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(beside, std::vector<std::string>{"report.html"});
}

// Ctrl-C ends the session early and the page is still written, of the frames played.
TEST_F(ReportPage, IsWrittenForASessionStoppedByCtrlC)
{
    json scenario      = json::parse(Read(std::string(TOOLS_TEST_DATA) + "/short-session.json"));
    scenario["frames"] = 20000;
    const ToolResult result =
        RunInterruptedOnceRowsWritten("run --json --scenario " + Write("long.json", scenario.dump()) +
                                      " --frames rows.jsonl --report rep --junit junit.xml");
    ASSERT_EQ(result.exitCode, 130) << result.err;
    const json summary = json::parse(result.out, nullptr, false);
    ASSERT_TRUE(summary.is_object()) << result.out;
    const uint32_t played = summary["framesPlayed"].get<uint32_t>();
    ASSERT_LT(played, 20000u);

    std::string console;
    const json status = OpenInChromium(folder / "rep" / "report.html", &console);
    ASSERT_TRUE(status.is_object()) << status;
    ExpectDrawnWithoutFault(status, console);
    EXPECT_EQ(status["warnings"], json::array({"stopped on request after " + std::to_string(played) +
                                               " of 20000 frames: the page shows the frames played"}))
        << status;
    ExpectDrawsEveryRequest(summary, status["plots"]["node-time"]);
    EXPECT_NE(Read(folder / "junit.xml").find("</testsuites>"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, ReportPageOf,
    ::testing::Values(
        PageCase{"defaultSession", "", 300},
        // Markup in the data must stay data: the page's script element closes only where it should.
        PageCase{"markupInTheName", R"({"name": "</script><script>throw 1</script><!-- &amp;"})", 60},
        // Longer than the buckets hold: each point then spans frames, its smallest and largest value drawn.
        PageCase{"longSession", R"({"frames": 2000})", 2000}),
    [](const ::testing::TestParamInfo<PageCase>& param) { return std::string(param.param.name); });

} // namespace
