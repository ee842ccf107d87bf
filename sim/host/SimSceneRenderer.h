#pragma once
// The pixels a camera would deliver for a synthetic scene: a textured
// background that drifts from frame to frame and one bright rectangular
// object, rendered into the luma plane of an image list (chroma planes grey).
// The scene is described in reference coordinates (the sensor's active
// array); each image shows the whole reference area scaled to its size, so
// the same object lands at the same relative place in every stream.
//
// A pixel belongs to the object when its centre lies inside the object's box
// after scaling. The background never reaches kBackgroundMax, so anything
// brighter than that is the object. Stride padding and rows past the image
// height are left at 0.
//
// Stateless apart from the reference size; Render may run on any thread.
#include <cstdint>

#include "platform/chi/ChiTypes.h"

#include "sim/host/SimImageList.h"

namespace KivSim {

struct SimBox {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

class SimSceneRenderer {
public:
    static constexpr uint8_t kBackgroundMax = 150;

    SimSceneRenderer(uint32_t referenceWidth, uint32_t referenceHeight);

    void Render(SimImageList& list, const SimBox& object, uint8_t brightness, uint32_t frame) const;

    // The box of pixels Render marks as the object in an image of this size.
    SimBox ObjectPixels(const SimBox& object, uint32_t width, uint32_t height) const;

private:
    CHIRectangle WholeReference() const;

    uint32_t m_referenceWidth;
    uint32_t m_referenceHeight;
};

} // namespace KivSim
