// Face and magic-moment results of one request, one host tag each, plus the
// packed smile value when the camera, the framework's settings and the
// current scene allow it. Called by PublishMetaData with m_nodeMutex held;
// the values are borrowed for the call and the host copies them.
#include "feature/node/KIVNode/HostSession.h"
#include "feature/node/KIVNode/KIVNode.h"
#include "feature/node/KIVNode/KIVNodeLog.h"
#include "feature/node/KIVNode/KIVNodeResultTags.h"

namespace Kiv {
namespace Adapter {
namespace Node {

namespace {

constexpr uint32_t kCameraFlagKey       = 0xc0000038;
constexpr uint32_t kCamera2FlagKey      = 0xc0000039;
constexpr uint32_t kSmileDetectionKey   = 0xc002000f;
constexpr uint32_t kSupportedSceneCount = 109;
constexpr int32_t kSceneListEnd         = -1;
constexpr uint32_t kPortraitFaceCountAt = 40;
constexpr int32_t kPortraitRectangles   = 10;
constexpr size_t kPortraitRectValues    = 4;

// Element i of a value list of `count` int32; what lies past the count is no
// value of this request and reads as 0.
int32_t ElementOf(const void* values, unsigned int count, unsigned int i)
{
    return (values != nullptr && i < count) ? static_cast<const int32_t*>(values)[i] : 0;
}

bool DatabaseFlagSet(QvKiv::IDatabaseProxy& database, uint32_t key)
{
    uint8_t value = 0;
    (void)database.GetByte(key, &value);
    return value != 0;
}

} // namespace

void KIVNode::PublishEulerAnglesInfo(void* values, unsigned int count, uint64_t requestId)
{
    PublishSingleTag(ResultTag::kFaceEulerAngles, values, count, requestId);
}

void KIVNode::PublishFaceRollsInfo(void* values, unsigned int count, uint64_t requestId)
{
    PublishSingleTag(ResultTag::kFaceRolls, values, count, requestId);
}

void KIVNode::PublishPortraitInfo(void* values, unsigned int count, uint64_t requestId)
{
    if (values != nullptr) {
        // Ten rectangles fit before the face count; a larger count names faces
        // the record does not hold, a negative one none at all.
        const int32_t faces  = ElementOf(values, count, kPortraitFaceCountAt);
        const auto* rects    = static_cast<const int32_t*>(values);
        const int32_t logged = faces < kPortraitRectangles ? faces : kPortraitRectangles;
        for (int32_t i = 0; i < logged; ++i) {
            const int32_t* rect = rects + static_cast<size_t>(i) * kPortraitRectValues;
            KIV_LOG_INFO("in KIVnode face, reqID is %d, i = %d, getFaceInfo (left,top,right,bottom) = "
                         "(%d,%d,%d,%d)",
                         static_cast<int>(requestId), i, rect[0], rect[1], rect[2], rect[3]);
        }
    }
    PublishSingleTag(ResultTag::kFacePortrait, values, count, requestId);
}

void KIVNode::PublishMagicMoment(void* value, uint64_t requestId, bool isTimestamp)
{
    PublishSingleTag(isTimestamp ? ResultTag::kMagicMomentTimestamp : ResultTag::kMagicMomentFirstFrame,
                     value, 1, requestId);
}

void KIVNode::PublishQvFaceInfo(void* values, unsigned int count, uint64_t requestId)
{
    PublishSingleTag(ResultTag::kFaceRects, values, count, requestId);
    if (ElementOf(values, count, 0) < 1) {
        return;
    }
    if (IsQvSEFaceAlgoSupport(requestId)) {
        PublishQvSmileInfo(static_cast<const int32_t*>(values), count, requestId);
    }
}

bool KIVNode::IsQvSEFaceAlgoSupport(uint64_t requestId) const
{
    std::shared_ptr<QvKiv::IDatabaseProxy> database =
        Kiv::Adapter::Common::KIVProxy::GetInstance()->GetDatabaseProxy(m_identity.m_cameraId);
    if (database == nullptr) {
        return false;
    }
    // Both camera flags are read, whichever of them is set.
    const bool cameraFlag  = DatabaseFlagSet(*database, kCameraFlagKey);
    const bool camera2Flag = DatabaseFlagSet(*database, kCamera2FlagKey);
    if (!cameraFlag && !camera2Flag) {
        return false;
    }
    if (!DatabaseFlagSet(*database, kSmileDetectionKey)) {
        return false;
    }
    const int32_t sceneMode = ReadSceneMode(requestId);

    uint32_t listTag = 0;
    if (m_host.Lookup(HostTag::kSupportQvSEFaceAlgoSceneInfo, &listTag) != CDKResultSuccess) {
        return false;
    }
    const ChiTagValue listValue =
        m_host.Fetch(HostRead::kStaticMetadata, requestId, listTag | ChiTagStaticPoolFlag);
    const void* list = RequireCount(listValue, listTag, kSupportedSceneCount);
    if (list == nullptr) {
        return false;
    }
    int32_t scenes[kSupportedSceneCount] = {};
    if (memcpy_s(scenes, sizeof(scenes), list, sizeof(scenes)) != 0) {
        KIV_LOG_WARN("memcpy_s failed!");
    }
    for (int32_t scene : scenes) {
        if (scene == kSceneListEnd) {
            return false;
        }
        if (scene == sceneMode) {
            return true;
        }
    }
    return false;
}

void KIVNode::PublishQvSmileInfo(const int32_t* values, unsigned int count, uint64_t requestId) const
{
    const int32_t score = ElementOf(values, count, 1);
    KIV_LOG_VERBOSE("requestId = %d, smileScore=%d", static_cast<int>(requestId), score);
    // Unsigned, so that a negative second value fills the upper half instead
    // of shifting a sign bit.
    const uint32_t packed =
        (static_cast<uint32_t>(score) & 0xffu) | (static_cast<uint32_t>(ElementOf(values, count, 2)) << 16);
    int32_t smile = static_cast<int32_t>(packed);
    PublishSingleTag(ResultTag::kFaceInfos, &smile, 1, requestId);
}

} // namespace Node
} // namespace Adapter
} // namespace Kiv
