#pragma once
// StreamState: whether the node's stream is on, and the wait of a request
// that came before stream on. The flag is written under m_streamMutex and
// read once without it by request processing before it takes the mutex,
// hence atomic; stream on signals m_streamCv under the mutex.
#include <atomic>

#include "platform/KivThreadSafety.h"

namespace Kiv {
namespace Adapter {
namespace Node {

struct StreamState {
    KivMutex m_streamMutex;
    KivCondition m_streamCv;
    std::atomic<bool> m_streamOn{false};
};

} // namespace Node
} // namespace Adapter
} // namespace Kiv
