#pragma once
// Inner ids of the framework results that the per-request publication treats
// by name, all in "com.zentavo.capture.metadata".
#include <cstdint>

namespace Kiv {
namespace Adapter {
namespace Node {
namespace ResultTag {

constexpr uint32_t kFaceInfos             = 0xc000000b; // "zqFaceInfos", the packed smile value
constexpr uint32_t kFaceRects             = 0xc0000010; // "orlixFaceRects"
constexpr uint32_t kEisOffset             = 0xc0000086; // "preview_eis_offset"
constexpr uint32_t kFaceEulerAngles       = 0xc0000104; // "orlixFaceEulerAngles"
constexpr uint32_t kFaceRolls             = 0xc0000105; // "orlixFaceRolls"
constexpr uint32_t kFacePortrait          = 0xc0000106; // "orlixFacePortrait"
constexpr uint32_t kAutoTrackInfo         = 0xc00201b5; // "autoTrackInfos"
constexpr uint32_t kAutoTrackSot          = 0xc00201b7; // "autoTrackSotInfo"
constexpr uint32_t kHumanBody             = 0xc00201b8; // "humanBodyInfo"
constexpr uint32_t kAfInfo                = 0xc00201bf; // "autoTrackAFInfoEvent"
constexpr uint32_t kAfInfoV2              = 0xc00201c0; // "autoTrackAFInfoEventV2"
constexpr uint32_t kMagicMomentTimestamp  = 0xc0040014; // "magicMomentTimestamp"
constexpr uint32_t kMagicMomentFirstFrame = 0xc0040015; // "magicMomentVideoFirstFrame"
constexpr uint32_t kMagicMomentLevel0     = 0xc0040016; // "magicMoment.sences.level0"
constexpr uint32_t kLivePhotoDetection    = 0xc004001d; // "livePhotoDetection"

} // namespace ResultTag
} // namespace Node
} // namespace Adapter
} // namespace Kiv
