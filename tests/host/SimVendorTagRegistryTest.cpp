// The stand-in host's vendor-tag numbering and lookups.
#include <gtest/gtest.h>

#include "sim/host/SimHostSections.h"
#include "sim/host/SimVendorTagRegistry.h"

namespace {

using KivSim::SimVendorTagRegistry;

// These tests check how the registry turns a node's vendor-tag catalogue into ids and back.
// Registering a catalogue gives each section a base, a tag's id is that base plus its position,
// and lookups by name or by id then work on the registered sections. The small catalogue below has
// two sections of one name that both hold a tag "a", which makes ambiguous names visible. The last
// test leaves the catalogue aside and checks the sections the host registers for itself.
ChiVendorTagData g_first[] = {
    {"a", ChiTagTypeInt32, 1, 0}, {"b", ChiTagTypeByte, 4, 0}, {"c", ChiTagTypeInt64, 2, 0}};
ChiVendorTagData g_second[] = {{"d", ChiTagTypeFloat, 1, 0}, {"a", ChiTagTypeDouble, 1, 0}};
ChiVendorTagData g_third[]  = {{"e", ChiTagTypeByte, 1, 0}};

class SimVendorTagRegistryTest : public ::testing::Test {
protected:
    // The counts 3, 2 and 1 have to match the lengths of the arrays they stand beside, as a bare
    // pointer carries no length.
    ChiVendorTagSectionData sections[3] = {
        {"com.test.same", 0, 3, g_first, ChiTagSectionVisibleToAll},
        {"com.test.same", 0, 2, g_second, ChiTagSectionVisibleToAll},
        {"com.test.other", 0, 1, g_third, ChiTagSectionVisibleToAll},
    };
    // The catalogue points into the sections above it, so both live as long as the fixture.
    ChiVendorTagInfo catalogue{sections, 3};
    SimVendorTagRegistry registry;

