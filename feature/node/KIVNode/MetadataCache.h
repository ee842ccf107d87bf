#pragma once
// The node's cache of framework result events between two publications:
// the newest record per (tag, type), in order of first arrival.
//
// Thread-safe: the framework's event threads add, the request path drains,
// stream off clears; m_mutex guards m_entries. Callers that also hold the
// node's m_nodeMutex take it first.
#include <vector>

#include "platform/KivThreadSafety.h"
#include "platform/kiv/Event.h"

namespace Kiv {
namespace Adapter {
namespace Node {

class MetadataCache {
public:
    void Add(const ZqCamera::EventMeta& meta);
    // Moves every entry, in order, into `out` and leaves the cache empty.
    void Drain(std::vector<ZqCamera::EventMeta>& out);
    void Clear();
    size_t Size() const;

private:
    mutable KivMutex m_mutex;
    std::vector<ZqCamera::EventMeta> m_entries KIV_GUARDED_BY(m_mutex);
};

} // namespace Node
} // namespace Adapter
} // namespace Kiv
