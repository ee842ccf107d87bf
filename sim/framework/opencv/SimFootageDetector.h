#pragma once
// The stand-in framework's analysis of real footage, with OpenCV from
// Debian: faces with a cascade of the opencv-data package, people with
// OpenCV's built-in HOG people detector, and, once the application has
// touched an object, that object followed with OpenCV's MIL tracker. What
// it finds goes out as the framework's events, built by SimDetector, as for
// the synthetic scene.
//
// Everything works on the luma plane of the analysis image as the node
// handed it over, in its pixels; results are boxes in the same pixels,
// clipped to the image. People in a small analysis image are smaller than
// the detector's window, so the people detector looks at the image enlarged
// twice and brings its boxes back.
//
// Built into the library kivfw-footage, which only the tool links: OpenCV
// never reaches the node or libkivfw-sim.so. Externally synchronised: one
// caller at a time (the analysis instance's transform thread).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/framework/SimDetector.h"

namespace KivSim {

struct SimLumaView {
    const uint8_t* luma = nullptr;
    uint32_t width      = 0;
    uint32_t height     = 0;
    uint32_t stride     = 0;
};

class SimFootageDetector {
public:
    // The face cascade to load; null with `error` set when it cannot be.
    static std::unique_ptr<SimFootageDetector> Create(const std::string& faceCascade, std::string* error);
    ~SimFootageDetector();

    std::vector<SimDetection> Faces(const SimLumaView& image);
    std::vector<SimDetection> Bodies(const SimLumaView& image);

    // Starts following what lies in `box` (analysis pixels, clipped to the
    // image); false when nothing of it lies inside.
    bool StartTracking(const SimLumaView& image, const SimDetection& box);
    // The followed object in this frame; nothing (and tracking stopped) when
    // it is lost or nothing is followed.
    std::optional<SimDetection> Track(const SimLumaView& image);
    bool Tracking() const;

private:
    struct Models;
    explicit SimFootageDetector(std::unique_ptr<Models> models);
    std::unique_ptr<Models> m_models;
};

} // namespace KivSim
