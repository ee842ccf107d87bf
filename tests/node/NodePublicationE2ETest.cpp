// Publication through the loaded library: framework results delivered by the
// framework's event agency on its threads, requests served through the
// host's process callback, and what the host recorded of every set-metadata
// call, keyed on the request record's id rather than the frame number.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <set>

#include "tests/support/PublishedValues.h"
#include "tests/support/RequestHarness.h"

namespace {

using KivSim::SimFramework;
using KivSim::SimRequestState;
using KivTest::ValuesOf;
using PublishedTag = KivSim::SimMetadataStore::PublishedTag;

constexpr uint32_t kFaceRects      = 0xc0000010;
constexpr uint32_t kEisOffset      = 0xc0000086;
constexpr uint32_t kAfInfoV2       = 0xc00201c0;
constexpr uint32_t kAutoTrackSot   = 0xc00201b7;
constexpr uint32_t kLivePhoto      = 0xc004001d;
constexpr uint32_t kResolution     = 0xc0040019; // "magicMoment.resolution", an ordinary batched tag
constexpr uint32_t kPreviewSize    = 0xc0040005; // "zqPreviewStreamSize", another
constexpr uint32_t kCameraFlag     = 0xc0000038;
constexpr uint32_t kSmileDetection = 0xc002000f;

ZqCamera::EventMeta Int32Event(uint32_t tag, std::vector<int32_t> values)
{
    ZqCamera::EventMeta meta;
    meta.tagId       = tag;
    meta.type        = 1;
    meta.count       = static_cast<uint32_t>(values.size());
    meta.int32Values = std::move(values);
    return meta;
}

ZqCamera::EventMeta TypedEvent(uint32_t tag, uint32_t type, size_t count)
{
    ZqCamera::EventMeta meta;
    meta.tagId = tag;
    meta.type  = type;
    meta.count = static_cast<uint32_t>(count);
    if (type == 0) {
        meta.byteValues.assign(count, 0);
    } else if (type == 3) {
        meta.int64Values.assign(count, 0);
    } else {
        meta.doubleValues.assign(count, 0.25);
    }
    return meta;
}

class NodePublicationTest : public KivTest::RequestHarness {
protected:
    static void Send(const ZqCamera::EventMeta& meta, uint32_t thread = 0)
    {
        const KivSim::EventDelivery delivery =
            SimFramework::DeliverEventOn(thread, SimFramework::MakeMetaEvent(Kiv::KIV_EVENT_METADATA, meta));
        EXPECT_EQ(delivery.receivers, 1u);
        EXPECT_EQ(delivery.results, std::vector<int32_t>{0});
    }

    uint32_t Id(const char* tag) { return host->TagId(kCapture, tag); }
    std::vector<PublishedTag> Published(const char* tag) { return host->Metadata().Published(Id(tag)); }

    // The batch of a request: the last set-metadata call that carries its id.
    std::optional<KivSim::SimMetadataStore::SetMetadataCall> BatchOf(uint64_t requestId)
    {
        std::optional<KivSim::SimMetadataStore::SetMetadataCall> batch;
        for (const KivSim::SimMetadataStore::SetMetadataCall& call : host->Metadata().SetMetadataCalls()) {
            if (call.tags.empty() || call.tags[0].requestId == requestId || call.tagCount == 0) {
                batch = call;
            }
        }
        return batch;
    }

    void AllowSmile(uint64_t requestId)
    {
        SimFramework::Database(kCameraId)->SetByteValue(kCameraFlag, 1);
        SimFramework::Database(kCameraId)->SetByteValue(kSmileDetection, 1);
        SetTag(kCapture, "cameraSceneMode", ChiTagInputPoolFlag, requestId, int32_t{73});
        std::vector<int32_t> scenes(109, -1);
        scenes[0] = 73;
        ASSERT_TRUE(host->SetTagValue(kCapabilities, "supportQvSEFaceAlgoSceneInfo", ChiTagStaticPoolFlag, 0,
                                      scenes.data(), scenes.size() * sizeof(int32_t)));
    }
};

TEST_F(NodePublicationTest, TheAnalysisInstancePublishesWhatTheFrameworkFoundUnderTheRequestId)
{
    CHIHANDLE node           = StartNode(257);
    auto request             = MakeRequest(node, 4);
    const uint64_t requestId = request->RequestId();
    ASSERT_NE(requestId, request->Frame());
    AllowSmile(requestId);

    Send(Int32Event(kFaceRects, {1, 77, -1}));
    Send(TypedEvent(kAfInfoV2, 0, 7012), 1);
    Send(TypedEvent(kAutoTrackSot, 3, 7), 2);
    Send(Int32Event(kLivePhoto, {1, 2, 3}), 3);
    Send(Int32Event(kResolution, {1920, 1080}));
    Send(Int32Event(kPreviewSize, {1280, 720}), 1);
    ASSERT_EQ(Serve(*request).state, SimRequestState::Served);

    const std::vector<PublishedTag> rects = Published("orlixFaceRects");
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].requestId, requestId);
    EXPECT_EQ(ValuesOf<int32_t>(rects[0]), (std::vector<int32_t>{1, 77, -1}));
    const std::vector<PublishedTag> smile = Published("zqFaceInfos");
    ASSERT_EQ(smile.size(), 1u);
    EXPECT_EQ(ValuesOf<uint32_t>(smile[0]), std::vector<uint32_t>{0xFFFF004Du});
    const std::optional<uint32_t> focus = host->UsecasePropertyId("UsecaseQVCFV2AutoFocusInfo");
    ASSERT_TRUE(focus.has_value());
    ASSERT_EQ(host->Metadata().Published(*focus).size(), 1u);
    EXPECT_EQ(host->Metadata().Published(*focus)[0].requestId, requestId);
    ASSERT_EQ(Published("autoTrackSotInfo").size(), 1u);

    // Scene 73: live-photo detection in its own call and in the batch.
    const std::vector<PublishedTag> live = Published("livePhotoDetection");
    ASSERT_EQ(live.size(), 2u);
    for (const PublishedTag& tag : live) {
        EXPECT_EQ(ValuesOf<int32_t>(tag), (std::vector<int32_t>{1, 2, 3}));
    }
    const std::optional<KivSim::SimMetadataStore::SetMetadataCall> batch = BatchOf(requestId);
    ASSERT_TRUE(batch.has_value());
    std::set<uint32_t> batched;
    for (const PublishedTag& tag : batch->tags) {
        batched.insert(tag.tagId);
        EXPECT_EQ(tag.requestId, requestId);
    }
    EXPECT_EQ(batched, (std::set<uint32_t>{Id("livePhotoDetection"), Id("magicMoment.resolution"),
                                           Id("zqPreviewStreamSize")}));
    // Nothing of the framework's went out under the frame number.
    for (const KivSim::SimMetadataStore::SetMetadataCall& call : host->Metadata().SetMetadataCalls()) {
        for (const PublishedTag& tag : call.tags) {
            EXPECT_NE(tag.requestId, request->Frame());
        }
    }
}

