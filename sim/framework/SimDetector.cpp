/*
 * Finds one object in a luma plane by its brightness and packs finished detections into event
 * records. The Detect variants differ in which pixels count and all end in DetectMarked, which
 * averages the marked pixels and then walks outwards from that centre. The buffer variants first
 * cut the height to the rows the reported size holds. The builders fill a zeroed array of fixed
 * length, so unused slots read 0.
 */
#include "sim/framework/SimDetector.h"

#include <algorithm>
#include <cmath>

namespace KivSim {
namespace {

constexpr uint32_t kFaceRectsTag      = 0xc0000010;
constexpr uint32_t kFaceRectsCount    = 150;
constexpr uint32_t kAutoTrackTag      = 0xc00201b5;
constexpr uint32_t kAutoTrackCount    = 1443;
constexpr uint32_t kAutoTrackFields   = 16;
constexpr uint32_t kEventTypeInt32    = 1;
constexpr uint32_t kEventTypeInt64    = 3;
// Three leading values, then four for each face: (150 - 3) / 4 is 36 after truncation, so a full
// record uses 147 values and the last three stay 0.
constexpr size_t kMaxFacesInFaceRects = (kFaceRectsCount - 3) / 4;
static_assert(kMaxFacesInFaceRects == SimDetector::kMaxFaces, "the face record's room");
constexpr uint32_t kHumanBodyTag   = 0xc00201b8;
constexpr uint32_t kHumanBodyCount = 76;

// The predicate `marks` alone decides which pixels belong to the object, so threshold and
// exact-level searches share the same measuring.
template <typename Marks>
std::optional<SimDetection> DetectMarked(const uint8_t* luma, uint32_t width, uint32_t height,
                                         uint32_t stride, Marks marks, std::optional<SimSearchWindow> window)
{
    // A stride below the width would make rows overlap. A height of 0 also arrives here from
    // ReadableRows when the buffer does not hold a single row.
    if (luma == nullptr || width == 0 || height == 0 || stride < width) {
        return std::nullopt;
    }
    SimSearchWindow area{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
    if (window) {
        // Clamped so that the scan stays inside the image: in a 16 pixel wide image a window from
        // -10 to 20 becomes 0 to 16. A window wholly outside, or with its edges swapped, leaves an
        // empty area and ends at the pixel count check.
        area.left   = std::clamp(window->left, 0, static_cast<int32_t>(width));
        area.right  = std::clamp(window->right, 0, static_cast<int32_t>(width));
        area.top    = std::clamp(window->top, 0, static_cast<int32_t>(height));
        area.bottom = std::clamp(window->bottom, 0, static_cast<int32_t>(height));
    }
    auto bright = [&](int32_t x, int32_t y) {
        // Widened before the multiplication, so that the offset does not wrap at 32 bits.
        return marks(luma[static_cast<size_t>(y) * stride + static_cast<size_t>(x)]);
    };
    double sumX = 0, sumY = 0;
    uint32_t count = 0;
    for (int32_t y = area.top; y < area.bottom; ++y) {
        for (int32_t x = area.left; x < area.right; ++x) {
            if (bright(x, y)) {
                // Pixel centres are summed, not their left edges: marked columns 10 to 13 give 48
                // / 4 = 12.0.
                sumX += x + 0.5;
                sumY += y + 0.5;
                ++count;
            }
        }
    }
    // Also guards the code below: past this point the area holds at least one pixel, so the
    // division is defined and each clamp has its lower bound not above its upper one.
    if (count < SimDetector::kMinPixels) {
        return std::nullopt;
    }
    SimDetection found;
    found.pixels     = count;
    found.centroidX  = sumX / count;
    found.centroidY  = sumY / count;
    const int32_t cx = std::clamp(static_cast<int32_t>(found.centroidX), area.left, area.right - 1);
    const int32_t cy = std::clamp(static_cast<int32_t>(found.centroidY), area.top, area.bottom - 1);
    // Two equal blobs at columns 2 to 5 and 12 to 15 average to column 9; if that is dark, nothing
    // is reported.
    if (!bright(cx, cy)) {
        return std::nullopt; // the bright pixels do not form one blob around their centroid
    }
    // The extent follows the object past the window: a window says where to
    // look, not how large the object is.
    const int32_t w = static_cast<int32_t>(width), h = static_cast<int32_t>(height);
    // Starts as the single pixel at the centroid. Each loop tests the image edge before it reads
    // the next pixel, and right and bottom stay exclusive: from column 12 in a run of 10 to 13,
    // left ends at 10 and right at 14.
    int32_t left = cx, right = cx + 1, top = cy, bottom = cy + 1;
    while (left > 0 && bright(left - 1, cy)) {
        --left;
    }
    while (right < w && bright(right, cy)) {
        ++right;
    }
    while (top > 0 && bright(cx, top - 1)) {
        --top;
    }
    while (bottom < h && bright(cx, bottom)) {
        ++bottom;
    }
    found.left   = left;
    found.top    = top;
    found.right  = right;
    found.bottom = bottom;
    return found;
}

// The rows of plane 0 that lie within the buffer's reported size.
uint32_t ReadableRows(const ZqCamera::ICameraBuffer& buffer)
{
    const uint32_t stride = buffer.GetStride();
    const uint32_t height = buffer.GetHeight();
    // Computed in 64 bits so that a large shape cannot wrap and pass. With stride 64 and height 48
    // the plane needs 3072 bytes; a size of 2000 leaves 31 rows.
    if (stride == 0 || static_cast<uint64_t>(stride) * height > buffer.GetSize()) {
        return stride == 0 ? 0 : static_cast<uint32_t>(buffer.GetSize() / stride);
    }
    return height;
}

} // namespace

std::optional<SimDetection> SimDetector::Detect(const uint8_t* luma, uint32_t width, uint32_t height,
                                                uint32_t stride, uint8_t threshold,
                                                std::optional<SimSearchWindow> window)
{
    return DetectMarked(
        luma, width, height, stride, [threshold](uint8_t value) { return value >= threshold; }, window);
}

std::optional<SimDetection> SimDetector::Detect(const ZqCamera::ICameraBuffer& buffer,
                                                std::optional<SimSearchWindow> window)
{
    return Detect(static_cast<const uint8_t*>(buffer.GetAddr()), buffer.GetWidth(), ReadableRows(buffer),
                  buffer.GetStride(), kDefaultThreshold, window);
}

std::optional<SimDetection> SimDetector::DetectLevel(const ZqCamera::ICameraBuffer& buffer, uint8_t level)
{
    const uint8_t* luma   = static_cast<const uint8_t*>(buffer.GetAddr());
    const uint32_t stride = buffer.GetStride();
    const uint32_t height = ReadableRows(buffer);
    // Equality, not a minimum: a single pixel of another value in the centre row or column ends
    // the box there.
    return DetectMarked(
        luma, buffer.GetWidth(), height, stride, [level](uint8_t value) { return value == level; },
        std::nullopt);
}

ZqCamera::EventMeta SimDetector::FaceRectsEvent(const std::vector<SimDetection>& faces)
{
    ZqCamera::EventMeta meta;
    meta.tagId = kFaceRectsTag;
    meta.type  = kEventTypeInt32;
    meta.int32Values.assign(kFaceRectsCount, 0);
    const size_t n      = std::min(faces.size(), kMaxFacesInFaceRects);
    meta.int32Values[0] = static_cast<int32_t>(n);
    for (size_t i = 0; i < n; ++i) {
        meta.int32Values[3 + 4 * i]     = faces[i].left;
        meta.int32Values[3 + 4 * i + 1] = faces[i].top;
        meta.int32Values[3 + 4 * i + 2] = faces[i].right;
        meta.int32Values[3 + 4 * i + 3] = faces[i].bottom;
    }
    // Tells how many values are in use, not the array's length: two faces give 11 while the array
    // keeps 150. Values 1 and 2, the smile fields, stay 0.
    meta.count = static_cast<uint32_t>(3 + 4 * n);
    return meta;
}

ZqCamera::EventMeta SimDetector::EmptyAutoTrackEvent()
{
    ZqCamera::EventMeta meta;
    meta.tagId = kAutoTrackTag;
    meta.type  = kEventTypeInt64;
    meta.count = kAutoTrackCount;
    meta.int64Values.assign(kAutoTrackCount, 0);
    return meta;
}

ZqCamera::EventMeta SimDetector::AutoTrackEvent(const SimDetection& object, int64_t objectId,
                                                int64_t objectClass)
{
    ZqCamera::EventMeta meta = EmptyAutoTrackEvent();
    meta.int64Values[0]      = 1;
    int64_t* fields          = &meta.int64Values[1];
    fields[0]                = objectId;
    fields[1]                = objectClass;
    // Slots count from the object's first field, which is value 1 of the record, so the box lands
    // in values 5 to 8 and again in 10 to 13.
    for (uint32_t slot : {4u, 9u}) {
        fields[slot]     = object.left;
        fields[slot + 1] = object.top;
        fields[slot + 2] = object.right;
        fields[slot + 3] = object.bottom;
    }
    // Room for 90 objects of 16 fields between the leading count and two closing values: 1 + 1440
    // + 2 = 1443.
    static_assert(1 + 90 * kAutoTrackFields + 2 == kAutoTrackCount, "one object record layout");
    return meta;
}

ZqCamera::EventMeta SimDetector::HumanBodyEvent(const std::vector<SimDetection>& bodies)
{
    ZqCamera::EventMeta meta;
    meta.tagId = kHumanBodyTag;
    meta.type  = kEventTypeInt32;
    meta.count = kHumanBodyCount;
    meta.int32Values.assign(kHumanBodyCount, 0);
    const size_t n      = std::min(bodies.size(), kMaxBodies);
    meta.int32Values[0] = static_cast<int32_t>(n);
    for (size_t i = 0; i < n; ++i) {
        // Five values a body after the count: the second starts at value 6 and has id 2. Because
        // right and bottom are exclusive, the plain difference is the size: left 10 and right 14
        // give width 4.
        int32_t* body = &meta.int32Values[1 + 5 * i];
        body[0]       = static_cast<int32_t>(i + 1);
        body[1]       = bodies[i].left;
        body[2]       = bodies[i].top;
        body[3]       = bodies[i].right - bodies[i].left;
        body[4]       = bodies[i].bottom - bodies[i].top;
    }
    static_assert(1 + 5 * kMaxBodies == kHumanBodyCount, "one body record layout");
    return meta;
}

} // namespace KivSim
