// The inner-to-host conversion on its own: the standard tables, the relation
// built from a scripted host answer, and the conversion walk.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "feature/node/KIVNode/TagMapRelation.h"
#include "tests/support/LogCapture.h"

namespace {

using ZqCamera::TagMapRelation;

// A host that knows only the tags a test gives it. Queries are recorded.
struct ScriptedHost {
    // Keyed by section and tag together, because several sections share one section name and
    // differ only in the tag asked for.
    std::map<std::pair<std::string, std::string>, uint32_t> known;
    // In the order asked, including the queries that found nothing.
    std::vector<std::pair<std::string, std::string>> queries;
};
// The locator is passed as a plain function with no context argument, so it reaches the current
// test's host through this pointer. It is null outside a test.
ScriptedHost* g_host = nullptr;

// Answers 0 and writes the id when the pair is known, otherwise 1. It needs g_host to be set,
// which the fixture does before each test body.
int32_t ScriptedLocate(const char* section, const char* tag, uint32_t* hostId)
{
    // Recorded before the lookup, so that failed queries are counted too.
    g_host->queries.emplace_back(section, tag);
    auto found = g_host->known.find({section, tag});
    if (found == g_host->known.end()) {
        // Like the host: an unknown tag leaves the output as it was.
        return 1;
    }
    *hostId = found->second;
    return 0;
}

// Gives each test an empty host of its own. The tests call the static MakeQcomSectionRelation and
// Convert and not Instance(), so every test can build a relation from different answers.
class TagMapRelationTest : public ::testing::Test {
protected:
    void SetUp() override { g_host = &m_host; }
    // m_host goes away with the fixture, so the pointer must not outlast it.
    void TearDown() override { g_host = nullptr; }

