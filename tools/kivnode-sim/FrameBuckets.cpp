/*
 * Folds a stream of per-frame values into at most m_capacity buckets of minimum, maximum and
 * count. Add doubles the bucket width through Halve until the new frame's span fits, then extends
 * the last bucket or appends a new one.
 */
#include "tools/kivnode-sim/FrameBuckets.h"

#include <algorithm>

namespace KivNodeSim {

// Two is the least that works: at a width of 2^31 any frame distance falls in span 0 or 1, so
// Add's loop ends before m_width overflows.
FrameBuckets::FrameBuckets(uint32_t capacity) : m_capacity(std::max(capacity, 2u))
{
    m_buckets.reserve(m_capacity);
}

void FrameBuckets::Add(uint32_t frame, double value)
{
    if (m_values == 0) {
        m_origin = frame;
    }
    ++m_values;
    frame = std::max(frame, m_origin);
    // The span index of a frame; spans are aligned to the origin.
    auto span = [this](uint32_t f) { return (f - m_origin) / m_width; };
    while (span(frame) >= static_cast<uint64_t>(m_capacity)) {
        Halve();
    }
    if (!m_buckets.empty() && span(m_buckets.back().firstFrame) == span(frame)) {
        FrameBucket& b = m_buckets.back();
        b.min          = std::min(b.min, value);
        b.max          = std::max(b.max, value);
        b.lastFrame    = std::max(b.lastFrame, frame);
        ++b.count;
        return;
    }
    const uint32_t first = m_origin + span(frame) * m_width;
    m_buckets.push_back(FrameBucket{first, frame, value, value, 1});
}

void FrameBuckets::Halve()
{
    m_width *= 2;
    std::vector<FrameBucket> merged;
    merged.reserve(m_capacity);
    for (const FrameBucket& b : m_buckets) {
        // With origin 1 and the width now 2, buckets starting at 1, 2 and 3 map to 1, 1 and 3, so
        // the first two merge.
        const uint32_t first = m_origin + (b.firstFrame - m_origin) / m_width * m_width;
        if (!merged.empty() && merged.back().firstFrame == first) {
            FrameBucket& m = merged.back();
            m.min          = std::min(m.min, b.min);
            m.max          = std::max(m.max, b.max);
            m.lastFrame    = std::max(m.lastFrame, b.lastFrame);
            m.count += b.count;
        } else {
            merged.push_back(b);
            merged.back().firstFrame = first;
        }
    }
    m_buckets.swap(merged);
}

} // namespace KivNodeSim
