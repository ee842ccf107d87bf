#pragma once
// The node's hand-over points between a request and the threads around it.
//
// RequestSlot: one request in frame processing at a time, also while
// instance 259 lets m_processMutex go to wait for its processed frame. The
// frame number is that of the request in the slot, for what looks at the
// slot from outside the request (a request waiting for it, the
// processed-frame callback); the request's own steps take theirs from their
// RequestContext. Under m_processMutex.
//
// ProcessedFrameWait: the framework's return of the processed frame, which
// a request of instance 259 waits for, and the flushes so far: a flush drops
// the frames the bridge still holds, so a request waiting for one goes on
// when the count moves. Under m_processMutex.
//
// The condition variables of the two stay on the node beside them: they are
// signalled after m_processMutex is let go, so that the woken thread does
// not wait for it again, and a guarded group could not be touched then.
//
// BufferSupplySlot: the request the bridge's buffer supply reads on a
// framework thread, which may come after TransformFrame has returned and
// shares no other lock with the request thread. The supply holds
// m_supplyMutex throughout, so the request's completion and the clearing of
// the slot wait for it. m_supplyMutex is taken after m_processMutex, never
// before it.
#include <cstdint>

#include "platform/KivThreadSafety.h"
#include "platform/chi/Chi.h"

namespace Kiv {
namespace Adapter {
namespace Node {

struct RequestSlot {
    bool m_requestInProgress = false;
    uint32_t m_frameNumber   = 0;
};

struct ProcessedFrameWait {
    bool m_processDone    = false;
    uint64_t m_flushCount = 0;
};

struct BufferSupplySlot {
    KivMutex m_supplyMutex;
    // Borrowed from the host while a request is in progress (set before the
    // first call into the bridge, cleared before m_processMutex is released);
    // null between requests.
    ChiNodeProcessRequestInfo* m_pCurrentRequest KIV_GUARDED_BY(m_supplyMutex) = nullptr;
    bool m_outputSupplied KIV_GUARDED_BY(m_supplyMutex)                        = false;
};

} // namespace Node
} // namespace Adapter
} // namespace Kiv
