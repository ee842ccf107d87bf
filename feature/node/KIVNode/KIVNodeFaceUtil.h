#pragma once
// Placeholder interface until the ROI and face coordinate service lands in
// this file; only what the node object needs to hold and initialise it.
#include "platform/chi/Chi.h"

namespace Kiv {
namespace Adapter {
namespace Node {

class KIVNodeFaceUtil {
public:
    CDKResult Init(ChiNodeInterface* pChiNodeInterface, CHIHANDLE hChiSession);
};

} // namespace Node
} // namespace Adapter
} // namespace Kiv