struct InstanceCase {
    const char* name;
    uint32_t instanceId;
    std::vector<const char*> batched; // in arrival order
    bool faces;                       // the four face tags in calls of their own
};

void PrintTo(const InstanceCase& c, std::ostream* os)
{
    *os << c.name;
}

class NodePublicationInstanceTest : public NodePublicationTest,
                                    public ::testing::WithParamInterface<InstanceCase> {};

TEST_P(NodePublicationInstanceTest, EachInstanceRoutesTheSameEventsItsOwnWay)
{
    const InstanceCase& c = GetParam();
    CHIHANDLE node        = StartNode(c.instanceId);
    auto request          = MakeRequest(node, 7);
    SetTag(kCapture, "cameraSceneMode", ChiTagInputPoolFlag, request->RequestId(), int32_t{0});
    Send(Int32Event(kFaceRects, {0, 1, 2}));
    Send(TypedEvent(kEisOffset, 4, 4), 1);
    Send(TypedEvent(kAutoTrackSot, 3, 7), 2);
    Send(Int32Event(kResolution, {640, 480}), 3);
    ASSERT_EQ(Serve(*request).state, SimRequestState::Served);

    const std::optional<KivSim::SimMetadataStore::SetMetadataCall> batch = BatchOf(request->RequestId());
    ASSERT_TRUE(batch.has_value());
    std::vector<uint32_t> expected;
    for (const char* tag : c.batched) {
        expected.push_back(Id(tag));
    }
    std::vector<uint32_t> tags;
    for (const PublishedTag& tag : batch->tags) {
        tags.push_back(tag.tagId);
    }
    EXPECT_EQ(tags, expected);
    EXPECT_EQ(Published("orlixFaceEulerAngles").size(), c.faces ? 1u : 0u);
    EXPECT_EQ(Published("autoTrackSotInfo").size(), c.faces ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NodePublicationInstanceTest,
    ::testing::Values(InstanceCase{"AnalysisInstance", 257, {"magicMoment.resolution"}, true},
                      InstanceCase{"PostIpp",
                                   256,
                                   {"orlixFaceRects", "preview_eis_offset", "magicMoment.resolution"},
                                   false},
                      InstanceCase{"PreviewVideo", 260, {"orlixFaceRects", "magicMoment.resolution"}, false}),
    [](const ::testing::TestParamInfo<InstanceCase>& p) { return std::string(p.param.name); });

TEST_F(NodePublicationTest, EventsBetweenTwoRequestsGoOutWithTheSecondAndOnlyThere)
{
    CHIHANDLE node = StartNode(258);
    auto first     = MakeRequest(node, 1);
    auto second    = MakeRequest(node, 2);
    for (uint32_t thread = 0; thread < SimFramework::kEventThreads; ++thread) {
        Send(Int32Event(kResolution, {static_cast<int32_t>(thread), 1}), thread);
    }
    ASSERT_EQ(Serve(*first).state, SimRequestState::Served);
    Send(Int32Event(kPreviewSize, {5, 6}), 2);
    ASSERT_EQ(Serve(*second).state, SimRequestState::Served);

    const std::vector<PublishedTag> resolution = Published("magicMoment.resolution");
    ASSERT_EQ(resolution.size(), 1u);
    EXPECT_EQ(resolution[0].requestId, first->RequestId());
    // One entry per tag and type: the last delivery stands.
    EXPECT_EQ(ValuesOf<int32_t>(resolution[0]),
              (std::vector<int32_t>{static_cast<int32_t>(SimFramework::kEventThreads - 1), 1}));
    const std::vector<PublishedTag> preview = Published("zqPreviewStreamSize");
    ASSERT_EQ(preview.size(), 1u);
    EXPECT_EQ(preview[0].requestId, second->RequestId());
}

} // namespace
