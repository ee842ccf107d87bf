#include "sim/host/SimSceneRenderer.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace KivSim {
namespace {

// The first pixel of an image `size` pixels wide whose centre lies at or
// after `edge` of a reference `reference` wide: (x + 1/2) * reference / size
// >= edge. Integer arithmetic, so every machine renders the same pixels.
int32_t FirstCentreAtOrAfter(int64_t edge, uint32_t size, uint32_t reference)
{
    const int64_t numerator   = 2 * edge * size - reference;
    const int64_t denominator = 2 * static_cast<int64_t>(reference);
    const int64_t quotient    = numerator / denominator;
    // Division truncates toward zero; a ceiling is wanted.
    return static_cast<int32_t>(quotient + ((numerator % denominator) > 0 ? 1 : 0));
}

} // namespace

SimSceneRenderer::SimSceneRenderer(uint32_t referenceWidth, uint32_t referenceHeight)
    : m_referenceWidth(std::max(referenceWidth, 1u)), m_referenceHeight(std::max(referenceHeight, 1u))
{
}

SimBox SimSceneRenderer::ObjectPixels(const SimBox& object, uint32_t width, uint32_t height) const
{
    SimBox pixels;
    const auto w = static_cast<int32_t>(width), h = static_cast<int32_t>(height);
    pixels.left   = std::clamp(FirstCentreAtOrAfter(object.left, width, m_referenceWidth), 0, w);
    pixels.right  = std::clamp(FirstCentreAtOrAfter(object.right, width, m_referenceWidth), 0, w);
    pixels.top    = std::clamp(FirstCentreAtOrAfter(object.top, height, m_referenceHeight), 0, h);
    pixels.bottom = std::clamp(FirstCentreAtOrAfter(object.bottom, height, m_referenceHeight), 0, h);
    return pixels;
}

void SimSceneRenderer::Render(SimImageList& list, const SimBox& object, uint8_t brightness,
                              uint32_t frame) const
{
    const SimImageShape& shape = list.Shape();
    const SimBox pixels        = ObjectPixels(object, shape.width, shape.height);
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
            if (static_cast<int32_t>(y) >= pixels.top && static_cast<int32_t>(y) < pixels.bottom &&
                pixels.right > pixels.left) {
                std::memset(row + pixels.left, brightness, static_cast<size_t>(pixels.right - pixels.left));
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
