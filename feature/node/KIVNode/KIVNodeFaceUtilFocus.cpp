// KIVNodeFaceUtil: publication of the focus-assist records (both versions)
// and of the human-body record, in sensor-output coordinates, and the
// general one-tag publication of the maker's tags.
//
// The focus records are packed little-endian byte records whose 75-byte
// entries sit at no particular alignment, so every field is read and written
// through a bounded byte copy at its offset, never through a cast pointer.
#include "feature/node/KIVNode/KIVNodeFaceUtil.h"
#include "feature/node/KIVNode/KIVNodeLog.h"
#include "feature/node/KIVNode/RoiMath.h"

namespace Kiv {
namespace Adapter {
namespace Node {
namespace {

// Both record versions share the offsets up to byte 6919, so the same steps serve both. The
// entries end at 16 + 90 * 75 = 6766, exactly where the target begins, so a 91st entry would
// overwrite it. The first version ends with the mark at 6916 to 6919; the second goes on with the
// prediction count at 6920.
constexpr size_t kFocusRecordSize   = 6920;
constexpr size_t kFocusV2RecordSize = 7012;
constexpr size_t kEntryCountOffset  = 4;
constexpr size_t kFirstEntryOffset  = 16;
constexpr size_t kEntrySize         = 75;
constexpr int32_t kMaxEntries       = 90;
constexpr size_t kTargetOffset      = 6766;
constexpr size_t kBoxOffset         = 0;
constexpr size_t kPointAOffset      = 42;
constexpr size_t kPointBOffset      = 54;
constexpr size_t kBoundaryOffset    = 6900;
constexpr size_t kBoundaryMarkOff   = 6916;
constexpr size_t kPredCountOffset   = 6920;
constexpr size_t kFirstPredOffset   = 6924;
constexpr size_t kPredSize          = 20;
constexpr int32_t kMaxPredictions   = 4;

// Counted in 32-bit values, not bytes. The box of the fifteenth body starts at 2 + 5 * 14 = 72 and
// ends at 75, the last of the 76 values, so no further body fits.
constexpr size_t kBodyValues   = 76;
constexpr int32_t kMaxBodies   = 15;
constexpr size_t kBodyFirstBox = 2;
constexpr size_t kBodyStride   = 5;

// Gives 0 when fewer than four bytes are left at the offset. The test subtracts from the size
// instead of adding to the offset, because the addition could wrap.
int32_t LoadI32(const std::vector<uint8_t>& bytes, size_t offset)
{
    int32_t value = 0;
    if (offset <= bytes.size() && bytes.size() - offset >= sizeof(value)) {
        (void)memcpy_s(&value, sizeof(value), bytes.data() + offset, sizeof(value));
    }
    return value;
}

// The check keeps the subtraction from wrapping, and memcpy_s gets the remaining room as its
// limit.
void StoreI32(std::vector<uint8_t>& bytes, size_t offset, int32_t value)
{
    if (offset <= bytes.size()) {
        (void)memcpy_s(bytes.data() + offset, bytes.size() - offset, &value, sizeof(value));
    }
}

CHIRectangle LoadBox(const std::vector<uint8_t>& bytes, size_t offset)
{
    return CHIRectangle{LoadI32(bytes, offset), LoadI32(bytes, offset + 4), LoadI32(bytes, offset + 8),
                        LoadI32(bytes, offset + 12)};
}

void StoreBox(std::vector<uint8_t>& bytes, size_t offset, const CHIRectangle& box)
{
    StoreI32(bytes, offset, box.left);
    StoreI32(bytes, offset + 4, box.top);
    StoreI32(bytes, offset + 8, box.width);
    StoreI32(bytes, offset + 12, box.height);
}

// A point travels as a 1x1 rectangle; only its corner comes back.
CHIRectangle LoadPoint(const std::vector<uint8_t>& bytes, size_t offset)
{
    return CHIRectangle{LoadI32(bytes, offset), LoadI32(bytes, offset + 4), 1, 1};
}

// Storing all four fields would damage the entry: point A at 42 would cover bytes 42 to 57 and run
// into point B at 54.
void StorePoint(std::vector<uint8_t>& bytes, size_t offset, const CHIRectangle& point)
{
    StoreI32(bytes, offset, point.left);
    StoreI32(bytes, offset + 4, point.top);
}

// The count as far as the record has room for it.
int32_t Clamp(int32_t count, int32_t room)
{
    return count < 0 ? 0 : (count > room ? room : count);
}

} // namespace

void KIVNodeFaceUtil::ConvertToSensorDimen(std::vector<CHIRectangle>& list)
{
    PrintObjectROIInfo("AutoFocus: size based on tinyDimen", m_requestId, m_currFrameWidth, m_currFrameHeight,
                       list);
    (void)ConvertFromTinyDimenToSensorDimen(list);
    PrintObjectROIInfo("AutoFocus: size based on sensorDimen", m_requestId, m_sensorWidth, m_sensorHeight,
                       list);
}

// Converts the box and both points of the entry at this byte offset in one call, so they share one
// read of the frame map. The list order, box, point A, point B, ties each result to its field on
// the way back. The entry's other bytes are not touched.
void KIVNodeFaceUtil::ConvertFocusEntry(std::vector<uint8_t>& info, size_t offset)
{
    std::vector<CHIRectangle> list{LoadBox(info, offset + kBoxOffset),
                                   LoadPoint(info, offset + kPointAOffset),
                                   LoadPoint(info, offset + kPointBOffset)};
    ConvertToSensorDimen(list);
    StoreBox(info, offset + kBoxOffset, list[0]);
    StorePoint(info, offset + kPointAOffset, list[1]);
    StorePoint(info, offset + kPointBOffset, list[2]);
}

void KIVNodeFaceUtil::ConvertFocusEntries(std::vector<uint8_t>& info)
{
    // A count of 120 becomes 90 and -1 becomes 0; the count stored in the record is not changed.
    // Entry 2 starts at 16 + 75 * 2 = 166.
    const int32_t entries = Clamp(LoadI32(info, kEntryCountOffset), kMaxEntries);
    for (int32_t j = 0; j < entries; ++j) {
        ConvertFocusEntry(info, kFirstEntryOffset + kEntrySize * static_cast<size_t>(j));
    }
}

bool KIVNodeFaceUtil::AcceptsFocusRecord(const std::vector<uint8_t>& info, size_t expectedSize,
                                         const char* operation)
{
    if (!IsMasterCamera()) {
        KIV_LOG_DEBUG_AS(operation, " FaceUtil-master I am passed.");
        return false;
    }
    if (info.size() != expectedSize) {
        KIV_LOG_DEBUG_AS(operation, " inputInfoSize = %d, acquiredSize = %d", static_cast<int>(info.size()),
                         static_cast<int>(expectedSize));
        return false;
    }
    return true;
}

void KIVNodeFaceUtil::StorePreviewBoundary(std::vector<uint8_t>& info, const char* operation)
{
    RoiRegion region{};
    if (GetPreviewActiveArrayROI(region) != CDKResultSuccess) {
        KIV_LOG_VERBOSE_AS(operation, " Failed to get PreviewActiveArrayBoundary");
        return;
    }
    KIV_LOG_VERBOSE_AS(operation, " PreviewBoundary based on current camera's activeArray [(%d, %d)(%d, %d)]",
                       region.left, region.top, region.right, region.bottom);
    const CHIRectangle boundary = ConvertFromActiveArrayToSensorDimen(
        RoiMath::FromCorners(region.left, region.top, region.right, region.bottom));
    StoreBox(info, kBoundaryOffset, boundary);
    const float mark = 1.0f;
    (void)memcpy_s(info.data() + kBoundaryMarkOff, info.size() - kBoundaryMarkOff, &mark, sizeof(mark));
}

CDKResult KIVNodeFaceUtil::PublishUsecaseProperty(const char* name, const void* data, uint64_t count) const
{
    // Publishing under an id the host never gave would overwrite some other tag.
    const uint32_t id = GetUsecasePropertyId(name);
    if (id == 0) {
        KIV_LOG_WARN(" Usecase property %s has no tag id, not published", name);
        return CDKResultEFailed;
    }
    return PublishTagData(id, data, count);
}

CDKResult KIVNodeFaceUtil::PublishLumoFocusAfInfo(std::vector<uint8_t> info)
{
    if (!AcceptsFocusRecord(info, kFocusRecordSize, __func__)) {
        return CDKResultEInvalidArg;
    }
    ConvertFocusEntries(info);
    ConvertFocusEntry(info, kTargetOffset);
    StorePreviewBoundary(info, __func__);
    return PublishUsecaseProperty("UsecaseQVCFAutoFocusInfo", info.data(), info.size());
}

CDKResult KIVNodeFaceUtil::PublishLumoFocusV2AfInfo(std::vector<uint8_t> info)
{
    KIV_LOG_VERBOSE("PublishLumoFocusV2AfInfo");
    if (!AcceptsFocusRecord(info, kFocusV2RecordSize, __func__)) {
        return CDKResultEInvalidArg;
    }
    ConvertFocusEntries(info);

    const int32_t predictions = Clamp(LoadI32(info, kPredCountOffset), kMaxPredictions);
    std::vector<CHIRectangle> list;
    list.reserve(static_cast<size_t>(predictions));
    for (int32_t i = 0; i < predictions; ++i) {
        list.push_back(LoadBox(info, kFirstPredOffset + kPredSize * static_cast<size_t>(i)));
    }
    PrintObjectROIInfo("AutoFocus: size based on tinyDimen", m_requestId, m_currFrameWidth, m_currFrameHeight,
                       list);
    if (ConvertFromTinyDimenToSensorDimen(list) != CDKResultSuccess) {
        KIV_LOG_VERBOSE("Convert lumofocus predInfo to sensordimen fail!");
    } else {
        for (int32_t i = 0; i < predictions; ++i) {
            StoreBox(info, kFirstPredOffset + kPredSize * static_cast<size_t>(i),
                     list[static_cast<size_t>(i)]);
        }
    }

    ConvertFocusEntry(info, kTargetOffset);
    StorePreviewBoundary(info, __func__);
    return PublishUsecaseProperty("UsecaseQVCFV2AutoFocusInfo", info.data(), info.size());
}

// Applies the same master-camera and exact-size checks as the focus records, but reaches its
// values by index. The second body's box is at values 7 to 10; the value between two boxes, such
// as 6, stays as it came.
CDKResult KIVNodeFaceUtil::PublishHumanBodyInfo(std::vector<int32_t> info)
{
    if (!IsMasterCamera()) {
        KIV_LOG_DEBUG("return since Not master camera");
        return CDKResultEInvalidArg;
    }
    if (info.size() != kBodyValues) {
        KIV_LOG_DEBUG("inputInfoSize = %d, acquiredSize = %d", static_cast<int>(info.size()),
                      static_cast<int>(kBodyValues * sizeof(int32_t)));
        return CDKResultEInvalidArg;
    }
    const int32_t bodies = Clamp(info[0], kMaxBodies);
    std::vector<CHIRectangle> list;
    for (int32_t i = 0; i < bodies; ++i) {
        const size_t box = kBodyFirstBox + kBodyStride * static_cast<size_t>(i);
        list.push_back(CHIRectangle{info[box], info[box + 1], info[box + 2], info[box + 3]});
    }
    PrintObjectROIInfo("ADRC: size based on tinyDimen", m_requestId, m_currFrameWidth, m_currFrameHeight,
                       list);
    (void)ConvertFromTinyDimenToSensorDimen(list);
    PrintObjectROIInfo("ADRC: size based on sensorDimen", m_requestId, m_sensorWidth, m_sensorHeight, list);
    for (int32_t i = 0; i < bodies; ++i) {
        const size_t box         = kBodyFirstBox + kBodyStride * static_cast<size_t>(i);
        const CHIRectangle& rect = list[static_cast<size_t>(i)];
        info[box]                = rect.left;
        info[box + 1]            = rect.top;
        info[box + 2]            = rect.width;
        info[box + 3]            = rect.height;
    }
    return PublishUsecaseProperty("UsecaseHumanBodyInfo", info.data(), info.size());
}

// Passes the data on without converting coordinates or checking for the master camera. A negative
// count becomes 0 before it is widened, since -1 cast straight to uint64_t would turn into the
// largest possible count.
CDKResult KIVNodeFaceUtil::SetUserChosenData(void* data, int count, uint32_t innerTag) const
{
    return PublishTagData(HostTagId(innerTag), data, static_cast<uint64_t>(count < 0 ? 0 : count));
}

} // namespace Node
} // namespace Adapter
} // namespace Kiv
