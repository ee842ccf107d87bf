/*
 * Puts into the simulated host and the framework database what a phone-like scenario needs in
 * place before its session starts. A camera pair's values go in only for a dual rig, while the
 * stabilisation and smile steps look at the scenario themselves and write nothing when their part
 * is switched off. The values travel as pool tags, as usecase properties, or as bytes in the
 * database of the scenario's camera.
 */
#include "tools/kivnode-sim/PhoneSetup.h"

#include <algorithm>
#include <cmath>

#include "sim/framework/SimFramework.h"
#include "sim/host/SimCameraConfigs.h"
#include "sim/host/SimCameraFrame.h"
#include "sim/host/SimDualCamera.h"

namespace KivNodeSim {
namespace {

constexpr const char* kCapabilities = "com.zentavo.device.capabilities";
constexpr const char* kEisRealtime  = "org.quic.camera.eisrealtime";
// Full length of the published list, counting its -1 and the zeros after it, so the tag has one
// size for every scenario: 109 values of four bytes, 436 in all.
constexpr uint32_t kSceneListLength = 109;
// Framework database keys of the smile decision (the tags' inner ids).
constexpr uint32_t kCameraFlagKey  = 0xc0000038;
constexpr uint32_t kCamera2FlagKey = 0xc0000039;
constexpr uint32_t kSmileModeKey   = 0xc002000f;

void PublishStabilisation(KivSim::SimHost& host, const Scenario& s)
{
    const Stabilisation& eis = s.eis;
    if (!eis.enabled) {
        return;
    }
    // Only one stabiliser's values are published, since this branch returns before the realtime
    // tags are set. The margins stay ratios here: 0.1 is handed on as 0.1.
    if (eis.lookAhead) {
        // The preview path is cropped for the look-ahead stabiliser, which
        // reports its margins as ratios.
        const int32_t corrected = 1;
        host.SetUsecaseProperty("UsecasePreviewPathEISCorrection", &corrected, sizeof(corrected));
        const float margins[2] = {static_cast<float>(eis.marginX), static_cast<float>(eis.marginY)};
        host.SetTagValue("org.quic.camera.eislookahead", "RequestedMargin", ChiTagUsecasePoolFlag, 0, margins,
                         sizeof(margins));
        return;
    }
    // The realtime stabiliser reports its margins in pixels of the IFE's full
    // path, which here is the sensor output.
    const uint32_t enabled    = 1;
    // The ratio is scaled by the sensor size and rounded to the nearest pixel: 0.1 of a width of
    // 4000 gives 400.
    const uint32_t margins[2] = {static_cast<uint32_t>(std::lround(eis.marginX * s.sensor.width)),
                                 static_cast<uint32_t>(std::lround(eis.marginY * s.sensor.height))};
    const uint32_t offset[2]  = {0, 0};
    host.SetTagValue(kEisRealtime, "Enabled", ChiTagUsecasePoolFlag, 0, &enabled, sizeof(enabled));
    host.SetTagValue(kEisRealtime, "StabilizationMargins", ChiTagUsecasePoolFlag, 0, margins,
                     sizeof(margins));
    host.SetTagValue(kEisRealtime, "AdditionalCropOffset", ChiTagUsecasePoolFlag, 0, offset, sizeof(offset));
    const uint32_t ifeOutput[6] = {1, 0, s.sensor.width, s.sensor.height, 0, 0};
    host.SetUsecaseProperty("UsecaseIFEOutputResolution", ifeOutput, sizeof(ifeOutput));
}

void PublishSmileSettings(KivSim::SimHost& host, const Scenario& s)
{
    if (!s.smile.detection) {
        return;
    }
    std::shared_ptr<KivSim::SimDatabase> database =
        KivSim::SimFramework::Database(static_cast<int32_t>(s.cameraId));
    database->SetByteValue(kCameraFlagKey, 1);
    database->SetByteValue(kCamera2FlagKey, 0);
    database->SetByteValue(kSmileModeKey, 1);
    const std::vector<int32_t> scenes = SmileSceneList(s);
    host.SetTagValue(kCapabilities, "supportQvSEFaceAlgoSceneInfo", ChiTagStaticPoolFlag, 0, scenes.data(),
                     scenes.size() * sizeof(int32_t));
}

} // namespace

std::vector<int32_t> SmileSceneList(const Scenario& s)
{
    const std::vector<int32_t>& dropped = s.faults.smileScenesDropped;
    std::vector<int32_t> list;
    for (int32_t mode : s.smile.scenes) {
        // The added one keeps a place for the end mark: a scene is taken while 107 are held,
        // making 108, and refused from then on.
        if (std::find(dropped.begin(), dropped.end(), mode) == dropped.end() &&
            list.size() + 1 < kSceneListLength) {
            list.push_back(mode);
        }
    }
    list.push_back(-1);
    // This only pads and never cuts off the -1: scenes 3, 5 and 7 with 5 dropped give 3, 7, -1 and
    // then 106 zeros.
    list.resize(kSceneListLength, 0);
    return list;
}

void PublishPhoneSetup(KivSim::SimHost& host, const Scenario& s)
{
    if (s.cameras == CameraRig::Dual) {
        KivSim::PublishPhysicalCameraConfigs(
            host, KivSim::PhysicalCameraConfigsValue(KivSim::SimDualCamera::Entries()),
            {ChiTagUsecasePoolFlag, ChiTagSessionPoolFlag});
        // The small image of the camera that is not the master is bypassed.
        const uint8_t tinyBypass = 1;
        host.SetTagValue(kCapabilities, "supportTinyBypass", ChiTagStaticPoolFlag, 0, &tinyBypass,
                         sizeof(tinyBypass));
        KivSim::PublishStreamCropEnabled(host, true);
    }
    PublishStabilisation(host, s);
    PublishSmileSettings(host, s);
}

} // namespace KivNodeSim
