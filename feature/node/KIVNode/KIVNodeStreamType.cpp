// Instance id to framework stream type, built at library load.
#include <cstdint>
#include <map>

#include "feature/node/KIVNode/KIVNode.h"
#include "platform/chi/ChiNodeInstances.h"

namespace Kiv {
namespace Adapter {
namespace Node {

namespace {
std::map<uint32_t, QvKiv::KIVStreamType> BuildStreamTypeMap()
{
    std::map<uint32_t, QvKiv::KIVStreamType> map;
    for (const NodeInstance& instance : kNodeInstances) {
        map.emplace(instance.id, instance.streamType);
    }
    return map;
}

// Filled during static initialisation, before the host can call in, and never
// written afterwards, so readers on any thread need no lock.
const std::map<uint32_t, QvKiv::KIVStreamType> g_streamTypeMap = BuildStreamTypeMap();
} // namespace

QvKiv::KIVStreamType StreamTypeOfInstance(uint32_t instanceId)
{
    // An unknown id answers stream type 0 without being added: inserting here
    // would race with readers on the host's and the bridge's threads.
    const auto found = g_streamTypeMap.find(instanceId);
    return found != g_streamTypeMap.end() ? found->second : QvKiv::KIV_STREAM_TYPE_0;
}

} // namespace Node
} // namespace Adapter
} // namespace Kiv
