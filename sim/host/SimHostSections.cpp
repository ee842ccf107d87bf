#include "sim/host/SimHostSections.h"

#include "platform/chi/ChiCameraConfig.h"

namespace KivSim {

namespace {

using Def = SimVendorTagRegistry::TagDefinition;

// One row of the host table. The name points at a string literal, so rows need no ownership of it.
struct HostSection {
    const char* name;
    std::vector<Def> tags;
};

// Sizes follow the records nodes read out of these tags: 8 + 9 camera
// configurations of 984 bytes, the 632-byte sensor mode record, crop windows
// read at bytes 16 to 31 or 32 to 47, and so on.
const std::vector<HostSection>& HostSections()
{
    static const std::vector<HostSection> sections = {
        {"com.qti.chi.cameraconfiguration",
         {{"PhysicalCameraConfigs", ChiTagTypeByte, ChiPhysicalCameraConfigsLayout::kMaxSize}}},
        {"com.qti.chi.multicamerainfo",
         {{"MultiCameraIds", ChiTagTypeInt32, 2},
          {"MasterCamera", ChiTagTypeInt32, 1},
          {"LowPowerMode", ChiTagTypeInt32, 2},
          {"ActiveCameraMask", ChiTagTypeInt32, 1}}},
        {"com.qti.chi.multicameraoutputmetadata", {{"OutputMetadataOpticalZoom", ChiTagTypeByte, 64}}},
        {"com.qti.chi.metadataOwnerInfo", {{"MetadataOwner", ChiTagTypeInt32, 1}}},
        {"com.qti.cropregions", {{"crop_regions", ChiTagTypeInt32, 12}}},
        {"com.qti.stats_control", {{"is_flash_snapshot", ChiTagTypeInt32, 1}}},
        {"com.qti.camera.streamCropInfo",
         {{"EnableStreamCrop", ChiTagTypeInt32, 1}, {"StreamCropInfo", ChiTagTypeInt32, 8}}},
        {"org.quic.camera.ifecropinfo", {{"AppliedCrop", ChiTagTypeInt32, 12}}},
        {"org.quic.camera.eisrealtime",
         {{"Enabled", ChiTagTypeInt32, 1},
          {"StabilizationMargins", ChiTagTypeInt32, 2},
          {"AdditionalCropOffset", ChiTagTypeInt32, 2}}},
        {"org.quic.camera.eislookahead", {{"RequestedMargin", ChiTagTypeFloat, 2}}},
        {"org.quic.camera.qtimer", {{"timestamp", ChiTagTypeInt64, 1}}},
        {"org.quic.camera.cc13info", {{"CC13Info", ChiTagTypeByte, 256}}},
        {"org.quic.camera.ipegammapreoutput", {{"IPEGammaPreOutput", ChiTagTypeByte, 256}}},
        {"org.codeaurora.qcamera3.sensor_meta_data",
         {{"sensor_mode_info", ChiTagTypeByte, ChiSensorModeInfoLayout::kSize}}},
    };
    return sections;
}

} // namespace

const std::vector<SimHalSection>& HalPrivateSections()
{
    // Callers get a reference to this one table, which stays valid for the rest of the program.
    // The tagCount of a row includes its first tag.
    static const std::vector<SimHalSection> sections = {
        {"HAL_PRIVATE_CAPABILITIES", "HAL_PRIVATE_DEVICE_CAMERA_ID", 86},
        {"HAL_PRIVATE_MULTI_CAPABILITIES", "HAL_PRIVATE_LOGICAL_MULTI_CAMERA_PHYSICAL_DEVICE_IDS", 2},
        {"HAL_PRIVATE_LEGACY_CAPABILITIES", "HAL_PRIVATE_AVAILABLE_SENSOR_SEAMLESS_CROP_SIZES", 318},
        {"HAL_REPROCESS_PRIVATE_CAPABILITIES", "HAL_REPROCESS_PRIVATE_SEAMLESS_DYNAMIC_SWITCH_SUPPORTED", 17},
        {"HAL_VIDEO_PRIVATE_CAPABILITIES", "HAL_PRIVATE_SENSOR_60FPS_NOT_SUPPORTED", 22},
        {"GRAPH_PRIVATE_CAPABILITIES", "GRAPH_PRIVATE_CAPABILITIES_SUPPORT_PREVIEW", 10},
        {"PP_PRIVATE_CAPABILITIES", "PP_PRIVATE_CAPABILITIES_START", 10},
        {"HAL_PRIVATE_METADATA", "HAL_PRIVATE_CAMERA_SCENE_MODE", 77},
        {"HAL_PRIVATE_MULTI_METADATA", "HAL_PRIVATE_DORN_MULTI_CAM_BACK_GROUND_CAMERAS", 84},
        {"HAL_PRIVATE_LEGACY_METADATA", "HAL_PRIVATE_ALGO_BASE_EXPO_TIME", 177},
        {"HAL_REPROCESS_PRIVATE_METADATA", "HAL_REPROCESS_PRIVATE_CAPTURE_TRIGGER", 26},
        {"HAL_VIDEO_PRIVATE_METADATA", "HAL_PRIVATE_4K_VIDEO_MODE", 26},
        {"GRAPH_PRIVATE_METADATA", "HAL_PRIVATE_IMAGE_PROCESS_MODE", 19},
        {"PP_PRIVATE_METADATA", "PP_PRIVATE_METADATA_START", 39},
        {"PP_REPROCESS_PRIVATE_METADATA", "PP_REPROCESS_PRIVATE_CAPTURE_REQUEST_INFO", 14},
    };
    return sections;
}

void RegisterHostSections(SimVendorTagRegistry& registry)
{
    // Host and HAL sections go in under different component names, which keeps the two groups
    // apart in the registry calls.
    for (const HostSection& section : HostSections()) {
        registry.AddSection(kSimHostComponent, section.name, section.tags);
    }
    for (const SimHalSection& section : HalPrivateSections()) {
        // A new list for each section, so no tags carry over from the one before.
        std::vector<Def> tags;
        // The first tag has a name of its own and is added outside the loop, which therefore
        // starts at 1.
        tags.push_back({section.firstTag, ChiTagTypeByte, 1});
        for (uint32_t i = 1; i < section.tagCount; ++i) {
            // The number is the tag's distance from the first tag. PP_PRIVATE_CAPABILITIES with a
            // count of 10 gets PP_PRIVATE_CAPABILITIES_START, then PP_PRIVATE_CAPABILITIES_1 to
            // PP_PRIVATE_CAPABILITIES_9.
            tags.push_back({std::string(section.name) + "_" + std::to_string(i), ChiTagTypeByte, 1});
        }
        registry.AddSection(kSimHalComponent, section.name, tags);
    }
}

} // namespace KivSim
