#pragma once
// Pure coordinate helpers of the region service. Every step works in 32-bit
// floats and rounds exactly where it says: the published coordinates are
// compared bit for bit with what the rest of the camera stack computes, so
// the truncations, the operand order and the one fused multiply-add are part
// of the result. Integer sums and differences wrap at 32 bits, as the
// records' fields do, instead of overflowing.
//
// Thread-safe: functions of their arguments only.
#include <cmath>
#include <cstdint>

#include "platform/chi/ChiTypes.h"

namespace Kiv {
namespace Adapter {
namespace Node {
namespace RoiMath {

// T: toward zero into a signed 32-bit value. Not a number gives 0 and a value
// beyond the range gives the nearest end, so the conversion is always
// defined (0 x infinity from an empty sensor size is not a number).
inline int32_t TruncSigned(float value)
{
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= 2147483648.0f) {
        return INT32_MAX;
    }
    if (value < -2147483648.0f) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(value);
}

// U: toward zero into an unsigned 32-bit value (negative and not a number
// give 0, beyond the range 4294967295), then taken as a signed 32-bit value
// because it lands in a signed rectangle field.
inline int32_t TruncUnsigned(float value)
{
    if (std::isnan(value) || value <= 0.0f) {
        return 0;
    }
    uint32_t result = UINT32_MAX;
    if (value < 4294967296.0f) {
        result = static_cast<uint32_t>(value);
    }
    return static_cast<int32_t>(result);
}

inline int32_t Add32(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

inline int32_t Sub32(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// The difference of two 64-bit record values taken to 32 bits.
inline int32_t Sub64To32(int64_t a, int64_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b)));
}

inline float ToFloat(int32_t value)
{
    return static_cast<float>(value);
}
inline float ToFloat(uint32_t value)
{
    return static_cast<float>(value);
}

// The smaller of two axis ratios; equal ratios (and a first ratio that is not
// a number) give the first.
inline float MinRatio(float first, float second)
{
    return (first > second) ? second : first;
}

// The sensor output scaled uniformly into the active array and centred in it.
inline CHIRectangle CamifMap(uint32_t activeW, uint32_t activeH, uint32_t sensorW, uint32_t sensorH,
                             float* widthRatio, float* heightRatio)
{
    *widthRatio       = ToFloat(activeW) / ToFloat(sensorW);
    *heightRatio      = ToFloat(activeH) / ToFloat(sensorH);
    const float ratio = MinRatio(*widthRatio, *heightRatio);
    CHIRectangle map{};
    map.width  = TruncSigned(ToFloat(sensorW) * ratio);
    map.height = TruncSigned(ToFloat(sensorH) * ratio);
    // Rounded down; done in 64 bits so that neither the sizes nor the
    // difference can overflow.
    auto half = [](int64_t whole, int64_t part) {
        const int64_t difference = whole - part;
        return static_cast<int32_t>(difference >= 0 ? difference / 2 : -((1 - difference) / 2));
    };
    map.left = half(activeW, map.width);
    map.top  = half(activeH, map.height);
    return map;
}

// Fits a crop to the aspect ratio of the image it is shown in, keeping it
// centred. An empty image size leaves the crop as it is.
inline CHIRectangle FitToAspect(CHIRectangle map, uint32_t imageW, uint32_t imageH)
{
    if (imageW == 0 || imageH == 0) {
        return map;
    }
    const float ratio = MinRatio(ToFloat(map.width) / ToFloat(imageW), ToFloat(map.height) / ToFloat(imageH));
    const int32_t newW = TruncSigned(ratio * ToFloat(imageW));
    map.left           = Add32(map.left, Sub32(map.width, newW) / 2);
    const int32_t newH = TruncSigned(ratio * ToFloat(imageH));
    map.top            = Add32(map.top, Sub32(map.height, newH) / 2);
    map.width          = newW;
    map.height         = newH;
    return map;
}

// Maps a rectangle of an image of size (fromW, fromH) into the window `to`
// that the image covers. Any zero size leaves the rectangle as it is.
inline CHIRectangle ScaleInto(CHIRectangle rect, uint32_t fromW, uint32_t fromH, const CHIRectangle& to)
{
    if (fromW == 0 || fromH == 0 || to.width == 0 || to.height == 0 || rect.width == 0 || rect.height == 0) {
        return rect;
    }
    const float sx = ToFloat(to.width) / ToFloat(fromW);
    const float sy = ToFloat(to.height) / ToFloat(fromH);
    CHIRectangle out{};
    out.left   = Add32(to.left, TruncUnsigned(sx * ToFloat(rect.left)));
    out.top    = Add32(to.top, TruncUnsigned(sy * ToFloat(rect.top)));
    out.width  = TruncUnsigned(sx * ToFloat(rect.width));
    out.height = TruncUnsigned(sy * ToFloat(rect.height));
    return out;
}

// The way back of ScaleInto: a rectangle inside the window `from` into the
// image of size (toW, toH) that the window covers. A point before the window
// comes back as 0 on that axis.
inline CHIRectangle ScaleOutOf(CHIRectangle rect, const CHIRectangle& from, uint32_t toW, uint32_t toH)
{
    if (toW == 0 || toH == 0 || from.width == 0 || from.height == 0 || rect.width == 0 || rect.height == 0) {
        return rect;
    }
    const float sx = ToFloat(from.width) / ToFloat(toW);
    const float sy = ToFloat(from.height) / ToFloat(toH);
    CHIRectangle out{};
    out.left   = TruncUnsigned(ToFloat(Sub32(rect.left, from.left)) / sx);
    out.top    = TruncUnsigned(ToFloat(Sub32(rect.top, from.top)) / sy);
    out.width  = TruncUnsigned(ToFloat(rect.width) / sx);
    out.height = TruncUnsigned(ToFloat(rect.height) / sy);
    return out;
}

// Undoes the centred stabilisation crop of margins (mx, my) on an active
// array of (activeW, activeH). The vertical offset uses the horizontal
// ratio too: that is how the rest of the stack places the crop. False, with
// the rectangle untouched, when a size is zero or a ratio is outside [0, 1).
inline bool RevertStabilization(CHIRectangle& rect, float mx, float my, uint32_t activeW, uint32_t activeH)
{
    if (activeW == 0 || activeH == 0 || rect.width == 0 || rect.height == 0) {
        return false;
    }
    if (!(mx >= 0.0f && mx < 1.0f && my >= 0.0f && my < 1.0f)) {
        return false;
    }
    const float keepX   = 1.0f - mx;
    const float keepY   = 1.0f - my;
    const float halfX   = mx * 0.5f;
    const float scaledL = keepX * ToFloat(rect.left);
    const float scaledT = keepY * ToFloat(rect.top);
    CHIRectangle out{};
    out.width  = TruncSigned(keepX * ToFloat(rect.width));
    out.height = TruncSigned(keepY * ToFloat(rect.height));
    out.left   = TruncSigned(std::fma(halfX, ToFloat(activeW), scaledL));
    out.top    = TruncSigned(std::fma(halfX, ToFloat(activeH), scaledT));
    rect       = out;
    return true;
}

// A corner-form region as left, top, width, height.
inline CHIRectangle FromCorners(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    return CHIRectangle{left, top, Sub32(right, left), Sub32(bottom, top)};
}

} // namespace RoiMath
} // namespace Node
} // namespace Adapter
} // namespace Kiv
