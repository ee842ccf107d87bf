#pragma once
// PersistentRequestState: the few request values that outlive their request.
// A request that does not bring one of them goes on with the value of an
// earlier request: the jpeg name until a new one is read, the last
// camera-switch flag and master camera, and the capture intent when the
// framework database holds none. Everything else a request needs travels in
// its RequestContext.
//
// Read and written only on the request path; the node guards it with
// m_processMutex, which that path holds throughout.
#include <cstdint>
#include <string>

namespace Kiv {
namespace Adapter {
namespace Node {

struct PersistentRequestState {
    std::string m_jpegName;
    uint32_t m_switchCameraFlag = 0;
    uint32_t m_masterCameraId   = 0;
    uint8_t m_captureIntent     = 0;
};

} // namespace Node
} // namespace Adapter
} // namespace Kiv
