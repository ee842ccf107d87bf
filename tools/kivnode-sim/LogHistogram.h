#pragma once
// Percentiles of a session's figures without keeping the figures: a fixed
// log-linear histogram of non-negative integers (nanoseconds, pixels).
// Values below 128 have a bucket each and come back exactly; above, each
// power of two is split into 128 buckets, and a percentile answers the
// middle of its bucket, so it lies within 0.4 % (1/256) of a value the exact
// order statistic could have been. Memory is fixed: 58 x 128 counters (59 KB) cover
// every 64-bit value. Not thread-safe; one owner adds and reads.
#include <array>
#include <cstdint>

namespace KivNodeSim {

class LogHistogram {
public:
    void Add(uint64_t value);
    uint64_t Count() const { return m_count; }
    uint64_t Max() const { return m_max; }
    // The value at `share` (0.5: the median) of the sorted values, as the
    // element at round(share * (count - 1)); 0 when empty.
    double Percentile(double share) const;

private:
    static constexpr uint32_t kSubBits = 7; // 128 buckets per power of two
    static constexpr uint32_t kSub     = 1u << kSubBits;
    static constexpr uint32_t kBuckets = kSub * (64 - kSubBits + 1);

    static uint32_t BucketOf(uint64_t value);
    static double MiddleOf(uint32_t bucket);

    std::array<uint64_t, kBuckets> m_counts{};
    uint64_t m_count = 0;
    uint64_t m_max   = 0;
};

} // namespace KivNodeSim
