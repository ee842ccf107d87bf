#include "feature/node/KIVNode/MetadataCache.h"

#include <iterator>

namespace Kiv {
namespace Adapter {
namespace Node {

void MetadataCache::Add(const ZqCamera::EventMeta& meta)
{
    for (ZqCamera::EventMeta& entry : m_entries) {
        if (entry.tagId == meta.tagId && entry.type == meta.type) {
            // Only the newest value of a result is published; it keeps its place.
            entry = meta;
            return;
        }
    }
    m_entries.push_back(meta);
}

void MetadataCache::Drain(std::vector<ZqCamera::EventMeta>& out)
{
    // Moved, not copied: a drained entry is never read from the cache again.
    out.insert(out.end(), std::make_move_iterator(m_entries.begin()),
               std::make_move_iterator(m_entries.end()));
    m_entries.clear();
}

void MetadataCache::Clear()
{
    m_entries.clear();
}

size_t MetadataCache::Size() const
{
    return m_entries.size();
}

} // namespace Node
} // namespace Adapter
} // namespace Kiv
