#pragma once
// CameraConfigTable: the node's copy of the host's physical camera
// configuration, the entries the buffer properties brought (at most four)
// and how many of them hold a camera. Written when the host sets the buffer
// properties, before any request; the request path reads the entries and
// refreshes the sensor mode record of one of them.
//
// Thread-bound to the host's calls of one node, which the host does not make
// concurrently for negotiation and requests.
#include <cstdint>

#include "feature/node/KIVNode/CameraConfig.h"

namespace Kiv {
namespace Adapter {
namespace Node {

struct CameraConfigTable {
    static constexpr uint32_t kMaxPhysicalCameras = 4;

    CameraConfig m_cameraConfigs[kMaxPhysicalCameras] = {};
    uint32_t m_numPhysicalCameras                     = 1; // valid entries, at most kMaxPhysicalCameras
};

} // namespace Node
} // namespace Adapter
} // namespace Kiv
