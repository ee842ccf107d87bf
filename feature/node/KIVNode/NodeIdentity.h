#pragma once
// NodeIdentity: what a node is for its whole life, fixed when Initialize has
// read the create info and asked the host for the camera id (and, for
// instance 256, the extension module for the stream information). The node holds
// it const, so no later step can change the instance, camera or session it
// talks to the host and the framework under.
#include <cstdint>

#include "platform/chi/Chi.h"
#include "platform/kiv/Kiv.h"

namespace Kiv {
namespace Adapter {
namespace Node {

struct NodeIdentity {
    CHIHANDLE m_hChiSession    = nullptr; // passed with every host metadata call
    uint32_t m_nodeId          = 0;
    uint32_t m_nodeCapsMask    = 0;
    uint32_t m_nodeFlags       = 0; // as the create info gave it, before the property bit
    uint32_t m_nodeInstanceId  = 0;
    int32_t m_cameraId         = 0; // the host's camera id for the session
    uint64_t m_requestIdOffset = 0;
    // The framework stream type of the instance, looked up once.
    QvKiv::KIVStreamType m_streamType = {};
    // The camera's extension stream information (instance 256 only) and
    // whether the extension module gave it.
    QvKiv::ChiFramework::ExtStreamInfo m_extStreamInfo = {-1, -1, -1, -1};
    bool m_hasExtStreamInfo                            = false;
};

} // namespace Node
} // namespace Adapter
} // namespace Kiv
