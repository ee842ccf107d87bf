#pragma once
// Every vendor tag the node and its region service look up by name. The host
// numbers a tag once, when it registers it, so each node asks for each id at
// most once (HostSession) and a step that needs one names it here rather
// than spelling its section and name again.
#include <cstddef>
#include <cstdint>

namespace Kiv {
namespace Adapter {
namespace Node {

enum class HostTag : uint8_t {
    kPhysicalCameraConfigs,
    kMetadataOwner,
    kMultiCameraIds,
    kMasterCamera,
    kLowPowerMode,
    kActiveCameraMask,
    kOpticalZoom,
    kCropRegions,
    kFlashSnapshot,
    kFrameType,
    kSwitchCameraFlag,
    kSceneMode,
    kEnableDissolve,
    kEnableMagicMoment,
    kFdActiveArrayBoundary,
    kSlaveCameraId,
    kTimeIndex,
    kUrgentCapSkip,
    kJpegFileName,
    kEnableAfMotionTrack,
    kAfMotionTrackInfo,
    kThumbnailUsePreviewFrame,
    kSupportStreamGetOis,
    kSupportQvSEFaceAlgoSceneInfo,
    kSupportTinyBypass,
    kSensorModeInfo,
    kCc13Info,
    kIpeGammaPreOutput,
    kQtimerTimestamp,
    kEisLookaheadRequestedMargin,
    kIfeAppliedCrop,
    kEisEnabled,
    kEisStabilizationMargins,
    kEisAdditionalCropOffset,
    kEnableStreamCrop,
    kStreamCropInfo,
    kCount
};

struct HostTagName {
    const char* section;
    const char* tag;
};

// Section and tag name of each HostTag, in enumeration order.
constexpr HostTagName kHostTagNames[] = {
    {"com.qti.chi.cameraconfiguration", "PhysicalCameraConfigs"},
    {"com.qti.chi.metadataOwnerInfo", "MetadataOwner"},
    {"com.qti.chi.multicamerainfo", "MultiCameraIds"},
    {"com.qti.chi.multicamerainfo", "MasterCamera"},
    {"com.qti.chi.multicamerainfo", "LowPowerMode"},
    {"com.qti.chi.multicamerainfo", "ActiveCameraMask"},
    {"com.qti.chi.multicameraoutputmetadata", "OutputMetadataOpticalZoom"},
    {"com.qti.cropregions", "crop_regions"},
    {"com.qti.stats_control", "is_flash_snapshot"},
    {"com.zentavo.capture.metadata", "FrameType"},
    {"com.zentavo.capture.metadata", "SATSwitchCameraFlag"},
    {"com.zentavo.capture.metadata", "cameraSceneMode"},
    {"com.zentavo.capture.metadata", "enableDissolve"},
    {"com.zentavo.capture.metadata", "enableMagicMoment"},
    {"com.zentavo.capture.metadata", "fdActiveArrayBoundary"},
    {"com.zentavo.capture.metadata", "slaveCameraId"},
    {"com.zentavo.capture.metadata", "timeIndex"},
    {"com.zentavo.capture.metadata", "urgentcap-skip"},
    {"com.zentavo.capture.metadata", "zq-jpeg-filename"},
    {"com.zentavo.capture.metadata", "enableAfMotionTrack"},
    {"com.zentavo.capture.metadata", "afMotionTrackInfo"},
    {"com.zentavo.device.capabilities", "isThumbnailUsePreviewFrame"},
    {"com.zentavo.device.capabilities", "supporStreamGetOIS"},
    {"com.zentavo.device.capabilities", "supportQvSEFaceAlgoSceneInfo"},
    {"com.zentavo.device.capabilities", "supportTinyBypass"},
    {"org.codeaurora.qcamera3.sensor_meta_data", "sensor_mode_info"},
    {"org.quic.camera.cc13info", "CC13Info"},
    {"org.quic.camera.ipegammapreoutput", "IPEGammaPreOutput"},
    {"org.quic.camera.qtimer", "timestamp"},
    {"org.quic.camera.eislookahead", "RequestedMargin"},
    {"org.quic.camera.ifecropinfo", "AppliedCrop"},
    {"org.quic.camera.eisrealtime", "Enabled"},
    {"org.quic.camera.eisrealtime", "StabilizationMargins"},
    {"org.quic.camera.eisrealtime", "AdditionalCropOffset"},
    {"com.qti.camera.streamCropInfo", "EnableStreamCrop"},
    {"com.qti.camera.streamCropInfo", "StreamCropInfo"},
};
static_assert(sizeof(kHostTagNames) / sizeof(kHostTagNames[0]) == static_cast<size_t>(HostTag::kCount),
              "one name for every host tag");

constexpr const HostTagName& NameOf(HostTag tag)
{
    return kHostTagNames[static_cast<size_t>(tag)];
}

} // namespace Node
} // namespace Adapter
} // namespace Kiv
