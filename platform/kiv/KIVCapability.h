#pragma once
#include <cstdint>

#include "platform/kiv/KivApi.h"

namespace Kiv {
namespace Adapter {
namespace Common {

// Which cameras the imaging framework handles. Process-wide singleton; thread-safe.
class KIVFW_API KIVCapability {
public:
    static KIVCapability* GetInstance(); // never null
    bool IsKivCapbilitySupported(int32_t cameraId);

private:
    KIVCapability() = default;
};

} // namespace Common
} // namespace Adapter
} // namespace Kiv
