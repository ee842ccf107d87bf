// Inner-to-host tag id conversion.
//
// What it owns: the two standard tables (built at compile time from runs of
// consecutive ids), the table of 27 numbered sections, and the process-wide
// relation list filled from the host's answers.
//
// Threads and locks: any thread may call Instance() and convert. s_instanceMutex
// serialises the one creation, which writes s_relation and then s_instance;
// s_created is set last, with release order, and from then on s_instance and
// s_relation are only read, so later calls take no lock at all.
#include "feature/node/KIVNode/TagMapRelation.h"

#include <atomic>

#include "platform/KivThreadSafety.h"

#include "platform/android/Android.h"
#include "platform/kiv/KIVProxy.h"

namespace ZqCamera {
namespace {

// Inner ids first..last map to out, out + 1, ...
struct StandardRun {
    uint32_t first;
    uint32_t last;
    uint32_t out;
};

constexpr StandardRun kRunsA[] = {
    {0x000, 0x000, 0x4},      {0x001, 0x00C, 0x10012},  {0x00D, 0x011, 0x10023},  {0x012, 0x012, 0x30002},
    {0x013, 0x014, 0x40003},  {0x015, 0x016, 0x50000},  {0x017, 0x017, 0x60001},  {0x018, 0x018, 0x70003},
    {0x019, 0x01A, 0x70007},  {0x01B, 0x01B, 0x80000},  {0x01C, 0x01C, 0x80005},  {0x01D, 0x01D, 0x8000C},
    {0x01E, 0x025, 0x90000},  {0x026, 0x027, 0x80006},  {0x028, 0x029, 0x8000A},  {0x02A, 0x02A, 0x8000D},
    {0x02B, 0x02B, 0xA0002},  {0x02C, 0x02F, 0xB0000},  {0x030, 0x032, 0xC0006},  {0x033, 0x03B, 0xC000A},
    {0x03C, 0x04A, 0xD0001},  {0x04B, 0x057, 0xE0003},  {0x058, 0x058, 0xE0019},  {0x059, 0x059, 0xE001B},
    {0x05A, 0x05A, 0xE001E},  {0x05B, 0x065, 0xF0000},  {0x066, 0x066, 0x100002}, {0x067, 0x06F, 0x120000},
    {0x070, 0x071, 0x130004}, {0x072, 0x072, 0x140001}, {0x073, 0x075, 0x150000}, {0x076, 0x076, 0x170001},
    {0x077, 0x077, 0x180001}, {0x078, 0x080, 0x190000}, {0x081, 0x082, 0x1A0000}, {0x083, 0x083, 0x1B0001},
    {0x084, 0x086, 0x1C0000}, {0x087, 0x088, 0x1D0000}, {0x089, 0x089, 0x11000A},
};

// Indexed by inner id - 0x3000.
constexpr uint32_t kTableBFirstId = 0x3000;
constexpr StandardRun kRunsB[]    = {
       {0x3000, 0x3000, 0x0},      {0x3001, 0x3003, 0x1},      {0x3004, 0x3015, 0x10000},
       {0x3016, 0x301A, 0x1001E},  {0x301B, 0x301D, 0x10028},  {0x301E, 0x301E, 0x1002F},
       {0x301F, 0x301F, 0x20000},  {0x3020, 0x3021, 0x30000},  {0x3022, 0x3024, 0x40000},
       {0x3025, 0x3025, 0x40005},  {0x3026, 0x3026, 0x60000},  {0x3027, 0x302D, 0x70000},
       {0x302E, 0x302E, 0x70009},  {0x302F, 0x3033, 0x80000},  {0x3034, 0x3037, 0x80008},
       {0x3038, 0x3038, 0x8000D},  {0x3039, 0x303A, 0x80006},  {0x303B, 0x303C, 0xA0000},
       {0x303D, 0x303D, 0xB0004},  {0x303E, 0x3043, 0xC0000},  {0x3044, 0x3044, 0xC0009},
       {0x3045, 0x3045, 0xD0000},  {0x3046, 0x3048, 0xE0000},  {0x3049, 0x3051, 0xE0010},
       {0x3052, 0x3052, 0xE001A},  {0x3053, 0x3054, 0xE001C},  {0x3055, 0x3056, 0x100000},
       {0x3057, 0x306B, 0x110000}, {0x306C, 0x306F, 0x130000}, {0x3070, 0x3071, 0x130006},
       {0x3072, 0x3072, 0x140000}, {0x3073, 0x3073, 0x160000}, {0x3074, 0x3074, 0x170000},
       {0x3075, 0x3075, 0x180000}, {0x3076, 0x3076, 0x1A0002}, {0x3077, 0x3077, 0x1B0000},
};

using StandardTable = std::array<uint32_t, TagMapRelation::kStandardTableSize>;

template <size_t N> constexpr StandardTable ExpandRuns(const StandardRun (&runs)[N], uint32_t firstId)
{
    StandardTable table{};
    for (const StandardRun& run : runs) {
        for (uint32_t id = run.first; id <= run.last; ++id) {
            table[id - firstId] = run.out + (id - run.first);
        }
    }
    return table;
}

constexpr StandardTable kTableA = ExpandRuns(kRunsA, 0);
constexpr StandardTable kTableB = ExpandRuns(kRunsB, kTableBFirstId);

constexpr const char* kDeviceCapabilities = "com.zentavo.device.capabilities";
constexpr const char* kCaptureMetadata    = "com.zentavo.capture.metadata";

// Entered in this order; the first section containing an id converts it.
constexpr TagMapRelation::SectionSources kSections = {{
    {8, "HAL_PRIVATE_CAPABILITIES", 0x1000, 0x1056, 86, "HAL_PRIVATE_DEVICE_CAMERA_ID"},
    {9, "HAL_PRIVATE_MULTI_CAPABILITIES", 0x1200, 0x1202, 2,
     "HAL_PRIVATE_LOGICAL_MULTI_CAMERA_PHYSICAL_DEVICE_IDS"},
    {10, "HAL_PRIVATE_LEGACY_CAPABILITIES", 0x1400, 0x153E, 318,
     "HAL_PRIVATE_AVAILABLE_SENSOR_SEAMLESS_CROP_SIZES"},
    {11, "HAL_REPROCESS_PRIVATE_CAPABILITIES", 0x1600, 0x1611, 17,
     "HAL_REPROCESS_PRIVATE_SEAMLESS_DYNAMIC_SWITCH_SUPPORTED"},
    {12, "HAL_VIDEO_PRIVATE_CAPABILITIES", 0x1800, 0x1816, 22, "HAL_PRIVATE_SENSOR_60FPS_NOT_SUPPORTED"},
    {13, "GRAPH_PRIVATE_CAPABILITIES", 0x1A00, 0x1A0A, 10, "GRAPH_PRIVATE_CAPABILITIES_SUPPORT_PREVIEW"},
    {14, "PP_PRIVATE_CAPABILITIES", 0x1C00, 0x1C0A, 10, "PP_PRIVATE_CAPABILITIES_START"},
    {32, "HAL_PRIVATE_METADATA", 0x4000, 0x404D, 77, "HAL_PRIVATE_CAMERA_SCENE_MODE"},
    {33, "HAL_PRIVATE_MULTI_METADATA", 0x4200, 0x4254, 84, "HAL_PRIVATE_DORN_MULTI_CAM_BACK_GROUND_CAMERAS"},
    {34, "HAL_PRIVATE_LEGACY_METADATA", 0x4400, 0x44B1, 177, "HAL_PRIVATE_ALGO_BASE_EXPO_TIME"},
    {35, "HAL_REPROCESS_PRIVATE_METADATA", 0x4600, 0x461A, 26, "HAL_REPROCESS_PRIVATE_CAPTURE_TRIGGER"},
    {36, "HAL_VIDEO_PRIVATE_METADATA", 0x4800, 0x481A, 26, "HAL_PRIVATE_4K_VIDEO_MODE"},
    {37, "GRAPH_PRIVATE_METADATA", 0x4A00, 0x4A13, 19, "HAL_PRIVATE_IMAGE_PROCESS_MODE"},
    {38, "PP_PRIVATE_METADATA", 0x4C00, 0x4C27, 39, "PP_PRIVATE_METADATA_START"},
    {39, "PP_REPROCESS_PRIVATE_METADATA", 0x4E00, 0x4E0E, 14, "PP_REPROCESS_PRIVATE_CAPTURE_REQUEST_INFO"},
    {0xC006, kDeviceCapabilities, 0xC0060000, 0xC00600F7, 247, "availableHighResVideoSizeAndDuration"},
    {0xC007, kDeviceCapabilities, 0xC0070000, 0xC0070009, 9, "HAL_CUSTOM_MULTI_CAPABILITIES_START"},
    {0xC008, kDeviceCapabilities, 0xC0080000, 0xC008019A, 410, "device_sensor_position"},
    {0xC009, kDeviceCapabilities, 0xC0090000, 0xC0090006, 6, "burstJpegQuality"},
    {0xC00A, kDeviceCapabilities, 0xC00A0000, 0xC00A001C, 28, "zq_video_recorder_zsl_mode"},
    {0xC00B, kDeviceCapabilities, 0xC00B0000, 0xC00B0008, 8, "PP_CUSTOM_CAPABILITIES_START"},
    {0xC000, kCaptureMetadata, 0xC0000000, 0xC0000145, 325, "cameraSessionSceneMode"},
    {0xC001, kCaptureMetadata, 0xC0010000, 0xC0010002, 2, "multiCameraMask"},
    {0xC002, kCaptureMetadata, 0xC0020000, 0xC002022B, 555, "dualSensorMode"},
    {0xC003, kCaptureMetadata, 0xC0030000, 0xC0030008, 8, "zq-capture-timestamp"},
    {0xC004, kCaptureMetadata, 0xC0040000, 0xC0040026, 38, "zq-video-fps"},
    {0xC005, kCaptureMetadata, 0xC0050000, 0xC0050001, 1, "PP_CUSTOM_METADATA_START"},
}};

constexpr bool CountsMatchBounds()
{
    for (const TagSectionSource& section : kSections) {
        if (section.innerEnd - section.innerStart != static_cast<uint32_t>(section.count)) {
            return false;
        }
    }
    return true;
}
static_assert(CountsMatchBounds(), "every section's count is End - Start");

// Serialises creation; taken only until s_created is set.
KivMutex s_instanceMutex;
// Owned here for the life of the library; callers share it. Written once,
// under s_instanceMutex, before s_created.
std::shared_ptr<TagMapRelation> s_instance KIV_GUARDED_BY(s_instanceMutex);
// Written once by the first constructor, under s_instanceMutex; read-only after.
// Not marked as guarded: every conversion reads it without the lock, which is
// sound because no one can hold an instance to convert with before s_created
// has published it, and the analysis has no notion of "immutable once
// published" to say so.
TagMapRelation::RelationList s_relation;
// Set (release) once s_instance and s_relation are complete.
std::atomic<bool> s_created{false};

// The host's vendor-tag-location operation: the framework's CHI context entry
// fills the context operations, one of which fills the tag operations. Null
// when any link of that chain is missing, so that nothing absent is called.
Kiv::Adapter::Common::PFNCHIQUERYVENDORTAGLOCATION FindHostVendorTagLocator()
{
    using namespace Kiv::Adapter::Common;
    PFNCHICONTEXTENTRY contextEntry = KIVProxy::GetInstance()->GetChiContextEntry();
    if (contextEntry == nullptr) {
        return nullptr;
    }
    ChiContextOps contextOps{};
    contextOps.size = sizeof(contextOps);
    contextEntry(&contextOps);
    if (contextOps.pTagOps == nullptr) {
        return nullptr;
    }
    ChiTagOps tagOps{};
    contextOps.pTagOps(&tagOps);
    return tagOps.pQueryVendorTagLocation;
}

// The fast path of Instance(): the acquire load of s_created orders this read
// after the one write of s_instance, so no lock is needed, but the analysis
// cannot see that ordering.
std::shared_ptr<TagMapRelation> PublishedInstance() KIV_NO_THREAD_SAFETY_ANALYSIS
{
    return s_instance;
}

} // namespace

const TagMapRelation::SectionSources& TagMapRelation::Sections()
{
    return kSections;
}

TagMapRelation::RelationList
TagMapRelation::MakeQcomSectionRelation(Kiv::Adapter::Common::PFNCHIQUERYVENDORTAGLOCATION locate)
{
    RelationList relation;
    // Without the host's locator no section can be placed; the relation stays
    // empty and private and vendor ids pass through unchanged.
    if (locate == nullptr) {
        return relation;
    }
    for (const TagSectionSource& section : kSections) {
        __android_log_print(ANDROID_LOG_DEBUG, "ChiX",
                            "%s<%d>: sectionid:%#x,name:%s, ss:%#x, se:%#x, id:%#x, name:%s, ", __func__,
                            __LINE__, section.sectionId, section.sectionName, section.innerStart,
                            section.innerEnd, section.innerStart, section.firstTag);
        uint32_t hostBase = 0;
        // The status is not used: a tag the host does not know leaves 0.
        (void)locate(section.sectionName, section.firstTag, &hostBase);
        relation.entries[relation.size++] = {hostBase, section.innerStart, section.count};
    }
    IndexNodeBlocks(&relation);
    return relation;
}

void TagMapRelation::IndexNodeBlocks(RelationList* relation)
{
    constexpr uint64_t kNodeSpace = 0xC0000000;
    for (size_t block = 0; block < relation->firstInNodeBlock.size(); ++block) {
        const uint64_t blockFirst = kNodeSpace + (uint64_t{block} << 16);
        const uint64_t blockLast  = blockFirst + 0xFFFF;
        uint8_t first             = RelationList::kNoEntry;
        for (size_t i = 0; i < relation->size && first == RelationList::kNoEntry; ++i) {
            const TagSectionRelation& entry = relation->entries[i];
            // The ids Convert lets the entry claim: innerStart and the count
            // after it, as unsigned 32-bit values.
            const uint64_t entryLast =
                uint64_t{entry.innerStart} + static_cast<uint64_t>(static_cast<uint32_t>(entry.count));
            if (entry.count != 0 && entry.innerStart <= blockLast && entryLast > blockFirst) {
                first = static_cast<uint8_t>(i);
            }
        }
        relation->firstInNodeBlock[block] = first;
    }
    relation->indexed = true;
}

uint32_t TagMapRelation::Convert(const RelationList& relation, uint32_t innerId)
{
    if (innerId < kStandardTableSize) {
        return kTableA[innerId];
    }
    if (innerId >= kTableBFirstId && innerId - kTableBFirstId < kStandardTableSize) {
        return kTableB[innerId - kTableBFirstId];
    }
    size_t from = 0;
    if (relation.indexed && (innerId >> 24) == 0xC0) {
        const uint8_t first = relation.firstInNodeBlock[(innerId >> 16) & 0xFF];
        if (first == RelationList::kNoEntry) {
            return innerId;
        }
        from = first;
    }
    for (size_t i = from; i < relation.size; ++i) {
        const TagSectionRelation& entry = relation.entries[i];
        if (innerId >= entry.innerStart && innerId - entry.innerStart < static_cast<uint32_t>(entry.count)) {
            return innerId - entry.innerStart + entry.hostBase;
        }
    }
    return innerId;
}

bool TagMapRelation::ConvertBack(const RelationList& relation, uint32_t hostId, uint32_t* innerId)
{
    for (size_t i = 0; i < relation.size; ++i) {
        const TagSectionRelation& entry = relation.entries[i];
        // A section the host did not know has no tags of its own there.
        if (entry.hostBase != 0 && hostId >= entry.hostBase &&
            hostId - entry.hostBase < static_cast<uint32_t>(entry.count)) {
            *innerId = hostId - entry.hostBase + entry.innerStart;
            return true;
        }
    }
    return false;
}

TagMapRelation::TagMapRelation()
{
    s_relation = MakeQcomSectionRelation(FindHostVendorTagLocator());
}

std::shared_ptr<TagMapRelation> TagMapRelation::Instance()
{
    // Every request converts ids; once built, nothing here is written again.
    if (s_created.load(std::memory_order_acquire)) {
        return PublishedInstance();
    }
    KivLock lock(s_instanceMutex);
    if (s_instance == nullptr) {
        // The constructor is private, so make_shared cannot reach it.
        s_instance = std::shared_ptr<TagMapRelation>(new TagMapRelation());
        s_created.store(true, std::memory_order_release);
    }
    return s_instance;
}

uint32_t TagMapRelation::ConvertInnerEnum2OutEnum(unsigned int innerId) const
{
    return Convert(s_relation, innerId);
}

bool TagMapRelation::ConvertOutEnum2InnerEnum(uint32_t hostId, uint32_t* innerId) const
{
    return ConvertBack(s_relation, hostId, innerId);
}

} // namespace ZqCamera
