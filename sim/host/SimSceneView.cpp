#include "sim/host/SimSceneView.h"

#include <algorithm>
#include <cstring>

namespace KivSim {
namespace {

// The first pixel of an image `size` pixels wide showing a window `span`
// reference pixels wide whose centre lies at or after `edge` (measured from
// the window's start): (x + 1/2) * span / size >= edge. Integer arithmetic,
// so every machine renders the same pixels.
int32_t FirstCentreAtOrAfter(int64_t edge, uint32_t size, int64_t span)
{
    const int64_t numerator   = 2 * edge * size - span;
    const int64_t denominator = 2 * span;
    const int64_t quotient    = numerator / denominator;
    // Division truncates toward zero; a ceiling is wanted.
    return static_cast<int32_t>(quotient + ((numerator % denominator) > 0 ? 1 : 0));
}

} // namespace

SimBox SimSceneView::ObjectPixels(const SimBox& object, const CHIRectangle& window, uint32_t width,
                                  uint32_t height)
{
    const int64_t spanX = std::max<int64_t>(window.width, 1);
    const int64_t spanY = std::max<int64_t>(window.height, 1);
    const auto w = static_cast<int32_t>(width), h = static_cast<int32_t>(height);
    SimBox pixels;
    pixels.left  = std::clamp(FirstCentreAtOrAfter(int64_t{object.left} - window.left, width, spanX), 0, w);
    pixels.right = std::clamp(FirstCentreAtOrAfter(int64_t{object.right} - window.left, width, spanX), 0, w);
    pixels.top   = std::clamp(FirstCentreAtOrAfter(int64_t{object.top} - window.top, height, spanY), 0, h);
    pixels.bottom =
        std::clamp(FirstCentreAtOrAfter(int64_t{object.bottom} - window.top, height, spanY), 0, h);
    return pixels;
}

void SimSceneView::Render(SimImageList& list, const std::vector<SimSceneObject>& objects,
                          const CHIRectangle& window, uint32_t frame)
{
    const SimImageShape& shape = list.Shape();
    std::vector<SimBox> pixels;
    pixels.reserve(objects.size());
    for (const SimSceneObject& object : objects) {
        pixels.push_back(ObjectPixels(object.box, window, shape.width, shape.height));
    }
    // Two row patterns of a checkerboard in 16-pixel cells with a gentle ramp,
    // shifted by the frame so that the background is not static.
    const uint32_t cell  = std::max(shape.width / 20, 4u);
    const uint32_t shift = frame % (2 * cell);
    std::vector<uint8_t> rows[2];
    for (int parity = 0; parity < 2; ++parity) {
        rows[parity].assign(shape.stride, 0);
        for (uint32_t x = 0; x < shape.width; ++x) {
            const bool dark     = (((x + shift) / cell) + parity) % 2 == 0;
            const uint32_t ramp = (x * 40u) / std::max(shape.width, 1u);
            rows[parity][x]     = static_cast<uint8_t>((dark ? 50u : 95u) + ramp);
        }
    }
    for (uint32_t image = 0; image < shape.images; ++image) {
        uint8_t* luma = list.Plane(image, 0);
        if (luma == nullptr) {
            continue;
        }
        std::memset(luma, 0, list.PlaneSize(0));
        for (uint32_t y = 0; y < shape.height; ++y) {
            uint8_t* row = luma + static_cast<size_t>(y) * shape.stride;
            std::memcpy(row, rows[(y / cell) % 2].data(), shape.stride);
            const auto yy = static_cast<int32_t>(y);
            for (size_t i = 0; i < objects.size(); ++i) {
                const SimBox& p = pixels[i];
                if (yy >= p.top && yy < p.bottom && p.right > p.left) {
                    std::memset(row + p.left, objects[i].brightness, static_cast<size_t>(p.right - p.left));
                }
            }
        }
        for (uint32_t plane = 1; plane < shape.planes; ++plane) {
            uint8_t* chroma = list.Plane(image, plane);
            if (chroma != nullptr) {
                std::memset(chroma, 128, list.PlaneSize(plane));
            }
        }
    }
}

} // namespace KivSim
