// The process-wide relation as the node meets it: built on first use from
// the host's registry, reached through the framework's CHI context entry,
// after the host has registered its own, the HAL's and the node's sections.
// Runs in a process of its own because the relation is built once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "feature/node/KIVNode/TagMapRelation.h"
#include "feature/node/KIVNode/VendorTagCatalogue.h"
#include "sim/framework/SimFramework.h"
#include "sim/host/SimHostSections.h"
#include "sim/host/SimVendorTagRegistry.h"
#include "tests/support/LogCapture.h"

namespace {

using ZqCamera::TagMapRelation;

constexpr const char* kMetadata = "com.zentavo.capture.metadata";

// Shared by every test here: the registry stands in for the host, the first
// Instance() happens once in SetUpTestSuite and what it asked is kept.
class TagMapRelationInstanceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // A repeated run meets the relation already built: keep what its
        // first build asked instead of recording an empty second look.
        if (s_registry != nullptr) {
            return;
        }
        s_registry = new KivSim::SimVendorTagRegistry();
        KivSim::RegisterHostSections(*s_registry);
        ChiQueryVendorTag query{};
        query.size = sizeof(query);
        ASSERT_EQ(Kiv::Adapter::Node::QueryVendorTagCatalogue(&query), CDKResultSuccess);
        ASSERT_EQ(s_registry->RegisterCatalogue("zid.ire.zuri.kiv", query.pVendorTagInfo), CDKResultSuccess);

        KivSim::SimFramework::Reset();
        KivSim::SimFramework::SetVendorTagLocator([](const char* section, const char* tag, uint32_t* id) {
            return s_registry->LocateVendorTag(section, tag, id);
        });
        KivTest::LogCapture log;
        s_first = new std::shared_ptr<TagMapRelation>(TagMapRelation::Instance());
        s_firstQueries =
            new std::vector<std::pair<std::string, std::string>>(KivSim::SimFramework::VendorTagQueries());
        s_firstLogLines = new std::vector<KivTest::LogLine>(log.WithTag("ChiX"));
    }

    static uint32_t HostId(const char* section, const char* tag)
    {
        uint32_t id = 0;
        EXPECT_EQ(s_registry->LocateVendorTag(section, tag, &id), CDKResultSuccess) << tag;
        return id;
    }

    // Process-lifetime fixtures: the relation keeps asking nothing afterwards,
    // but the registry must outlive every conversion test.
    static KivSim::SimVendorTagRegistry* s_registry;
    static std::shared_ptr<TagMapRelation>* s_first;
    static std::vector<std::pair<std::string, std::string>>* s_firstQueries;
    static std::vector<KivTest::LogLine>* s_firstLogLines;
};

KivSim::SimVendorTagRegistry* TagMapRelationInstanceTest::s_registry                         = nullptr;
std::shared_ptr<TagMapRelation>* TagMapRelationInstanceTest::s_first                         = nullptr;
std::vector<std::pair<std::string, std::string>>* TagMapRelationInstanceTest::s_firstQueries = nullptr;
std::vector<KivTest::LogLine>* TagMapRelationInstanceTest::s_firstLogLines                   = nullptr;

TEST_F(TagMapRelationInstanceTest, FirstUseAsksTheHostOnceForEachSectionsFirstTag)
{
    ASSERT_NE(*s_first, nullptr);
    const auto& sections = TagMapRelation::Sections();
    ASSERT_EQ(s_firstQueries->size(), sections.size());
    for (size_t i = 0; i < sections.size(); ++i) {
        EXPECT_EQ((*s_firstQueries)[i].first, sections[i].sectionName);
        EXPECT_EQ((*s_firstQueries)[i].second, sections[i].firstTag);
    }
    EXPECT_EQ(s_firstLogLines->size(), sections.size());
}

TEST_F(TagMapRelationInstanceTest, LaterInstancesAreTheSameObjectAndAskNothing)
{
    const size_t before                    = KivSim::SimFramework::VendorTagQueries().size();
    std::shared_ptr<TagMapRelation> second = TagMapRelation::Instance();
    std::shared_ptr<TagMapRelation> third  = TagMapRelation::Instance();
    EXPECT_EQ(second.get(), s_first->get());
    EXPECT_EQ(third.get(), s_first->get());
    EXPECT_EQ(KivSim::SimFramework::VendorTagQueries().size(), before);
}

TEST_F(TagMapRelationInstanceTest, StandardIdsConvertWithoutAskingTheHost)
{
    const size_t before = KivSim::SimFramework::VendorTagQueries().size();
    EXPECT_EQ(TagMapRelation::Instance()->ConvertInnerEnum2OutEnum(0x3049), 0x000E0010u);
    EXPECT_EQ(TagMapRelation::Instance()->ConvertInnerEnum2OutEnum(0x000), 0x4u);
    EXPECT_EQ(TagMapRelation::Instance()->ConvertInnerEnum2OutEnum(0x08A), 0u);
    EXPECT_EQ(KivSim::SimFramework::VendorTagQueries().size(), before);
}

TEST_F(TagMapRelationInstanceTest, NodeSectionIdsConvertToTheHostIdOfTheSameTag)
{
    const std::shared_ptr<TagMapRelation> relation = TagMapRelation::Instance();
    const uint32_t h                               = HostId(kMetadata, "cameraSessionSceneMode");
    EXPECT_EQ(relation->ConvertInnerEnum2OutEnum(0xC0000086), h + 0x86);
    EXPECT_EQ(relation->ConvertInnerEnum2OutEnum(0xC0000144), h + 0x144);
    EXPECT_EQ(relation->ConvertInnerEnum2OutEnum(0xC0000145), 0xC0000145u);

    // Every tag of the catalogue, through the host's own name lookup.
    const auto& layout = Kiv::Adapter::Node::VendorTagCatalogue::Layout();
    size_t converted   = 0;
    for (const auto& entry : Kiv::Adapter::Node::VendorTagCatalogue::InnerIds()) {
        for (const auto& section : layout) {
            if (section.innerBase >> 16 == entry.innerId >> 16) {
                ASSERT_EQ(relation->ConvertInnerEnum2OutEnum(entry.innerId),
                          HostId(section.name, entry.tagName))
                    << entry.tagName;
                ++converted;
            }
        }
    }
    EXPECT_EQ(converted, 1637u);
}

TEST_F(TagMapRelationInstanceTest, HalPrivateIdsConvertToTheHalsHostIds)
{
    const std::shared_ptr<TagMapRelation> relation = TagMapRelation::Instance();
    const auto& sections                           = TagMapRelation::Sections();
    for (const KivSim::SimHalSection& hal : KivSim::HalPrivateSections()) {
        const ZqCamera::TagSectionSource* source = nullptr;
        for (const ZqCamera::TagSectionSource& candidate : sections) {
            if (std::string(candidate.sectionName) == hal.name) {
                source = &candidate;
            }
        }
        ASSERT_NE(source, nullptr) << hal.name;
        const std::string lastTag = std::string(hal.name) + "_" + std::to_string(hal.tagCount - 1);
        EXPECT_EQ(relation->ConvertInnerEnum2OutEnum(source->innerStart), HostId(hal.name, hal.firstTag));
        EXPECT_EQ(relation->ConvertInnerEnum2OutEnum(source->innerEnd - 1),
                  HostId(hal.name, lastTag.c_str()));
        EXPECT_EQ(relation->ConvertInnerEnum2OutEnum(source->innerEnd), source->innerEnd);
    }
}

} // namespace
