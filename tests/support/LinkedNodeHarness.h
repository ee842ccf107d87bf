#pragma once
// The node linked in directly, for what the host cannot see from outside: the
// stand-in host's function table as the node's own, one host session, and
// node objects created through the node's create callback and destroyed with
// the fixture. The stand-in framework is reset on both ends, so that no
// subscription or script outlives a test. Tests read what the host recorded
// from `host`.
//
// Thread-bound: one test thread drives a fixture (concurrency tests add
// threads of their own around it).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "feature/node/KIVNode/KIVNode.h"
#include "sim/framework/SimFramework.h"
#include "sim/host/SimHost.h"

namespace KivTest {

class LinkedNodeHarness : public ::testing::Test {
protected:
    using KIVNode = Kiv::Adapter::Node::KIVNode;

    explicit LinkedNodeHarness(uint32_t cameraId = 5)
    {
        KivSim::SimFramework::Reset();
        // The node's process-wide table is this executable's own copy here.
        g_chiNodeInterface = host.BuildInterface();
        session            = host.CreateSession(cameraId);
    }

    ~LinkedNodeHarness() override
    {
        for (KIVNode* node : m_nodes) {
            ChiNodeDestroyInfo info = {};
            info.size               = sizeof(info);
            info.hNodeSession       = node;
            EXPECT_EQ(KIVNode::DestroyKIVNode(&info), CDKResultSuccess);
        }
        g_chiNodeInterface = {};
        KivSim::SimFramework::Reset();
    }

    // The size and the session are filled in here; the rest is the caller's.
    KIVNode* Create(ChiNodeCreateInfo info)
    {
        info.size        = sizeof(info);
        info.hChiSession = session;
        EXPECT_EQ(KIVNode::CreateKIVNode(&info), CDKResultSuccess);
        auto* node = static_cast<KIVNode*>(info.hNodeSession);
        m_nodes.push_back(node);
        return node;
    }

    KIVNode* Create(uint32_t instanceId, uint32_t flags = 0)
    {
        ChiNodeCreateInfo info = {};
        info.nodeInstanceId    = instanceId;
        info.nodeFlags         = flags;
        return Create(info);
    }

    // Streamed on, so that it is subscribed to the framework's result events,
    // with the records of its set-up forgotten.
    KIVNode* StartNode(uint32_t instanceId)
    {
        KIVNode* node            = Create(instanceId);
        ChiNodeOnStreamOnInfo on = {};
        on.size                  = sizeof(on);
        on.hNodeSession          = node;
        EXPECT_EQ(KIVNode::KIVNodeStreamOn(&on), CDKResultSuccess);
        host.ClearRecords();
        return node;
    }

    // Every node created so far, in order of creation.
    const std::vector<KIVNode*>& Nodes() const { return m_nodes; }

    KivSim::SimHost host;
    CHIHANDLE session = nullptr;

private:
    std::vector<KIVNode*> m_nodes;
};

} // namespace KivTest
