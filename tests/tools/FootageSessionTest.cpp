// Real footage through the node, end to end: the sample clip as a video and
// as raw dumps the test writes from it. Without ground truth the verdict
// rests on the round trip of every box the OpenCV framework reported; the
// same pixels played as a video or as a dump in any layout give the same
// boxes, and a dump described wrongly is refused before anything runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "sim/host/SimFootageFrame.h"
#include "sim/host/video/SimVideoSource.h"
#include "tests/tools/ToolRun.h"
#include "tools/kivnode-sim/SessionChecks.h"

namespace {

using KivTest::ToolResult;
using nlohmann::json;
namespace CheckName = KivNodeSim::CheckName;

const std::string kClip    = std::string(TOOLS_TEST_DATA) + "/footage/pedestrians.avi";
constexpr uint32_t kFrames = 24; // the scripted touch at frame 2, the flush at 12

class FootageSession : public KivTest::ToolRun {
protected:
    json Summary(const std::string& arguments, ToolResult* result) const
    {
        *result = Run("run --json --footage-frames " + std::to_string(kFrames) + " " + arguments);
        return json::parse(result->out, nullptr, false);
    }

    static std::string Status(const json& summary, const std::string& check)
    {
        for (const json& c : summary["checks"]) {
            if (c["check"] == check) {
                return c["status"];
            }
        }
        return "missing";
    }

