// KIVNodeFaceUtil: publication of the auto-track and single-object-tracking
// records, with the smoothing of steady face boxes and the AF motion-track
// path that republishes the host's focus record.
#include <algorithm>
#include <cmath>

#include "feature/node/KIVNode/KIVNodeFaceUtil.h"
#include "feature/node/KIVNode/KIVNodeLog.h"
#include "feature/node/KIVNode/RoiMath.h"

namespace Kiv {
namespace Adapter {
namespace Node {
namespace {

constexpr uint32_t kAutoTrackInfoTag = 0xC00201B5u;
constexpr uint32_t kAutoTrackSotTag  = 0xC00201B7u;
constexpr uint32_t kZoomRatioTag     = 0x0801002Fu; // android.control.zoomRatio in the request's settings

// Auto-track record: n, then 90 objects of 16 values, then two more values.
constexpr size_t kAutoTrackValues = 1443;
constexpr int64_t kMaxObjects     = 90;
constexpr size_t kObjectFields    = 16;
// The first of the two trailing values: 1 + 90 * 16 = 1441, which leaves elements 1441 and 1442
// after the last object.
constexpr size_t kKeptElement     = 1441;
constexpr int64_t kFaceClass      = 1;
constexpr int64_t kAfMotionClass  = 8;
constexpr size_t kClassField      = 1;
// Both boxes are stored as left, top, right, bottom, at offsets 4 to 7 and 9 to 12 within an
// object. For object 0 that is elements 5 to 8 and 10 to 13 of the record.
constexpr size_t kBoxAField       = 4;
constexpr size_t kBoxBField       = 9;
constexpr size_t kSotValues       = 7;
// Threshold for a face's delay counter. From a stored delay of 0, eleven further qualifying
// requests bring it to 11, and the one after that is the first to be smoothed.
constexpr int32_t kSteadyRequests = 11;
// The single-precision difference of two zoom values is compared with 0.01
// itself: 0.01f lies below 0.01, so a difference of 0.01f is still "within
// 0.01" and smooths. No float equals 0.01, so the strict test (smoothing) and
// the inclusive one (counting) agree on every difference a request can give.
constexpr double kZoomTolerance     = 0.01;
// The one result of PublishAFAutoTrackInfo that lets PublishAutoTrackInfo go on with its own
// record; any other result, failures included, is returned to the caller at once.
constexpr CDKResult kAfPathFallback = CDKResultEInvalidState;

// Element 0 is the count, hence the 1: object 0 starts at element 1, object 2 at 33, and object 89
// at 1425, ending at 1440.
size_t ObjectBase(size_t k)
{
    return 1 + kObjectFields * k;
}

// Objects whose fields lie inside `values`: never more than the record has
// room for, nor more than the values hold, and none for a negative count.
size_t ObjectsInside(int64_t count, size_t values)
{
    // The test on `values` also keeps the unsigned subtraction below from wrapping for an empty
    // record.
    if (count <= 0 || values < 1) {
        return 0;
    }
    // A partial object at the end is not counted: 1443 values give 1442 / 16 = 90 objects, and 40
    // values give 39 / 16 = 2.
    const size_t fitting = (values - 1) / kObjectFields;
    size_t objects       = static_cast<size_t>(count < kMaxObjects ? count : kMaxObjects);
    return objects < fitting ? objects : fitting;
}

CHIRectangle BoxAt(const int64_t* values, size_t first)
{
    return CHIRectangle{static_cast<int32_t>(values[first]), static_cast<int32_t>(values[first + 1]),
                        RoiMath::Sub64To32(values[first + 2], values[first]),
                        RoiMath::Sub64To32(values[first + 3], values[first + 1])};
}

// Inverse of BoxAt: the size is turned back into right and bottom corners.
void StoreBox(int64_t* values, size_t first, const CHIRectangle& box)
{
    values[first]     = box.left;
    values[first + 1] = box.top;
    values[first + 2] = RoiMath::Add32(box.left, box.width);
    values[first + 3] = RoiMath::Add32(box.top, box.height);
}

// Gives two entries per object, box A of object k at 2 * k and box B at 2 * k + 1. The face
// smoothing and StoreBoxList index by this layout. `objects` must come from ObjectsInside, as
// nothing is checked here.
std::vector<CHIRectangle> BoxList(const int64_t* values, size_t objects)
{
    std::vector<CHIRectangle> list;
    list.reserve(2 * objects);
    for (size_t k = 0; k < objects; ++k) {
        list.push_back(BoxAt(values, ObjectBase(k) + kBoxAField));
        list.push_back(BoxAt(values, ObjectBase(k) + kBoxBField));
    }
    return list;
}

// Expects the list as BoxList built it, with at least 2 * objects entries in the same order, so
// the conversions in between must not drop or reorder boxes.
void StoreBoxList(int64_t* values, size_t objects, const std::vector<CHIRectangle>& list)
{
    for (size_t k = 0; k < objects; ++k) {
        StoreBox(values, ObjectBase(k) + kBoxAField, list[2 * k]);
        StoreBox(values, ObjectBase(k) + kBoxBField, list[2 * k + 1]);
    }
}

} // namespace

bool KIVNodeFaceUtil::GetEnableAfMotionTrack()
{
    uint32_t tag = 0;
    if (QueryVendorTagLocation(HostTag::kEnableAfMotionTrack, &tag) != CDKResultSuccess) {
        KIV_LOG_VERBOSE(" Get enableAfMotionTrack: No enableAfMotionTrack tag");
        return false;
    }
    const void* data = GetMetaData(m_requestId, tag | ChiTagInputPoolFlag, 1);
    if (data == nullptr) {
        KIV_LOG_VERBOSE("enableAfMotionTrack: pData is NULL, request id %d", static_cast<int>(m_requestId));
        return false;
    }
    return *static_cast<const uint8_t*>(data) != 0;
}

CDKResult KIVNodeFaceUtil::PublishAutoTrackInfo(std::vector<int64_t> info, uint64_t requestOffset)
{
    if (!IsMasterCamera()) {
        KIV_LOG_DEBUG(" FaceUtil-master I am passed.");
        info.clear();
        KIV_LOG_DEBUG(" AutoTrack info empty.");
        return CDKResultEInvalidArg;
    }
    if (info.empty()) {
        KIV_LOG_DEBUG(" AutoTrack info empty.");
        return CDKResultEInvalidArg;
    }

    const int64_t count  = info[0];
    const size_t objects = ObjectsInside(count, info.size());
    if (count > 0 && static_cast<uint64_t>(count) != objects) {
        KIV_LOG_WARN(" AutoTrack objCount %d exceeds the record, converting %d", AsLog(count),
                     static_cast<int>(objects));
    }
    bool afMotionObject = false;
    for (size_t k = 0; k < objects; ++k) {
        const int64_t objectClass = info[ObjectBase(k) + kClassField];
        if (objectClass == kAfMotionClass) {
            KIV_LOG_VERBOSE(" objectCls = %d", AsLog(objectClass));
            afMotionObject = true;
            break;
        }
    }
    if (GetEnableAfMotionTrack() && afMotionObject) {
        // A record without element 1441 has nothing to hand on.
        const int64_t kept     = (info.size() > kKeptElement) ? info[kKeptElement] : 0;
        const CDKResult result = PublishAFAutoTrackInfo(kept, requestOffset);
        if (result != kAfPathFallback) {
            return result;
        }
    }

    KIV_LOG_VERBOSE(" dataSize = %d, objCount = %d", static_cast<int>(info.size()), AsLog(count));
    std::vector<CHIRectangle> list = BoxList(info.data(), objects);
    std::vector<size_t> faces;
    for (size_t k = 0; k < objects; ++k) {
        if (info[ObjectBase(k) + kClassField] == kFaceClass) {
            faces.push_back(k);
            const CHIRectangle& box = list[2 * k];
            KIV_LOG_VERBOSE("faceId %d map[%d %d] object[%d %d %d %d]", AsLog(info[ObjectBase(k)]),
                            static_cast<int>(k), static_cast<int>(2 * k), box.left, box.top, box.width,
                            box.height);
        }
    }

    PrintObjectROIInfo("AutoTrack: size based on tinyDimen", m_requestId, m_currFrameWidth, m_currFrameHeight,
                       list);
    (void)ConvertFromTinyDimenToSensorDimen(list);
    PrintObjectROIInfo("AutoTrack: size based on sensorDimen", m_requestId, m_sensorWidth, m_sensorHeight,
                       list);

    for (size_t k : faces) {
        CHIRectangle& box = list[2 * k];
        KIV_LOG_VERBOSE("map[%d %d] faceID %d [%d %d %d %d] before", static_cast<int>(k),
                        static_cast<int>(2 * k), AsLog(info[ObjectBase(k)]), box.left, box.top, box.width,
                        box.height);
        UpdateFaceROIObjRect(info[ObjectBase(k)], box);
    }
    if (!faces.empty()) {
        m_preZoom = m_curZoom;
    }

    ConvertFromSensorDimenToActiveArray(list);
    PrintObjectROIInfo("AutoTrack: size based on ActiveArray", m_requestId, m_activeArrayWidth,
                       m_activeArrayHeight, list);
    StoreBoxList(info.data(), objects, list);
    // The host holds the record at its registered length; values beyond it
    // would be written past the host's slot.
    return PublishTagData(HostTagId(kAutoTrackInfoTag), info.data(), std::min(info.size(), kAutoTrackValues));
}

void KIVNodeFaceUtil::UpdateFaceROIObjRect(int64_t objectId, CHIRectangle& rect)
{
    const void* zoom = GetMetaData(m_requestId, kZoomRatioTag, 1);
    if (zoom != nullptr) {
        (void)memcpy_s(&m_curZoom, sizeof(m_curZoom), zoom, sizeof(float));
    } else {
        KIV_LOG_WARN("GetZoomRatio Failed.");
    }

    uint32_t scene    = 0;
    uint32_t sceneTag = 0;
    if (QueryVendorTagLocation(HostTag::kSceneMode, &sceneTag) == CDKResultSuccess) {
        const void* sceneData = GetMetaData(m_requestId, sceneTag | ChiTagInputPoolFlag, 1);
        if (sceneData != nullptr) {
            (void)memcpy_s(&scene, sizeof(scene), sceneData, sizeof(uint32_t));
        }
    }

    const auto found            = m_faceRectRecords.find(objectId);
    const bool isNew            = (found == m_faceRectRecords.end());
    const FaceRectRecord record = isNew ? FaceRectRecord{} : found->second;
    KIV_LOG_VERBOSE("requestId %d delay %d objectId %d curZoom %f preZoom %f SceneMode %d",
                    static_cast<int>(m_requestId), record.delay, AsLog(objectId), m_curZoom, m_preZoom,
                    scene);

    const double dz     = static_cast<double>(std::fabs(m_preZoom - m_curZoom));
    const bool recent   = (m_requestId == 0) || (static_cast<uint64_t>(record.requestId) >= m_requestId - 1);
    const bool sameMode = (scene == record.sceneMode);
    const uint32_t low  = static_cast<uint32_t>(m_requestId);
    FaceRectRecord& stored = m_faceRectRecords[objectId];

    if (!isNew && dz < kZoomTolerance && sameMode && recent && record.delay >= kSteadyRequests) {
        const double keep = 1.0 - m_smoothFactor;
        auto smooth       = [&](float previous, int32_t observed) {
            return static_cast<float>(
                std::fma(m_smoothFactor, static_cast<double>(observed), keep * previous));
        };
        const float left   = smooth(record.left, rect.left);
        const float top    = smooth(record.top, rect.top);
        const float right  = smooth(record.right, RoiMath::Add32(rect.left, rect.width));
        const float bottom = smooth(record.bottom, RoiMath::Add32(rect.top, rect.height));
        rect.left          = RoiMath::TruncSigned(left);
        rect.top           = RoiMath::TruncSigned(top);
        rect.width         = RoiMath::TruncSigned(right - left);
        rect.height        = RoiMath::TruncSigned(bottom - top);
        stored             = FaceRectRecord{left, top, bottom, right, low, record.delay, scene};
    } else {
        const int32_t delay = (dz <= kZoomTolerance && recent && sameMode) ? record.delay + 1 : 0;
        KIV_LOG_VERBOSE("new id %d", AsLog(objectId));
        stored = FaceRectRecord{RoiMath::ToFloat(rect.left),
                                RoiMath::ToFloat(rect.top),
                                RoiMath::ToFloat(RoiMath::Add32(rect.top, rect.height)),
                                RoiMath::ToFloat(RoiMath::Add32(rect.left, rect.width)),
                                low,
                                delay,
                                scene};
    }
    KIV_LOG_VERBOSE("delay %d after [%d %d %d %d] record [%f %f %f %f]", stored.delay, rect.left, rect.top,
                    rect.width, rect.height, stored.left, stored.top, stored.right - stored.left,
                    stored.bottom - stored.top);
}

CDKResult KIVNodeFaceUtil::PublishAFAutoTrackInfo(int64_t keptValue, uint64_t requestOffset)
{
    if (!IsMasterCamera()) {
        KIV_LOG_DEBUG(" FaceUtil-master I am passed.");
        return CDKResultEInvalidArg;
    }
    uint32_t tag = 0;
    if (QueryVendorTagLocation(HostTag::kAfMotionTrackInfo, &tag) != CDKResultSuccess) {
        KIV_LOG_VERBOSE(" GetAFTrackInfo: No autoTrackApkInfo tag");
        return CDKResultEFailed;
    }
    // The host's buffer of another request, worked on in place, and only
    // when it holds the tag's full 1443 values.
    auto* values = static_cast<int64_t*>(
        const_cast<void*>(GetMetaData(m_requestId + requestOffset, tag, kAutoTrackValues)));
    if (values == nullptr) {
        KIV_LOG_VERBOSE("AutoTrackApkInfo: pData is NULL, request id %d", static_cast<int>(m_requestId));
        return CDKResultEInvalidPointer;
    }
    values[kKeptElement] = keptValue;
    KIV_LOG_VERBOSE(" dataSize = %d, objCount = %d", 0, AsLog(values[0]));

    const size_t objects           = ObjectsInside(values[0], kAutoTrackValues);
    std::vector<CHIRectangle> list = BoxList(values, objects);
    PrintObjectROIInfo("AutoTrack: size based on tinyDimen", m_requestId, m_currFrameWidth, m_currFrameHeight,
                       list);
    ConvertFromSensorDimenToActiveArray(list);
    PrintObjectROIInfo("AutoTrack: size based on ActiveArray", m_requestId, m_activeArrayWidth,
                       m_activeArrayHeight, list);
    StoreBoxList(values, objects, list);
    return PublishTagData(HostTagId(kAutoTrackInfoTag), values, kAutoTrackValues);
}

CDKResult KIVNodeFaceUtil::PublishSotInfo(std::vector<int64_t> info)
{
    if (!IsMasterCamera()) {
        KIV_LOG_DEBUG(" FaceUtil-master I am passed.");
        info.clear();
    }
    if (info.size() < kSotValues) {
        KIV_LOG_DEBUG(" SOT info less than sotInfoLen.");
        // Every request without a tracked object lands here: zeros from a
        // fixed record rather than a list made for each of them.
        static constexpr int64_t kNoSotInfo[kSotValues] = {};
        return PublishTagData(HostTagId(kAutoTrackSotTag), kNoSotInfo, kSotValues);
    }
    const int32_t left   = static_cast<int32_t>(info[1]);
    const int32_t top    = static_cast<int32_t>(info[2]);
    const int32_t right  = static_cast<int32_t>(info[3]);
    const int32_t bottom = static_cast<int32_t>(info[4]);
    const int64_t width  = m_currFrameWidth;
    const int64_t height = m_currFrameHeight;
    if (left >= 0 && left <= width && top >= 0 && top <= height && right >= 0 && right <= width &&
        bottom >= 0 && bottom <= height) {
        std::vector<CHIRectangle> list{RoiMath::FromCorners(left, top, right, bottom)};
        PrintObjectROIInfo("SOT: size based on tinyDimen", m_requestId, m_currFrameWidth, m_currFrameHeight,
                           list);
        (void)ConvertFromTinyDimenToSensorDimen(list);
        PrintObjectROIInfo("SOT: size based on sensorDimen", m_requestId, m_sensorWidth, m_sensorHeight,
                           list);
        ConvertFromSensorDimenToActiveArray(list);
        PrintObjectROIInfo("SOT: size based on ActiveArray", m_requestId, m_activeArrayWidth,
                           m_activeArrayHeight, list);
        info[1] = list[0].left;
        info[2] = list[0].top;
        info[3] = RoiMath::Add32(list[0].left, list[0].width);
        info[4] = RoiMath::Add32(list[0].top, list[0].height);
    }
    return PublishTagData(HostTagId(kAutoTrackSotTag), info.data(), std::min(info.size(), kSotValues));
}

} // namespace Node
} // namespace Adapter
} // namespace Kiv
