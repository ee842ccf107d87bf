// The summary's percentiles come from a fixed histogram: small values come
// back exactly, larger ones within the bound the histogram states, and the
// rank is the one the exact order statistic would take.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "tools/kivnode-sim/LogHistogram.h"

namespace {

using KivNodeSim::LogHistogram;

TEST(LogHistogram, SmallValuesComeBackExactly)
{
    LogHistogram h;
    EXPECT_EQ(h.Percentile(0.5), 0.0) << "empty";
    for (uint64_t v : {7u, 3u, 5u, 120u, 1u}) {
        h.Add(v);
    }
    EXPECT_EQ(h.Count(), 5u);
    EXPECT_EQ(h.Percentile(0.0), 1.0);
    EXPECT_EQ(h.Percentile(0.5), 5.0);
    EXPECT_EQ(h.Percentile(1.0), 120.0);
    EXPECT_EQ(h.Max(), 120u);
}

TEST(LogHistogram, LargeValuesLieWithinTheStatedBound)
{
    struct Case {
        uint64_t first, step, count;
    };
    // Microseconds to seconds in nanoseconds, and values at the top of the range.
    for (const Case& c :
         {Case{1000, 7919, 20000}, Case{150, 1, 5000}, Case{uint64_t{1} << 62, uint64_t{1} << 52, 300}}) {
        LogHistogram h;
        for (uint64_t i = 0; i < c.count; ++i) {
            h.Add(c.first + i * c.step);
        }
        for (double share : {0.0, 0.5, 0.9, 0.99, 1.0}) {
            const auto rank = static_cast<uint64_t>(std::llround(share * static_cast<double>(c.count - 1)));
            const double exact  = static_cast<double>(c.first + rank * c.step);
            const double answer = h.Percentile(share);
            EXPECT_LE(std::fabs(answer - exact), exact / 256) << c.first << " share " << share;
        }
        EXPECT_EQ(h.Max(), c.first + (c.count - 1) * c.step);
    }
}

} // namespace
