// What `kivnode-sim run` writes for people and for CI, read the way they are
// read: the report page opened in a real browser (Debian's headless
// Chromium, from a file:// address with the network off), the JUnit file by
// an XML parser, the snapshots decoded from their PNG files.
#include <png.h>
#include <tinyxml2.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>

#include "tests/tools/ToolRun.h"

namespace {

using KivTest::ToolResult;
using nlohmann::json;

const std::string kData = TOOLS_TEST_DATA;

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

class ReportOutputs : public KivTest::ToolRun {
protected:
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

TEST_F(ReportOutputs, ReportPageDrawsEverySeriesInChromium)
{
    if (Chromium().empty()) {
        GTEST_SKIP() << "Chromium is not installed (scripts/setup.sh installs Debian's chromium): the "
                        "report page was not opened in a browser";
    }
    const ToolResult result = Run("run --json --report rep --snapshots snaps");
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    const json summary = json::parse(result.out, nullptr, false);
    ASSERT_FALSE(summary.is_discarded()) << result.out;

    std::string console;
    const json status = OpenInChromium(folder / "rep" / "report.html", &console);
    ASSERT_TRUE(status.is_object()) << status;
    EXPECT_EQ(status["drawn"], true) << status;
    EXPECT_EQ(status["errors"], json::array()) << status;
    // The page logs nothing when all is well: any console line is a fault of it.
    EXPECT_EQ(console, "");

    // One node-time series per instance, a bucket per request it was sent, drawn.
    const json& nodeTime = status["plots"]["node-time"];
    std::set<std::string> expected, drawn;
    for (const json& instance : summary["instances"]) {
        const uint32_t sent =
            instance["requests"].get<uint32_t>() - instance["paths"]["not sent"].get<uint32_t>();
        expected.insert(std::to_string(instance["instance"].get<uint32_t>()) + " " +
                        instance["name"].get<std::string>() + " " + std::to_string(sent));
    }
    for (const json& series : nodeTime["series"]) {
        drawn.insert(series["label"].get<std::string>() + " " +
                     std::to_string(series["buckets"].get<uint32_t>()));
        EXPECT_GT(series["pixels"].get<uint32_t>(), 0u) << series;
    }
    EXPECT_EQ(drawn, expected) << status;

    const json& tracking = status["plots"]["tracking-error"];
    ASSERT_EQ(tracking["series"].size(), 1u) << status;
    EXPECT_EQ(tracking["series"][0]["buckets"], summary["roundTripError"]["frames"]) << status;
    EXPECT_GT(tracking["series"][0]["pixels"].get<uint32_t>(), 0u) << status;

    // The default session's flush and time-out, marked and drawn on both plots.
    for (const json* plot : {&nodeTime, &tracking}) {
        EXPECT_EQ((*plot)["marks"]["flush"], 1) << *plot;
        EXPECT_EQ((*plot)["marks"]["timeout"], summary["timeouts"]) << *plot;
        EXPECT_GT((*plot)["markPixels"]["flush"].get<uint32_t>(), 0u) << *plot;
        EXPECT_GT((*plot)["markPixels"]["timeout"].get<uint32_t>(), 0u) << *plot;
    }

    // Every snapshot written to the folder is in the page, and decodes there.
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "snaps")) {
        files += entry.path().extension() == ".png" ? 1 : 0;
    }
    EXPECT_GE(files, 1u);
    EXPECT_EQ(status["snapshots"]["shown"], files) << status;
    EXPECT_EQ(status["snapshots"]["decoded"], files) << status;

    // Nothing but the page itself: no file beside it that it would need.
    std::vector<std::string> beside;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "rep")) {
        beside.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(beside, std::vector<std::string>{"report.html"});
}

