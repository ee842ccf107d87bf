// The node's message formatter writes what vsnprintf writes, for the plain
// conversions it formats itself and for the formats it hands on.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "feature/node/KIVNode/LogFormat.h"

namespace {

__attribute__((format(printf, 3, 4))) size_t Format(char* out, size_t capacity, const char* format, ...)
{
    // Cut at run time as a log line's format is cut when the line is compiled.
    const KivNodeLog::FormatPlan<64> plan(format);
    va_list args;
    va_start(args, format);
    const size_t length = KivNodeLog::FormatMessage(out, capacity, format, KivNodeLog::StepsOf(plan), args);
    va_end(args);
    return length;
}

// The formatter with a plan made elsewhere (a compiled one).
// The plan comes by value: va_start must not be given a reference.
size_t FormatWith(char* out, size_t capacity, const char* format, KivNodeLog::FormatSteps steps, ...)
{
    va_list args;
    va_start(args, steps);
    const size_t length = KivNodeLog::FormatMessage(out, capacity, format, steps, args);
    va_end(args);
    return length;
}

// A null string the compiler cannot see to be null, so that it lets the call
// be made: a node message may be handed one.
const char* HiddenNull()
{
    const char* none = nullptr;
    asm volatile("" : "+r"(none));
    return none;
}

// Every case at a capacity that holds it and at two that cut it.
#define EXPECT_AS_SNPRINTF(format, ...)                                                                      \
    do {                                                                                                     \
        for (size_t capacity : {size_t{256}, size_t{9}, size_t{1}}) {                                        \
            char want[256];                                                                                  \
            char got[256];                                                                                   \
            std::memset(got, '#', sizeof(got));                                                              \
            const int full      = std::snprintf(want, capacity, format, __VA_ARGS__);                        \
            const size_t length = Format(got, capacity, format, __VA_ARGS__);                                \
            EXPECT_STREQ(got, want) << format << " at " << capacity;                                         \
            EXPECT_EQ(length, std::min(static_cast<size_t>(full), capacity - 1)) << format;                  \
        }                                                                                                    \
    } while (0)

TEST(LogFormatTest, PlainConversionsReadAsVsnprintfWritesThem)
{
    int anInt = 0;
    EXPECT_AS_SNPRINTF("frame %d of %u, tag %x/%X, %c%%", -1234567, 4000000000u, 0xc00201b5u, 0xABCDEFu, 'k');
    EXPECT_AS_SNPRINTF("%d %d %i", INT32_MIN, INT32_MAX, 0);
    EXPECT_AS_SNPRINTF("%llu %lld %lu %ld", 18446744073709551615ull, -9223372036854775807ll - 1, 42ul, -42l);
    EXPECT_AS_SNPRINTF("%zu %zd %hhd %hhu %hu %hd %jd %td", size_t{77}, ptrdiff_t{-5},
                       static_cast<signed char>(-100), static_cast<unsigned char>(200),
                       static_cast<unsigned short>(65000), static_cast<short>(-2), intmax_t{-9},
                       ptrdiff_t{3});
    EXPECT_AS_SNPRINTF("%s|%s|%s", "name", "", HiddenNull());
    EXPECT_AS_SNPRINTF("%p %p", static_cast<void*>(&anInt), static_cast<void*>(nullptr));
    EXPECT_AS_SNPRINTF("ratio %f, %lf, %f, %f", 0.1, -2.5, 1e300, 123456.7890125);
    // Rounding at the sixth place, halves of the binary value included, and
    // what is not a finite number.
    EXPECT_AS_SNPRINTF("%f %f %f %f %f %f", 0.0000005, 0.0000015, 2.5e-7, 1.0000005, 9.9999995, 0.5);
    EXPECT_AS_SNPRINTF("%f %f %f %f", -0.0, -1e-9, 4.9e-324, 1.7976931348623157e308);
    EXPECT_AS_SNPRINTF("%f %f %f %f", HUGE_VAL, -HUGE_VAL, std::nan(""), -std::nan(""));
    EXPECT_AS_SNPRINTF("no conversion at all%s", "");
    EXPECT_AS_SNPRINTF("%s", "a message longer than the smaller capacities hold");
}

TEST(LogFormatTest, FormatsWithFlagsWidthOrPrecisionGoToVsnprintfWhole)
{
    EXPECT_AS_SNPRINTF("%5d|%-4u|%04x|%#x|%+d|% d", 42, 7u, 0xau, 0xffu, 3, 4);
    EXPECT_AS_SNPRINTF("%.2f and %d", 3.14159, 9);
    EXPECT_AS_SNPRINTF("%10s|%.3s|%e|%g", "right", "cut here", 12345.678, 0.0001);
    EXPECT_AS_SNPRINTF("%Lf", 1.5L);
}

// Which formats the formatter writes itself and which it hands to
// vsnprintf: decided once per format, when a log line is compiled.
TEST(LogFormatTest, APlanIsPlainExactlyForTheConversionsTheFormatterWrites)
{
    struct PlanCase {
        const char* format;
        bool plain;
    };
    const PlanCase cases[] = {
        {"", true},
        {"no conversion", true},
        {"%d%i%u%x%X%c%s%p%f%%", true},
        {"%hhd %hu %ld %llu %zu %jd %td %lf", true},
        {"100%% sure", true},
        {"%5d", false},
        {"%-d", false},
        {"%.2f", false},
        {"%lc %ls %lp %Lf %hf", false},
        {"%e %g %n", false},
        {"ends in %", false},
        {"ends in %ll", false},
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.format);
        constexpr size_t kSteps = 32;
        const KivNodeLog::FormatPlan<kSteps> plan(c.format);
        EXPECT_EQ(plan.plain, c.plain);
        EXPECT_LE(KivNodeLog::FormatStepsOf(c.format), kSteps);
    }
    // The plan a log line is compiled with.
    static constexpr KivNodeLog::FormatPlan<KivNodeLog::FormatStepsOf("frame %d of %llu, 100%%")> compiled{
        "frame %d of %llu, 100%%"};
    static_assert(compiled.plain && compiled.count == 4, "two conversions, one %%, the text after");
    static_assert(compiled.steps[1].conversion == 'u' &&
                      compiled.steps[1].size == KivNodeLog::FormatSize::LongLong,
                  "the length modifier is read once");
}

