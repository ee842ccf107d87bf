// What `kivnode-sim run` writes for people and for CI, read the way they are
// read: the JUnit file by an XML parser, the snapshots decoded from their PNG
// files. The report page is opened in a browser by ReportPageBrowserTest.
#include <png.h>
#include <tinyxml2.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>

#include "tests/tools/ToolRun.h"

namespace {

using KivTest::ToolResult;
using nlohmann::json;

const std::string kData = TOOLS_TEST_DATA;

class ReportOutputs : public KivTest::ToolRun {};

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
