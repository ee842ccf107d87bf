#pragma once
// Names of the node's instances for the tool's reports, from the instance
// table of the host contract.
#include <cstdint>

#include "platform/chi/ChiNodeInstances.h"

namespace KivNodeSim {

using InstanceName = Kiv::Adapter::Node::NodeInstance;

// The instance whose frames carry the analysis the tool's checks judge.
inline constexpr uint32_t kAnalysisInstance = Kiv::Adapter::Node::kStatIppInstance;

inline constexpr const auto& kInstanceNames = Kiv::Adapter::Node::kNodeInstances;

inline const char* NameOfInstance(uint32_t id)
{
    const InstanceName* instance = Kiv::Adapter::Node::FindNodeInstance(id);
    return instance != nullptr ? instance->name : "unknown";
}

} // namespace KivNodeSim
