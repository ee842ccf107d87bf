#pragma once
// A scene of several objects with identities, seen through a window of the
// reference area: what a camera delivers while the user zooms or the master
// camera changes. The reference area is the logical camera's active array;
// the window is the part of it an image shows (the crop region, or the tele
// camera's view), scaled to the image's size.
//
// The pixels are the ones SimSceneRenderer draws for one object over the
// whole reference area: the same drifting textured background, each object a
// flat rectangle of its own brightness, later objects over earlier ones. A
// pixel belongs to an object when its centre lies inside the object's box
// once the window is scaled to the image. Every brightness above
// SimSceneRenderer::kBackgroundMax tells one object from the background, and
// distinct brightnesses tell the objects apart: the brightness is the
// identity an image carries.
//
// Stateless; Render may run on any thread.
#include <cstdint>
#include <vector>

#include "platform/chi/ChiTypes.h"
#include "sim/host/SimImageList.h"
#include "sim/host/SimSceneRenderer.h"

namespace KivSim {

struct SimSceneObject {
    int32_t id = 0;
    SimBox box; // reference pixels, right and bottom exclusive
    uint8_t brightness = 235;
};

class SimSceneView {
public:
    // The box of pixels an object covers in an image of this size showing `window`.
    static SimBox ObjectPixels(const SimBox& object, const CHIRectangle& window, uint32_t width,
                               uint32_t height);

    static void Render(SimImageList& list, const std::vector<SimSceneObject>& objects,
                       const CHIRectangle& window, uint32_t frame);
};

} // namespace KivSim
