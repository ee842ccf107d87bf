#include "feature/node/KIVNode/MetadataCache.h"

#include <iterator>

namespace Kiv {
namespace Adapter {
namespace Node {

void MetadataCache::Add(const ZqCamera::EventMeta& meta)
{
    KivLock lock(m_mutex);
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
    KivLock lock(m_mutex);
    // Moved, not copied: a drained entry is never read from the cache again,
    // and the lock is held for as short a time as the hand-over takes.
    out.insert(out.end(), std::make_move_iterator(m_entries.begin()),
               std::make_move_iterator(m_entries.end()));
    m_entries.clear();
}

void MetadataCache::Clear()
{
    KivLock lock(m_mutex);
    m_entries.clear();
}

size_t MetadataCache::Size() const
{
    KivLock lock(m_mutex);
    return m_entries.size();
}

} // namespace Node
} // namespace Adapter
} // namespace Kiv
