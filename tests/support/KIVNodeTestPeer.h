#pragma once
// The one way tests (and the fuzz targets and benchmarks that need it) reach
// inside a node: pointers to its fields, formed here where the node lets
// them be, used as (node->*KIVNodeTestPeer::m_field). A test that touches a
// guarded field takes the field's mutex through the accessors below, which
// the thread-safety analysis follows.
#include "feature/node/KIVNode/KIVNode.h"

namespace KivTest {

class KIVNodeTestPeer {
public:
    using Node = Kiv::Adapter::Node::KIVNode;

    // The node's mutexes, named so that the analysis knows which one a test holds.
    static KivMutex& NodeMutex(Node& node) KIV_RETURN_CAPABILITY(node.m_nodeMutex)
    {
        return node.m_nodeMutex;
    }
    static KivMutex& ProcessMutex(Node& node) KIV_RETURN_CAPABILITY(node.m_processMutex)
    {
        return node.m_processMutex;
    }
    static KivMutex& TinyPoolMutex(Node& node) KIV_RETURN_CAPABILITY(node.m_tinyPoolMutex)
    {
        return node.m_tinyPoolMutex;
    }

    // The identity a node made outside the create callback is given; the
    // fields a test does not name stay at their initial values.
    static Kiv::Adapter::Node::NodeIdentity Identity(uint32_t instanceId, CHIHANDLE session = nullptr)
    {
        Kiv::Adapter::Node::NodeIdentity identity;
        identity.m_nodeInstanceId = instanceId;
        identity.m_hChiSession    = session;
        identity.m_streamType     = Kiv::Adapter::Node::StreamTypeOfInstance(instanceId);
        return identity;
    }

    static constexpr auto m_cameras           = &Node::m_cameras;
    static constexpr auto m_faceUtil          = &Node::m_faceUtil;
    static constexpr auto m_identity          = &Node::m_identity;
    static constexpr auto m_host              = &Node::m_host;
    static constexpr auto m_metadataCache     = &Node::m_metadataCache;
    static constexpr auto m_nodeMutex         = &Node::m_nodeMutex;
    static constexpr auto m_persistent        = &Node::m_persistent;
    static constexpr auto m_results           = &Node::m_results;
    static constexpr auto m_processed         = &Node::m_processed;
    static constexpr auto m_processMutex      = &Node::m_processMutex;
    static constexpr auto m_skipMonitorFrames = &Node::m_skipMonitorFrames;
    static constexpr auto m_stream            = &Node::m_stream;
    static constexpr auto m_supply            = &Node::m_supply;
    static constexpr auto m_threadPool        = &Node::m_threadPool;
    static constexpr auto m_tinyBufferPool    = &Node::m_tinyBufferPool;
    static constexpr auto m_tinyPoolMutex     = &Node::m_tinyPoolMutex;
};

} // namespace KivTest
