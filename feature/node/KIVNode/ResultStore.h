#pragma once
// ResultStore: the framework results a node publishes again when a request's
// events bring no new one (focus, auto-track, single-object tracking), and
// the human body result kept beside them. Each is the last value received
// and whether the publication in progress received it; a publication clears
// the flags first, so "received" always speaks of the current request.
//
// Under m_nodeMutex: written and read by the publication only.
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