    uint32_t Locate(const char* section, const char* tag)
    {
        // The start value makes a failed lookup visible: the expectation does not stop the test,
        // and the caller then compares against an id that no section gave out. An ASSERT is not
        // possible in a function that returns a value.
        uint32_t id = 0xDEADBEEF;
        EXPECT_EQ(registry.LocateVendorTag(section, tag, &id), CDKResultSuccess) << section << "." << tag;
        return id;
    }
};

TEST_F(SimVendorTagRegistryTest, NumbersEachSectionConsecutivelyFromItsOwnBase)
{
    ASSERT_EQ(registry.RegisterCatalogue("node", &catalogue), CDKResultSuccess);
    const std::vector<SimVendorTagRegistry::Section> registered = registry.Sections();
    // The size is asserted, not just expected, because the lines below index up to position 2.
    ASSERT_EQ(registered.size(), 3u);

    EXPECT_NE(registered[0].base, registered[1].base) << "two sections of one name get two bases";
    for (const SimVendorTagRegistry::Section& section : registered) {
        for (size_t i = 0; i < section.tags.size(); ++i) {
            EXPECT_EQ(section.tags[i].id, section.base + i) << section.name << " position " << i;
            EXPECT_EQ(section.tags[i].id & ChiTagPoolMask, 0u) << "ids stay clear of the pool flags";
        }
    }
    // "c" is at position 2 of the first section, so its id is base + 2. "d" is found although the
    // first section of that name lacks it, so the search goes on to the second.
    EXPECT_EQ(Locate("com.test.same", "c"), registered[0].base + 2);
    EXPECT_EQ(Locate("com.test.same", "d"), registered[1].base);
    EXPECT_EQ(Locate("com.test.other", "e"), registered[2].base);
    // A name in both same-named sections resolves to the first that holds it.
    EXPECT_EQ(Locate("com.test.same", "a"), registered[0].base);
}

TEST_F(SimVendorTagRegistryTest, UnknownNamesLeaveTheAnswerUntouched)
{
    ASSERT_EQ(registry.RegisterCatalogue("node", &catalogue), CDKResultSuccess);
    uint32_t id = 0x1234;
    // "e" exists, but in com.test.other, so a tag name counts only within its own section.
    EXPECT_EQ(registry.LocateVendorTag("com.test.same", "e", &id), CDKResultEFailed);
    EXPECT_EQ(registry.LocateVendorTag("com.test.none", "a", &id), CDKResultEFailed);
    EXPECT_EQ(registry.LocateVendorTag(nullptr, "a", &id), CDKResultEInvalidPointer);
    // Checked after all three failures, so neither an unknown name nor a null section may write to
    // the output.
    EXPECT_EQ(id, 0x1234u);
}

TEST_F(SimVendorTagRegistryTest, FindsTagsByIdWithOrWithoutPoolFlag)
{
    ASSERT_EQ(registry.RegisterCatalogue("node", &catalogue), CDKResultSuccess);
    const uint32_t c = Locate("com.test.same", "c");
    for (uint32_t flag : {0u, ChiTagInputPoolFlag, ChiTagStaticPoolFlag}) {
        // The pool flag is dropped before the search, so one tag is found through all three forms
        // of its id.
        std::optional<SimVendorTagRegistry::Tag> tag = registry.FindTag(c | flag);
        ASSERT_TRUE(tag.has_value());
        EXPECT_EQ(tag->name, "c");
        EXPECT_EQ(tag->type, ChiTagTypeInt64);
        EXPECT_EQ(tag->count, 2u);
    }
    // "c" ends the first section, and the id after it belongs to no tag, so the next section does
    // not start directly behind.
    EXPECT_FALSE(registry.FindTag(c + 1).has_value()) << "past the section's last tag";
    EXPECT_FALSE(registry.FindTag(0xE0010).has_value());
}

TEST_F(SimVendorTagRegistryTest, SetTagCountChangesThatTagOnlyAndRefusesUnknownIds)
{
    ASSERT_EQ(registry.RegisterCatalogue("node", &catalogue), CDKResultSuccess);
    const uint32_t b = Locate("com.test.same", "b");
    // The flagged id changes the same entry that the plain id reads, from 4 to 3.
    EXPECT_EQ(registry.SetTagCount(b | ChiTagInputPoolFlag, 3), CDKResultSuccess);
    EXPECT_EQ(registry.FindTag(b)->count, 3u);
    // One below "b" is "a" with count 1, one above is "c" with count 2, as the catalogue gave
    // them.
    EXPECT_EQ(registry.FindTag(b - 1)->count, 1u) << "its neighbours keep theirs";
    EXPECT_EQ(registry.FindTag(b + 1)->count, 2u);
    EXPECT_EQ(registry.SetTagCount(Locate("com.test.same", "c") + 1, 5), CDKResultEFailed);
    EXPECT_EQ(registry.SetTagCount(0xE0010, 5), CDKResultEFailed);
}

TEST_F(SimVendorTagRegistryTest, RegisteringAgainKeepsTheBasesAndTheComponentBase)
{
    // A section of another owner comes first, so the node's component base cannot simply be the
    // registry's first base.
    ASSERT_TRUE(registry.AddSection("host", "com.test.host", {{"x"}}).has_value());
    ASSERT_EQ(registry.RegisterCatalogue("node", &catalogue), CDKResultSuccess);
    const std::vector<SimVendorTagRegistry::Section> first = registry.SectionsOf("node");
    uint32_t componentBase                                 = 0;
    ASSERT_EQ(registry.ComponentBase("node", &componentBase), CDKResultSuccess);
    EXPECT_EQ(componentBase, first[0].base);

    // Registering again must find the existing sections. New bases would leave ids that were
    // already looked up pointing elsewhere.
    ASSERT_EQ(registry.RegisterCatalogue("node", &catalogue), CDKResultSuccess);
    const std::vector<SimVendorTagRegistry::Section> second = registry.SectionsOf("node");
    ASSERT_EQ(second.size(), first.size());
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(second[i].base, first[i].base);
    }
    // One host section and three node sections: the second registration added none.
    EXPECT_EQ(registry.Sections().size(), 4u);
    EXPECT_EQ(registry.ComponentBase("nobody", &componentBase), CDKResultEFailed);
}

