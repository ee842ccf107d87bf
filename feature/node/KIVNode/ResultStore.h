#pragma once
// ResultStore: what the publications of instance 257 keep from one request
// to the next. The four face lists (rectangles, Euler angles, rolls,
// portrait), each with the count the last event gave, are published again
// when a request brings none; the magic moments wait in their queues and go
// out one a request. The focus, auto-track and single-object-tracking
// results are published again when a request's events bring no new one, and
// the human body result is kept beside them: each is the last value received
// and whether the publication in progress received it; a publication clears
// the flags first, so "received" always speaks of the current request.
//
// Under m_nodeMutex: written and read by the publication, and the face
// rectangles cleared by stream off.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Kiv {
namespace Adapter {
namespace Node {

template <typename T> struct LastResult {
    std::vector<T> value;  // empty until a first one arrives
    bool received = false; // the current publication brought `value`

    // The first `count` values of `next` (at most all of them), copied into
    // the storage the previous value used: once that has grown to the
    // result's size, a publication allocates nothing to keep it.
    void Receive(const std::vector<T>& next, size_t count)
    {
        value.assign(next.begin(), next.begin() + static_cast<std::ptrdiff_t>(std::min(count, next.size())));
        received = true;
    }
    void Receive(const std::vector<T>& next) { Receive(next, next.size()); }
};

struct ResultStore {
    static constexpr uint32_t kFaceArraySize = 150;

    // A count of 1 before the first face event: one zero value, as the
    // framework's "no face" reads.
    uint32_t m_faceRectsCount                 = 1;
    int32_t m_faceRects[kFaceArraySize]       = {};
    uint32_t m_faceEulerAnglesCount           = 1;
    int32_t m_faceEulerAngles[kFaceArraySize] = {};
    uint32_t m_faceRollsCount                 = 1;
    int32_t m_faceRolls[kFaceArraySize]       = {};
    uint32_t m_facePortraitCount              = 1;
    int32_t m_facePortrait[kFaceArraySize]    = {};
    std::vector<int64_t> m_magicMomentTimestamps;
    std::vector<uint8_t> m_magicMomentFirstFrames;

    LastResult<uint8_t> m_lastAfInfo;
    LastResult<int64_t> m_lastAutoTrackInfo;
    LastResult<int64_t> m_lastSotInfo;
    LastResult<int32_t> m_lastHumanBodyInfo;

    // At the start of a publication: nothing received for it yet.
    void StartPublication()
    {
        m_lastAfInfo.received        = false;
        m_lastAutoTrackInfo.received = false;
        m_lastSotInfo.received       = false;
        m_lastHumanBodyInfo.received = false;
    }
};

} // namespace Node
} // namespace Adapter
} // namespace Kiv