TEST_F(ReportOutputs, JunitFileListsTheFailedChecksWithTheirDetail)
{
    json scenario = json::parse(Read(kData + "/short-session.json"));
    scenario.update(json::parse(R"({"faults": {"detectorBoxScale": 1.5}})"));
    const ToolResult result =
        Run("run --json --junit junit.xml --scenario " + Write("faulty.json", scenario.dump()));
    ASSERT_EQ(result.exitCode, 1) << result.out << result.err;
    const json summary = json::parse(result.out, nullptr, false);
    ASSERT_FALSE(summary.is_discarded()) << result.out;

    tinyxml2::XMLDocument doc;
    ASSERT_EQ(doc.LoadFile((folder / "junit.xml").c_str()), tinyxml2::XML_SUCCESS);
    const tinyxml2::XMLElement* suite = doc.FirstChildElement("testsuites")->FirstChildElement("testsuite");
    ASSERT_NE(suite, nullptr);
    std::map<std::string, std::string> failures, expected;
    for (const json& check : summary["checks"]) {
        if (check["status"] == "FAIL") {
            expected[check["check"]] = check["detail"];
        }
    }
    for (const tinyxml2::XMLElement* c = suite->FirstChildElement("testcase"); c != nullptr;
         c                             = c->NextSiblingElement("testcase")) {
        if (const tinyxml2::XMLElement* failure = c->FirstChildElement("failure")) {
            failures[c->Attribute("name")] = failure->Attribute("message");
        }
    }
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(failures, expected);
    EXPECT_EQ(suite->UnsignedAttribute("tests"), summary["checks"].size());
    EXPECT_EQ(suite->UnsignedAttribute("failures"), expected.size());
}

// The image of a PNG file as RGB rows; width and height 0 when it does not decode.
struct Decoded {
    png_uint_32 width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

Decoded DecodePng(const std::string& file)
{
    Decoded decoded;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, file.c_str()) == 0) {
        return decoded;
    }
    image.format = PNG_FORMAT_RGB;
    decoded.rgb.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, decoded.rgb.data(), 0, nullptr) == 0) {
        png_image_free(&image);
        return Decoded{};
    }
    decoded.width  = image.width;
    decoded.height = image.height;
    return decoded;
}

struct SnapshotCase {
    const char* name;
    const char* arguments;
    const char* change; // JSON merged into the short session's scenario
    std::vector<uint32_t> frames;
    uint32_t scale;
};

class Snapshots : public ReportOutputs, public ::testing::WithParamInterface<SnapshotCase> {};

TEST_P(Snapshots, ShowTheChosenFramesEnlargedWithBothBoxes)
{
    const SnapshotCase c = GetParam();
    json scenario        = json::parse(Read(kData + "/short-session.json"));
    scenario.update(json::parse(c.change));
    const ToolResult result = Run("run --snapshots snaps " + std::string(c.arguments) + " --scenario " +
                                  Write("s.json", scenario.dump()));
    ASSERT_LE(result.exitCode, 1) << result.out << result.err;
    std::vector<uint32_t> frames;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "snaps")) {
        frames.push_back(static_cast<uint32_t>(std::stoul(entry.path().stem().string().substr(6))));
        const Decoded image = DecodePng(entry.path().string());
        // The analysis image enlarged, and a strip of text under it.
        EXPECT_EQ(image.width, 320 * c.scale) << entry.path();
        EXPECT_GT(image.height, 240 * c.scale) << entry.path();
        uint32_t truth = 0, published = 0;
        for (size_t i = 0; i + 2 < image.rgb.size(); i += 3) {
            truth += image.rgb[i] == 40 && image.rgb[i + 1] == 220 && image.rgb[i + 2] == 60;
            published += image.rgb[i] == 235 && image.rgb[i + 1] == 40 && image.rgb[i + 2] == 220;
        }
        // Both outlines two pixels wide all round (and a swatch in the legend).
        EXPECT_GT(truth, 2 * 2 * 20 * c.scale) << entry.path();
        EXPECT_GT(published, 2 * 2 * 20 * c.scale) << entry.path();
    }
    std::sort(frames.begin(), frames.end());
    EXPECT_EQ(frames, c.frames);
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, Snapshots,
    ::testing::Values(
        // The touch frame (10), the frame of the largest error and the ones asked for.
        SnapshotCase{"asked", "--snapshot-frames 33,45", "{}", {10, 33, 45}, 3},
        // Boxes 1.5 times too large: the first frame off the truth is the first tracked one.
        SnapshotCase{
            "offTruth", "--snapshot-scale 2", R"({"faults": {"detectorBoxScale": 1.5}})", {10, 60}, 2}),
    [](const ::testing::TestParamInfo<SnapshotCase>& param) { return std::string(param.param.name); });

} // namespace
