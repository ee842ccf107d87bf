// Framework result events of any tag, type, count and list length, taken by
// a node of one of three instances and published for a request in one of
// the scenes with handling of their own (or any other). Routed to the node's
// stores, the region service and the batch.
//
// What must hold: nothing is published with more values than the host
// registered for its tag, every published value was copied whole from
// behind its pointer (the sanitizers watch the host's copy), and the batch
// names as many tags as it hands over.
#include <cstdint>
#include <vector>

#include "feature/node/KIVNode/KIVNode.h"
#include "feature/node/KIVNode/VendorTagCatalogue.h"
#include "fuzz/FuzzHost.h"
#include "fuzz/FuzzOracle.h"

namespace {

using Kiv::Adapter::Node::KIVNode;
using Kiv::Adapter::Node::VendorTagCatalogue;

constexpr uint32_t kInstances[]  = {256, 257, 260};
constexpr int32_t kScenes[]      = {0, 67, 73, -1};
constexpr uint32_t kRoutedTags[] = {0xc0000010, 0xc0000104, 0xc0000105, 0xc0000106, 0xc0000086,
                                    0xc00201b5, 0xc00201b7, 0xc00201b8, 0xc00201bf, 0xc00201c0,
                                    0xc0040014, 0xc0040015, 0xc0040016, 0xc004001d};
constexpr size_t kMaxEvents      = 8;
constexpr size_t kMaxList        = 8000;

KIVNode* NodeOf(uint32_t instanceId)
{
    static KIVNode* nodes[3] = {};
    for (size_t i = 0; i < 3; ++i) {
        if (kInstances[i] == instanceId && nodes[i] == nullptr) {
            ChiNodeCreateInfo info = {};
            info.size              = sizeof(info);
            info.hChiSession       = KivFuzz::FuzzHost::Get().session;
            info.nodeInstanceId    = instanceId;
            (void)KIVNode::CreateKIVNode(&info);
            nodes[i] = static_cast<KIVNode*>(info.hNodeSession);
        }
        if (kInstances[i] == instanceId) {
            return nodes[i];
        }
    }
    return nullptr;
}

template <typename T> void Fill(std::vector<T>& list, size_t size, KivFuzz::Input& input)
{
    list.resize(size);
    for (T& value : list) {
        value = input.Take<T>();
    }
}

ZqCamera::EventMeta TakeEvent(KivFuzz::Input& input)
{
    ZqCamera::EventMeta meta;
    const uint16_t which = input.Take<uint16_t>();
    meta.tagId           = (which & 1) != 0
                               ? kRoutedTags[(which >> 1) % (sizeof(kRoutedTags) / sizeof(uint32_t))]
                               : VendorTagCatalogue::InnerIds()[(which >> 1) % VendorTagCatalogue::kTagCount].innerId;
    meta.type            = input.Take<uint8_t>() % 7; // 5 and 6 name no list
    meta.count           = input.Take<uint16_t>();
    // One list sized by the input, of the event's type or of another one.
    const size_t size = input.Take<uint16_t>() % kMaxList;
    switch (input.Take<uint8_t>() % 5) {
    case 0:
        Fill(meta.byteValues, size, input);
        break;
    case 1:
        Fill(meta.int32Values, size, input);
        break;
    case 2:
        Fill(meta.floatValues, size, input);
        break;
    case 3:
        Fill(meta.int64Values, size, input);
        break;
    default:
        Fill(meta.doubleValues, size, input);
        break;
    }
    return meta;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KivFuzz::FuzzHost& fuzz = KivFuzz::FuzzHost::Get();
    (void)KivFuzz::NodeWarnings::Get();
    KivFuzz::Input input(data, size);
    KIVNode* node            = NodeOf(kInstances[input.Take<uint8_t>() % 3]);
    const uint64_t requestId = 1 + input.Take<uint16_t>();
    const int32_t scene      = kScenes[input.Take<uint8_t>() % 4];
    if (scene >= 0) {
        (void)fuzz.host.SetTagValue("com.zentavo.capture.metadata", "cameraSceneMode", ChiTagInputPoolFlag,
                                    requestId, &scene, sizeof(scene));
    }
    const size_t events = input.Take<uint8_t>() % (kMaxEvents + 1);
    for (size_t i = 0; i < events && !input.Empty(); ++i) {
        (void)node->ReceiveEvent(
            KivSim::SimFramework::MakeMetaEvent(Kiv::KIV_EVENT_METADATA, TakeEvent(input)));
    }
    node->PublishMetaData(requestId);

    KivFuzz::CheckPublishedCounts(fuzz.host);
    for (const KivSim::SimMetadataStore::SetMetadataCall& call : fuzz.host.Metadata().SetMetadataCalls()) {
        KIV_FUZZ_CHECK(call.tagCount == call.tags.size(), "a call names %u tags and hands over %zu",
                       call.tagCount, call.tags.size());
        for (const KivSim::SimMetadataStore::PublishedTag& tag : call.tags) {
            KIV_FUZZ_CHECK(tag.copied || tag.count == 0, "tag 0x%08x published %llu values without a value",
                           tag.tagId, static_cast<unsigned long long>(tag.count));
            KIV_FUZZ_CHECK(tag.requestId == requestId, "tag 0x%08x published for request %llu, not %llu",
                           tag.tagId, static_cast<unsigned long long>(tag.requestId),
                           static_cast<unsigned long long>(requestId));
        }
    }
    fuzz.host.Metadata().ReleaseNumber(requestId);
    fuzz.host.ClearRecords();
    KivFuzz::NodeWarnings::Get().Clear();
    return 0;
}
