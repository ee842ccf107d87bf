#pragma once
// The framework's front door: event agency, per-camera databases and the two
// host providers (CHI context entry, frame metadata operations).
#include <cstdint>
#include <memory>

#include "platform/kiv/ChiContextOps.h"
#include "platform/kiv/DatabaseProxy.h"
#include "platform/kiv/Event.h"
#include "platform/kiv/KivApi.h"

namespace Kiv {
namespace Adapter {
namespace Common {

// Process-wide singleton; thread-safe.
class KIVFW_API KIVProxy {
public:
    // Never null; the object lives until the library is unloaded.
    static KIVProxy* GetInstance();

    // The agency for the given scope (-1: the process-wide one), or null.
    // The caller holds a share for as long as it uses the agency.
    std::shared_ptr<Kiv::IEventAgency> GetEventAgency(int32_t scope);
    // The database of a camera, or null when the framework keeps none for it.
    std::shared_ptr<QvKiv::IDatabaseProxy> GetDatabaseProxy(int32_t cameraId);
    // Null when the host gave the framework no context entry.
    PFNCHICONTEXTENTRY GetChiContextEntry();
    // Null when no provider of frame metadata operations is installed.
    PFNKIVMETADATAOPSPROVIDER GetMetadataOpsProvider();

private:
    KIVProxy() = default;
};

} // namespace Common
} // namespace Adapter
} // namespace Kiv
