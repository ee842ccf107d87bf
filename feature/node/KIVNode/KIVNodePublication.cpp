// Publication of the framework's results for one request: the events cached
// since the previous request are drained and routed, in arrival order, to the
// dedicated publishers, to the node's sticky stores and queues, to the two
// scene-dependent tags, or into one batch of vendor tags.
//
// Runs on the request path with m_nodeMutex held for the whole call, so the
// framework's event threads wait in ReceiveEvent meanwhile; the cache's own
// mutex is taken only while draining. Every value handed to the host points
// into storage of this call or of the node that stays put until the host
// has returned: the host copies during the call.
//
// A framework event names a count of values that its list need not hold, and
// a tag's store or catalogue entry may hold fewer still. Every copy and every
// published count is bounded by all three, so no store is overrun and the
// host is never told of more values than lie behind the pointer.
#include <algorithm>
#include <array>
#include <cstring>

#include "feature/node/KIVNode/HostSession.h"
#include "feature/node/KIVNode/KIVNode.h"
#include "feature/node/KIVNode/KIVNodeLog.h"
#include "feature/node/KIVNode/KIVNodeResultTags.h"
#include "feature/node/KIVNode/TagMapRelation.h"
#include "feature/node/KIVNode/VendorTagCatalogue.h"
#include "platform/chi/ChiNodeInstances.h"

