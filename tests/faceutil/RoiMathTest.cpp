// The coordinate helpers on their own, with explicit expected values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "feature/node/KIVNode/RoiMath.h"
#include "tests/faceutil/FaceUtilFixture.h"

namespace {

namespace RoiMath = Kiv::Adapter::Node::RoiMath;
using KivTest::RectText;
using KivTest::SameRect;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// unsignedResult holds the bits of an unsigned 32-bit result read as int32_t, so both columns
// share one type. 5.0e9 saturates to 4294967295 and is listed as -1, while 3.0e9 still fits
// unsigned and only changes sign in this view.
struct TruncCase {
    float value;
    int32_t signedResult;
    int32_t unsignedResult;
};

// A plain C++ cast of a NaN or out-of-range float to an integer is undefined, so the helpers must
// pin these results themselves: NaN gives 0, and the unsigned form turns negatives into 0.
TEST(RoiMathTest, TruncationsTowardZeroAndSaturate)
{
    const TruncCase cases[] = {
        {3999.9998f, 3999, 3999},
        {12.9f, 12, 12},
        {-1.5f, -1, 0},
        {-0.5f, 0, 0},
        {0.0f, 0, 0},
        {3.0e9f, INT32_MAX, static_cast<int32_t>(3000000000u)},
        {5.0e9f, INT32_MAX, -1},
        {-5.0e9f, INT32_MIN, 0},
        {kInf, INT32_MAX, -1},
        {-kInf, INT32_MIN, 0},
        {kNaN, 0, 0},
    };
    for (const TruncCase& c : cases) {
        EXPECT_EQ(RoiMath::TruncSigned(c.value), c.signedResult) << c.value;
        EXPECT_EQ(RoiMath::TruncUnsigned(c.value), c.unsignedResult) << c.value;
    }
}

struct CamifCase {
    uint32_t activeW, activeH, sensorW, sensorH;
    CHIRectangle expected;
};

// The smaller of the two ratios scales both sides, and the result is centred. For 1920 x 1080 the
// ratios are about 2.083 and 2.778, so the height is 1080 x 2.083 = 2250 and the top is (3000 -
// 2250) / 2 = 375.
TEST(RoiMathTest, CamifMapFitsTheSensorOutputIntoTheActiveArray)
{
    const CamifCase cases[] = {
        {4000, 3000, 2000, 1500, {0, 0, 4000, 3000}},
        // The single-precision product 1920 x 2.0833333 is 3999.9998.
        {4000, 3000, 1920, 1080, {0, 375, 3999, 2250}},
        {4000, 3000, 4000, 3000, {0, 0, 4000, 3000}},
        {4000, 3000, 3000, 3000, {500, 0, 3000, 3000}},
        {4000, 3000, 0, 1500, {2000, 0, 0, 3000}},
        {4000, 3000, 4000, 0, {0, 1500, 4000, 0}},
        // 0 x infinity is not a number; the map stays defined.
        {4000, 3000, 0, 0, {2000, 1500, 0, 0}},
        {4001, 3001, 4001, 3001, {0, 0, 4001, 3001}},
    };
    for (const CamifCase& c : cases) {
        // CamifMap also writes the ratios through these pointers; only the rectangle is compared
        // here.
        float widthRatio  = 0.0f;
        float heightRatio = 0.0f;
        const CHIRectangle map =
            RoiMath::CamifMap(c.activeW, c.activeH, c.sensorW, c.sensorH, &widthRatio, &heightRatio);
        EXPECT_TRUE(SameRect(map, c.expected)) << c.sensorW << "x" << c.sensorH << " gave " << RectText(map);
    }
}

struct FitCase {
    CHIRectangle map;
    uint32_t imageW, imageH;
    CHIRectangle expected;
};

// The side that is too long for the image's aspect is cut, and half of the excess is added to the
// map's own origin. A 240 x 240 image in {100, 50, 4000, 3000} keeps 3000 columns, so left is 100
// + 1000 / 2 = 600. A zero image side returns the map unchanged.
TEST(RoiMathTest, FitToAspectCentresTheCrop)
{
    const FitCase cases[] = {
        {{0, 0, 4000, 3000}, 320, 240, {0, 0, 4000, 3000}},
        {{0, 0, 4000, 3000}, 320, 180, {0, 375, 4000, 2250}},
        {{100, 50, 4000, 3000}, 240, 240, {600, 50, 3000, 3000}},
        // 999 / 2 truncates toward zero.
        {{0, 0, 3999, 3000}, 1000, 1000, {499, 0, 3000, 3000}},
        {{0, 0, 4000, 3000}, 0, 240, {0, 0, 4000, 3000}},
        {{0, 0, 4000, 3000}, 320, 0, {0, 0, 4000, 3000}},
    };
    for (const FitCase& c : cases) {
        const CHIRectangle fitted = RoiMath::FitToAspect(c.map, c.imageW, c.imageH);
        EXPECT_TRUE(SameRect(fitted, c.expected))
            << c.imageW << "x" << c.imageH << " gave " << RectText(fitted);
    }
}

struct ScaleCase {
    CHIRectangle rect;
    uint32_t fromW, fromH;
    CHIRectangle window;
    CHIRectangle into;  // ScaleInto(rect, fromW, fromH, window)
    CHIRectangle outOf; // ScaleOutOf(rect, window, fromW, fromH)
};

// Into multiplies by window size over source size and adds the window origin: 32 x 4000 / 320 =
// 400. Out of subtracts the origin and divides: 32 x 320 / 4000 = 2.56, truncated to 2. The second
// row feeds the first row's result back and recovers the starting rectangle.
TEST(RoiMathTest, ScaleIntoAndOutOfAWindow)
{
    const ScaleCase cases[] = {
        {{32, 24, 64, 48}, 320, 240, {0, 0, 4000, 3000}, {400, 300, 800, 600}, {2, 1, 5, 3}},
        {{400, 300, 800, 600}, 320, 240, {0, 0, 4000, 3000}, {5000, 3750, 10000, 7500}, {32, 24, 64, 48}},
        // Before the window: U gives 0 on the way in (left = window left) and back.
        {{-8, 10, 16, 16}, 320, 240, {100, 375, 4000, 2250}, {100, 468, 200, 150}, {0, 0, 1, 1}},
        // A zero size anywhere leaves the rectangle as it was.
        {{32, 24, 0, 48}, 320, 240, {0, 0, 4000, 3000}, {32, 24, 0, 48}, {32, 24, 0, 48}},
        {{32, 24, 64, 48}, 0, 240, {0, 0, 4000, 3000}, {32, 24, 64, 48}, {32, 24, 64, 48}},
        {{32, 24, 64, 48}, 320, 240, {0, 0, 0, 3000}, {32, 24, 64, 48}, {32, 24, 64, 48}},
    };
    for (const ScaleCase& c : cases) {
        const CHIRectangle into  = RoiMath::ScaleInto(c.rect, c.fromW, c.fromH, c.window);
        const CHIRectangle outOf = RoiMath::ScaleOutOf(c.rect, c.window, c.fromW, c.fromH);
        EXPECT_TRUE(SameRect(into, c.into)) << RectText(c.rect) << " into gave " << RectText(into);
        EXPECT_TRUE(SameRect(outOf, c.outOf)) << RectText(c.rect) << " out of gave " << RectText(outOf);
    }
}

struct RevertCase {
    CHIRectangle rect;
    float mx, my;
    bool applies;
    CHIRectangle expected;
};

TEST(RoiMathTest, RevertStabilizationUsesTheHorizontalRatioInBothOffsets)
{
    const RevertCase cases[] = {
        {{0, 0, 4000, 3000}, 0.1f, 0.1f, true, {200, 150, 3600, 2700}},
        {{0, 0, 4000, 3000}, 0.1f, 0.2f, true, {200, 150, 3600, 2400}},
        {{200, 150, 3600, 2700}, 0.1f, 0.1f, true, {380, 285, 3240, 2430}},
        {{0, 0, 4000, 3000}, 0.0f, 0.0f, true, {0, 0, 4000, 3000}},
        {{0, 0, 4000, 3000}, 1.0f, 0.1f, false, {0, 0, 4000, 3000}},
        {{0, 0, 4000, 3000}, 0.1f, 1.0f, false, {0, 0, 4000, 3000}},
        {{0, 0, 4000, 3000}, -1.0f, -1.0f, false, {0, 0, 4000, 3000}},
        {{0, 0, 4000, 3000}, kNaN, 0.1f, false, {0, 0, 4000, 3000}},
        {{10, 10, 0, 3000}, 0.1f, 0.1f, false, {10, 10, 0, 3000}},
    };
    for (const RevertCase& c : cases) {
        // The call edits its argument in place, so each row works on a copy; a refused call must
        // leave that copy equal to the input.
        CHIRectangle rect = c.rect;
        EXPECT_EQ(RoiMath::RevertStabilization(rect, c.mx, c.my, 4000, 3000), c.applies)
            << c.mx << "," << c.my;
        EXPECT_TRUE(SameRect(rect, c.expected)) << c.mx << "," << c.my << " gave " << RectText(rect);
    }
    // A zero active width is refused even when the rectangle and both margins are usable.
    CHIRectangle rect{0, 0, 4000, 3000};
    EXPECT_FALSE(RoiMath::RevertStabilization(rect, 0.1f, 0.1f, 0, 3000));
}

TEST(RoiMathTest, RevertRoundsTheOffsetOnceInAFusedMultiplyAdd)
{
    // Inputs where rounding the product and the sum separately truncates to
    // the other integer (53.9999962 and 360 instead of 54 and 359.999969).
    struct {
        float mx;
        int32_t left;
        // One value serves left and top because the offsets, margins and active sizes are the same
        // on both axes.
        int32_t expected;
    } const cases[] = {{0.019f, 16, 54}, {0.04f, 291, 359}, {0.04f, 316, 383}};
    for (const auto& c : cases) {
        CHIRectangle rect{c.left, c.left, 100, 100};
        // A refused call would leave the offset at its input value, so the comparisons below mean
        // something only after this succeeds.
        ASSERT_TRUE(RoiMath::RevertStabilization(rect, c.mx, c.mx, 4032, 4032));
        EXPECT_EQ(rect.left, c.expected) << c.mx << " " << c.left;
        EXPECT_EQ(rect.top, c.expected) << c.mx << " " << c.left;
    }
}

// Signed overflow is undefined in C++, so the wrap has to come from the helpers and not from a
// plain int sum.
TEST(RoiMathTest, IntegerSumsWrapAtThirtyTwoBits)
{
    EXPECT_EQ(RoiMath::Add32(INT32_MAX, 1), INT32_MIN);
    EXPECT_EQ(RoiMath::Sub32(INT32_MIN, 1), INT32_MAX);
    // The difference is 0x100000003, and only its low 32 bits survive, which gives 3.
    EXPECT_EQ(RoiMath::Sub64To32(INT64_C(0x100000005), 2), 3);
    EXPECT_EQ(RoiMath::Sub64To32(2, 5), -3);
    // The last two arguments are the right and bottom edges, so the size is 1200 - 400 by 900 -
    // 300.
    const CHIRectangle corners = RoiMath::FromCorners(400, 300, 1200, 900);
    EXPECT_TRUE(SameRect(corners, {400, 300, 800, 600}));
}

} // namespace
