// The inner-to-host conversion on its own: the standard tables, the relation
// built from a scripted host answer, and the conversion walk.
#include <gtest/gtest.h>

#include <cstdint>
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
    std::map<std::pair<std::string, std::string>, uint32_t> known;
    std::vector<std::pair<std::string, std::string>> queries;
};
ScriptedHost* g_host = nullptr;

int32_t ScriptedLocate(const char* section, const char* tag, uint32_t* hostId)
{
    g_host->queries.emplace_back(section, tag);
    auto found = g_host->known.find({section, tag});
    if (found == g_host->known.end()) {
        // Like the host: an unknown tag leaves the output as it was.
        return 1;
    }
    *hostId = found->second;
    return 0;
}

class TagMapRelationTest : public ::testing::Test {
protected:
    void SetUp() override { g_host = &m_host; }
    void TearDown() override { g_host = nullptr; }

    ScriptedHost m_host;
};

struct ConversionCase {
    uint32_t inner;
    uint32_t expected;
};

TEST_F(TagMapRelationTest, StandardIdsConvertThroughTheTwoTables)
{
    const TagMapRelation::RelationList empty;
    const ConversionCase cases[] = {
        {0x000, 0x4},       {0x001, 0x10012},   {0x00C, 0x1001D},   {0x00D, 0x10023},   {0x012, 0x30002},
        {0x01E, 0x90000},   {0x025, 0x90007},   {0x026, 0x80006},   {0x04B, 0xE0003},   {0x057, 0xE000F},
        {0x066, 0x100002},  {0x088, 0x1D0001},  {0x089, 0x11000A},  {0x3000, 0x0},      {0x3003, 0x3},
        {0x3004, 0x10000},  {0x3015, 0x10011},  {0x3038, 0x8000D},  {0x3049, 0xE0010},  {0x3051, 0xE0018},
        {0x3057, 0x110000}, {0x306B, 0x110014}, {0x3076, 0x1A0002}, {0x3077, 0x1B0000},
    };
    for (const ConversionCase& c : cases) {
        EXPECT_EQ(TagMapRelation::Convert(empty, c.inner), c.expected) << std::hex << c.inner;
    }
}

TEST_F(TagMapRelationTest, IdsPastTheListedStandardTagsConvertToZero)
{
    // With a relation whose sections would claim these ids if the tables let
    // them through: they must not.
    TagMapRelation::RelationList claimAll;
    claimAll.entries[0] = {0x77770000, 0x0, 0x5000};
    claimAll.size       = 1;
    for (uint32_t id = 0x08A; id <= 0xFFF; ++id) {
        ASSERT_EQ(TagMapRelation::Convert(claimAll, id), 0u) << std::hex << id;
    }
    for (uint32_t id = 0x3078; id <= 0x3FFF; ++id) {
        ASSERT_EQ(TagMapRelation::Convert(claimAll, id), 0u) << std::hex << id;
    }
    // Between the tables the relation is asked.
    EXPECT_EQ(TagMapRelation::Convert(claimAll, 0x1000), 0x77771000u);
}

TEST_F(TagMapRelationTest, RelationAsksForEverySectionsFirstTagInOrderAndLogsIt)
{
    const uint32_t sceneModeHostId                                           = 0x80020000;
    m_host.known[{"com.zentavo.capture.metadata", "cameraSessionSceneMode"}] = sceneModeHostId;

    KivTest::LogCapture log;
    const TagMapRelation::RelationList relation = TagMapRelation::MakeQcomSectionRelation(&ScriptedLocate);

    const auto& sections = TagMapRelation::Sections();
    ASSERT_EQ(m_host.queries.size(), sections.size());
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
    const std::regex lineNumber("<[0-9]+>");
    const std::pair<size_t, const char*> expected[] = {
        {0, "MakeQcomSectionRelation<N>: sectionid:0x8,name:HAL_PRIVATE_CAPABILITIES, ss:0x1000, se:0x1056, "
            "id:0x1000, name:HAL_PRIVATE_DEVICE_CAMERA_ID, "},
        {7, "MakeQcomSectionRelation<N>: sectionid:0x20,name:HAL_PRIVATE_METADATA, ss:0x4000, se:0x404d, "
            "id:0x4000, name:HAL_PRIVATE_CAMERA_SCENE_MODE, "},
        {21, "MakeQcomSectionRelation<N>: sectionid:0xc000,name:com.zentavo.capture.metadata, ss:0xc0000000, "
             "se:0xc0000145, id:0xc0000000, name:cameraSessionSceneMode, "},
        {26, "MakeQcomSectionRelation<N>: sectionid:0xc005,name:com.zentavo.capture.metadata, ss:0xc0050000, "
             "se:0xc0050001, id:0xc0050000, name:PP_CUSTOM_METADATA_START, "},
    };
    for (const auto& [index, text] : expected) {
        EXPECT_EQ(std::regex_replace(lines[index].message, lineNumber, "<N>"), text);
    }
    for (const KivTest::LogLine& line : lines) {
        EXPECT_EQ(line.priority, ANDROID_LOG_DEBUG);
    }
}

TEST_F(TagMapRelationTest, SectionIdsConvertByOffsetFromTheirFirstTag)
{
    const uint32_t h                                                            = 0x80020000;
    m_host.known[{"com.zentavo.capture.metadata", "cameraSessionSceneMode"}]    = h;
    m_host.known[{"com.zentavo.capture.metadata", "PP_CUSTOM_METADATA_START"}]  = 0x80100000;
    m_host.known[{"HAL_PRIVATE_CAPABILITIES", "HAL_PRIVATE_DEVICE_CAMERA_ID"}]  = 0x80300000;
    m_host.known[{"com.zentavo.device.capabilities", "device_sensor_position"}] = 0x80500000;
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

TEST_F(TagMapRelationTest, WithoutAHostLocatorNothingIsAskedAndSectionIdsPassThrough)
{
    KivTest::LogCapture log;
    const TagMapRelation::RelationList relation = TagMapRelation::MakeQcomSectionRelation(nullptr);

    EXPECT_EQ(relation.size, 0u);
    EXPECT_TRUE(log.WithTag("ChiX").empty());
    EXPECT_EQ(TagMapRelation::Convert(relation, 0xC0000086), 0xC0000086u);
    EXPECT_EQ(TagMapRelation::Convert(relation, 0x4005), 0x4005u);
    EXPECT_EQ(TagMapRelation::Convert(relation, 0x3049), 0xE0010u);
}

} // namespace
