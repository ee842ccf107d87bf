// KIVNodeFaceUtil: translation of the application's tracking requests from
// active-array coordinates back into the small image, published for the
// framework before it sees the request.
#include "feature/node/KIVNode/KIVNodeFaceUtil.h"
#include "feature/node/KIVNode/KIVNodeLog.h"
#include "feature/node/KIVNode/RoiMath.h"

namespace Kiv {
namespace Adapter {
namespace Node {
namespace {

constexpr uint32_t kTryTrackObjTag  = 0xC00201BBu;
constexpr uint32_t kSotRegionsTag   = 0xC00201BCu;
constexpr uint32_t kTryUserTrackTag = 0xC00201BDu;
constexpr uint32_t kSotUserTag      = 0xC00201BEu;
constexpr int kTrackValues          = 8;
constexpr int kSotValues            = 5;

int AsLog(int64_t value)
{
    return static_cast<int>(value);
}

} // namespace

void KIVNodeFaceUtil::AdjustToFitBoundary(int32_t& value, int32_t lower, int32_t upper)
{
    if (lower > upper) {
        KIV_LOG_ERROR(" Invalid boundary: Lower bound: %d is greater than Upper bound: %d", lower, upper);
        return;
    }
    if (value < lower) {
        value = lower;
    } else if (value > upper) {
        value = upper;
    }
}

RoiRegion KIVNodeFaceUtil::TranslateToTinyDimen(CHIRectangle rect, const TranslationMessages& messages)
{
    if (m_eisEnabled == 1 || m_previewEISCorrection == 1) {
        const bool applied = RoiMath::RevertStabilization(rect, m_marginRatio.x, m_marginRatio.y,
                                                          m_activeArrayWidth, m_activeArrayHeight);
        KIV_LOG_VERBOSE("%s: [(%d, %d), (%dx%d)]", messages.reverted, rect.left, rect.top, rect.width,
                        rect.height);
        if (!applied) {
            KIV_LOG_ERROR("%s, result = %d", messages.revertFailed, CDKResultEInvalidArg);
        }
    }
    rect = RoiMath::ScaleOutOf(rect, m_camifMap, m_sensorWidth, m_sensorHeight);
    KIV_LOG_VERBOSE("%s: [(%d, %d), (%dx%d)]", messages.sensor, rect.left, rect.top, rect.width, rect.height);
    rect = RoiMath::ScaleOutOf(rect, m_inputFrameMap, m_currFrameWidth, m_currFrameHeight);
    KIV_LOG_VERBOSE("%s: [(%d, %d), (%dx%d)]", messages.tiny, rect.left, rect.top, rect.width, rect.height);

    RoiRegion region{rect.left, rect.top, RoiMath::Add32(rect.left, rect.width),
                     RoiMath::Add32(rect.top, rect.height)};
    const int32_t width  = static_cast<int32_t>(m_currFrameWidth);
    const int32_t height = static_cast<int32_t>(m_currFrameHeight);
    AdjustToFitBoundary(region.left, 0, width);
    AdjustToFitBoundary(region.top, 0, height);
    AdjustToFitBoundary(region.right, 0, width);
    AdjustToFitBoundary(region.bottom, 0, height);
    return region;
}

CDKResult KIVNodeFaceUtil::TranslateROIRequest()
{
    KIV_LOG_VERBOSE(" AutoTrack-ConvertBack: enter %s()", "TranslateROIRequest");
    const bool master = IsMasterCamera();
    KIV_LOG_VERBOSE(" %s() AutoTrack-ConvertBack: isMasterCamera:%d", "TranslateROIRequest", master ? 1 : 0);
    if (!master) {
        KIV_LOG_VERBOSE(" %s() AutoTrack-ConvertBack: non master return !!!!", "TranslateROIRequest");
        return CDKResultSuccess;
    }

    CDKResult trackResult  = CDKResultSuccess;
    const uint32_t trackId = HostTagId(kTryTrackObjTag);
    const auto* track      = static_cast<const int64_t*>(GetDataList(0, trackId | ChiTagSessionPoolFlag));
    if (track == nullptr) {
        KIV_LOG_VERBOSE(" AutoTrack-ConvertBack: can't get tryTrackObj");
    } else {
        KIV_LOG_VERBOSE(" AutoTrack-ConvertBack: m_requestId = %d, Origin: [(%d, %d), (%d, %d)]",
                        static_cast<int>(m_requestId), AsLog(track[2]), AsLog(track[3]), AsLog(track[4]),
                        AsLog(track[5]));
        static const TranslationMessages kTrackMessages{
            " AutoTrack-ConvertBack: tryTrackRect-revert_stabilization",
            " AutoTrack-ConvertBack: tryTrackRect-sensorDimension",
            " AutoTrack-ConvertBack: tryTrackRect-tinyDimension", " Failed to revert tryTrack ROI for EIS"};
        const CHIRectangle rect{static_cast<int32_t>(track[2]), static_cast<int32_t>(track[3]),
                                RoiMath::Sub64To32(track[4], track[2]),
                                RoiMath::Sub64To32(track[5], track[3])};
        const RoiRegion region = TranslateToTinyDimen(rect, kTrackMessages);
        int64_t values[kTrackValues]{track[0],     track[1],      region.left, region.top,
                                     region.right, region.bottom, track[6],    track[7]};
        trackResult = SetUserChosenData(values, kTrackValues, kTryUserTrackTag);
        if (trackResult != CDKResultSuccess) {
            KIV_LOG_ERROR(" AutoTrack-ConvertBack: failed to get tryTrackObj");
        }
    }

    const uint32_t sotId = HostTagId(kSotRegionsTag);
    const auto* sot      = static_cast<const int64_t*>(GetDataList(0, sotId | ChiTagSessionPoolFlag));
    if (sot == nullptr) {
        KIV_LOG_VERBOSE(" SOT-ConvertBack: can't get sotRegion.");
        return trackResult;
    }
    KIV_LOG_VERBOSE(
        " SOT-ConvertBack: m_requestId = %d, sotRegion: [(%d, %d), (%d, %d)], sotRegionMetaTag = 0x%u",
        static_cast<int>(m_requestId), AsLog(sot[0]), AsLog(sot[1]), AsLog(sot[2]), AsLog(sot[3]), sotId);
    static const TranslationMessages kSotMessages{
        " SOT-ConvertBack: sotRect-revert_stabilization", " SOT-ConvertBack: sotRect-sensorDimension",
        " SOT-ConvertBack: sotRect-tinyDimension", " Failed to revert SOT ROI for EIS"};
    const CHIRectangle rect{static_cast<int32_t>(sot[0]), static_cast<int32_t>(sot[1]),
                            RoiMath::Sub64To32(sot[2], sot[0]), RoiMath::Sub64To32(sot[3], sot[1])};
    const RoiRegion region = TranslateToTinyDimen(rect, kSotMessages);
    int64_t values[kSotValues]{region.left, region.top, region.right, region.bottom, sot[4]};
    const CDKResult sotResult = SetUserChosenData(values, kSotValues, kSotUserTag);
    if (sotResult != CDKResultSuccess) {
        KIV_LOG_ERROR(" SOT-ConvertBack: failed to get sotRegion");
    }
    return (trackResult != CDKResultSuccess) ? trackResult : sotResult;
}

} // namespace Node
} // namespace Adapter
} // namespace Kiv
