#pragma once
// What the host and the framework hold before a phone-like session starts,
// beyond the one camera of CameraSetup: the camera pair's configuration, the
// tiny-bypass capability, the stream crop, stabilisation, and the smile
// settings (the framework database's flags and the host's scene list).
#include "sim/host/SimHost.h"
#include "tools/kivnode-sim/Scenario.h"

namespace KivNodeSim {

void PublishPhoneSetup(KivSim::SimHost& host, const Scenario& scenario);

// The scene list the host publishes for smile results: the scenario's, less
// the ones a fault drops, ended by -1.
std::vector<int32_t> SmileSceneList(const Scenario& scenario);

} // namespace KivNodeSim
