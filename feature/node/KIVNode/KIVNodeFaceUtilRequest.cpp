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

// The two request settings, handled by the same steps: where the corners sit
// and which messages name them.
struct RequestKind {
    uint32_t settingTag; // inner id of the setting read with the request
    uint32_t resultTag;  // inner id of the translated record published
    // Must not exceed kMaxRequestValues, because the copy loop in TranslateROIRequest writes this
    // many elements into a fixed local array.
    size_t values;       // values in the setting and in the published record
    size_t firstCorner;  // element of the setting's left; top, right, bottom follow
    const char* absent;
    const char* reverted;
    const char* sensor;
    const char* tiny;
    const char* revertFailed;
    const char* publishFailed;
};

constexpr size_t kMaxRequestValues = 8;

// The order matters: index 0 must stay the kind named by kTrackKind, and TranslateROIRequest runs
// over exactly two entries. The first kind has its corners in elements 2 to 5 of 8, the second in
// elements 0 to 3 of 5; the remaining elements are passed through.
const RequestKind kRequestKinds[] = {
    {0xC00201BBu, 0xC00201BDu, 8, 2, " AutoTrack-ConvertBack: can't get tryTrackObj",
     " AutoTrack-ConvertBack: tryTrackRect-revert_stabilization",
     " AutoTrack-ConvertBack: tryTrackRect-sensorDimension",
     " AutoTrack-ConvertBack: tryTrackRect-tinyDimension", " Failed to revert tryTrack ROI for EIS",
     " AutoTrack-ConvertBack: failed to get tryTrackObj"},
    {0xC00201BCu, 0xC00201BEu, 5, 0, " SOT-ConvertBack: can't get sotRegion.",
     " SOT-ConvertBack: sotRect-revert_stabilization", " SOT-ConvertBack: sotRect-sensorDimension",
     " SOT-ConvertBack: sotRect-tinyDimension", " Failed to revert SOT ROI for EIS",
     " SOT-ConvertBack: failed to get sotRegion"},
};
constexpr size_t kTrackKind = 0;

} // namespace

// Clamps in place with both ends allowed: with bounds 0 and 640, -5 becomes 0, 640 stays and 700
// becomes 640. Inverted bounds are logged and leave the value as it was.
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

// Takes the rectangle by value, so the caller's copy stays untouched, and returns each stage so
// that the caller can log them. The stages run opposite to publication: stabilization is undone
// first, then active array to sensor, then sensor to small image.
KIVNodeFaceUtil::TranslationSteps KIVNodeFaceUtil::TranslateToTinyDimen(CHIRectangle rect) const
{
    TranslationSteps steps{};
    // Only the exact value 1 in either setting counts as enabled. revertApplied has a meaning only
    // when revertTried is set.
    steps.revertTried = (m_eisEnabled == 1 || m_previewEISCorrection == 1);
    if (steps.revertTried) {
        steps.revertApplied = RoiMath::RevertStabilization(rect, m_marginRatio.x, m_marginRatio.y,
                                                           m_activeArrayWidth, m_activeArrayHeight);
    }
    // A failed revert does not stop the translation; the later stages go on from whatever the
    // rectangle holds now.
    steps.reverted = rect;
    steps.sensor   = RoiMath::ScaleOutOf(steps.reverted, m_camifMap, m_sensorWidth, m_sensorHeight);
    steps.tiny     = RoiMath::ScaleOutOf(steps.sensor, m_inputFrameMap, m_currFrameWidth, m_currFrameHeight);
    return steps;
}

RoiRegion KIVNodeFaceUtil::FitToSmallImage(const CHIRectangle& rect) const
{
    // Right and bottom are summed before any clamping, so cutting off the left edge does not shift
    // the right one. In a 640-wide image, left -20 with width 100 gives 0 to 80, and left 700 with
    // width 50 collapses to 640 and 640.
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

    // A setting that is absent publishes nothing and counts as success.
    CDKResult results[2] = {CDKResultSuccess, CDKResultSuccess};
    for (size_t i = 0; i < 2; ++i) {
        const RequestKind& kind = kRequestKinds[i];
        const uint32_t hostTag  = HostTagId(kind.settingTag);
        // Every value is read: the corners and the ones carried over.
        const auto* setting =
            static_cast<const int64_t*>(GetDataList(0, hostTag | ChiTagSessionPoolFlag, kind.values));
        if (setting == nullptr) {
            KIV_LOG_VERBOSE("%s", kind.absent);
            continue;
        }
        const int64_t* corners = setting + kind.firstCorner;
        if (i == kTrackKind) {
            KIV_LOG_VERBOSE(" AutoTrack-ConvertBack: m_requestId = %d, Origin: [(%d, %d), (%d, %d)]",
                            static_cast<int>(m_requestId), AsLog(corners[0]), AsLog(corners[1]),
                            AsLog(corners[2]), AsLog(corners[3]));
        } else {
            KIV_LOG_VERBOSE(" SOT-ConvertBack: m_requestId = %d, sotRegion: [(%d, %d), (%d, %d)], "
                            "sotRegionMetaTag = 0x%u",
                            static_cast<int>(m_requestId), AsLog(corners[0]), AsLog(corners[1]),
                            AsLog(corners[2]), AsLog(corners[3]), hostTag);
        }
        const CHIRectangle rect{static_cast<int32_t>(corners[0]), static_cast<int32_t>(corners[1]),
                                RoiMath::Sub64To32(corners[2], corners[0]),
                                RoiMath::Sub64To32(corners[3], corners[1])};
        const TranslationSteps steps = TranslateToTinyDimen(rect);
        if (steps.revertTried) {
            KIV_LOG_VERBOSE("%s: [(%d, %d), (%dx%d)]", kind.reverted, steps.reverted.left, steps.reverted.top,
                            steps.reverted.width, steps.reverted.height);
            if (!steps.revertApplied) {
                KIV_LOG_ERROR("%s, result = %d", kind.revertFailed, CDKResultEInvalidArg);
            }
        }
        KIV_LOG_VERBOSE("%s: [(%d, %d), (%dx%d)]", kind.sensor, steps.sensor.left, steps.sensor.top,
                        steps.sensor.width, steps.sensor.height);
        KIV_LOG_VERBOSE("%s: [(%d, %d), (%dx%d)]", kind.tiny, steps.tiny.left, steps.tiny.top,
                        steps.tiny.width, steps.tiny.height);
        const RoiRegion region = FitToSmallImage(steps.tiny);

        // The carried-over values as they came, the corners translated.
        int64_t values[kMaxRequestValues] = {};
        for (size_t v = 0; v < kind.values; ++v) {
            values[v] = setting[v];
        }
        values[kind.firstCorner]     = region.left;
        values[kind.firstCorner + 1] = region.top;
        values[kind.firstCorner + 2] = region.right;
        values[kind.firstCorner + 3] = region.bottom;
        results[i] = SetUserChosenData(values, static_cast<int>(kind.values), kind.resultTag);
        if (results[i] != CDKResultSuccess) {
            KIV_LOG_ERROR("%s", kind.publishFailed);
        }
    }
    return (results[kTrackKind] != CDKResultSuccess) ? results[kTrackKind] : results[1];
}

} // namespace Node
} // namespace Adapter
} // namespace Kiv
