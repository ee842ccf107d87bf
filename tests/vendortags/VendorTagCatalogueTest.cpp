// The catalogue as data: its sections, the agreement of its two forms, the
// inner-id order every registration establishes, and the tags the rest of the
// node and the framework know by name and inner id.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "feature/node/KIVNode/TagMapRelation.h"
#include "feature/node/KIVNode/VendorTagCatalogue.h"

namespace {

using Kiv::Adapter::Node::VendorTagCatalogue;

// Six sections carry each of these names, so a section name alone does not identify a section; the
// tests tell them apart by index or inner base.
constexpr const char* kCapabilities = "com.zentavo.device.capabilities";
constexpr const char* kMetadata     = "com.zentavo.capture.metadata";

// One row per section: the base is the inner id of the tag at position 0 once the section is
// ordered, and the count fixes the range. The row with base 0xC0030000 and count 8 covers inner
// ids 0xC0030000 to 0xC0030007.
struct ExpectedSection {
    const char* name;
    uint32_t base;
    uint32_t count;
    const char* firstTag;
};

// Registration order.
const ExpectedSection kExpectedSections[] = {
    {kCapabilities, 0xC0060000, 247, "availableHighResVideoSizeAndDuration"},
    {kCapabilities, 0xC0070000, 9, "HAL_CUSTOM_MULTI_CAPABILITIES_START"},
    {kCapabilities, 0xC0080000, 410, "device_sensor_position"},
    {kCapabilities, 0xC0090000, 6, "burstJpegQuality"},
    {kCapabilities, 0xC00A0000, 28, "zq_video_recorder_zsl_mode"},
    {kCapabilities, 0xC00B0000, 8, "PP_CUSTOM_CAPABILITIES_START"},
    {kMetadata, 0xC0000000, 325, "cameraSessionSceneMode"},
    {kMetadata, 0xC0010000, 2, "multiCameraMask"},
    {kMetadata, 0xC0020000, 555, "dualSensorMode"},
    {kMetadata, 0xC0030000, 8, "zq-capture-timestamp"},
    {kMetadata, 0xC0040000, 38, "zq-video-fps"},
    {kMetadata, 0xC0050000, 1, "PP_CUSTOM_METADATA_START"},
};

// Linear search of the name table, comparing text rather than pointers. A name that is absent
// gives 0, which can't be mistaken for a catalogue id here, as the lowest expected base is
// 0xC0000000.
uint32_t InnerIdOf(const char* name)
{
    for (const VendorTagCatalogue::InnerId& entry : VendorTagCatalogue::InnerIds()) {
        if (std::strcmp(entry.tagName, name) == 0) {
            return entry.innerId;
        }
    }
    return 0;
}

// The registered record of a tag and the index of its section; null if absent.
const ChiVendorTagData* FindTag(const char* name, uint32_t* sectionIndex)
{
    // Takes the first match in section order; names are unique across the catalogue, which
    // NameTableAndArraysHoldTheSameUniqueTags checks, so there is no second one to miss. When
    // nothing matches, the caller's index is left as it was.
    const ChiVendorTagInfo* info = VendorTagCatalogue::Info();
    for (uint32_t s = 0; s < info->numSections; ++s) {
        const ChiVendorTagSectionData& section = info->pVendorTagDataArray[s];
        for (uint32_t k = 0; k < section.numTags; ++k) {
            if (std::strcmp(section.pVendorTagAux[k].pVendorTagName, name) == 0) {
                *sectionIndex = s;
                // Points at a slot in the catalogue's own array, not at a copy, so a later
                // reordering can put a different tag behind the same pointer.
                return &section.pVendorTagAux[k];
            }
        }
    }
    return nullptr;
}

TEST(VendorTagCatalogueTest, SectionRecordsAreTheTwelveSectionsInRegistrationOrder)
{
    // The arrays are shared storage that other tests reorder, so the order is established here
    // before any position is relied on.
    VendorTagCatalogue::SortByInnerId();
    const ChiVendorTagInfo* info = VendorTagCatalogue::Info();
    // The loop uses the same index for the expected table of twelve rows, so a larger count has to
    // stop the test here.
    ASSERT_EQ(info->numSections, 12u);
    size_t total = 0;
    for (uint32_t s = 0; s < info->numSections; ++s) {
        const ChiVendorTagSectionData& section = info->pVendorTagDataArray[s];
        const ExpectedSection& expected        = kExpectedSections[s];
        SCOPED_TRACE(s);
        EXPECT_STREQ(section.pVendorTagSectionName, expected.name);
        // The record itself holds 0 as its first tag; the inner base is found in Layout(), which
        // runs in the same order as the section records.
        EXPECT_EQ(section.firstVendorTag, 0u);
        EXPECT_EQ(section.numTags, expected.count);
        EXPECT_EQ(section.visbility, 0xFFFFFFFFu);
        // Has to be fatal, because the next check reads element 0 of the array.
        ASSERT_NE(section.pVendorTagAux, nullptr);
        EXPECT_STREQ(section.pVendorTagAux[0].pVendorTagName, expected.firstTag);
        EXPECT_EQ(VendorTagCatalogue::Layout()[s].innerBase, expected.base);
        total += section.numTags;
    }
    // The capability sections add up to 247 + 9 + 410 + 6 + 28 + 8 = 708 tags and the metadata
    // sections to 325 + 2 + 555 + 8 + 38 + 1 = 929, together 1637.
    EXPECT_EQ(total, 1637u);
}

TEST(VendorTagCatalogueTest, AfterOrderingPositionKOfEverySectionHoldsBasePlusK)
{
    VendorTagCatalogue::SortByInnerId();
    const ChiVendorTagInfo* info = VendorTagCatalogue::Info();
    for (uint32_t s = 0; s < info->numSections; ++s) {
        const ChiVendorTagSectionData& section = info->pVendorTagDataArray[s];
        for (uint32_t k = 0; k < section.numTags; ++k) {
            // Stronger than checking for ascending order: a gap, a repeated id or a tag in the
            // wrong section fails as well. In section 9, position 3 has to hold 0xC0030003. A name
            // missing from the table also fails, since its lookup gives 0.
            ASSERT_EQ(InnerIdOf(section.pVendorTagAux[k].pVendorTagName), kExpectedSections[s].base + k)
                << "section " << s << " position " << k << " " << section.pVendorTagAux[k].pVendorTagName;
            ASSERT_EQ(section.pVendorTagAux[k].reserved, 0u);
        }
    }
    EXPECT_STREQ(info->pVendorTagDataArray[9].pVendorTagAux[0].pVendorTagName, "zq-capture-timestamp");
    EXPECT_EQ(InnerIdOf("zq-capture-timestamp"), 0xC0030000u);
}

TEST(VendorTagCatalogueTest, NameTableAndArraysHoldTheSameUniqueTags)
{
    // Names and ids are gathered in separate sets, so a repeat of either is reported by itself:
    // insert().second is false when the value was already there.
    std::set<std::string> tableNames;
    std::set<uint32_t> tableIds;
    for (const VendorTagCatalogue::InnerId& entry : VendorTagCatalogue::InnerIds()) {
        ASSERT_NE(entry.tagName, nullptr);
        EXPECT_TRUE(tableNames.insert(entry.tagName).second) << "duplicate name " << entry.tagName;
        EXPECT_TRUE(tableIds.insert(entry.innerId).second) << "duplicate id " << std::hex << entry.innerId;
    }
    EXPECT_EQ(tableNames.size(), 1637u);

    std::set<std::string> arrayNames;
    const ChiVendorTagInfo* info = VendorTagCatalogue::Info();
    for (uint32_t s = 0; s < info->numSections; ++s) {
        const ChiVendorTagSectionData& section = info->pVendorTagDataArray[s];
        for (uint32_t k = 0; k < section.numTags; ++k) {
            const char* name = section.pVendorTagAux[k].pVendorTagName;
            // Repeats within the arrays are not reported by this insert. They are ruled out by the
            // final comparison together with the section test's total: 1637 array slots that cover
            // 1637 distinct names leave no room for a duplicate.
            arrayNames.insert(name);
            // The tag's inner section is the one it is registered in.
            EXPECT_EQ(InnerIdOf(name) >> 16, kExpectedSections[s].base >> 16) << name;
        }
    }
    // Set equality works in both directions: a tag present in the arrays but not in the table
    // fails, and so does the reverse.
    EXPECT_EQ(arrayNames, tableNames);
}

TEST(VendorTagCatalogueTest, RelationSectionsOfTheNodeMatchTheCatalogue)
{
    // The conversion's view of the node's own sections is a second copy of
    // the catalogue's layout; a mismatch would shift every converted id.
    const auto& relation = ZqCamera::TagMapRelation::Sections();
    const auto& layout   = VendorTagCatalogue::Layout();
    size_t matched       = 0;
    for (const ZqCamera::TagSectionSource& source : relation) {
        // The two tables are paired by inner base and not by position or name, so their orders may
        // differ and the shared section names do no harm.
        for (uint32_t s = 0; s < layout.size(); ++s) {
            if (layout[s].innerBase != source.innerStart) {
                continue;
            }
            ++matched;
            EXPECT_STREQ(source.sectionName, layout[s].name);
            EXPECT_EQ(static_cast<uint32_t>(source.count), layout[s].tagCount);
            EXPECT_EQ(InnerIdOf(source.firstTag), source.innerStart) << source.firstTag;
            // The section id is the upper half of the inner id: 0xC0030000 >> 16 gives 0xC003.
            EXPECT_EQ(source.sectionId, source.innerStart >> 16);
        }
    }
    // Relation entries without a counterpart in the layout are passed over silently above, so this
    // count is what shows that the catalogue's sections were in fact compared.
    EXPECT_EQ(matched, 12u);
}

// A tag record copied for comparison by value. The name is held as a string, so equality looks at
// the text and not at the pointer, and the copy keeps its content when the arrays are reordered.
struct TagView {
    std::string name;
    uint8_t type;
    uint64_t count;
    // Comparing two snapshots with vector equality ends in this operator for each pair of tags.
    bool operator==(const TagView& other) const
    {
        return name == other.name && type == other.type && count == other.count;
    }
};

// Copies the arrays in their present order, one inner vector per section. It does no sorting, so
// callers order the catalogue first when they want the registered order.
std::vector<std::vector<TagView>> Snapshot()
{
    std::vector<std::vector<TagView>> view;
    const ChiVendorTagInfo* info = VendorTagCatalogue::Info();
    for (uint32_t s = 0; s < info->numSections; ++s) {
        const ChiVendorTagSectionData& section = info->pVendorTagDataArray[s];
        view.emplace_back();
        for (uint32_t k = 0; k < section.numTags; ++k) {
            const ChiVendorTagData& tag = section.pVendorTagAux[k];
            view.back().push_back({tag.pVendorTagName, tag.vendorTagType, tag.numUnits});
        }
    }
    return view;
}

TEST(VendorTagCatalogueTest, AnyDeclaredOrderEndsInTheSameRegisteredOrder)
{
    VendorTagCatalogue::SortByInnerId();
    const std::vector<std::vector<TagView>> ordered = Snapshot();
    ChiVendorTagInfo* info                          = VendorTagCatalogue::Info();

    // The fixed seed makes the shuffles repeatable, so a failing round can be run again with the
    // same input.
    std::mt19937 random(20261223);
    for (int round = 0; round < 3; ++round) {
        for (uint32_t s = 0; s < info->numSections; ++s) {
            ChiVendorTagSectionData& section = info->pVendorTagDataArray[s];
            // Round 0 reverses each section, and rounds 1 and 2 shuffle with the one generator,
            // which carries its state on from section to section and round to round.
            if (round == 0) {
                // This reorders the catalogue's own storage in place. The range stops at numTags,
                // so tags stay within their section.
                std::reverse(section.pVendorTagAux, section.pVendorTagAux + section.numTags);
            } else {
                std::shuffle(section.pVendorTagAux, section.pVendorTagAux + section.numTags, random);
            }
        }
        VendorTagCatalogue::SortByInnerId();
        // Compares type and count along with the name, so a sort that moved names without the rest
        // of their records would fail.
        ASSERT_EQ(Snapshot(), ordered) << "round " << round;
    }
}

TEST(VendorTagCatalogueTest, OrderingOneSectionLeavesEveryOtherSectionAsItWas)
{
    VendorTagCatalogue::SortByInnerId();
    std::vector<std::vector<TagView>> expected = Snapshot();
    ChiVendorTagInfo* info                     = VendorTagCatalogue::Info();

    // The two-tag section swapped: ordering must mend it without moving a
    // record across into its neighbours.
    ChiVendorTagSectionData& seven = info->pVendorTagDataArray[7];
    // Both slots are touched next, so the size is asserted first.
    ASSERT_EQ(seven.numTags, 2u);
    std::swap(seven.pVendorTagAux[0], seven.pVendorTagAux[1]);
    // Shows that the swap reached the catalogue; otherwise the sort would have nothing to mend and
    // the test would prove little.
    EXPECT_STREQ(seven.pVendorTagAux[0].pVendorTagName, "multiCameraMaskMap");
    VendorTagCatalogue::SortByInnerId();
    EXPECT_EQ(Snapshot(), expected);
    EXPECT_STREQ(seven.pVendorTagAux[0].pVendorTagName, "multiCameraMask");
    // The type and count have to come back with the name: slot 1 is multiCameraMaskMap again, with
    // its 10 units.
    EXPECT_EQ(seven.pVendorTagAux[1].vendorTagType, ChiTagTypeByte);
    EXPECT_EQ(seven.pVendorTagAux[1].numUnits, 10u);

    // The smallest case, a section of one tag, where ordering has nothing to move and the record
    // must come through unchanged.
    const ChiVendorTagSectionData& eleven = info->pVendorTagDataArray[11];
    ASSERT_EQ(eleven.numTags, 1u);
    EXPECT_STREQ(eleven.pVendorTagAux[0].pVendorTagName, "PP_CUSTOM_METADATA_START");
    EXPECT_EQ(eleven.pVendorTagAux[0].vendorTagType, ChiTagTypeByte);
    EXPECT_EQ(eleven.pVendorTagAux[0].numUnits, 1u);
}

TEST(VendorTagCatalogueTest, ANameMissingFromTheIdTableSortsFirst)
{
    VendorTagCatalogue::SortByInnerId();
    // Section 3 has six tags, so the renamed one starts in slot 5. Landing in slot 0 means it
    // passed all five others and pushed burstJpegQuality from slot 0 to slot 1.
    ChiVendorTagSectionData& section = VendorTagCatalogue::Info()->pVendorTagDataArray[3];
    // This reference is bound to the last slot, not to the tag in it. After the next sort it
    // refers to another tag, which is why the name is put back through slot 0 further down.
    ChiVendorTagData& last           = section.pVendorTagAux[section.numTags - 1];
    const char* const realName       = last.pVendorTagName;
    last.pVendorTagName              = "notInTheCatalogue";
    VendorTagCatalogue::SortByInnerId();
    EXPECT_STREQ(section.pVendorTagAux[0].pVendorTagName, "notInTheCatalogue");
    EXPECT_STREQ(section.pVendorTagAux[1].pVendorTagName, "burstJpegQuality");

    // The catalogue is shared with the other tests in this process, so the real name must be
    // restored. Sorting again then returns the record to the last slot.
    section.pVendorTagAux[0].pVendorTagName = realName;
    VendorTagCatalogue::SortByInnerId();
    EXPECT_STREQ(section.pVendorTagAux[section.numTags - 1].pVendorTagName, realName);
}

// What other code expects of one tag. The section is given by name, which six sections share, so
// where innerId is 0 the row does not say which of the six holds the tag.
struct KnownTag {
    const char* section;
    const char* name;
    uint32_t innerId; // 0 where the node knows the tag by name only
    uint8_t type;
    uint64_t count;
};

// Tags the request path, the ROI service and the publication code read or
// write by name or inner id, with the shape they expect.
const KnownTag kKnownTags[] = {
    {kMetadata, "cameraSceneMode", 0xc0000001, ChiTagTypeInt32, 1},
    {kMetadata, "zqFaceInfos", 0xc000000b, ChiTagTypeInt32, 16},
    {kMetadata, "orlixFaceRects", 0xc0000010, ChiTagTypeInt32, 150},
    {kMetadata, "zqCameraFlag", 0xc0000038, ChiTagTypeByte, 1},
    {kMetadata, "zqCamera2Flag", 0xc0000039, ChiTagTypeByte, 1},
    {kMetadata, "preview_eis_offset", 0xc0000086, ChiTagTypeDouble, 4},
    {kMetadata, "orlixFaceEulerAngles", 0xc0000104, ChiTagTypeInt32, 150},
    {kMetadata, "orlixFaceRolls", 0xc0000105, ChiTagTypeInt32, 150},
    {kMetadata, "orlixFacePortrait", 0xc0000106, ChiTagTypeInt32, 150},
    {kMetadata, "tinysize", 0xc0000108, ChiTagTypeInt32, 10},
    {kMetadata, "smileDetectionMode", 0xc002000f, ChiTagTypeByte, 1},
    {kMetadata, "lightPaintingRelayoutMode", 0xc0020080, ChiTagTypeByte, 1},
    {kMetadata, "zqCaptureTrigger", 0xc002014d, ChiTagTypeByte, 1},
    {kMetadata, "superCameraRelayoutMode", 0xc0020184, ChiTagTypeByte, 1},
    {kMetadata, "autoTrackInfos", 0xc00201b5, ChiTagTypeInt64, 1443},
    {kMetadata, "afMotionTrackInfo", 0, ChiTagTypeInt64, 1443},
    {kMetadata, "autoTrackSotInfo", 0xc00201b7, ChiTagTypeInt64, 7},
    {kMetadata, "humanBodyInfo", 0xc00201b8, ChiTagTypeInt32, 76},
    {kMetadata, "tryTrackObj", 0xc00201bb, ChiTagTypeInt64, 8},
    {kMetadata, "sotRegions", 0xc00201bc, ChiTagTypeInt64, 5},
    {kMetadata, "tryUserTrackObj", 0xc00201bd, ChiTagTypeInt64, 8},
    {kMetadata, "sotUserRegions", 0xc00201be, ChiTagTypeInt64, 5},
    {kMetadata, "autoTrackAFInfoEvent", 0xc00201bf, ChiTagTypeByte, 7200},
    {kMetadata, "autoTrackAFInfoEventV2", 0xc00201c0, ChiTagTypeByte, 7200},
    {kMetadata, "zq-capture-timestamp", 0xc0030000, ChiTagTypeInt64, 1},
    {kMetadata, "magicMomentTimestamp", 0xc0040014, ChiTagTypeInt64, 1},
    {kMetadata, "magicMomentVideoFirstFrame", 0xc0040015, ChiTagTypeByte, 1},
    {kMetadata, "magicMoment.sences.level0", 0xc0040016, ChiTagTypeInt64, 195},
    {kMetadata, "livePhotoDetection", 0xc004001d, ChiTagTypeInt32, 8},
    {kMetadata, "fdActiveArrayBoundary", 0, ChiTagTypeInt32, 4},
    {kMetadata, "enableAfMotionTrack", 0, ChiTagTypeByte, 1},
    {kMetadata, "slaveCameraId", 0, ChiTagTypeInt32, 1},
    {kMetadata, "SATSwitchCameraFlag", 0, ChiTagTypeInt32, 1},
    {kMetadata, "enableDissolve", 0, ChiTagTypeInt32, 1},
    {kMetadata, "FrameType", 0, ChiTagTypeInt32, 1},
    {kMetadata, "urgentcap-skip", 0, ChiTagTypeByte, 1},
    {kMetadata, "timeIndex", 0, ChiTagTypeInt64, 1},
    {kMetadata, "zq-jpeg-filename", 0, ChiTagTypeByte, 512},
    {kCapabilities, "supportTinyBypass", 0, ChiTagTypeByte, 1},
    {kCapabilities, "supportQvSEFaceAlgoSceneInfo", 0, ChiTagTypeInt32, 109},
    {kCapabilities, "supporStreamGetOIS", 0, ChiTagTypeInt32, 109},
    {kCapabilities, "isThumbnailUsePreviewFrame", 0, ChiTagTypeByte, 1},
};

TEST(VendorTagCatalogueTest, TagsKnownElsewhereHaveTheirSectionIdTypeAndCount)
{
    VendorTagCatalogue::SortByInnerId();
    for (const KnownTag& known : kKnownTags) {
        SCOPED_TRACE(known.name);
        uint32_t s                  = 0;
        const ChiVendorTagData* tag = FindTag(known.name, &s);
        // Guards the dereferences below. Being fatal, it ends the whole loop at the first missing
        // tag, and the trace gives that tag's name.
        ASSERT_NE(tag, nullptr);
        EXPECT_STREQ(VendorTagCatalogue::Info()->pVendorTagDataArray[s].pVendorTagSectionName, known.section);
        EXPECT_EQ(tag->vendorTagType, known.type);
        EXPECT_EQ(tag->numUnits, known.count);
        // Rows with 0, such as afMotionTrackInfo, are checked for section name, type and count
        // alone. For the others the id also settles the inner section: 0xc0040014 is offset 0x14
        // in the section based at 0xC0040000.
        if (known.innerId != 0) {
            EXPECT_EQ(InnerIdOf(known.name), known.innerId);
        }
    }
}

} // namespace
