#pragma once
// Names of the node's instances for the tool's reports, from the node's own
// instance table.
#include <cstdint>

#include "feature/node/KIVNode/KIVNodeInstances.h"

namespace KivNodeSim {

using InstanceName = Kiv::Adapter::Node::NodeInstance;

inline constexpr const auto& kInstanceNames = Kiv::Adapter::Node::kNodeInstances;

inline const char* NameOfInstance(uint32_t id)
{
    const InstanceName* instance = Kiv::Adapter::Node::FindNodeInstance(id);
    return instance != nullptr ? instance->name : "unknown";
}

} // namespace KivNodeSim
