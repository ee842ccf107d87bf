#pragma once
// Nodes of every instance id (256 to 265) as a host has them while it runs
// requests: the callback table taken from ChiNodeEntry, the host's function
// table handed over through it (with HostileHost's reads), one node created
// per instance on first use, its buffers set and its stream on. They live for
// the whole fuzzing process, as the nodes of an open camera do.
//
// Thread-bound: the fuzzing thread only.
#include <cstdint>

#include "fuzz/FuzzHost.h"
#include "fuzz/HostileHost.h"

extern "C" void ChiNodeEntry(ChiNodeCallbacks* pNodeCallbacks);

namespace KivFuzz {

class FuzzNodes {
public:
    static constexpr uint32_t kFirstInstance = 256;
    static constexpr uint32_t kInstances     = 10;

    static FuzzNodes& Get()
    {
        static FuzzNodes nodes;
        return nodes;
    }

    // The node of `instanceId`, created and streamed on at its first use;
    // null when creation failed.
    CHIHANDLE Node(uint32_t instanceId)
    {
        const uint32_t index = instanceId - kFirstInstance;
        if (index >= kInstances) {
            return nullptr;
        }
        if (!m_tried[index]) {
            m_tried[index]        = true;
            KivSim::SimHost& host = FuzzHost::Get().host;
            KivSim::SimNodeCreateParams params;
            params.instanceId                      = instanceId;
            const KivSim::SimNodeCreateResult made = host.CreateNode(FuzzHost::Get().session, params);
            if (made.result == CDKResultSuccess) {
                m_nodes[index] = made.hNodeSession;
                ChiNodeSetBufferPropertiesInfo properties{};
                properties.size         = sizeof(properties);
                properties.hNodeSession = made.hNodeSession;
                properties.format       = ChiFormatYUV420NV12;
                properties.width        = 64;
                properties.height       = 48;
                (void)host.Callbacks().pSetBufferInfo(&properties);
                (void)host.StreamOn(made.hNodeSession);
            }
        }
        return m_nodes[index];
    }

private:
    FuzzNodes()
    {
        KivSim::SimHost& host       = FuzzHost::Get().host;
        ChiNodeCallbacks& callbacks = host.Callbacks();
        callbacks                   = {};
        callbacks.size              = sizeof(callbacks);
        ChiNodeEntry(&callbacks);
        ChiNodeInterface table = HostileHost::Table(host.BuildInterface());
        callbacks.pChiNodeSetNodeInterface(&table);
    }

    bool m_tried[kInstances]      = {};
    CHIHANDLE m_nodes[kInstances] = {};
};

} // namespace KivFuzz
