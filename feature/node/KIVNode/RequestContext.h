#pragma once
// RequestContext: what one ready request is, made once when OnProcess takes
// it and handed down to every step, so that no step reads a per-request
// value from a node field.
//
// Thread-bound: made and used on the request thread under m_processMutex.
// The node keeps only what lasts beyond a request (PersistentRequestState:
// the jpeg name until a new one, the camera-switch values, a capture intent
// the host did not give) and the slots the bridge and a waiting request look
// at (RequestSlot, BufferSupplySlot).
#include <cstdint>
#include <memory>

#include "platform/chi/Chi.h"
#include "platform/kiv/Kiv.h"

namespace Kiv {
namespace Adapter {
namespace Node {

struct RequestContext {
    ChiNodeProcessRequestInfo* request = nullptr; // borrowed from the host for the call
    uint32_t requestId                 = 0;       // the number the request's host values are read for
    uint64_t chiFrameNumber            = 0;
    uint32_t inputs                    = 0; // inputs the request really offers
    // Shared with the framework; released when the request ends.
    std::shared_ptr<QvKiv::IDatabaseProxy> dbProxy;
    int32_t sceneMode = -1;    // once stream on is there
    bool monitored    = false; // the analysis transform runs under a time limit
};

} // namespace Node
} // namespace Adapter
} // namespace Kiv