namespace Kiv {
namespace Adapter {
namespace Node {

namespace {

constexpr int32_t kSceneEisOffset   = 67;
constexpr int32_t kSceneLivePhoto   = 73;
constexpr int32_t kSceneUnavailable = -1;

constexpr size_t kFaceKinds      = 4;
constexpr size_t kEisOffsetCount = 4;
constexpr size_t kLivePhotoCount = 8;

enum EventType : uint32_t { kTypeByte = 0, kTypeInt32 = 1, kTypeFloat = 2, kTypeInt64 = 3, kTypeDouble = 4 };

// The list an event's type names, as far as it goes.
struct ValueList {
    const void* data;
    size_t size; // values in the list
    size_t elementSize;
};

template <typename T> ValueList ListOf(const std::vector<T>& values)
{
    return {values.data(), values.size(), sizeof(T)};
}

bool SelectList(const ZqCamera::EventMeta& event, ValueList* list)
{
    switch (event.type) {
    case kTypeByte:
        *list = ListOf(event.byteValues);
        return true;
    case kTypeInt32:
        *list = ListOf(event.int32Values);
        return true;
    case kTypeFloat:
        *list = ListOf(event.floatValues);
        return true;
    case kTypeInt64:
        *list = ListOf(event.int64Values);
        return true;
    case kTypeDouble:
        *list = ListOf(event.doubleValues);
        return true;
    default:
        return false;
    }
}

// How many of `wanted` values of an event a list of `available` really
// holds, at most `capacity`; a shortfall is logged.
uint32_t HeldCount(uint32_t tagId, size_t wanted, size_t available, size_t capacity)
{
    const size_t held = std::min({wanted, available, capacity});
    if (held < wanted) {
        KIV_LOG_WARN("event 0x%x keeps %zu of its %zu values", tagId, held, wanted);
    }
    return static_cast<uint32_t>(held);
}

uint32_t HeldCount(const ZqCamera::EventMeta& event, size_t available, size_t capacity)
{
    return HeldCount(event.tagId, event.count, available, capacity);
}

// The event's list as the node keeps it for a publisher that publishes it
// under the event's own tag: no longer than that tag holds.
template <typename T> std::vector<T> TagBounded(uint32_t tagId, const std::vector<T>& values)
{
    const VendorTagCatalogue::TagShape* shape = VendorTagCatalogue::FindTag(tagId);
    const size_t held =
        HeldCount(tagId, values.size(), values.size(), shape != nullptr ? shape->count : values.size());
    return std::vector<T>(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(held));
}

// The catalogue tag a batched value goes out under: the event's own, or the
// node's tag that the event's id lands on at the host (an id the framework
// gave in the host's numbering), which the host holds to that tag's count.
const VendorTagCatalogue::TagShape* PublishedShape(uint32_t innerId, uint32_t hostId)
{
    if (const VendorTagCatalogue::TagShape* shape = VendorTagCatalogue::FindTag(innerId)) {
        return shape;
    }
    uint32_t owner = 0;
    if (ZqCamera::TagMapRelation::Instance()->ConvertOutEnum2InnerEnum(hostId, &owner)) {
        return VendorTagCatalogue::FindTag(owner);
    }
    return nullptr;
}

// The count a batched event may name: no more than its list holds and, for a
// catalogue tag, no more than the tag holds nor than the list's bytes cover in
// the tag's own type, which is how the host reads them.
uint64_t BatchCount(const ZqCamera::EventMeta& event, const ValueList& list,
                    const VendorTagCatalogue::TagShape* shape)
{
    size_t capacity = list.size;
    if (shape != nullptr) {
        const size_t typeSize = ChiTagTypeSize(shape->type);
        capacity              = std::min<size_t>(capacity, shape->count);
        if (typeSize != 0) {
            capacity = std::min(capacity, list.size * list.elementSize / typeSize);
        }
    }
    return HeldCount(event, list.size, capacity);
}

// The host reads a tag outside the node's catalogue in the type it knows for
// it, which the node does not; such values go out of a zero-padded copy with
// room for `count` values of the widest type, so that no type can take the
// host past their end.
constexpr size_t kWidestTagType = 8;
static_assert(ChiTagTypeSize(ChiTagTypeDouble) == kWidestTagType &&
                  ChiTagTypeSize(ChiTagTypeInt64) == kWidestTagType &&
                  ChiTagTypeSize(ChiTagTypeRational) == kWidestTagType,
              "no tag type is wider");

const void* WidenedForAnyType(const ValueList& list, uint64_t count,
                              std::vector<std::vector<uint64_t>>& copies)
{
    std::vector<uint64_t>& copy = copies.emplace_back(static_cast<size_t>(count), 0);
    std::memcpy(copy.data(), list.data, static_cast<size_t>(count) * list.elementSize);
    return copy.data();
}

uint32_t HostTagId(uint32_t innerId)
{
    return ZqCamera::TagMapRelation::Instance()->ConvertInnerEnum2OutEnum(innerId);
}

int FaceKind(uint32_t tagId)
{
    switch (tagId) {
    case ResultTag::kFaceRects:
        return 0;
    case ResultTag::kFaceEulerAngles:
        return 1;
    case ResultTag::kFaceRolls:
        return 2;
    case ResultTag::kFacePortrait:
        return 3;
    default:
        return -1;
    }
}

// Working state of one publication.
struct Publication {
    std::vector<uint32_t> batchTags;
    std::vector<ChiTagData> batchData;
    std::vector<std::vector<uint64_t>> foreignValues; // moving the outer vector leaves the values in place
    int32_t faceScratch[kFaceKinds][KIVNode::kFaceArraySize];
    uint32_t faceCount[kFaceKinds];
    bool faceReceived[kFaceKinds];
    double eisOffset[kEisOffsetCount];
    uint32_t eisOffsetCount;
    int32_t livePhoto[kLivePhotoCount];
    uint32_t livePhotoCount;
    bool afReceived;
    bool autoTrackReceived;
    bool sotReceived;
};

} // namespace

int32_t KIVNode::ReadSceneMode(uint64_t requestId) const
{
    uint32_t tagBase = 0;
    if (m_host.Lookup(HostTag::kSceneMode, &tagBase) != CDKResultSuccess) {
        return kSceneUnavailable;
    }
    return m_host.ReadOne<int32_t>(HostRead::kMetadata, requestId, tagBase | ChiTagInputPoolFlag)
        .value_or(kSceneUnavailable);
}

// The host's answer changes nothing here: a result is not published twice.
void KIVNode::PublishSingleTag(uint32_t innerId, void* values, uint64_t count, uint64_t requestId) const
{
    (void)m_host.PublishTag(requestId, HostTagId(innerId), values, count);
}

void KIVNode::PublishMetaData(uint64_t requestId)
{
    KivLock lock(m_nodeMutex);
    if (m_metadataCache == nullptr) {
        return;
    }
    // The batch points into these copies until the last host call has returned.
    std::vector<ZqCamera::EventMeta> events;
    m_metadataCache->Drain(events);

    const bool statIpp = m_nodeInstanceId == kStatIppInstance;
    if (statIpp) {
        m_faceUtil.m_requestId = requestId;
    }

    Publication pub{};
    const int32_t sceneMode = ReadSceneMode(requestId);
    pub.eisOffsetCount      = kEisOffsetCount;
    pub.livePhotoCount      = kLivePhotoCount;
    pub.batchTags.reserve(events.size());
    pub.batchData.reserve(events.size());

    int32_t* const faceStore[kFaceKinds]  = {m_faceRects, m_faceEulerAngles, m_faceRolls, m_facePortrait};
    uint32_t* const faceCount[kFaceKinds] = {&m_faceRectsCount, &m_faceEulerAnglesCount, &m_faceRollsCount,
                                             &m_facePortraitCount};

    for (const ZqCamera::EventMeta& event : events) {
        const int face = FaceKind(event.tagId);
        if (face >= 0 && statIpp) {
            const uint32_t held = HeldCount(event, event.int32Values.size(), kFaceArraySize);
            const size_t bytes  = held * sizeof(int32_t);
            if (held != 0) {
                if (memcpy_s(pub.faceScratch[face], sizeof(pub.faceScratch[face]), event.int32Values.data(),
                             bytes) != 0 ||
                    memcpy_s(faceStore[face], sizeof(m_faceRects), pub.faceScratch[face], bytes) != 0) {
                    KIV_LOG_WARN("memcpy_s failed!");
                }
            }
            *faceCount[face]       = held;
            pub.faceCount[face]    = held;
            pub.faceReceived[face] = true;
            continue;
        }
        if (event.tagId == ResultTag::kMagicMomentLevel0) {
            KIV_LOG_WARN("receive magic moment lv0, m_nodeInstanceId %u, requestId %lld", m_nodeInstanceId,
                         static_cast<long long>(requestId));
        }
        if (event.tagId == ResultTag::kMagicMomentFirstFrame && statIpp) {
            if (event.byteValues.empty()) {
                KIV_LOG_WARN("event 0x%x has no value to queue", event.tagId);
            } else {
                m_magicMomentFirstFrames.push_back(event.byteValues.front());
            }
            continue;
        }
        if (event.tagId == ResultTag::kMagicMomentTimestamp && statIpp) {
            if (event.int64Values.empty()) {
                KIV_LOG_WARN("event 0x%x has no value to queue", event.tagId);
            } else {
                m_magicMomentTimestamps.push_back(event.int64Values.front());
            }
            continue;
        }
        if (event.tagId == ResultTag::kAfInfo || event.tagId == ResultTag::kAfInfoV2) {
            if (statIpp) {
                m_lastAfInfo = event.byteValues;
                if (event.tagId == ResultTag::kAfInfo) {
                    (void)m_faceUtil.PublishLumoFocusAfInfo(m_lastAfInfo);
                } else {
                    (void)m_faceUtil.PublishLumoFocusV2AfInfo(m_lastAfInfo);
                }
                pub.afReceived = true;
            }
            continue;
        }
        if (event.tagId == ResultTag::kLivePhotoDetection && sceneMode == kSceneLivePhoto && statIpp) {
            pub.livePhotoCount = HeldCount(event, event.int32Values.size(), kLivePhotoCount);
            std::copy_n(event.int32Values.begin(), pub.livePhotoCount, pub.livePhoto);
            // Published in its own call below and in the batch as well.
        }
        if (event.tagId == ResultTag::kAutoTrackInfo) {
            if (statIpp) {
                m_lastAutoTrackInfo = TagBounded(event.tagId, event.int64Values);
                (void)m_faceUtil.PublishAutoTrackInfo(m_lastAutoTrackInfo, m_requestIdOffset);
                pub.autoTrackReceived = true;
            }
            continue;
        }
        if (event.tagId == ResultTag::kAutoTrackSot) {
            if (statIpp) {
                m_lastSotInfo = TagBounded(event.tagId, event.int64Values);
                (void)m_faceUtil.PublishSotInfo(m_lastSotInfo);
                pub.sotReceived = true;
            }
            continue;
        }
        if (event.tagId == ResultTag::kHumanBody) {
            if (statIpp) {
                m_lastHumanBodyInfo = event.int32Values;
                (void)m_faceUtil.PublishHumanBodyInfo(m_lastHumanBodyInfo);
            }
            continue;
        }
        if (event.tagId == ResultTag::kEisOffset) {
            if (sceneMode == kSceneEisOffset && statIpp) {
                pub.eisOffsetCount = HeldCount(event, event.doubleValues.size(), kEisOffsetCount);
                std::copy_n(event.doubleValues.begin(), pub.eisOffsetCount, pub.eisOffset);
                continue;
            }
            if (m_nodeInstanceId != kPostIppInstance) {
                continue;
            }
        }

        const uint32_t tagId = HostTagId(event.tagId);
        KIV_LOG_VERBOSE("ConvertInnerEnum2OutEnum tag:%d tag:%x", static_cast<int>(tagId), tagId);
        ValueList list{};
        if (!SelectList(event, &list)) {
            KIV_LOG_WARN("select failed!");
            continue;
        }
        if (event.type == kTypeInt32) {
            for (int32_t value : event.int32Values) {
                KIV_LOG_VERBOSE("val:%d", value);
            }
        }
        const VendorTagCatalogue::TagShape* shape = PublishedShape(event.tagId, tagId);
        const uint64_t count                      = BatchCount(event, list, shape);
        const void* values                        = list.data;
        if (count != 0 && shape == nullptr) {
            values = WidenedForAnyType(list, count, pub.foreignValues);
        }
        pub.batchTags.push_back(tagId);
        pub.batchData.push_back(MakeTagData(requestId, values, count));
    }

    if (statIpp) {
        using FacePublisher = void (KIVNode::*)(void*, unsigned int, uint64_t);
        static constexpr FacePublisher kFacePublishers[kFaceKinds] = {
            &KIVNode::PublishQvFaceInfo, &KIVNode::PublishEulerAnglesInfo, &KIVNode::PublishFaceRollsInfo,
            &KIVNode::PublishPortraitInfo};
        for (size_t face = 0; face < kFaceKinds; ++face) {
            if (pub.faceReceived[face]) {
                (this->*kFacePublishers[face])(pub.faceScratch[face], pub.faceCount[face], requestId);
            } else {
                (this->*kFacePublishers[face])(faceStore[face], *faceCount[face], requestId);
            }
        }

        if (!m_magicMomentTimestamps.empty()) {
            PublishMagicMoment(&m_magicMomentTimestamps.front(), requestId, true);
            m_magicMomentTimestamps.erase(m_magicMomentTimestamps.begin());
        }
        if (!m_magicMomentFirstFrames.empty()) {
            PublishMagicMoment(&m_magicMomentFirstFrames.front(), requestId, false);
            m_magicMomentFirstFrames.erase(m_magicMomentFirstFrames.begin());
        }

        if (!pub.afReceived) {
            (void)m_faceUtil.PublishLumoFocusAfInfo(m_lastAfInfo);
            (void)m_faceUtil.PublishLumoFocusV2AfInfo(m_lastAfInfo);
        }
        if (!pub.autoTrackReceived) {
            (void)m_faceUtil.PublishAutoTrackInfo(m_lastAutoTrackInfo, m_requestIdOffset);
        }
        if (!pub.sotReceived) {
            (void)m_faceUtil.PublishSotInfo(m_lastSotInfo);
        }

        if (sceneMode == kSceneEisOffset) {
            PublishSingleTag(ResultTag::kEisOffset, pub.eisOffset, pub.eisOffsetCount, requestId);
        } else if (sceneMode == kSceneLivePhoto) {
            PublishSingleTag(ResultTag::kLivePhotoDetection, pub.livePhoto, pub.livePhotoCount, requestId);
        }
    }

    (void)m_host.SetMetadata(static_cast<uint32_t>(pub.batchTags.size()), pub.batchTags.data(),
                             pub.batchData.data());
}

} // namespace Node
} // namespace Adapter
} // namespace Kiv