// A format whose longest message is known is written without checking the
// room at every step once the room holds that longest message: its bound
// must hold for the widest value of every conversion. Just above the bound
// (written uncut), at it, and around the widest values' own length (written
// with the checks), they come out as snprintf writes them, and nothing is
// written past the capacity.
TEST(LogFormatTest, TheWidestValuesFitTheLongestMessageAFormatCanTake)
{
    constexpr const char* kFormat = "%d|%i|%u|%lld|%llu|%hd|%hu|%x|%lX|%c|%p|100%%";
    constexpr KivNodeLog::FormatPlan<KivNodeLog::FormatStepsOf(kFormat)> plan{kFormat};
    static_assert(plan.plain && plan.longest != plan.kUnbounded, "every conversion here has a widest output");
    static_assert(KivNodeLog::FormatPlan<4>("%s and %d").longest == KivNodeLog::FormatPlan<4>::kUnbounded,
                  "a string has no widest output");

    char want[256];
    const int full =
        std::snprintf(want, sizeof(want), kFormat, INT32_MIN, INT32_MIN, UINT32_MAX, LLONG_MIN, ULLONG_MAX,
                      static_cast<short>(-32768), static_cast<unsigned short>(65535), 0xffffffffu,
                      0xfffffffffffffffful, 'z', reinterpret_cast<void*>(~uintptr_t{0}));
    ASSERT_EQ(static_cast<size_t>(full), plan.longest) << "the widest values take exactly the bound";
    const size_t fullLength = static_cast<size_t>(full);
    for (size_t capacity : {plan.longest + 1, plan.longest, fullLength + 1, fullLength, fullLength - 1}) {
        char got[256];
        std::memset(got, '#', sizeof(got));
        const size_t length = [&] {
            return FormatWith(got, capacity, kFormat, KivNodeLog::StepsOf(plan), INT32_MIN, INT32_MIN,
                              UINT32_MAX, LLONG_MIN, ULLONG_MAX, static_cast<short>(-32768),
                              static_cast<unsigned short>(65535), 0xffffffffu, 0xfffffffffffffffful, 'z',
                              reinterpret_cast<void*>(~uintptr_t{0}));
        }();
        char cut[256];
        (void)std::snprintf(cut, capacity, "%s", want);
        EXPECT_STREQ(got, cut) << "at " << capacity;
        EXPECT_EQ(length, std::min(static_cast<size_t>(full), capacity - 1));
        EXPECT_EQ(got[capacity], '#') << "written past the capacity " << capacity;
    }
}

} // namespace
