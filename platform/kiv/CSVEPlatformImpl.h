#pragma once
#include <cstdint>

#include "platform/kiv/KivApi.h"

namespace Kiv {
namespace Adapter {
namespace CSVE {

// The framework's platform layer, told which frame is current.
// Process-wide singleton; thread-safe.
class KIVFW_API CSVEPlatformImpl {
public:
    static CSVEPlatformImpl* GetInstance(); // never null
    void UpdateCameraFrameInfo(uint32_t frameNumber);

private:
    CSVEPlatformImpl() = default;
};

} // namespace CSVE
} // namespace Adapter
} // namespace Kiv
