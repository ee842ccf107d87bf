#pragma once
// The host functions the framework passes on to the node (internal).
#include "platform/kiv/ChiContextOps.h"
#include "platform/kiv/QvExtensionModule.h"

namespace KivSim {

void SimChiContextEntry(Kiv::Adapter::Common::ChiContextOps* contextOps);
void SimMetadataOpsProvider(Kiv::Adapter::Common::ChiMetadataOps* metadataOps);
void SimFillNcsOps(QvKiv::ChiFramework::ChiNCSOps* ops);

} // namespace KivSim
