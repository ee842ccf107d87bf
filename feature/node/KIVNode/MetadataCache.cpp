#include "feature/node/KIVNode/MetadataCache.h"

namespace Kiv {
namespace Adapter {
namespace Node {

void MetadataCache::Add(const ZqCamera::EventMeta& meta)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (ZqCamera::EventMeta& entry : entries) {
        if (entry.tagId == meta.tagId && entry.type == meta.type) {
            // Only the newest value of a result is published; it keeps its place.
            entry = meta;
            return;
        }
    }
    entries.push_back(meta);
}

void MetadataCache::Drain(std::vector<ZqCamera::EventMeta>& out)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    out.insert(out.end(), entries.begin(), entries.end());
    entries.clear();
}

void MetadataCache::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    entries.clear();
}

size_t MetadataCache::Size() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return entries.size();
}

} // namespace Node
} // namespace Adapter
} // namespace Kiv