    ScriptedHost m_host;
};

// What the relation logs for each of its sections, in the order they are entered.
const char* const kSectionLogLines[] = {
    "MakeQcomSectionRelation<N>: sectionid:0x8,name:HAL_PRIVATE_CAPABILITIES, ss:0x1000, se:0x1056, "
    "id:0x1000, name:HAL_PRIVATE_DEVICE_CAMERA_ID, ",
    "MakeQcomSectionRelation<N>: sectionid:0x9,name:HAL_PRIVATE_MULTI_CAPABILITIES, ss:0x1200, se:0x1202, "
    "id:0x1200, name:HAL_PRIVATE_LOGICAL_MULTI_CAMERA_PHYSICAL_DEVICE_IDS, ",
    "MakeQcomSectionRelation<N>: sectionid:0xa,name:HAL_PRIVATE_LEGACY_CAPABILITIES, ss:0x1400, se:0x153e, "
    "id:0x1400, name:HAL_PRIVATE_AVAILABLE_SENSOR_SEAMLESS_CROP_SIZES, ",
    "MakeQcomSectionRelation<N>: sectionid:0xb,name:HAL_REPROCESS_PRIVATE_CAPABILITIES, ss:0x1600, "
    "se:0x1611, id:0x1600, name:HAL_REPROCESS_PRIVATE_SEAMLESS_DYNAMIC_SWITCH_SUPPORTED, ",
    "MakeQcomSectionRelation<N>: sectionid:0xc,name:HAL_VIDEO_PRIVATE_CAPABILITIES, ss:0x1800, se:0x1816, "
    "id:0x1800, name:HAL_PRIVATE_SENSOR_60FPS_NOT_SUPPORTED, ",
    "MakeQcomSectionRelation<N>: sectionid:0xd,name:GRAPH_PRIVATE_CAPABILITIES, ss:0x1a00, se:0x1a0a, "
    "id:0x1a00, name:GRAPH_PRIVATE_CAPABILITIES_SUPPORT_PREVIEW, ",
    "MakeQcomSectionRelation<N>: sectionid:0xe,name:PP_PRIVATE_CAPABILITIES, ss:0x1c00, se:0x1c0a, "
    "id:0x1c00, name:PP_PRIVATE_CAPABILITIES_START, ",
    "MakeQcomSectionRelation<N>: sectionid:0x20,name:HAL_PRIVATE_METADATA, ss:0x4000, se:0x404d, id:0x4000, "
    "name:HAL_PRIVATE_CAMERA_SCENE_MODE, ",
    "MakeQcomSectionRelation<N>: sectionid:0x21,name:HAL_PRIVATE_MULTI_METADATA, ss:0x4200, se:0x4254, "
    "id:0x4200, name:HAL_PRIVATE_DORN_MULTI_CAM_BACK_GROUND_CAMERAS, ",
    "MakeQcomSectionRelation<N>: sectionid:0x22,name:HAL_PRIVATE_LEGACY_METADATA, ss:0x4400, se:0x44b1, "
    "id:0x4400, name:HAL_PRIVATE_ALGO_BASE_EXPO_TIME, ",
    "MakeQcomSectionRelation<N>: sectionid:0x23,name:HAL_REPROCESS_PRIVATE_METADATA, ss:0x4600, se:0x461a, "
    "id:0x4600, name:HAL_REPROCESS_PRIVATE_CAPTURE_TRIGGER, ",
    "MakeQcomSectionRelation<N>: sectionid:0x24,name:HAL_VIDEO_PRIVATE_METADATA, ss:0x4800, se:0x481a, "
    "id:0x4800, name:HAL_PRIVATE_4K_VIDEO_MODE, ",
    "MakeQcomSectionRelation<N>: sectionid:0x25,name:GRAPH_PRIVATE_METADATA, ss:0x4a00, se:0x4a13, "
    "id:0x4a00, name:HAL_PRIVATE_IMAGE_PROCESS_MODE, ",
    "MakeQcomSectionRelation<N>: sectionid:0x26,name:PP_PRIVATE_METADATA, ss:0x4c00, se:0x4c27, id:0x4c00, "
    "name:PP_PRIVATE_METADATA_START, ",
    "MakeQcomSectionRelation<N>: sectionid:0x27,name:PP_REPROCESS_PRIVATE_METADATA, ss:0x4e00, se:0x4e0e, "
    "id:0x4e00, name:PP_REPROCESS_PRIVATE_CAPTURE_REQUEST_INFO, ",
    "MakeQcomSectionRelation<N>: sectionid:0xc006,name:com.zentavo.device.capabilities, ss:0xc0060000, "
    "se:0xc00600f7, id:0xc0060000, name:availableHighResVideoSizeAndDuration, ",
    "MakeQcomSectionRelation<N>: sectionid:0xc007,name:com.zentavo.device.capabilities, ss:0xc0070000, "
    "se:0xc0070009, id:0xc0070000, name:HAL_CUSTOM_MULTI_CAPABILITIES_START, ",
    "MakeQcomSectionRelation<N>: sectionid:0xc008,name:com.zentavo.device.capabilities, ss:0xc0080000, "
    "se:0xc008019a, id:0xc0080000, name:device_sensor_position, ",
    "MakeQcomSectionRelation<N>: sectionid:0xc009,name:com.zentavo.device.capabilities, ss:0xc0090000, "
    "se:0xc0090006, id:0xc0090000, name:burstJpegQuality, ",
    "MakeQcomSectionRelation<N>: sectionid:0xc00a,name:com.zentavo.device.capabilities, ss:0xc00a0000, "
    "se:0xc00a001c, id:0xc00a0000, name:zq_video_recorder_zsl_mode, ",
    "MakeQcomSectionRelation<N>: sectionid:0xc00b,name:com.zentavo.device.capabilities, ss:0xc00b0000, "
    "se:0xc00b0008, id:0xc00b0000, name:PP_CUSTOM_CAPABILITIES_START, ",
    "MakeQcomSectionRelation<N>: sectionid:0xc000,name:com.zentavo.capture.metadata, ss:0xc0000000, "
    "se:0xc0000145, id:0xc0000000, name:cameraSessionSceneMode, ",
    "MakeQcomSectionRelation<N>: sectionid:0xc001,name:com.zentavo.capture.metadata, ss:0xc0010000, "
    "se:0xc0010002, id:0xc0010000, name:multiCameraMask, ",
    "MakeQcomSectionRelation<N>: sectionid:0xc002,name:com.zentavo.capture.metadata, ss:0xc0020000, "
    "se:0xc002022b, id:0xc0020000, name:dualSensorMode, ",
    "MakeQcomSectionRelation<N>: sectionid:0xc003,name:com.zentavo.capture.metadata, ss:0xc0030000, "
    "se:0xc0030008, id:0xc0030000, name:zq-capture-timestamp, ",
    "MakeQcomSectionRelation<N>: sectionid:0xc004,name:com.zentavo.capture.metadata, ss:0xc0040000, "
    "se:0xc0040026, id:0xc0040000, name:zq-video-fps, ",
    "MakeQcomSectionRelation<N>: sectionid:0xc005,name:com.zentavo.capture.metadata, ss:0xc0050000, "
    "se:0xc0050001, id:0xc0050000, name:PP_CUSTOM_METADATA_START, ",
};

// One inner id and the host id that Convert must return for it.
struct ConversionCase {
    uint32_t inner;
    uint32_t expected;
};

// A run is a stretch in which inner and host ids rise together: 0x001 to 0x00C and 0x10012 to
// 0x1001D both span 0xB steps. The tables are not one-to-one, since 0x01B and 0x302F both give
// 0x80000, so a host id does not lead back to a single inner id.
TEST_F(TagMapRelationTest, StandardIdsConvertThroughTheTwoTables)
{
    // With no sections at all, each result below can come only from the standard tables.
    const TagMapRelation::RelationList empty;
    // The first and the last id of every run of both tables.
    const ConversionCase cases[] = {
        {0x000, 0x4},       {0x001, 0x10012},   {0x00C, 0x1001D},   {0x00D, 0x10023},   {0x011, 0x10027},
        {0x012, 0x30002},   {0x013, 0x40003},   {0x014, 0x40004},   {0x015, 0x50000},   {0x016, 0x50001},
        {0x017, 0x60001},   {0x018, 0x70003},   {0x019, 0x70007},   {0x01A, 0x70008},   {0x01B, 0x80000},
        {0x01C, 0x80005},   {0x01D, 0x8000C},   {0x01E, 0x90000},   {0x025, 0x90007},   {0x026, 0x80006},
        {0x027, 0x80007},   {0x028, 0x8000A},   {0x029, 0x8000B},   {0x02A, 0x8000D},   {0x02B, 0xA0002},
        {0x02C, 0xB0000},   {0x02F, 0xB0003},   {0x030, 0xC0006},   {0x032, 0xC0008},   {0x033, 0xC000A},
        {0x03B, 0xC0012},   {0x03C, 0xD0001},   {0x04A, 0xD000F},   {0x04B, 0xE0003},   {0x057, 0xE000F},
        {0x058, 0xE0019},   {0x059, 0xE001B},   {0x05A, 0xE001E},   {0x05B, 0xF0000},   {0x065, 0xF000A},
        {0x066, 0x100002},  {0x067, 0x120000},  {0x06F, 0x120008},  {0x070, 0x130004},  {0x071, 0x130005},
        {0x072, 0x140001},  {0x073, 0x150000},  {0x075, 0x150002},  {0x076, 0x170001},  {0x077, 0x180001},
        {0x078, 0x190000},  {0x080, 0x190008},  {0x081, 0x1A0000},  {0x082, 0x1A0001},  {0x083, 0x1B0001},
        {0x084, 0x1C0000},  {0x086, 0x1C0002},  {0x087, 0x1D0000},  {0x088, 0x1D0001},  {0x089, 0x11000A},
        {0x3000, 0x0},      {0x3001, 0x1},      {0x3003, 0x3},      {0x3004, 0x10000},  {0x3015, 0x10011},
        {0x3016, 0x1001E},  {0x301A, 0x10022},  {0x301B, 0x10028},  {0x301D, 0x1002A},  {0x301E, 0x1002F},
        {0x301F, 0x20000},  {0x3020, 0x30000},  {0x3021, 0x30001},  {0x3022, 0x40000},  {0x3024, 0x40002},
        {0x3025, 0x40005},  {0x3026, 0x60000},  {0x3027, 0x70000},  {0x302D, 0x70006},  {0x302E, 0x70009},
        {0x302F, 0x80000},  {0x3033, 0x80004},  {0x3034, 0x80008},  {0x3037, 0x8000B},  {0x3038, 0x8000D},
        {0x3039, 0x80006},  {0x303A, 0x80007},  {0x303B, 0xA0000},  {0x303C, 0xA0001},  {0x303D, 0xB0004},
        {0x303E, 0xC0000},  {0x3043, 0xC0005},  {0x3044, 0xC0009},  {0x3045, 0xD0000},  {0x3046, 0xE0000},
        {0x3048, 0xE0002},  {0x3049, 0xE0010},  {0x3051, 0xE0018},  {0x3052, 0xE001A},  {0x3053, 0xE001C},
        {0x3054, 0xE001D},  {0x3055, 0x100000}, {0x3056, 0x100001}, {0x3057, 0x110000}, {0x306B, 0x110014},
        {0x306C, 0x130000}, {0x306F, 0x130003}, {0x3070, 0x130006}, {0x3071, 0x130007}, {0x3072, 0x140000},
        {0x3073, 0x160000}, {0x3074, 0x170000}, {0x3075, 0x180000}, {0x3076, 0x1A0002}, {0x3077, 0x1B0000},
    };
    for (const ConversionCase& c : cases) {
        EXPECT_EQ(TagMapRelation::Convert(empty, c.inner), c.expected) << std::hex << c.inner;
    }
}

// The two tables own the whole ranges 0x000 to 0xFFF and 0x3000 to 0x3FFF, not just the ids they
// list. Zero is therefore the answer for an unlisted id, but it is also the proper result for
// 0x3000, so a caller cannot tell the two apart by the value.
TEST_F(TagMapRelationTest, IdsPastTheListedStandardTagsConvertToZero)
{
    // With a relation whose sections would claim these ids if the tables let
    // them through: they must not.
    TagMapRelation::RelationList claimAll;
    // The fields are host base, inner start and count. This entry covers 0x0 to 0x4FFF, so it
    // reaches over both tables; if it were asked about 0x08A, the result would be 0x7777008A and
    // not 0.
    claimAll.entries[0] = {0x77770000, 0x0, 0x5000};
    // Entries are written by index here, so the number in use has to be set by hand.
    claimAll.size       = 1;
    // Starts right after 0x089, the last id listed in the first table. ASSERT ends the test at the
    // first wrong id, where EXPECT could report thousands.
    for (uint32_t id = 0x08A; id <= 0xFFF; ++id) {
        ASSERT_EQ(TagMapRelation::Convert(claimAll, id), 0u) << std::hex << id;
    }
    // The same for the second table, whose last listed id is 0x3077.
    for (uint32_t id = 0x3078; id <= 0x3FFF; ++id) {
        ASSERT_EQ(TagMapRelation::Convert(claimAll, id), 0u) << std::hex << id;
    }
    // Between the tables the relation is asked.
    EXPECT_EQ(TagMapRelation::Convert(claimAll, 0x1000), 0x77771000u);
}

// Building the relation costs one host query and one log line for each section, in the order of
// Sections(). That order also decides which section Convert tries first, so a reordered list shows
// up here.
TEST_F(TagMapRelationTest, RelationAsksForEverySectionsFirstTagInOrderAndLogsIt)
{
    const uint32_t sceneModeHostId                                           = 0x80020000;
    // The only tag the host knows; the queries for all other sections fail.
    m_host.known[{"com.zentavo.capture.metadata", "cameraSessionSceneMode"}] = sceneModeHostId;

    // The capture has to exist before the relation is built, since the lines are written during
    // the build.
    KivTest::LogCapture log;
    const TagMapRelation::RelationList relation = TagMapRelation::MakeQcomSectionRelation(&ScriptedLocate);

    const auto& sections = TagMapRelation::Sections();
    ASSERT_EQ(m_host.queries.size(), sections.size());
    // A failed query does not drop its section: the entry is kept with its inner start and count,
    // so the indices stay in step with Sections().
    ASSERT_EQ(relation.size, sections.size());
    for (size_t i = 0; i < sections.size(); ++i) {
        EXPECT_EQ(m_host.queries[i].first, sections[i].sectionName);
        EXPECT_EQ(m_host.queries[i].second, sections[i].firstTag);
        EXPECT_EQ(relation.entries[i].innerStart, sections[i].innerStart);
        EXPECT_EQ(relation.entries[i].count, sections[i].count);
    }
    // Only the one tag the host knows has a base; the others stay 0.
    EXPECT_EQ(relation.entries[21].hostBase, sceneModeHostId);
    EXPECT_EQ(relation.entries[0].hostBase, 0u);

    const std::vector<KivTest::LogLine> lines = log.WithTag("ChiX");
    ASSERT_EQ(lines.size(), sections.size());
    // The messages carry a source line number in angle brackets, which changes with any edit to
    // the logging code. It is replaced by N so that the rest can be compared exactly.
    const std::regex lineNumber("<[0-9]+>");
    // Checked before the loop, which indexes both lists with the same i.
    ASSERT_EQ(std::size(kSectionLogLines), lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        // In these texts ss is the first inner id and se is one past the last: 0xc0000000 and
        // 0xc0000145 describe a section of 0x145 tags.
        EXPECT_EQ(std::regex_replace(lines[i].message, lineNumber, "<N>"), kSectionLogLines[i]) << i;
    }
    for (const KivTest::LogLine& line : lines) {
        EXPECT_EQ(line.priority, ANDROID_LOG_DEBUG);
    }
}

// A section id becomes the host id of the section's first tag plus the distance from the section's
// start, so 0x1055 gives 0x80300000 + 0x55. The host is asked about the first tag only, which
// works as long as it numbers a section's tags without gaps and in the same order.
TEST_F(TagMapRelationTest, SectionIdsConvertByOffsetFromTheirFirstTag)
{
    // The four bases lie far apart, so a result built on the wrong section's base cannot pass by
    // accident.
    const uint32_t h                                                            = 0x80020000;
    m_host.known[{"com.zentavo.capture.metadata", "cameraSessionSceneMode"}]    = h;
    m_host.known[{"com.zentavo.capture.metadata", "PP_CUSTOM_METADATA_START"}]  = 0x80100000;
    m_host.known[{"HAL_PRIVATE_CAPABILITIES", "HAL_PRIVATE_DEVICE_CAMERA_ID"}]  = 0x80300000;
    // Six sections carry this section name. Only the one that asks for this tag, starting at
    // 0xC0080000, gets a base from it; the other five stay at 0.
    m_host.known[{"com.zentavo.device.capabilities", "device_sensor_position"}] = 0x80500000;
    // The answers must be in place before this call. The host is asked only here, and Convert
    // works from the finished list.
    const TagMapRelation::RelationList relation = TagMapRelation::MakeQcomSectionRelation(&ScriptedLocate);

    const ConversionCase cases[] = {
        {0xC0000000, h},
        {0xC0000086, h + 0x86},
        {0xC0000144, h + 0x144},  // last id of the section
        {0xC0000145, 0xC0000145}, // one past it: no section holds it
        {0xC0050000, 0x80100000}, // a one-tag section
        {0xC0050001, 0xC0050001},
        {0x1000, 0x80300000},
        {0x1055, 0x80300055},
        {0x1056, 0x1056},
        {0xC0080199, 0x80500199},
        {0xC008019A, 0xC008019A},
        // A HAL section the host does not know converts to offsets from Start.
        {0x4000, 0x0},
        {0x4005, 0x5},
        {0x404C, 0x4C},
        {0x404D, 0x404D},
        {0x1FFF, 0x1FFF},
        {0xC00C0000, 0xC00C0000},
        {0xFFFFFFFF, 0xFFFFFFFF},
    };
    for (const ConversionCase& c : cases) {
        EXPECT_EQ(TagMapRelation::Convert(relation, c.inner), c.expected) << std::hex << c.inner;
    }
}

// Where a built list starts its walk for one of the node's ids must not
// change what the walk finds: the first entry in list order that holds the
// id. Every id of the node's id space that an entry reaches, the ids at each
// block's edges, and a list whose entries overlap and run out of order.
TEST_F(TagMapRelationTest, TheNodeBlockIndexFindsWhatTheWalkFromTheTopFinds)
{
    m_host.known[{"com.zentavo.capture.metadata", "cameraSessionSceneMode"}]    = 0x80020000;
    m_host.known[{"com.zentavo.device.capabilities", "device_sensor_position"}] = 0x80500000;
    TagMapRelation::RelationList built = TagMapRelation::MakeQcomSectionRelation(&ScriptedLocate);
    ASSERT_TRUE(built.indexed);

    TagMapRelation::RelationList overlapping;
    overlapping.entries[0] = {0x90000000, 0xC0030010, 0x20};    // inside the next entry's range
    overlapping.entries[1] = {0x91000000, 0xC0030000, 0x30000}; // across three blocks
    overlapping.entries[2] = {0x92000000, 0xC0010000, 0x10};    // before the others in id order
    overlapping.entries[3] = {0x93000000, 0xC0FFFFF0, -1};      // a count that reads as the rest of the space
    overlapping.entries[4] = {0x94000000, 0xC0070000, 0};       // claims nothing
    overlapping.size       = 5;
    TagMapRelation::IndexNodeBlocks(&overlapping);

    for (const TagMapRelation::RelationList* list : {&built, &overlapping}) {
        TagMapRelation::RelationList walked = *list;
        walked.indexed                      = false;
        std::vector<uint32_t> ids;
        for (uint32_t block = 0; block < 256; ++block) {
            const uint32_t first = 0xC0000000 + (block << 16);
            ids.insert(ids.end(), {first, first + 1, first + 0xFFFF});
        }
        for (size_t i = 0; i < list->size; ++i) {
            const uint32_t start = list->entries[i].innerStart;
            for (uint32_t offset = 0; offset < 0x40; ++offset) {
                ids.push_back(start + offset);
                ids.push_back(start - offset);
            }
        }
        for (uint32_t id : ids) {
            ASSERT_EQ(TagMapRelation::Convert(*list, id), TagMapRelation::Convert(walked, id))
                << std::hex << id;
        }
    }
    EXPECT_EQ(TagMapRelation::Convert(overlapping, 0xC0030015), 0x90000005u)
        << "the first entry in list order";
    EXPECT_EQ(TagMapRelation::Convert(overlapping, 0xC0050001), 0x91020001u);
    EXPECT_EQ(TagMapRelation::Convert(overlapping, 0xC0FFFFF8), 0x93000008u);
    EXPECT_EQ(TagMapRelation::Convert(overlapping, 0xC0070000), 0xC0070000u) << "a count of 0 holds nothing";
}

TEST_F(TagMapRelationTest, AHostIdInASectionTheHostNumberedConvertsBackToItsInnerId)
{
    const uint32_t h                                                           = 0x80020000;
    m_host.known[{"com.zentavo.capture.metadata", "cameraSessionSceneMode"}]   = h;
    m_host.known[{"HAL_PRIVATE_CAPABILITIES", "HAL_PRIVATE_DEVICE_CAMERA_ID"}] = 0x80300000;
    const TagMapRelation::RelationList relation = TagMapRelation::MakeQcomSectionRelation(&ScriptedLocate);

    struct BackCase {
        uint32_t host;
        bool found;
        uint32_t inner;
    };
    const BackCase cases[] = {
        {h, true, 0xC0000000},
        {h + 0x144, true, 0xC0000144}, // last id of the section
        {h + 0x145, false, 0},         // one past it
        {0x80300055, true, 0x1055},
        {h - 1, false, 0},
        // Sections the host does not know sit at base 0: no host id is theirs.
        {0x0, false, 0},
        {0x5, false, 0},
        {0xFFFFFFFF, false, 0},
    };
    for (const BackCase& c : cases) {
        uint32_t inner = 0;
        EXPECT_EQ(TagMapRelation::ConvertBack(relation, c.host, &inner), c.found) << std::hex << c.host;
        if (c.found) {
            EXPECT_EQ(inner, c.inner) << std::hex << c.host;
            EXPECT_EQ(TagMapRelation::Convert(relation, inner), c.host) << std::hex << c.host;
        }
    }
}

// Convert takes the entries in index order and stops at the first one whose range holds the id. An
// entry that starts at or below the id but ends before it must not stop the walk.
TEST_F(TagMapRelationTest, TheFirstSectionHoldingAnIdConvertsItAndAnIdPastItsEndFallsThrough)
{
    // Overlapping sections never come from the host; they show the walk order.
    TagMapRelation::RelationList relation;
    // Holds 0xC0000000 to 0xC000000F.
    relation.entries[0]          = {0x80000000, 0xC0000000, 0x10};
    // Holds 0xC0000008 to 0xC0000017. For 0xC0000010 the offset in the first entry is 0x10, which
    // is not below its count, so this entry converts it with offset 0x8.
    relation.entries[1]          = {0x90000000, 0xC0000008, 0x10};
    // Starts with the first entry but is longer, up to 0xC000001F, so it gets only the ids that
    // both earlier entries have let go.
    relation.entries[2]          = {0xA0000000, 0xC0000000, 0x20};
    relation.size                = 3;
    const ConversionCase cases[] = {
        {0xC0000008, 0x80000008}, // in the first and the second: the first wins
        {0xC000000F, 0x8000000F}, // last id of the first
        {0xC0000010, 0x90000008}, // past the first: the second takes it
        {0xC0000017, 0x9000000F}, // last id of the second
        {0xC0000018, 0xA0000018}, // past the second: the third
        {0xC0000020, 0xC0000020}, // past them all: unchanged
    };
    for (const ConversionCase& c : cases) {
        EXPECT_EQ(TagMapRelation::Convert(relation, c.inner), c.expected) << std::hex << c.inner;
    }
}

// A null locator is a valid argument and gives an empty relation. This differs from a host that
// does not know a tag, where the section is kept with base 0.
TEST_F(TagMapRelationTest, WithoutAHostLocatorNothingIsAskedAndSectionIdsPassThrough)
{
    KivTest::LogCapture log;
    const TagMapRelation::RelationList relation = TagMapRelation::MakeQcomSectionRelation(nullptr);

    EXPECT_EQ(relation.size, 0u);
    // No section was entered, so none was logged.
    EXPECT_TRUE(log.WithTag("ChiX").empty());
    EXPECT_EQ(TagMapRelation::Convert(relation, 0xC0000086), 0xC0000086u);
    // Unchanged here, while the test with a host that lacks this section's tag gets 0x5 for the
    // same id.
    EXPECT_EQ(TagMapRelation::Convert(relation, 0x4005), 0x4005u);
    // The standard tables need neither a host nor a relation.
    EXPECT_EQ(TagMapRelation::Convert(relation, 0x3049), 0xE0010u);
}

} // namespace