TEST_F(SimVendorTagRegistryTest, RefusesCataloguesItCannotRead)
{
    EXPECT_EQ(registry.RegisterCatalogue("node", nullptr), CDKResultEInvalidPointer);
    // A count of 2 without an array is a pointer error, whereas the section below that claims 3
    // tags without any is an argument error.
    ChiVendorTagInfo noArray{nullptr, 2};
    EXPECT_EQ(registry.RegisterCatalogue("node", &noArray), CDKResultEInvalidPointer);
    ChiVendorTagSectionData noTags[] = {{"com.test.empty", 0, 3, nullptr, ChiTagSectionVisibleToAll}};
    ChiVendorTagInfo broken{noTags, 1};
    EXPECT_EQ(registry.RegisterCatalogue("node", &broken), CDKResultEInvalidArg);
    // All three refusals leave the registry empty, so nothing of a refused catalogue stays behind.
    EXPECT_TRUE(registry.Sections().empty());
}

TEST(SimHostSectionsTest, HostAndHalSectionsAnswerTheirTags)
{
    SimVendorTagRegistry registry;
    KivSim::RegisterHostSections(registry);
    // Lookups go by exact spelling, and capitals and underscores differ between these sections.
    const std::pair<const char*, const char*> hostTags[] = {
        {"com.qti.chi.cameraconfiguration", "PhysicalCameraConfigs"},
        {"com.qti.chi.multicamerainfo", "MasterCamera"},
        {"com.qti.chi.multicameraoutputmetadata", "OutputMetadataOpticalZoom"},
        {"com.qti.chi.metadataOwnerInfo", "MetadataOwner"},
        {"com.qti.cropregions", "crop_regions"},
        {"com.qti.stats_control", "is_flash_snapshot"},
        {"com.qti.camera.streamCropInfo", "StreamCropInfo"},
        {"org.quic.camera.eisrealtime", "StabilizationMargins"},
        {"org.quic.camera.qtimer", "timestamp"},
        {"org.codeaurora.qcamera3.sensor_meta_data", "sensor_mode_info"},
    };
    uint32_t id = 0;
    for (const auto& tag : hostTags) {
        EXPECT_EQ(registry.LocateVendorTag(tag.first, tag.second, &id), CDKResultSuccess) << tag.first;
    }
    // Each HAL private section answers its first tag at its base, and holds
    // as many tags as the section has, so that base + position stays inside it.
    for (const KivSim::SimHalSection& hal : KivSim::HalPrivateSections()) {
        // Asserted because the id is the base for the arithmetic below, and after a failure it
        // would still hold the previous section's value.
        ASSERT_EQ(registry.LocateVendorTag(hal.name, hal.firstTag, &id), CDKResultSuccess) << hal.name;
        std::optional<SimVendorTagRegistry::Tag> last = registry.FindTag(id + hal.tagCount - 1);
        ASSERT_TRUE(last.has_value()) << hal.name;
        // Later tags are named after the section and their position, so in a section of 4 tags the
        // last is the section name followed by "_3".
        EXPECT_EQ(last->name, std::string(hal.name) + "_" + std::to_string(hal.tagCount - 1));
        // One past the last position must find nothing, which fixes the section's size from above
        // as well.
        EXPECT_FALSE(registry.FindTag(id + hal.tagCount).has_value()) << hal.name;
    }
    EXPECT_EQ(KivSim::HalPrivateSections().size(), 15u);
}

} // namespace