    // The first kFrames frames of the clip in a raw layout: one file, or one file per frame.
    void WriteDump(const std::filesystem::path& path, const KivSim::SimRawLayout& layout, bool perFile) const
    {
        std::string error;
        std::unique_ptr<KivSim::SimSceneSource> clip = KivSim::OpenVideo(kClip, &error);
        ASSERT_NE(clip, nullptr) << error;
        std::ofstream file;
        if (perFile) {
            std::filesystem::create_directories(path);
        } else {
            file.open(path, std::ios::binary);
        }
        for (uint32_t frame = 1; frame <= kFrames; ++frame) {
            ASSERT_TRUE(clip->Next()) << clip->Error();
            const std::vector<uint8_t> raw = KivSim::FrameToRaw(clip->Current(), layout);
            ASSERT_FALSE(raw.empty());
            std::ofstream perFrame;
            if (perFile) {
                char name[32];
                (void)std::snprintf(name, sizeof(name), "frame-%04u.yuv", frame);
                perFrame.open(path / name, std::ios::binary);
            }
            std::ofstream& out = perFile ? perFrame : file;
            out.write(reinterpret_cast<const char*>(raw.data()), static_cast<std::streamsize>(raw.size()));
        }
    }
};

TEST_F(FootageSession, TheSampleClipHoldsEveryCheckThatNeedsNoTruth)
{
    ToolResult result;
    const json summary = Summary("--video '" + kClip + "'", &result);
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_EQ(summary["verdict"], "PASS");
    EXPECT_EQ(Status(summary, CheckName::kRoundTrip), "PASS");
    EXPECT_EQ(Status(summary, CheckName::kServedOnce), "PASS");
    EXPECT_EQ(Status(summary, CheckName::kNoNodeError), "PASS");
    EXPECT_EQ(Status(summary, CheckName::kCounts), "PASS");
    EXPECT_EQ(Status(summary, CheckName::kTrackedBox), "n/a")
        << "footage has no truth to hold the box against";
    const json& boxes = summary["boxes"];
    EXPECT_GT(boxes["bodies"]["reported"], 0) << "the clip is of people walking";
    EXPECT_EQ(boxes["bodies"]["published"], boxes["bodies"]["reported"]);
    // Tracking starts at the touch (frame 2) and follows on.
    EXPECT_GT(boxes["tracked"]["reported"], kFrames / 2);
    EXPECT_EQ(boxes["tracked"]["published"], boxes["tracked"]["reported"]);
    EXPECT_LE(boxes["roundTripMaxPixels"].get<double>(), 2.0);
}

TEST_F(FootageSession, RawDumpsOfTheClipGiveTheSameBoxesInEveryLayout)
{
    ToolResult result;
    const json video = Summary("--video '" + kClip + "'", &result);
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;

    struct Case {
        const char* name;
        KivSim::SimRawLayout layout;
        bool folder;
    };
    const Case cases[] = {
        {"nv12", {KivSim::SimRawFormat::NV12, 768, 576, 768, 576}, false},
        {"nv21", {KivSim::SimRawFormat::NV21, 768, 576, 832, 592}, false},
        {"i420", {KivSim::SimRawFormat::I420, 768, 576, 800, 576}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path dump = folder / (std::string("dump-") + c.name);
        WriteDump(dump, c.layout, c.folder);
        const json played =
            Summary("--dump '" + dump.string() + "' --dump-format " + c.name +
                        " --dump-size 768x576 --dump-stride " + std::to_string(c.layout.stride) +
                        " --dump-slice-height " + std::to_string(c.layout.sliceHeight),
                    &result);
        ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
        EXPECT_EQ(played["verdict"], "PASS");
        EXPECT_EQ(played["boxes"], video["boxes"]);
        EXPECT_NE(played["footage"]["source"].get<std::string>().find(std::string(c.name) + " 768x576"),
                  std::string::npos);
    }
}

TEST_F(FootageSession, ADumpDescribedWronglyIsRefusedBeforeAnythingRuns)
{
    const std::string dump = Write("dump.yuv", std::string(768 * 576 * 3 / 2, '\x40'));
    struct Case {
        std::string arguments;
        std::string message;
    };
    const Case cases[] = {
        {"--dump-size 767x576",
         "raw dump layout 767x576 stride 767 slice height 576: width and height must be even"},
        {"--dump-size 768x576 --dump-stride 700", "the stride is smaller than the width"},
        {"--dump-size 768x576 --dump-format yuyv", "--dump-format: one of nv12, nv21, i420 (got \"yuyv\")"},
        {"--dump-size big", "--dump needs --dump-size WIDTHxHEIGHT (got \"big\")"},
        {"--dump-size 1024x768", "less than one frame of 1179648"},
    };
    for (const Case& c : cases) {
        const ToolResult result = Run("run --dump '" + dump + "' " + c.arguments);
        EXPECT_EQ(result.exitCode, 2) << c.arguments;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << c.arguments << ": " << result.err;
        EXPECT_EQ(result.out, "") << c.arguments;
    }
    const ToolResult notVideo = Run("run --video '" + dump + "'");
    EXPECT_EQ(notVideo.exitCode, 2);
    EXPECT_NE(notVideo.err.find("not a video the system's FFmpeg can read"), std::string::npos)
        << notVideo.err;
}

// The frames a footage session's snapshots show are fixed before it plays
// (the touch, the frames asked for, four spread over its stated length), and
// only theirs are kept as it goes. Footage that ends before its stated length
// ends the session early; its last frame stands in for the spread frames it
// never reached.
struct FootageSnapshots {
    const char* name;
    const char* arguments;
    std::vector<uint32_t> frames;
};

class FootageSnapshotRun : public FootageSession, public ::testing::WithParamInterface<FootageSnapshots> {};

TEST_P(FootageSnapshotRun, ShowsTheFramesChosenBeforeThePlay)
{
    const FootageSnapshots& c = GetParam();
    const ToolResult result   = Run("run --video '" + kClip + "' --snapshots snaps " + c.arguments);
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    std::vector<uint32_t> frames;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "snaps")) {
        unsigned frame = 0;
        ASSERT_EQ(std::sscanf(entry.path().filename().c_str(), "frame-%u.png", &frame), 1) << entry.path();
        EXPECT_GT(entry.file_size(), 1000u) << entry.path();
        frames.push_back(frame);
    }
    std::sort(frames.begin(), frames.end());
    EXPECT_EQ(frames, c.frames);
}

INSTANTIATE_TEST_SUITE_P(
    Footage, FootageSnapshotRun,
    ::testing::Values(
        // The touch at frame 2, frame 5 asked for, the spread over 24 frames.
        FootageSnapshots{"Chosen", "--footage-frames 24 --snapshot-frames 5", {1, 2, 5, 8, 16, 24}},
        // The clip's 100 frames of 130 stated: the touch at 13, the spread of
        // 130 up to 100 (1, 44, 87) and frame 100 for the rest.
        FootageSnapshots{"FootageEndsFirst", "--footage-frames 130", {1, 13, 44, 87, 100}}),
    [](const ::testing::TestParamInfo<FootageSnapshots>& param) { return std::string(param.param.name); });

} // namespace
