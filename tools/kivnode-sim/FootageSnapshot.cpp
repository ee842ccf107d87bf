#include "tools/kivnode-sim/FootageSnapshot.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>

#include "sim/host/SimImageList.h"
#include "tools/kivnode-sim/FootageScene.h"
#include "tools/kivnode-sim/RoundTrip.h"

namespace KivNodeSim {
namespace {

constexpr uint8_t kReported[3]  = {40, 220, 60};
constexpr uint8_t kPublished[3] = {235, 40, 220};
constexpr uint32_t kSnapshots   = 6;

uint8_t Clamp(double v)
{
    return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

void Put(RgbImage& image, int32_t x, int32_t y, const uint8_t colour[3])
{
    if (x < 0 || y < 0 || x >= static_cast<int32_t>(image.width) || y >= static_cast<int32_t>(image.height)) {
        return;
    }
    uint8_t* p = &image.pixels[(static_cast<size_t>(y) * image.width + static_cast<size_t>(x)) * 3];
    std::copy(colour, colour + 3, p);
}

// The outline of [left, right) x [top, bottom), grown by `grow` pixels.
void Outline(RgbImage& image, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t grow,
             const uint8_t colour[3])
{
    left -= grow;
    top -= grow;
    right += grow;
    bottom += grow;
    for (int32_t x = left; x < right; ++x) {
        Put(image, x, top, colour);
        Put(image, x, bottom - 1, colour);
    }
    for (int32_t y = top; y < bottom; ++y) {
        Put(image, left, y, colour);
        Put(image, right - 1, y, colour);
    }
}

} // namespace

std::vector<uint32_t> FootageSnapshotFrames(const SessionRecord& record)
{
    std::set<uint32_t> frames;
    const uint32_t played = record.scenario.frames;
    for (uint32_t i = 0; i < kSnapshots && played > 0; ++i) {
        frames.insert(1 + i * (played - 1) / (kSnapshots - 1));
    }
    for (const TouchRequest& touch : record.scenario.touches) {
        frames.insert(touch.frame);
    }
    return {frames.begin(), frames.end()};
}

RgbImage FootageSnapshotOf(const SessionRecord& record, uint32_t frame, const KivSim::SimFootageFrame& picture)
{
    const Scenario& s           = record.scenario;
    KivSim::SimImageShape shape = KivSim::SimImageShape::Of(ChiFormatYUV420NV12, s.analysis.width, s.analysis.height,
                                                            s.analysis.width, s.analysis.height);
    shape.planes                = 2;
    KivSim::SimImageList list(shape);
    KivSim::FillImageList(picture, list);
    RgbImage image;
    image.width  = shape.width;
    image.height = shape.height;
    image.pixels.resize(static_cast<size_t>(shape.width) * shape.height * 3);
    const uint8_t* luma   = list.Plane(0, 0);
    const uint8_t* chroma = list.Plane(0, 1);
    for (uint32_t y = 0; y < shape.height; ++y) {
        for (uint32_t x = 0; x < shape.width; ++x) {
            // BT.601, the studio range OpenCV's YUV conversion writes.
            const double l  = 1.164 * (luma[static_cast<size_t>(y) * shape.width + x] - 16);
            const uint8_t* c = chroma + static_cast<size_t>(y / 2) * shape.width + (x / 2) * 2;
            const double cb = c[0] - 128.0, cr = c[1] - 128.0;
            uint8_t* p      = &image.pixels[(static_cast<size_t>(y) * shape.width + x) * 3];
            p[0]            = Clamp(l + 1.596 * cr);
            p[1]            = Clamp(l - 0.392 * cb - 0.813 * cr);
            p[2]            = Clamp(l + 2.017 * cb);
        }
    }
    auto it = record.analysis.find(frame);
    if (it != record.analysis.end()) {
        const AnalysisRecord& a = it->second;
        std::vector<KivSim::SimDetection> reported = a.reportedFaces;
        reported.insert(reported.end(), a.reportedBodies.begin(), a.reportedBodies.end());
        if (a.reportedAutoTrack) {
            reported.push_back(a.reportedBox);
        }
        for (const KivSim::SimDetection& box : reported) {
            Outline(image, box.left, box.top, box.right, box.bottom, 0, kReported);
        }
    }
    const PublishedBoxes published = PublishedForFrame(record, frame);
    for (const std::vector<AnalysisBox>* boxes : {&published.faces, &published.bodies, &published.tracked}) {
        for (const AnalysisBox& box : *boxes) {
            Outline(image, static_cast<int32_t>(std::lround(box.left)), static_cast<int32_t>(std::lround(box.top)),
                    static_cast<int32_t>(std::lround(box.right)), static_cast<int32_t>(std::lround(box.bottom)), 1,
                    kPublished);
        }
    }
    return image;
}

std::vector<std::string> WriteFootageSnapshots(const std::string& folder, const SessionRecord& record,
                                               std::string* error)
{
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    if (made) {
        *error = folder + ": " + made.message();
        return {};
    }
    std::unique_ptr<KivSim::SimSceneSource> footage = OpenFootage(record.scenario.scene, error);
    if (!footage) {
        return {};
    }
    std::vector<std::string> files;
    for (uint32_t frame : FootageSnapshotFrames(record)) {
        while (footage->FramesRead() < frame) {
            if (!footage->Next()) {
                *error = "the footage ended before frame " + std::to_string(frame) +
                         (footage->Error().empty() ? "" : ": " + footage->Error());
                return {};
            }
        }
        char name[64];
        (void)std::snprintf(name, sizeof(name), "frame-%04u.png", frame);
        const std::string file = (std::filesystem::path(folder) / name).string();
        if (!WritePng(file, FootageSnapshotOf(record, frame, footage->Current()), error)) {
            return {};
        }
        files.push_back(file);
    }
    return files;
}

} // namespace KivNodeSim
