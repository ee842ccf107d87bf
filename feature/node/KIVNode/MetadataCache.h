#pragma once
// The node's cache of framework result events between two publications:
// the newest record per (tag, type), in order of first arrival.
//
// Externally synchronised: the framework's event threads add, the request
// path drains, stream off clears, every one of them under the node's
// m_nodeMutex, which guards the cache as a whole.
#include <vector>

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
    std::vector<ZqCamera::EventMeta> m_entries;
};

} // namespace Node
} // namespace Adapter
} // namespace Kiv
