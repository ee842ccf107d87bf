// Whatever the framework sends, no published count exceeds the count its tag
// holds in the catalogue, and every value the host is told of lies behind
// the pointer it is given (the host copies count x element size during the
// call, which the address sanitizer checks in its builds).
#include <gtest/gtest.h>

#include <functional>
#include <tuple>
#include <type_traits>

#include "tests/node/PublicationFixture.h"

namespace KivTest {
namespace {

using Kiv::Adapter::Node::VendorTagCatalogue;

// Every catalogue tag with a list of its own type, `extra` values beyond what
// the tag holds, claiming `count` values (the list's length when negative).
ZqCamera::EventMeta EventFor(const VendorTagCatalogue::TagShape& shape, size_t listSize, int64_t count)
{
    ZqCamera::EventMeta meta;
    meta.tagId = shape.innerId;
    meta.type  = shape.type == ChiTagTypeRational ? 3 : shape.type;
    meta.count = static_cast<uint32_t>(count < 0 ? static_cast<int64_t>(listSize) : count);
    // Small values keep the region converters inside their ranges.
    auto fill = [listSize](auto& list) {
        list.resize(listSize);
        for (size_t i = 0; i < listSize; ++i) {
            list[i] = static_cast<typename std::decay_t<decltype(list)>::value_type>(i % 50);
        }
    };
    switch (meta.type) {
    case 0:
        fill(meta.byteValues);
        break;
    case 1:
        fill(meta.int32Values);
        break;
    case 2:
        fill(meta.floatValues);
        break;
    case 3:
        fill(meta.int64Values);
        break;
    default:
        fill(meta.doubleValues);
        break;
    }
    return meta;
}

class PublicationInvariantTest : public PublicationFixture,
                                 public ::testing::WithParamInterface<std::tuple<uint32_t, int32_t>> {};

TEST_P(PublicationInvariantTest, NoPublishedCountExceedsItsTagOrItsValues)
{
    const uint32_t instanceId = std::get<0>(GetParam());
    const int32_t sceneMode   = std::get<1>(GetParam());
    KIVNode* node             = StartNode(instanceId);

    std::vector<const VendorTagCatalogue::TagShape*> shapes;
    for (const VendorTagCatalogue::InnerId& entry : VendorTagCatalogue::InnerIds()) {
        shapes.push_back(VendorTagCatalogue::FindTag(entry.innerId));
        ASSERT_NE(shapes.back(), nullptr) << entry.tagName;
    }
    // Lists longer than their tags; then lists shorter than their counts.
    const std::vector<std::function<ZqCamera::EventMeta(const VendorTagCatalogue::TagShape&)>> rounds = {
        [](const VendorTagCatalogue::TagShape& s) { return EventFor(s, s.count + 3, -1); },
        [](const VendorTagCatalogue::TagShape& s) { return EventFor(s, s.count / 2, s.count + 3); },
        [](const VendorTagCatalogue::TagShape& s) { return EventFor(s, 0, s.count); },
    };
    uint64_t requestId = 500;
    for (const auto& round : rounds) {
        SetSceneMode(requestId, sceneMode);
        for (const VendorTagCatalogue::TagShape* shape : shapes) {
            SimFramework::PostEvent(SimFramework::MakeMetaEvent(Kiv::KIV_EVENT_METADATA, round(*shape)));
        }
        SimFramework::WaitEventsDelivered();
        node->PublishMetaData(requestId++);
    }

    size_t checked = 0;
    for (const SetCall& call : Calls()) {
        EXPECT_EQ(call.tagCount, call.tags.size());
        for (const PublishedTag& tag : call.tags) {
            const std::optional<KivSim::SimVendorTagRegistry::Tag> known =
                host.VendorTags().FindTag(tag.tagId);
            if (!known) {
                continue; // usecase properties of the focus and body publishers
            }
            ++checked;
            EXPECT_LE(tag.count, known->count) << known->name;
            EXPECT_TRUE(tag.copied || tag.count == 0) << known->name;
            EXPECT_EQ(tag.bytes.size(), tag.count * KivSim::SimTagTypeSize(known->type)) << known->name;
        }
    }
    // Every ordinary tag of the catalogue went through at least once.
    EXPECT_GT(checked, VendorTagCatalogue::kTagCount);
}

INSTANTIATE_TEST_SUITE_P(InstancesAndScenes, PublicationInvariantTest,
                         ::testing::Combine(::testing::Values(256u, 257u, 260u),
                                            ::testing::Values(0, 67, 73)));

} // namespace
} // namespace KivTest
