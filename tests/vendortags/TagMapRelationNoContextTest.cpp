// A framework that offers no CHI context entry: the relation cannot ask the
// host anything, so it stays empty and section ids pass through unchanged,
// while the standard tables still convert. A process of its own, because the
// relation is built once.
#include <gtest/gtest.h>

#include "feature/node/KIVNode/TagMapRelation.h"
#include "sim/framework/SimFramework.h"
#include "tests/support/LogCapture.h"

namespace {

using ZqCamera::TagMapRelation;

TEST(TagMapRelationNoContextTest, WithoutAContextEntryIdsOutsideTheTablesAreReturnedUnchanged)
{
    KivSim::SimFramework::Reset();
    KivSim::SimFramework::SetVendorTagLocator([](const char*, const char*, uint32_t* id) {
        *id = 0x80001234;
        return 0;
    });
    KivSim::SimFramework::SetChiContextEntryAvailable(false);

    KivTest::LogCapture log;
    const std::shared_ptr<TagMapRelation> relation = TagMapRelation::Instance();
    ASSERT_NE(relation, nullptr);
    EXPECT_TRUE(KivSim::SimFramework::VendorTagQueries().empty());
    EXPECT_TRUE(log.WithTag("ChiX").empty());

    const struct {
        uint32_t inner;
        uint32_t expected;
    } cases[] = {
        {0xC0000086, 0xC0000086}, {0xC0060000, 0xC0060000}, {0x4005, 0x4005},
        {0x1000, 0x1000},         {0x3049, 0xE0010},        {0x0FFF, 0x0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(relation->ConvertInnerEnum2OutEnum(c.inner), c.expected) << std::hex << c.inner;
    }

    // A context entry appearing later changes nothing: the relation is built.
    KivSim::SimFramework::SetChiContextEntryAvailable(true);
    EXPECT_EQ(TagMapRelation::Instance()->ConvertInnerEnum2OutEnum(0xC0000086), 0xC0000086u);
    EXPECT_TRUE(KivSim::SimFramework::VendorTagQueries().empty());
}

} // namespace
