#include "tools/kivnode-sim/LogHistogram.h"

#include <algorithm>
#include <cmath>

namespace KivNodeSim {

uint32_t LogHistogram::BucketOf(uint64_t value)
{
    if (value < kSub) {
        return static_cast<uint32_t>(value);
    }
    // The top bit decides the power of two, the next kSubBits bits the bucket within it.
    const uint32_t top   = 63u - static_cast<uint32_t>(__builtin_clzll(value));
    const uint32_t shift = top - kSubBits;
    return kSub * (shift + 1) + static_cast<uint32_t>((value >> shift) - kSub);
}

double LogHistogram::MiddleOf(uint32_t bucket)
{
    if (bucket < kSub) {
        return bucket;
    }
    const uint32_t shift = bucket / kSub - 1;
    const double low     = std::ldexp(static_cast<double>(kSub + bucket % kSub), static_cast<int>(shift));
    const double width   = std::ldexp(1.0, static_cast<int>(shift));
    return low + (width - 1) / 2;
}

void LogHistogram::Add(uint64_t value)
{
    ++m_counts[BucketOf(value)];
    ++m_count;
    m_max = std::max(m_max, value);
}

double LogHistogram::Percentile(double share) const
{
    if (m_count == 0) {
        return 0;
    }
    const auto rank =
        static_cast<uint64_t>(std::llround(std::clamp(share, 0.0, 1.0) * static_cast<double>(m_count - 1)));
    uint64_t seen = 0;
    for (uint32_t bucket = 0; bucket < kBuckets; ++bucket) {
        seen += m_counts[bucket];
        if (seen > rank) {
            // The largest value is known exactly; no bucket middle above it.
            return std::min(MiddleOf(bucket), static_cast<double>(m_max));
        }
    }
    return static_cast<double>(m_max);
}

} // namespace KivNodeSim
