#pragma once
// The stand-in framework's object finder: what a face or tracking engine
// answers, reduced to thresholding the luma plane and taking the extent of
// the bright pixels around their centroid. No model; enough to follow one
// bright object over a textured background.
//
// Results are in the coordinates of the analysed image. The event builders
// make the records the framework reports (face rectangles, auto-track
// objects) in the layouts the node reads.
//
// Stateless; every function may run on any thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/kiv/CameraBuffer.h"
#include "platform/kiv/Event.h"

namespace KivSim {

struct SimDetection {
    int32_t left = 0, top = 0, right = 0, bottom = 0; // right and bottom exclusive
    double centroidX = 0, centroidY = 0;
    uint32_t pixels = 0;
};

struct SimSearchWindow {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

class SimDetector {
public:
    static constexpr uint8_t kDefaultThreshold = 200;
    static constexpr uint32_t kMinPixels       = 4;

    // Bright pixels (at least `threshold`) inside the window (the whole image
    // when there is none) give the centroid; nothing when fewer than
    // kMinPixels are found. The box spans the bright pixels of the row and
    // column through the centroid out to the first gap, in the whole image:
    // stray bright pixels elsewhere do not widen it, and an object the window
    // cuts is still measured whole.
    static std::optional<SimDetection> Detect(const uint8_t* luma, uint32_t width, uint32_t height,
                                              uint32_t stride, uint8_t threshold = kDefaultThreshold,
                                              std::optional<SimSearchWindow> window = std::nullopt);

    // The same on the plane 0 of a camera buffer, within its reported size.
    static std::optional<SimDetection> Detect(const ZqCamera::ICameraBuffer& buffer,
                                              std::optional<SimSearchWindow> window = std::nullopt);

    // The pixels of exactly `level` in the whole buffer, measured the same
    // way: an object told apart from others by its brightness.
    static std::optional<SimDetection> DetectLevel(const ZqCamera::ICameraBuffer& buffer, uint8_t level);

    // "orlixFaceRects" (inner id 0xc0000010): face count, smile score, second
    // smile value, then left, top, right, bottom of each face; at most
    // kMaxFaces, the rest left out.
    static constexpr size_t kMaxFaces = 36;
    static ZqCamera::EventMeta FaceRectsEvent(const std::vector<SimDetection>& faces);
    // "autoTrackInfos" (inner id 0xc00201b5): the 1443-value record with one
    // object of the given class, its box in both box slots.
    static ZqCamera::EventMeta AutoTrackEvent(const SimDetection& object, int64_t objectId,
                                              int64_t objectClass);
    // The same record with no object: what the tracker reports while it follows nothing.
    static ZqCamera::EventMeta EmptyAutoTrackEvent();
    // "humanBodyInfo" (inner id 0xc00201b8): the 76-value record, the body
    // count, then per body an id (its position from 1) and left, top, width,
    // height; at most kMaxBodies, the rest left out.
    static constexpr size_t kMaxBodies = 15;
    static ZqCamera::EventMeta HumanBodyEvent(const std::vector<SimDetection>& bodies);
};

} // namespace KivSim
