#pragma once
// Publication on the node linked in directly: the linked-node harness with
// the node's catalogue registered at the host and the framework's vendor-tag
// locator answering from the host. Nodes are started (StartNode) so that they
// are subscribed to the framework's result events. Events go in through the
// framework's event agency on its threads; publications are read from the
// host's records.
//
// Thread-bound: one test thread drives a fixture (concurrency tests add
// threads of their own around it).
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "feature/node/KIVNode/TagMapRelation.h"
#include "feature/node/KIVNode/VendorTagCatalogue.h"
#include "sim/framework/SimFramework.h"
#include "tests/support/LinkedNodeHarness.h"
#include "tests/support/PublishedValues.h"

namespace KivTest {

using Kiv::Adapter::Node::KIVNode;
using KivSim::SimFramework;
using PublishedTag = KivSim::SimMetadataStore::PublishedTag;
using SetCall      = KivSim::SimMetadataStore::SetMetadataCall;

constexpr uint32_t kFaceRects          = 0xc0000010;
constexpr uint32_t kFaceInfos          = 0xc000000b;
constexpr uint32_t kEisOffset          = 0xc0000086;
constexpr uint32_t kFaceEulerAngles    = 0xc0000104;
constexpr uint32_t kFaceRolls          = 0xc0000105;
constexpr uint32_t kFacePortrait       = 0xc0000106;
constexpr uint32_t kAutoTrackInfos     = 0xc00201b5;
constexpr uint32_t kAutoTrackSotInfo   = 0xc00201b7;
constexpr uint32_t kHumanBodyInfo      = 0xc00201b8;
constexpr uint32_t kAfInfo             = 0xc00201bf;
constexpr uint32_t kAfInfoV2           = 0xc00201c0;
constexpr uint32_t kMagicMomentTime    = 0xc0040014;
constexpr uint32_t kMagicMomentFrame   = 0xc0040015;
constexpr uint32_t kMagicMomentLevel0  = 0xc0040016;
constexpr uint32_t kLivePhoto          = 0xc004001d;
constexpr uint32_t kMagicMomentResolve = 0xc0040019; // an ordinary int32 tag of two values
constexpr uint32_t kCameraFlagKey      = 0xc0000038;
constexpr uint32_t kCamera2FlagKey     = 0xc0000039;
constexpr uint32_t kSmileDetectionKey  = 0xc002000f;

template <typename T> struct TypeCode;
template <> struct TypeCode<uint8_t> {
    static constexpr uint32_t value = 0;
};
template <> struct TypeCode<int32_t> {
    static constexpr uint32_t value = 1;
};
template <> struct TypeCode<float> {
    static constexpr uint32_t value = 2;
};
template <> struct TypeCode<int64_t> {
    static constexpr uint32_t value = 3;
};
template <> struct TypeCode<double> {
    static constexpr uint32_t value = 4;
};

inline void PutValues(ZqCamera::EventMeta& meta, std::vector<uint8_t> values)
{
    meta.byteValues = std::move(values);
}
inline void PutValues(ZqCamera::EventMeta& meta, std::vector<int32_t> values)
{
    meta.int32Values = std::move(values);
}
inline void PutValues(ZqCamera::EventMeta& meta, std::vector<float> values)
{
    meta.floatValues = std::move(values);
}
inline void PutValues(ZqCamera::EventMeta& meta, std::vector<int64_t> values)
{
    meta.int64Values = std::move(values);
}
inline void PutValues(ZqCamera::EventMeta& meta, std::vector<double> values)
{
    meta.doubleValues = std::move(values);
}

// An event whose type names the list it carries; its count is the list's
// length unless given.
template <typename T> ZqCamera::EventMeta Meta(uint32_t tag, std::vector<T> values, int64_t count = -1)
{
    ZqCamera::EventMeta meta;
    meta.tagId = tag;
    meta.type  = TypeCode<T>::value;
    meta.count = static_cast<uint32_t>(count < 0 ? static_cast<int64_t>(values.size()) : count);
    PutValues(meta, std::move(values));
    return meta;
}

class PublicationFixture : public LinkedNodeHarness {
protected:
    static constexpr int32_t kCameraId = 2;

