#include "tools/kivnode-sim/SnapshotWriter.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>

#include "sim/host/SimImageList.h"
#include "sim/host/SimSceneRenderer.h"
#include "tools/kivnode-sim/FootageSnapshot.h"
#include "tools/kivnode-sim/SessionChecks.h"

namespace KivNodeSim {
namespace {

constexpr uint8_t kTruth[3]     = {40, 220, 60};
constexpr uint8_t kPublished[3] = {235, 40, 220};
constexpr uint32_t kSnapshots   = 6;

void DrawBox(RgbImage& image, int32_t left, int32_t top, int32_t right, int32_t bottom,
             const uint8_t colour[3])
{
    auto put = [&](int32_t x, int32_t y) {
        if (x < 0 || y < 0 || x >= static_cast<int32_t>(image.width) ||
            y >= static_cast<int32_t>(image.height)) {
            return;
        }
        uint8_t* p = &image.pixels[(static_cast<size_t>(y) * image.width + static_cast<size_t>(x)) * 3];
        p[0]       = colour[0];
        p[1]       = colour[1];
        p[2]       = colour[2];
    };
    for (int32_t x = left; x < right; ++x) {
        put(x, top);
        put(x, bottom - 1);
    }
    for (int32_t y = top; y < bottom; ++y) {
        put(left, y);
        put(right - 1, y);
    }
}

} // namespace

bool WritePng(const std::string& file, const RgbImage& image, std::string* error)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width   = image.width;
    png.height  = image.height;
    png.format  = PNG_FORMAT_RGB;
    if (image.pixels.size() < PNG_IMAGE_SIZE(png) ||
        png_image_write_to_file(&png, file.c_str(), 0, image.pixels.data(), 0, nullptr) == 0) {
        *error = file + ": the PNG could not be written" +
                 (png.message[0] != '\0' ? std::string(": ") + png.message : "");
        return false;
    }
    return true;
}

RgbImage SnapshotOf(const SessionRecord& record, uint32_t frame)
{
    const Scenario& s = record.scenario;
    KivSim::SimImageShape shape;
    shape.width       = s.analysis.width;
    shape.height      = s.analysis.height;
    shape.stride      = s.analysis.width;
    shape.sliceHeight = s.analysis.height;
    shape.planes      = 1;
    KivSim::SimImageList luma(shape);
    const Rect truth = ObjectBoxAt(s, frame);
    KivSim::SimSceneRenderer(s.sensor.width, s.sensor.height)
        .Render(luma, KivSim::SimBox{truth.left, truth.top, truth.right, truth.bottom}, s.object.brightness,
                frame);

    RgbImage image;
    image.width  = shape.width;
    image.height = shape.height;
    image.pixels.resize(static_cast<size_t>(shape.width) * shape.height * 3);
    const uint8_t* y = luma.Plane(0, 0);
    for (size_t i = 0; i < static_cast<size_t>(shape.width) * shape.height; ++i) {
        image.pixels[3 * i] = image.pixels[3 * i + 1] = image.pixels[3 * i + 2] = y[i];
    }
    const double sx = static_cast<double>(s.analysis.width) / s.sensor.width;
    const double sy = static_cast<double>(s.analysis.height) / s.sensor.height;
    auto draw       = [&](const Rect& r, const uint8_t colour[3]) {
        DrawBox(image, static_cast<int32_t>(r.left * sx), static_cast<int32_t>(r.top * sy),
                      static_cast<int32_t>(std::lround(r.right * sx)),
                      static_cast<int32_t>(std::lround(r.bottom * sy)), colour);
    };
    // The truth one pixel outside the object, so that a box right on it stays visible beside it.
    const auto mx = static_cast<int32_t>(std::lround(1 / sx)), my = static_cast<int32_t>(std::lround(1 / sy));
    draw(Rect{truth.left - mx, truth.top - my, truth.right + mx, truth.bottom + my}, kTruth);
    for (const BoxError& e : TrackedBoxErrors(record)) {
        if (e.frame == frame) {
            draw(e.published, kPublished);
        }
    }
    return image;
}

std::vector<uint32_t> SnapshotFrames(const SessionRecord& record)
{
    std::set<uint32_t> frames;
    const std::vector<BoxError> tracked = TrackedBoxErrors(record);
    for (uint32_t i = 0; i < kSnapshots && !tracked.empty(); ++i) {
        frames.insert(tracked[i * (tracked.size() - 1) / std::max(kSnapshots - 1, 1u)].frame);
    }
    for (const TouchRequest& touch : record.scenario.touches) {
        frames.insert(touch.frame);
    }
    if (frames.empty()) {
        frames.insert(1);
    }
    return {frames.begin(), frames.end()};
}

std::vector<std::string> WriteSnapshots(const std::string& folder, const SessionRecord& record,
                                        std::string* error)
{
    if (!HasGroundTruth(record.scenario)) {
        return WriteFootageSnapshots(folder, record, error);
    }
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    if (made) {
        *error = folder + ": " + made.message();
        return {};
    }
    std::vector<std::string> files;
    for (uint32_t frame : SnapshotFrames(record)) {
        char name[64];
        (void)std::snprintf(name, sizeof(name), "frame-%04u.png", frame);
        const std::string file = (std::filesystem::path(folder) / name).string();
        if (!WritePng(file, SnapshotOf(record, frame), error)) {
            return {};
        }
        files.push_back(file);
    }
    return files;
}

} // namespace KivNodeSim
