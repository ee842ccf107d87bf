// The node's catalogue as the host registers it: loaded with dlopen, asked
// through the node's vendor-tag callback, numbered by the host's registry.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "sim/host/SimHost.h"
#include "tests/vendortags/ReferenceCatalogue.h"

namespace {

using KivSim::SimHost;
using KivSim::SimVendorTagRegistry;

// Each test gets a fixture object, and with it a host, of its own. NodeSections() reads what that
// host registered at load, while Query() reaches the node's live arrays, so a test can change the
// second and compare it with the first.
class VendorTagRegistrationTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so the bodies can use the
    // callbacks without checking the load again.
    void SetUp() override { ASSERT_TRUE(m_host.LoadNode()) << m_host.LastError(); }

    std::vector<SimVendorTagRegistry::Section> NodeSections()
    {
        return m_host.VendorTags().SectionsOf(SimHost::kNodeComponent);
    }

    // What a query of the node's callback hands over, read through the pointer.
    ChiVendorTagInfo* Query()
    {
        // Zero-initialised, so the answer pointer starts out null. The size has to be filled in
        // before the call, as a record that states too small a size is refused.
        ChiQueryVendorTag query{};
        query.size = sizeof(query);
        EXPECT_EQ(m_host.Callbacks().pQueryVendorTag(&query), CDKResultSuccess);
        return query.pVendorTagInfo;
    }

    // Copies the names as strings, so the result keeps the order of this moment even if the arrays
    // behind the pointer are reordered later.
    static std::vector<std::vector<std::string>> NamesThrough(const ChiVendorTagInfo* info)
    {
        std::vector<std::vector<std::string>> names;
        for (uint32_t s = 0; s < info->numSections; ++s) {
            const ChiVendorTagSectionData& section = info->pVendorTagDataArray[s];
            names.emplace_back();
            for (uint32_t k = 0; k < section.numTags; ++k) {
                names.back().push_back(section.pVendorTagAux[k].pVendorTagName);
            }
        }
        return names;
    }

    SimHost m_host;
};

TEST_F(VendorTagRegistrationTest, HostRegistersEverySectionInInnerIdOrder)
{
    const std::vector<KivTest::ReferenceSection> reference    = KivTest::ReferenceCatalogue();
    const std::vector<SimVendorTagRegistry::Section> sections = NodeSections();
    ASSERT_EQ(sections.size(), reference.size());
    size_t total = 0;
    for (size_t s = 0; s < sections.size(); ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(sections[s].name, reference[s].name);
        ASSERT_EQ(sections[s].tags.size(), reference[s].tags.size());
        for (size_t k = 0; k < sections[s].tags.size(); ++k) {
            const SimVendorTagRegistry::Tag& tag = sections[s].tags[k];
            const KivTest::ReferenceTag& want    = reference[s].tags[k];
            // Checks the reference itself first: its inner ids have no gaps, so position k and
            // inner-id offset are the same number and the checks below may use either.
            ASSERT_EQ(want.innerId, reference[s].innerBase + k);
            ASSERT_EQ(tag.name, want.name) << "position " << k;
            ASSERT_EQ(tag.type, want.type) << want.name;
            ASSERT_EQ(tag.count, want.count) << want.name;
            // The rule the conversion builds on: host id = base + offset.
            ASSERT_EQ(tag.id, sections[s].base + k) << want.name;
            uint32_t located = 0;
            ASSERT_EQ(m_host.LocateVendorTag(sections[s].name.c_str(), want.name.c_str(), &located),
                      CDKResultSuccess);
            // The lookup gets the section's name and the tag's name, and six sections share each
            // section name, so it must find the one that really holds the tag. An inner id of
            // 0xC0030003 in the section based at 0xC0030000 has to give that section's host base +
            // 3.
            ASSERT_EQ(located, sections[s].base + (want.innerId - reference[s].innerBase)) << want.name;
        }
        total += sections[s].tags.size();
    }
    EXPECT_EQ(total, 1637u);
    EXPECT_EQ(sections[9].tags[0].name, "zq-capture-timestamp");
    EXPECT_EQ(sections[9].tags[0].type, ChiTagTypeInt64);
}

