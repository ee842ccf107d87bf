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

// How much of the event's list the node keeps for a publisher that
// publishes it under the event's own tag: no more than that tag holds.
template <typename T> size_t TagBoundedCount(uint32_t tagId, const std::vector<T>& values)
{
    const VendorTagCatalogue::TagShape* shape = VendorTagCatalogue::FindTag(tagId);
    return HeldCount(tagId, values.size(), values.size(), shape != nullptr ? shape->count : values.size());
}

// The catalogue tag a batched value goes out under: the event's own, or the
// node's tag that the event's id lands on at the host (an id the framework
// gave in the host's numbering), which the host holds to that tag's count.
// The host names a tag by its id without the pool flags, so an id that
// carries them lands on the same tag.
const VendorTagCatalogue::TagShape* PublishedShape(uint32_t innerId, uint32_t hostId)
{
    if (const VendorTagCatalogue::TagShape* shape = VendorTagCatalogue::FindTag(innerId)) {
        return shape;
    }
    uint32_t owner = 0;
    if (ZqCamera::TagMapRelation::Instance()->ConvertOutEnum2InnerEnum(hostId & ~ChiTagPoolMask, &owner)) {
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

// Queues the first of the event's values for a later request; always true:
// the event is the queue's, even with no value to queue.
template <typename T>
bool QueueFirst(const ZqCamera::EventMeta& event, const std::vector<T>& values, std::vector<T>& queue)
{
    if (values.empty()) {
        KIV_LOG_WARN_AS("PublishMetaData", "event 0x%x has no value to queue", event.tagId);
    } else {
        queue.push_back(values.front());
    }
    return true;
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

// One publication: the routing of each drained event by its tag, and what
// goes out once all are routed. Lives for one PublishMetaData call, which
// holds m_nodeMutex throughout.
class KIVNode::Publisher {
public:
    Publisher(KIVNode& node, uint64_t requestId, int32_t sceneMode, size_t events)
        KIV_REQUIRES(node.m_nodeMutex)
        : m_node(node), m_requestId(requestId),
          m_statIpp(node.m_identity.m_nodeInstanceId == kStatIppInstance), m_sceneMode(sceneMode)
    {
        m_batchTags.reserve(events);
        m_batchData.reserve(events);
        node.m_results.StartPublication();
    }

    bool StatIpp() const { return m_statIpp; }
    // What the constructor required, said again for the analysis, which
    // does not see that m_node is the node whose lock the caller holds: a
    // publisher lives only inside that lock.
    void LivesUnderTheNodeMutex() const KIV_ASSERT_CAPABILITY(m_node.m_nodeMutex) {}

    // Hands the event to the rule for its tag; what no rule keeps for itself
    // goes into the batch.
    void Route(const ZqCamera::EventMeta& event) KIV_REQUIRES(m_node.m_nodeMutex);

    // The faces, the magic moments, the regions the framework did not send
    // this time and the scene's own tag, in that order.
    void PublishStatIppResults() KIV_REQUIRES(m_node.m_nodeMutex);

    void PublishBatch()
    {
        (void)m_node.m_host.SetMetadata(static_cast<uint32_t>(m_batchTags.size()), m_batchTags.data(),
                                        m_batchData.data());
    }

private:
    enum Routed : bool { kBatched = false, kKept = true };
    using Route_ = Routed (Publisher::*)(const ZqCamera::EventMeta&);
    struct EventRule {
        uint32_t tagId;
        Route_ route;
    };
    // The results the publication treats by name. Every other event, and an
    // event whose rule leaves it to the batch, is published in the batch.
    static const EventRule kEventRules[];

    Routed KeepFace(const ZqCamera::EventMeta& event) KIV_REQUIRES(m_node.m_nodeMutex);
    Routed NoteMagicMomentLevel0(const ZqCamera::EventMeta& event);
    Routed QueueMagicMomentFirstFrame(const ZqCamera::EventMeta& event) KIV_REQUIRES(m_node.m_nodeMutex);
    Routed QueueMagicMomentTimestamp(const ZqCamera::EventMeta& event) KIV_REQUIRES(m_node.m_nodeMutex);
    Routed KeepFocus(const ZqCamera::EventMeta& event) KIV_REQUIRES(m_node.m_nodeMutex);
    Routed KeepLivePhoto(const ZqCamera::EventMeta& event);
    Routed KeepAutoTrack(const ZqCamera::EventMeta& event) KIV_REQUIRES(m_node.m_nodeMutex);
    Routed KeepSot(const ZqCamera::EventMeta& event) KIV_REQUIRES(m_node.m_nodeMutex);
    Routed KeepHumanBody(const ZqCamera::EventMeta& event) KIV_REQUIRES(m_node.m_nodeMutex);
    Routed KeepEisOffset(const ZqCamera::EventMeta& event);
    void AddToBatch(const ZqCamera::EventMeta& event);

    KIVNode& m_node;
    const uint64_t m_requestId;
    const bool m_statIpp;
    const int32_t m_sceneMode;

    std::vector<uint32_t> m_batchTags;
    std::vector<ChiTagData> m_batchData;
    std::vector<std::vector<uint64_t>> m_foreignValues; // moving the outer vector leaves the values in place
    // The faces this request brought, published in place of the kept ones.
    int32_t m_faceScratch[kFaceKinds][KIVNode::kFaceArraySize] = {};
    uint32_t m_faceCount[kFaceKinds]                           = {};
    bool m_faceReceived[kFaceKinds]                            = {};
    double m_eisOffset[kEisOffsetCount]                        = {};
    uint32_t m_eisOffsetCount                                  = kEisOffsetCount;
    int32_t m_livePhoto[kLivePhotoCount]                       = {};
    uint32_t m_livePhotoCount                                  = kLivePhotoCount;
    // Whether this request brought a new focus, auto-track or SOT value;
    // when not, the last one is published again.
};

// Every line of a publication is written under the name of the call that
// makes it.
constexpr const char* kPublication = "PublishMetaData";

const KIVNode::Publisher::EventRule KIVNode::Publisher::kEventRules[] = {
    {ResultTag::kFaceRects, &Publisher::KeepFace},
    {ResultTag::kFaceEulerAngles, &Publisher::KeepFace},
    {ResultTag::kFaceRolls, &Publisher::KeepFace},
    {ResultTag::kFacePortrait, &Publisher::KeepFace},
    {ResultTag::kMagicMomentLevel0, &Publisher::NoteMagicMomentLevel0},
    {ResultTag::kMagicMomentFirstFrame, &Publisher::QueueMagicMomentFirstFrame},
    {ResultTag::kMagicMomentTimestamp, &Publisher::QueueMagicMomentTimestamp},
    {ResultTag::kAfInfo, &Publisher::KeepFocus},
    {ResultTag::kAfInfoV2, &Publisher::KeepFocus},
    {ResultTag::kLivePhotoDetection, &Publisher::KeepLivePhoto},
    {ResultTag::kAutoTrackInfo, &Publisher::KeepAutoTrack},
    {ResultTag::kAutoTrackSot, &Publisher::KeepSot},
    {ResultTag::kHumanBody, &Publisher::KeepHumanBody},
    {ResultTag::kEisOffset, &Publisher::KeepEisOffset},
};

void KIVNode::Publisher::Route(const ZqCamera::EventMeta& event)
{
    for (const EventRule& rule : kEventRules) {
        if (rule.tagId == event.tagId) {
            if ((this->*rule.route)(event) == kKept) {
                return;
            }
            break;
        }
    }
    AddToBatch(event);
}

KIVNode::Publisher::Routed KIVNode::Publisher::KeepFace(const ZqCamera::EventMeta& event)
{
    if (!m_statIpp) {
        return kBatched;
    }
    const int face                       = FaceKind(event.tagId);
    int32_t* const faceStore[kFaceKinds] = {m_node.m_results.m_faceRects, m_node.m_results.m_faceEulerAngles,
                                            m_node.m_results.m_faceRolls, m_node.m_results.m_facePortrait};
    uint32_t* const faceCounts[kFaceKinds] = {
        &m_node.m_results.m_faceRectsCount, &m_node.m_results.m_faceEulerAnglesCount,
        &m_node.m_results.m_faceRollsCount, &m_node.m_results.m_facePortraitCount};
    const uint32_t held = HeldCount(event, event.int32Values.size(), kFaceArraySize);
    const size_t bytes  = held * sizeof(int32_t);
    if (held != 0) {
        if (memcpy_s(m_faceScratch[face], sizeof(m_faceScratch[face]), event.int32Values.data(), bytes) !=
                0 ||
            memcpy_s(faceStore[face], sizeof(m_node.m_results.m_faceRects), m_faceScratch[face], bytes) !=
                0) {
            KIV_LOG_WARN_AS(kPublication, "memcpy_s failed!");
        }
    }
    *faceCounts[face]    = held;
    m_faceCount[face]    = held;
    m_faceReceived[face] = true;
    return kKept;
}

KIVNode::Publisher::Routed KIVNode::Publisher::NoteMagicMomentLevel0(const ZqCamera::EventMeta& /*event*/)
{
    KIV_LOG_WARN_AS(kPublication, "receive magic moment lv0, m_nodeInstanceId %u, requestId %lld",
                    m_node.m_identity.m_nodeInstanceId, static_cast<long long>(m_requestId));
    return kBatched;
}

KIVNode::Publisher::Routed KIVNode::Publisher::QueueMagicMomentFirstFrame(const ZqCamera::EventMeta& event)
{
    return m_statIpp && QueueFirst(event, event.byteValues, m_node.m_results.m_magicMomentFirstFrames)
               ? kKept
               : kBatched;
}

KIVNode::Publisher::Routed KIVNode::Publisher::QueueMagicMomentTimestamp(const ZqCamera::EventMeta& event)
{
    return m_statIpp && QueueFirst(event, event.int64Values, m_node.m_results.m_magicMomentTimestamps)
               ? kKept
               : kBatched;
}

KIVNode::Publisher::Routed KIVNode::Publisher::KeepFocus(const ZqCamera::EventMeta& event)
{
    if (m_statIpp) {
        LastResult<uint8_t>& focus = m_node.m_results.m_lastAfInfo;
        focus.Receive(event.byteValues);
        if (event.tagId == ResultTag::kAfInfo) {
            (void)m_node.m_faceUtil.PublishLumoFocusAfInfo(focus.value);
        } else {
            (void)m_node.m_faceUtil.PublishLumoFocusV2AfInfo(focus.value);
        }
    }
    return kKept;
}

KIVNode::Publisher::Routed KIVNode::Publisher::KeepLivePhoto(const ZqCamera::EventMeta& event)
{
    if (m_sceneMode == kSceneLivePhoto && m_statIpp) {
        m_livePhotoCount = HeldCount(event, event.int32Values.size(), kLivePhotoCount);
        std::copy_n(event.int32Values.begin(), m_livePhotoCount, m_livePhoto);
    }
    // Published in its own call after the routing and in the batch as well.
    return kBatched;
}

KIVNode::Publisher::Routed KIVNode::Publisher::KeepAutoTrack(const ZqCamera::EventMeta& event)
{
    if (m_statIpp) {
        LastResult<int64_t>& autoTrack = m_node.m_results.m_lastAutoTrackInfo;
        autoTrack.Receive(event.int64Values, TagBoundedCount(event.tagId, event.int64Values));
        (void)m_node.m_faceUtil.PublishAutoTrackInfo(autoTrack.value, m_node.m_identity.m_requestIdOffset);
    }
    return kKept;
}

KIVNode::Publisher::Routed KIVNode::Publisher::KeepSot(const ZqCamera::EventMeta& event)
{
    if (m_statIpp) {
        LastResult<int64_t>& sot = m_node.m_results.m_lastSotInfo;
        sot.Receive(event.int64Values, TagBoundedCount(event.tagId, event.int64Values));
        (void)m_node.m_faceUtil.PublishSotInfo(sot.value);
    }
    return kKept;
}

KIVNode::Publisher::Routed KIVNode::Publisher::KeepHumanBody(const ZqCamera::EventMeta& event)
{
    if (m_statIpp) {
        LastResult<int32_t>& body = m_node.m_results.m_lastHumanBodyInfo;
        body.Receive(event.int32Values);
        (void)m_node.m_faceUtil.PublishHumanBodyInfo(body.value);
    }
    return kKept;
}

KIVNode::Publisher::Routed KIVNode::Publisher::KeepEisOffset(const ZqCamera::EventMeta& event)
{
    if (m_sceneMode == kSceneEisOffset && m_statIpp) {
        m_eisOffsetCount = HeldCount(event, event.doubleValues.size(), kEisOffsetCount);
        std::copy_n(event.doubleValues.begin(), m_eisOffsetCount, m_eisOffset);
        return kKept;
    }
    // Only the node that feeds the preview publishes the offset otherwise.
    return m_node.m_identity.m_nodeInstanceId != kPostIppInstance ? kKept : kBatched;
}

void KIVNode::Publisher::AddToBatch(const ZqCamera::EventMeta& event)
{
    const uint32_t tagId = HostTagId(event.tagId);
    KIV_LOG_VERBOSE_AS(kPublication, "ConvertInnerEnum2OutEnum tag:%d tag:%x", static_cast<int>(tagId),
                       tagId);
    ValueList list{};
    if (!SelectList(event, &list)) {
        KIV_LOG_WARN_AS(kPublication, "select failed!");
        return;
    }
    if (event.type == kTypeInt32) {
        for (int32_t value : event.int32Values) {
            KIV_LOG_VERBOSE_AS(kPublication, "val:%d", value);
        }
    }
    const VendorTagCatalogue::TagShape* shape = PublishedShape(event.tagId, tagId);
    const uint64_t count                      = BatchCount(event, list, shape);
    const void* values                        = list.data;
    if (count != 0 && shape == nullptr) {
        values = WidenedForAnyType(list, count, m_foreignValues);
    }
    m_batchTags.push_back(tagId);
    m_batchData.push_back(MakeTagData(m_requestId, values, count));
}

void KIVNode::Publisher::PublishStatIppResults()
{
    using FacePublisher = void (KIVNode::*)(void*, unsigned int, uint64_t);
    static constexpr FacePublisher kFacePublishers[kFaceKinds] = {
        &KIVNode::PublishQvFaceInfo, &KIVNode::PublishEulerAnglesInfo, &KIVNode::PublishFaceRollsInfo,
        &KIVNode::PublishPortraitInfo};
    int32_t* const faceStore[kFaceKinds]  = {m_node.m_results.m_faceRects, m_node.m_results.m_faceEulerAngles,
                                             m_node.m_results.m_faceRolls, m_node.m_results.m_facePortrait};
    const uint32_t faceCounts[kFaceKinds] = {
        m_node.m_results.m_faceRectsCount, m_node.m_results.m_faceEulerAnglesCount,
        m_node.m_results.m_faceRollsCount, m_node.m_results.m_facePortraitCount};
    for (size_t face = 0; face < kFaceKinds; ++face) {
        if (m_faceReceived[face]) {
            (m_node.*kFacePublishers[face])(m_faceScratch[face], m_faceCount[face], m_requestId);
        } else {
            (m_node.*kFacePublishers[face])(faceStore[face], faceCounts[face], m_requestId);
        }
    }

    std::vector<int64_t>& timestamps = m_node.m_results.m_magicMomentTimestamps;
    if (!timestamps.empty()) {
        m_node.PublishMagicMoment(&timestamps.front(), m_requestId, true);
        timestamps.erase(timestamps.begin());
    }
    std::vector<uint8_t>& firstFrames = m_node.m_results.m_magicMomentFirstFrames;
    if (!firstFrames.empty()) {
        m_node.PublishMagicMoment(&firstFrames.front(), m_requestId, false);
        firstFrames.erase(firstFrames.begin());
    }

    KIVNodeFaceUtil& regions = m_node.m_faceUtil;
    if (!m_node.m_results.m_lastAfInfo.received) {
        (void)regions.PublishLumoFocusAfInfo(m_node.m_results.m_lastAfInfo.value);
        (void)regions.PublishLumoFocusV2AfInfo(m_node.m_results.m_lastAfInfo.value);
    }
    if (!m_node.m_results.m_lastAutoTrackInfo.received) {
        (void)regions.PublishAutoTrackInfo(m_node.m_results.m_lastAutoTrackInfo.value,
                                           m_node.m_identity.m_requestIdOffset);
    }
    if (!m_node.m_results.m_lastSotInfo.received) {
        (void)regions.PublishSotInfo(m_node.m_results.m_lastSotInfo.value);
    }

    if (m_sceneMode == kSceneEisOffset) {
        m_node.PublishSingleTag(ResultTag::kEisOffset, m_eisOffset, m_eisOffsetCount, m_requestId);
    } else if (m_sceneMode == kSceneLivePhoto) {
        m_node.PublishSingleTag(ResultTag::kLivePhotoDetection, m_livePhoto, m_livePhotoCount, m_requestId);
    }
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
    if (m_identity.m_nodeInstanceId == kStatIppInstance) {
        m_faceUtil.StartPublication(requestId);
    }

    Publisher publisher(*this, requestId, ReadSceneMode(requestId), events.size());
    publisher.LivesUnderTheNodeMutex();
    for (const ZqCamera::EventMeta& event : events) {
        publisher.Route(event);
    }
    if (publisher.StatIpp()) {
        publisher.PublishStatIppResults();
    }
    publisher.PublishBatch();
}

} // namespace Node
} // namespace Adapter
} // namespace Kiv
