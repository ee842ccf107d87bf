#pragma once
// `--snapshots DIR`: analysis frames as PNG pictures a person can read. The
// image the node received is scaled up (3x by default, each pixel a square,
// so that nothing is smoothed away), each box is outlined 2 pixels wide, and
// a strip under the image says which frame it is, why it was chosen, the
// tracking error, and which colour is which box. The drawing takes any list
// of labelled boxes on any analysis image: a synthetic frame with the truth
// and the published box, or a real frame with the framework's boxes too.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/kivnode-sim/Scenario.h"

namespace KivNodeSim {

struct RgbImage {
    uint32_t width  = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels; // RGB, row after row
};

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
};

// A box in analysis-image pixels, with what the legend calls it.
struct LabelledBox {
    double left = 0, top = 0, right = 0, bottom = 0;
    std::string label;
    Rgb colour;
    // Boxes that coincide stay apart: an outside box is drawn just beyond its
    // edges, an inside one just within them.
    bool outside = false;
};

struct SnapshotPicture {
    uint32_t frame = 0;
    std::string caption; // after the frame number: the reason and the error
    std::vector<LabelledBox> boxes;
};

inline constexpr Rgb kTruthColour{40, 220, 60};
inline constexpr Rgb kPublishedColour{235, 40, 220};
inline constexpr uint32_t kDefaultSnapshotScale = 3;

// The analysis image of a scenario's frame as the node received it, in grey.
RgbImage AnalysisImage(const Scenario& scenario, uint32_t frame);
// An active-array box in the pixels of the frame's analysis image (the view of the camera that owned it).
LabelledBox AnalysisBox(const Scenario& scenario, uint32_t frame, const Rect& activeArray, std::string label,
                        Rgb colour, bool outside);
RgbImage DrawSnapshot(const RgbImage& analysis, const SnapshotPicture& picture,
                      uint32_t scale = kDefaultSnapshotScale);
// Cairo and fontconfig keep the fonts they loaded for the life of the
// process; once the pictures are drawn they are let go, so that a leak
// checker at exit sees only real leaks. Drawing again loads them again.
void ReleaseDrawingCaches();

// Answers the PNG file's bytes, or nothing with `error` set.
std::vector<uint8_t> EncodePng(const RgbImage& image, std::string* error);
// The file name of a frame's snapshot in the folder.
std::string SnapshotFileName(uint32_t frame);

} // namespace KivNodeSim