TEST_F(VendorTagRegistrationTest, SmallSectionsRegisterWithTheirOwnBases)
{
    const std::vector<SimVendorTagRegistry::Section> sections = NodeSections();
    ASSERT_EQ(sections.size(), 12u);
    ASSERT_EQ(sections[7].tags.size(), 2u);
    EXPECT_EQ(sections[7].tags[0].name, "multiCameraMask");
    EXPECT_EQ(sections[7].tags[1].name, "multiCameraMaskMap");
    EXPECT_EQ(sections[7].tags[1].count, 10u);
    ASSERT_EQ(sections[11].tags.size(), 1u);
    EXPECT_EQ(sections[11].tags[0].name, "PP_CUSTOM_METADATA_START");
    EXPECT_EQ(sections[11].tags[0].id, sections[11].base);
    // Sections of one name are still distinct sections with distinct bases.
    std::vector<uint32_t> bases;
    for (const auto& section : sections) {
        bases.push_back(section.base);
    }
    // adjacent_find compares neighbours, so equal bases must first be brought together by sorting;
    // reaching the end means there are no duplicates.
    std::sort(bases.begin(), bases.end());
    EXPECT_EQ(std::adjacent_find(bases.begin(), bases.end()), bases.end());
    // The tag is at offset 1 of section 7, while section 6 is the first with this name, so a
    // lookup that stopped at the first section of that name would not find it.
    EXPECT_EQ(m_host.TagId("com.zentavo.capture.metadata", "multiCameraMaskMap"), sections[7].base + 1);
}

TEST_F(VendorTagRegistrationTest, ASecondQueryHandsTheSamePointerAndOrder)
{
    ChiVendorTagInfo* first = Query();
    ASSERT_NE(first, nullptr);
    // The names are copied before the second query. Both queries give the same pointer, so
    // comparing through the pointers afterwards would compare the arrays with themselves and hide
    // a change of order.
    const std::vector<std::vector<std::string>> order = NamesThrough(first);
    ChiVendorTagInfo* second                          = Query();
    EXPECT_EQ(second, first);
    EXPECT_EQ(second->pVendorTagDataArray, first->pVendorTagDataArray);
    EXPECT_EQ(NamesThrough(second), order);
}

TEST_F(VendorTagRegistrationTest, ArraysInAnotherOrderEndInTheSameRegistration)
{
    ChiVendorTagInfo* info                            = Query();
    const std::vector<std::vector<std::string>> order = NamesThrough(info);
    // Stand in for a catalogue declared in another order: the host's pointer
    // is the node's storage, so scrambling through it reorders the arrays.
    std::mt19937 random(7);
    for (uint32_t s = 0; s < info->numSections; ++s) {
        ChiVendorTagSectionData& section = info->pVendorTagDataArray[s];
        std::shuffle(section.pVendorTagAux, section.pVendorTagAux + section.numTags, random);
    }
    // Makes sure the shuffle changed something, since the next check would otherwise pass without
    // any reordering.
    ASSERT_NE(NamesThrough(info), order);
    // Nothing sorts the arrays explicitly here; the order has to be restored in the course of
    // answering the query.
    EXPECT_EQ(NamesThrough(Query()), order);

    // Registering through the pointer obtained before the shuffle works because the query has just
    // reordered the storage behind it.
    SimVendorTagRegistry fresh;
    ASSERT_EQ(fresh.RegisterCatalogue(SimHost::kNodeComponent, info), CDKResultSuccess);
    const auto before = NodeSections();
    const auto after  = fresh.SectionsOf(SimHost::kNodeComponent);
    ASSERT_EQ(after.size(), before.size());
    for (size_t s = 0; s < after.size(); ++s) {
        ASSERT_EQ(after[s].tags.size(), before[s].tags.size());
        for (size_t k = 0; k < after[s].tags.size(); ++k) {
            EXPECT_EQ(after[s].tags[k].name, before[s].tags[k].name);
            // Offsets are compared instead of ids, so the test does not depend on the two
            // registries handing out the same bases.
            EXPECT_EQ(after[s].tags[k].id - after[s].base, before[s].tags[k].id - before[s].base);
        }
    }
}

TEST_F(VendorTagRegistrationTest, TheHostUtilitysAnswerIsReturnedUnchanged)
{
    // A record too short to take the answer, and no record at all: the node
    // adds no checks of its own, the utility's refusal comes back as it is.
    ChiQueryVendorTag shortQuery{};
    // A stated size of 8 is refused, and the pointer must still be null afterwards: a refused
    // query writes no answer into the record.
    shortQuery.size = 8;
    EXPECT_EQ(m_host.Callbacks().pQueryVendorTag(&shortQuery), CDKResultEInvalidArg);
    EXPECT_EQ(shortQuery.pVendorTagInfo, nullptr);
    EXPECT_EQ(m_host.Callbacks().pQueryVendorTag(nullptr), CDKResultEInvalidPointer);
    // The catalogue stays in the order the host registered.
    const std::vector<SimVendorTagRegistry::Section> sections = NodeSections();
    // A valid query after the two refused ones still has to succeed and show the order the host
    // took at load, name by name.
    const std::vector<std::vector<std::string>> order         = NamesThrough(Query());
    ASSERT_EQ(order.size(), sections.size());
    for (size_t s = 0; s < sections.size(); ++s) {
        ASSERT_EQ(order[s].size(), sections[s].tags.size());
        for (size_t k = 0; k < order[s].size(); ++k) {
            ASSERT_EQ(order[s][k], sections[s].tags[k].name);
        }
    }
}

} // namespace
