#pragma once
// A per-frame figure over a session of any length, in a bounded number of
// buckets: each bucket covers a run of frames and keeps their smallest and
// largest value, so that a plot of it still shows every spike and every dip.
// When a new frame falls beyond the last bucket, neighbouring buckets are
// merged in pairs and each covers twice the frames, so memory stays at
// `capacity` buckets however long the session runs; a 300-frame session keeps
// one bucket per frame. Frames must come in increasing order (one series per
// instance does). Thread-bound.
#include <cstdint>
#include <vector>

namespace KivNodeSim {

struct FrameBucket {
    uint32_t firstFrame = 0; // of the bucket's span (frames without a value leave no bucket)
    uint32_t lastFrame  = 0; // the last frame that gave a value
    double min          = 0;
    double max          = 0;
    uint32_t count      = 0;
};

class FrameBuckets {
public:
    explicit FrameBuckets(uint32_t capacity = kDefaultCapacity);

    void Add(uint32_t frame, double value);
    const std::vector<FrameBucket>& Buckets() const { return m_buckets; }
    uint32_t FramesPerBucket() const { return m_width; }
    uint64_t Values() const { return m_values; }

    static constexpr uint32_t kDefaultCapacity = 1024;

private:
    void Halve();

    uint32_t m_capacity;
    uint32_t m_width  = 1; // frames per bucket, a power of two
    uint32_t m_origin = 0; // the first frame seen; spans are counted from it
    uint64_t m_values = 0;
    std::vector<FrameBucket> m_buckets;
};

} // namespace KivNodeSim
