#pragma once
// The tag sections a device host knows before any node registers: the
// host's own sections that nodes read (camera configuration, multi-camera
// information, crops, stabilisation, sensor mode, ...) and the camera HAL's
// private sections. The stand-in host registers them at construction.
#include "sim/host/SimVendorTagRegistry.h"

namespace KivSim {

constexpr const char* kSimHostComponent = "com.qti.chi.host";
constexpr const char* kSimHalComponent  = "com.qti.chi.hal";

// Registers the host's sections, then the HAL's, in a fixed order.
void RegisterHostSections(SimVendorTagRegistry& registry);

// Names of the HAL private sections with their first tags, in registration
// order; the other tags of a section are named "<section>_<position>".
struct SimHalSection {
    const char* name;
    const char* firstTag;
    uint32_t tagCount;
};
const std::vector<SimHalSection>& HalPrivateSections();

} // namespace KivSim
