// KIVNodeFaceUtil: rectangles between the small image, the sensor output
// and the active array, with the per-request reads they depend on (input
// frame map, stabilisation state and margins, preview boundary).
#include <atomic>
#include <cinttypes>

#include "feature/node/KIVNode/KIVNodeFaceUtil.h"
#include "feature/node/KIVNode/KIVNodeLog.h"
#include "feature/node/KIVNode/RoiMath.h"
#include "platform/chi/ChiRecord.h"

namespace Kiv {
namespace Adapter {
namespace Node {
namespace {

constexpr size_t kStreamCropMapOffset  = 16;
constexpr size_t kAppliedCropMapOffset = 32;

// The flagged id of "Enabled", shared by every node of the process. 0 until
// the first successful location; the flag bit keeps a located id non-zero.
std::atomic<uint32_t> g_eisEnabledTag{0};

using ChiRecord::LoadAt;
using ChiRecord::U32At;

} // namespace

CDKResult KIVNodeFaceUtil::GetInputFrameMap()
{
    uint32_t tag           = 0;
    const void* enableData = nullptr;
    if (QueryVendorTagLocation(HostTag::kEnableStreamCrop, &tag) == CDKResultSuccess) {
        enableData = GetMetaData(0, tag | ChiTagUsecasePoolFlag, 1);
    }
    if (enableData != nullptr && U32At(enableData, 0) == 1) {
        KIV_LOG_VERBOSE(" Read input frame map from StreamCropInfo");
        if (QueryVendorTagLocation(HostTag::kStreamCropInfo, &tag) != CDKResultSuccess) {
            KIV_LOG_ERROR(" Failed in getting vendortag location StreamCropInfo");
            return CDKResultEFailed;
        }
        const void* crop = GetPSMetaData(m_requestId, tag, kStreamCropMapOffset / sizeof(int32_t) + 4);
        if (crop == nullptr) {
            KIV_LOG_ERROR(" Failed in getting StreamCropInfo data");
            return CDKResultEFailed;
        }
        m_inputFrameMap = LoadAt<CHIRectangle>(crop, kStreamCropMapOffset);
    } else {
        KIV_LOG_VERBOSE(" Read input frame map from AppliedCrop");
        const CDKResult result = QueryVendorTagLocation(HostTag::kIfeAppliedCrop, &tag);
        if (result != CDKResultSuccess) {
            KIV_LOG_ERROR(" getting IFE CropInfo vendor tag location %d", result);
            return result;
        }
        const void* crop = GetDataList(m_requestId, tag, kAppliedCropMapOffset / sizeof(int32_t) + 4);
        if (crop == nullptr) {
            return CDKResultEFailed;
        }
        m_inputFrameMap = LoadAt<CHIRectangle>(crop, kAppliedCropMapOffset);
        KIV_LOG_VERBOSE(" org.quic.camera.ifecropinfo AppliedCrop result = %d", CDKResultSuccess);
    }
    m_inputFrameMap = RoiMath::FitToAspect(m_inputFrameMap, m_currFrameWidth, m_currFrameHeight);
    KIV_LOG_VERBOSE(" ReqId[%llu] InputFrameMap [(%d %d), %d, %d], result = %d", AsLog(m_requestId),
                    m_inputFrameMap.left, m_inputFrameMap.top, m_inputFrameMap.width, m_inputFrameMap.height,
                    CDKResultSuccess);
    return CDKResultSuccess;
}

// Rewrites the rectangles in place and keeps their number and order, which the publishing methods
// rely on when they store each one back in its slot. The frame map is read again on every call
// because it belongs to the current request. If that read fails, the rectangles stay in
// small-image coordinates.
CDKResult KIVNodeFaceUtil::ConvertFromTinyDimenToSensorDimen(std::vector<CHIRectangle>& rects)
{
    const CDKResult result = GetInputFrameMap();
    if (result != CDKResultSuccess) {
        KIV_LOG_ERROR(" GetInputFrameMap fail: %d", result);
        return result;
    }
    KIV_LOG_DEBUG(" Convert-Param: ReqId[%llu], object count %d, cameraId = %d, sensorDimen = (%d, %d), "
                  "CurrFrameDimen = (%d, %d), inputFrameMap = [(%d, %d), %dx%d]",
                  AsLog(m_requestId), static_cast<int>(rects.size()), m_cameraId, m_sensorWidth,
                  m_sensorHeight, m_currFrameWidth, m_currFrameHeight, m_inputFrameMap.left,
                  m_inputFrameMap.top, m_inputFrameMap.width, m_inputFrameMap.height);
    for (size_t i = 0; i < rects.size(); ++i) {
        const CHIRectangle old = rects[i];
        // The sensor size is only a gate here; the scaling runs from the small-image size into
        // m_inputFrameMap. While either dimension is 0, the rectangles pass through unchanged and
        // the call still reports success.
        if (m_sensorWidth != 0 && m_sensorHeight != 0) {
            rects[i] = RoiMath::ScaleInto(old, m_currFrameWidth, m_currFrameHeight, m_inputFrameMap);
        }
        KIV_LOG_DEBUG(
            " Rect[%d]: CurrentFrameDimension [(%d, %d), %dx%d] to ReferenceDimension [(%d, %d), %dx%d]",
            static_cast<int>(i), old.left, old.top, old.width, old.height, rects[i].left, rects[i].top,
            rects[i].width, rects[i].height);
    }
    return CDKResultSuccess;
}

void KIVNodeFaceUtil::IsEISEnabled()
{
    uint32_t flaggedTag = g_eisEnabledTag.load(std::memory_order_acquire);
    if (flaggedTag == 0) {
        uint32_t tag           = 0;
        const CDKResult result = QueryVendorTagLocation(HostTag::kEisEnabled, &tag);
        if (result != CDKResultSuccess) {
            KIV_LOG_ERROR(" getting eisrealtime.Enabled vendor tag location %d", result);
            m_eisEnabled = 0;
            return;
        }
        // Two nodes may locate at once; the first one's id stays for all.
        uint32_t expected = 0;
        flaggedTag        = tag | ChiTagUsecasePoolFlag;
        if (!g_eisEnabledTag.compare_exchange_strong(expected, flaggedTag, std::memory_order_acq_rel)) {
            flaggedTag = expected;
        }
    }
    const void* data = GetDataList(0, flaggedTag, 1);
    m_eisEnabled     = (data != nullptr) ? *static_cast<const uint8_t*>(data) : 0;
    KIV_LOG_VERBOSE(" eisEnabled: %d", m_eisEnabled);
}

void KIVNodeFaceUtil::IsPreviewEISCorrectionEnabled()
{
    const void* data = GetUsecaseProperty("UsecasePreviewPathEISCorrection", 1);
    if (data != nullptr) {
        m_previewEISCorrection = U32At(data, 0);
    } else {
        KIV_LOG_WARN(" PropertyIDUsecasePreviewPathEIS3Correction is not published Titan");
    }
    KIV_LOG_VERBOSE(" node Crop on preview path using EIS is enabled %d", m_previewEISCorrection);
}

CDKResult KIVNodeFaceUtil::GetImageStabilizationMarginRatio()
{
    const struct {
        HostTag tag;
        const char* failure;
    } locations[] = {
        {HostTag::kEisEnabled, " getting eisrealtime.Enabled vendor tag location "},
        {HostTag::kEisStabilizationMargins, " getting eisrealtime.StabilizationMargins vendor tag location "},
        {HostTag::kEisAdditionalCropOffset, " getting eisrealtime.AdditionalCropOffset vendor tag location "},
    };
    uint32_t tags[3] = {};
    for (size_t i = 0; i < 3; ++i) {
        const CDKResult result = QueryVendorTagLocation(locations[i].tag, &tags[i]);
        if (result != CDKResultSuccess) {
            KIV_LOG_ERROR("%s%d", locations[i].failure, result);
            return result;
        }
    }
    const uint32_t enabledTag = tags[0];
    const uint32_t marginTag  = tags[1];
    const uint32_t offsetTag  = tags[2];

    CDKResult error       = CDKResultSuccess;
    const void* ifeOutput = GetUsecaseProperty("UsecaseIFEOutputResolution", 6);
    if (ifeOutput != nullptr) {
        KIV_LOG_VERBOSE(
            " IFE FullPath(Enabled: %d Dimension(%d x %d))DisplayFullPath(Enabled: %d Dimension(%d x %d))",
            U32At(ifeOutput, 0), U32At(ifeOutput, 2), U32At(ifeOutput, 3), U32At(ifeOutput, 1),
            U32At(ifeOutput, 4), U32At(ifeOutput, 5));
    } else {
        KIV_LOG_ERROR(" IFE output resolution is null");
        error = CDKResultEInvalidPointer;
    }

    uint32_t enabled         = 0;
    const void* enabledValue = GetDataList(0, enabledTag | ChiTagUsecasePoolFlag, 1);
    if (enabledValue != nullptr) {
        enabled = U32At(enabledValue, 0);
        KIV_LOG_VERBOSE(" eisEnabled: %d", enabled);
    } else {
        KIV_LOG_ERROR(" EIS enable setting is null");
        error = CDKResultEInvalidPointer;
    }

    const void* margins = GetDataList(0, marginTag | ChiTagUsecasePoolFlag, 2);
    if (margins != nullptr) {
        KIV_LOG_VERBOSE(" The published EIS stabilization margin: (%u x %u)", U32At(margins, 0),
                        U32At(margins, 1));
    } else {
        KIV_LOG_ERROR(" The published EIS Stabilization Margin is null");
        error = CDKResultEInvalidPointer;
    }

    const void* offset = GetDataList(0, offsetTag | ChiTagUsecasePoolFlag, 2);
    if (offset == nullptr) {
        KIV_LOG_ERROR(" The published EIS additional crop offset is null");
        return CDKResultEInvalidPointer;
    }
    KIV_LOG_VERBOSE(" The published EIS additional crop offset: (%u x %u)", U32At(offset, 0),
                    U32At(offset, 1));

    if (ifeOutput != nullptr && error == CDKResultSuccess && enabled == 1) {
        const uint32_t evenMask = ~1u;
        const uint32_t marginW  = (U32At(margins, 0) & evenMask) + (U32At(offset, 0) & evenMask);
        const uint32_t marginH  = (U32At(margins, 1) & evenMask) + (U32At(offset, 1) & evenMask);
        KIV_LOG_VERBOSE(
            " CameraId(%d) EIS margin as the sum of the published margin andadditional crop offset: "
            "(%u x %u)",
            m_cameraId, marginW, marginH);
        const bool display      = U32At(ifeOutput, 1) != 0;
        const uint32_t referenW = display ? U32At(ifeOutput, 4) : U32At(ifeOutput, 2);
        const uint32_t referenH = display ? U32At(ifeOutput, 5) : U32At(ifeOutput, 3);
        m_marginRatio.x         = RoiMath::ToFloat(marginW) / RoiMath::ToFloat(referenW);
        m_marginRatio.y         = RoiMath::ToFloat(marginH) / RoiMath::ToFloat(referenH);
        KIV_LOG_INFO(" CameraId(%d) EIS margin ratio: (%f x %f)", m_cameraId, m_marginRatio.x,
                     m_marginRatio.y);
        return CDKResultSuccess;
    }
    return error;
}

void KIVNodeFaceUtil::GetEISEnableAndMarginRatio()
{
    CDKResult result = CDKResultSuccess;
    if (m_eisEnabled == 1 && (m_marginRatio.x < 0.0f || m_marginRatio.y < 0.0f)) {
        result = GetImageStabilizationMarginRatio();
        if (result == CDKResultSuccess) {
            m_marginRatio.y = m_marginRatio.x;
            KIV_LOG_VERBOSE(" EIS-Margin ratio (%f, %f)", m_marginRatio.x, m_marginRatio.y);
        } else {
            KIV_LOG_ERROR(" EIS-Margin: Failed to read EIS margin ratio, result = %d", result);
        }
    }
    if (m_previewEISCorrection == 1 && (m_marginRatio.x <= 0.0f || m_marginRatio.y <= 0.0f)) {
        uint32_t tag = 0;
        result       = QueryVendorTagLocation(HostTag::kEisLookaheadRequestedMargin, &tag);
        if (result != CDKResultSuccess) {
            KIV_LOG_ERROR(" getting eislookahead.RequestedMargin vendor tag location %d", result);
        } else {
            const void* margin = GetDataList(0, tag | ChiTagUsecasePoolFlag, 2);
            if (margin != nullptr) {
                (void)memcpy_s(&m_marginRatio.x, sizeof(float), margin, sizeof(float));
                (void)memcpy_s(&m_marginRatio.y, sizeof(float),
                               static_cast<const uint8_t*>(margin) + sizeof(float), sizeof(float));
                KIV_LOG_VERBOSE(" EIS3-MarginRatio(%f, %f)", m_marginRatio.x, m_marginRatio.y);
            } else {
                KIV_LOG_ERROR(" EIS3-Margin is NULL");
            }
        }
    }
    if (result != CDKResultSuccess) {
        KIV_LOG_ERROR(" Failed to get EIS or MarginRatio, result[%d]", result);
    }
}

// Scales in place from the sensor output into m_camifMap. The first three calls must keep their
// order, since the margin step decides by the two flags just refreshed. The margins do not alter
// the rectangles here; ConvertFromActiveArrayToSensorDimen uses them and the flags later without
// refreshing them. If either active-array dimension is 0, the rectangles stay as they are.
void KIVNodeFaceUtil::ConvertFromSensorDimenToActiveArray(std::vector<CHIRectangle>& rects)
{
    IsEISEnabled();
    IsPreviewEISCorrectionEnabled();
    GetEISEnableAndMarginRatio();
    KIV_LOG_VERBOSE(
        " Convert-Param: cameraId = %d, ActiveArray = (%d, %d), SensorDimen = (%d, %d), marginRatio = %f, "
        "CAMIFMap = [(%d, %d), %dx%d]",
        m_cameraId, m_activeArrayWidth, m_activeArrayHeight, m_sensorWidth, m_sensorHeight, m_marginRatio.x,
        m_camifMap.left, m_camifMap.top, m_camifMap.width, m_camifMap.height);
    for (size_t i = 0; i < rects.size(); ++i) {
        const CHIRectangle old = rects[i];
        if (m_activeArrayWidth != 0 && m_activeArrayHeight != 0) {
            rects[i] = RoiMath::ScaleInto(old, m_sensorWidth, m_sensorHeight, m_camifMap);
        }
        KIV_LOG_VERBOSE(" objectRect[%d]: SensorDimension [(%d, %d), %dx%d] to ActiveArray [(%d, %d), %dx%d]",
                        static_cast<int>(i), old.left, old.top, old.width, old.height, rects[i].left,
                        rects[i].top, rects[i].width, rects[i].height);
    }
}

// Works on its own copy of the rectangle. Stabilisation is reverted first, because that step is
// given the active-array size, and only then is the result scaled out of m_camifMap. A revert that
// does not apply is logged and the scaling goes on.
CHIRectangle KIVNodeFaceUtil::ConvertFromActiveArrayToSensorDimen(CHIRectangle rect)
{
    KIV_LOG_VERBOSE(" ConvertBack: activeArray before convert: [(%d, %d), (%dx%d)]", rect.left, rect.top,
                    rect.width, rect.height);
    if (m_eisEnabled == 1 || m_previewEISCorrection == 1) {
        const bool applied = RoiMath::RevertStabilization(rect, m_marginRatio.x, m_marginRatio.y,
                                                          m_activeArrayWidth, m_activeArrayHeight);
        KIV_LOG_VERBOSE(" ConvertBack: activeArray => RevertStabilization: [(%d, %d), (%dx%d)]", rect.left,
                        rect.top, rect.width, rect.height);
        if (!applied) {
            KIV_LOG_VERBOSE(" Failed to revert ROI for EIS, result = %d", CDKResultEInvalidArg);
        }
    }
    rect = RoiMath::ScaleOutOf(rect, m_camifMap, m_sensorWidth, m_sensorHeight);
    KIV_LOG_VERBOSE(" ConvertBack: activeArray => sensorDimension: [(%d, %d), (%dx%d)]", rect.left, rect.top,
                    rect.width, rect.height);
    return rect;
}

CDKResult KIVNodeFaceUtil::GetPreviewActiveArrayROI(RoiRegion& region)
{
    uint32_t tag = 0;
    if (QueryVendorTagLocation(HostTag::kFdActiveArrayBoundary, &tag) != CDKResultSuccess) {
        KIV_LOG_VERBOSE(" PreviewBoundary: No fdActiveArrayBoundary tag");
        return CDKResultEFailed;
    }
    const void* data =
        GetMetaData(m_requestId, tag | ChiTagInputPoolFlag, sizeof(RoiRegion) / sizeof(int32_t));
    if (data == nullptr) {
        KIV_LOG_VERBOSE(" PreviewBoundary: pData is NULL");
        return CDKResultEInvalidPointer;
    }
    (void)memcpy_s(&region, sizeof(region), data, sizeof(region));
    KIV_LOG_VERBOSE(" PreviewBoundary: frameNum = %d, get previewActiveArrayROI = [(%d, %d)(%d, %d)]",
                    static_cast<int>(m_requestId), region.left, region.top, region.right, region.bottom);
    return CDKResultSuccess;
}

void KIVNodeFaceUtil::PrintObjectROIInfo(const char* label, uint64_t requestId, uint32_t width,
                                         uint32_t height, const std::vector<CHIRectangle>& rects)
{
    KIV_LOG_VERBOSE(" ReqId[%llu] [%s] : Dimensions[%dx%d], numObj=%d", AsLog(requestId), label, width,
                    height, static_cast<int>(rects.size()));
    for (size_t i = 0; i < rects.size(); ++i) {
        const CHIRectangle& rect = rects[i];
        // Empty rectangles get no line but still count in numObj, and the index is the position in
        // the list. Of three rectangles with the second empty, the log shows numObj=3, object[0]
        // and object[2].
        if (rect.width != 0 && rect.height != 0) {
            KIV_LOG_VERBOSE(" ReqId[%llu] [%s] : object[%d] : [left, top, width, height] = [(%d, %d), %dx%d]",
                            AsLog(requestId), label, static_cast<int>(i), rect.left, rect.top, rect.width,
                            rect.height);
        }
    }
}

} // namespace Node
} // namespace Adapter
} // namespace Kiv