    PublicationFixture() : LinkedNodeHarness(kCameraId)
    {
        Kiv::Adapter::Node::VendorTagCatalogue::SortByInnerId();
        EXPECT_EQ(host.VendorTags().RegisterCatalogue(KivSim::SimHost::kNodeComponent,
                                                      Kiv::Adapter::Node::VendorTagCatalogue::Info()),
                  CDKResultSuccess);
        // The relation is built once per process; every fixture's host
        // numbers the tags the same way, so the first build serves all.
        SimFramework::SetVendorTagLocator([](const char* section, const char* tag, uint32_t* id) {
            KivSim::SimHost* current = KivSim::SimHost::Current();
            return current != nullptr ? current->LocateVendorTag(section, tag, id) : CDKResultEFailed;
        });
    }

    // Delivered on a framework thread to every subscribed node; waits.
    static void Send(const ZqCamera::EventMeta& meta, uint32_t eventId = Kiv::KIV_EVENT_METADATA)
    {
        const KivSim::EventDelivery delivery =
            SimFramework::DeliverEvent(SimFramework::MakeMetaEvent(eventId, meta));
        EXPECT_GE(delivery.receivers, 1u);
    }

    uint32_t Tag(const char* section, const char* tag) const
    {
        const uint32_t id = host.TagId(section, tag);
        EXPECT_NE(id, 0u) << section << "." << tag;
        return id;
    }
    static uint32_t HostId(uint32_t inner)
    {
        return ZqCamera::TagMapRelation::Instance()->ConvertInnerEnum2OutEnum(inner);
    }
    uint32_t PropertyId(const char* name) const
    {
        const std::optional<uint32_t> id = host.UsecasePropertyId(name);
        EXPECT_TRUE(id.has_value()) << name;
        return id.value_or(0);
    }

    void SetSceneMode(uint64_t requestId, int32_t mode)
    {
        host.Metadata().SetValue(Tag("com.zentavo.capture.metadata", "cameraSceneMode") | ChiTagInputPoolFlag,
                                 requestId, mode);
    }
    void SetSupportedScenes(std::vector<int32_t> scenes)
    {
        host.Metadata().SetValues(Tag("com.zentavo.device.capabilities", "supportQvSEFaceAlgoSceneInfo") |
                                      ChiTagStaticPoolFlag,
                                  0, scenes);
    }
    // Camera flag, smile detection, scene 5 among the supported scenes.
    void AllowSmile(uint64_t requestId)
    {
        std::shared_ptr<KivSim::SimDatabase> database = SimFramework::Database(kCameraId);
        database->SetByteValue(kCameraFlagKey, 1);
        database->SetByteValue(kSmileDetectionKey, 1);
        SetSceneMode(requestId, 5);
        std::vector<int32_t> scenes(109, 0);
        scenes[0] = 3;
        scenes[1] = 5;
        scenes[2] = -1;
        SetSupportedScenes(scenes);
    }

    std::vector<SetCall> Calls() { return host.Metadata().SetMetadataCalls(); }
    // The values published under an inner id, in order.
    std::vector<PublishedTag> Published(uint32_t inner) { return host.Metadata().Published(HostId(inner)); }
    std::vector<PublishedTag> PublishedProperty(const char* name)
    {
        return host.Metadata().Published(PropertyId(name));
    }
    // The batch is the last set-metadata call of a publication.
    SetCall Batch()
    {
        const std::vector<SetCall> calls = Calls();
        EXPECT_FALSE(calls.empty());
        return calls.empty() ? SetCall{} : calls.back();
    }
    static std::optional<PublishedTag> Find(const SetCall& call, uint32_t hostTag)
    {
        for (const PublishedTag& tag : call.tags) {
            if (tag.tagId == hostTag) {
                return tag;
            }
        }
        return std::nullopt;
    }
};

} // namespace KivTest
