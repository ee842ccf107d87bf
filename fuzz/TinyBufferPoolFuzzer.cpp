// The small-buffer pool of the analysis node with image lists of any shape:
// odd strides and heights, unknown formats, plane and image counts beyond
// the list's arrays, plane sizes below what the layout needs. Every list's
// memory is guarded; a buffer the pool cannot give is reported in the log;
// the pool never keeps more than it trims to.
#include "feature/node/KIVNode/TinyBufferPool.h"
#include "fuzz/FuzzHost.h"
#include "fuzz/FuzzOracle.h"
#include "sim/host/SimImageList.h"

namespace {

using Kiv::Adapter::Node::TinyBufferPool;
using KivFuzz::Input;
using KivFuzz::NodeWarnings;

constexpr int kMaxSteps       = 32;
constexpr size_t kMaxHeld     = 12;
constexpr int32_t kMostQueued = TinyBufferPool::kTrimAt;

// A list whose memory matches its shape, then described in hostile ways that
// never claim more memory than it has.
std::unique_ptr<KivSim::SimImageList> TakeList(Input& input)
{
    KivSim::SimImageShape shape;
    shape.width             = 1 + input.Take<uint8_t>() % 96;
    shape.height            = 1 + input.Take<uint8_t>() % 64;
    shape.stride            = shape.width + input.Take<uint8_t>() % 16;
    shape.sliceHeight       = shape.height + input.Take<uint8_t>() % 8;
    shape.format            = input.Take<uint8_t>() % 7;
    shape.planes            = 1 + input.Take<uint8_t>() % ChiImageListMaxPlanes;
    shape.images            = 1 + input.Take<uint8_t>() % 2;
    auto list               = std::make_unique<KivSim::SimImageList>(shape);
    ChiImageList* raw       = list->List();
    const uint8_t mutations = input.Take<uint8_t>();
    if (mutations & 1) {
        raw->numberOfPlanes = input.Take<uint8_t>() % 8;
    }
    if (mutations & 2) {
        raw->imageCount = input.Take<uint8_t>() % 12;
    }
    if (mutations & 4) {
        const uint32_t plane  = input.Take<uint8_t>() % ChiImageListMaxPlanes;
        raw->planeSize[plane] = std::min<uint64_t>(raw->planeSize[plane], input.Take<uint16_t>());
    }
    if (mutations & 8) {
        ChiPlaneLayout& layout = raw->format.planes[input.Take<uint8_t>() % ChiImageListMaxPlanes];
        layout.width           = input.Take<uint16_t>();
        layout.height          = input.Take<uint16_t>();
        layout.planeStride     = input.Take<uint16_t>();
        layout.sliceHeight     = input.Take<uint16_t>();
    }
    if (mutations & 16) {
        raw->format.width  = input.Take<uint32_t>();
        raw->format.height = input.Take<uint32_t>();
    }
    return list;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    (void)KivFuzz::NodeWarnings::Get(); // installs the log counter on the first input
    Input input(data, size);
    auto pool = std::make_unique<TinyBufferPool>();
    std::vector<std::shared_ptr<ZqCamera::ICameraBuffer>> held;
    std::vector<std::unique_ptr<KivSim::SimImageList>> lists;
    bool allocated = false;
    for (int step = 0; step < kMaxSteps && !input.Empty(); ++step) {
        switch (input.Take<uint8_t>() % 4) {
        case 0: {
            // First and once, as request processing does when it creates
            // the pool: the trim bound holds from an empty pool on, and a
            // ring fills at 15, where a further push would wait for ever.
            if (allocated || step != 0) {
                break;
            }
            allocated = true;
            lists.push_back(TakeList(input));
            ChiImageList* list = lists.back()->List();
            pool->AllocateBuffer(list);
            break;
        }
        case 1: {
            if (held.size() >= kMaxHeld) {
                break;
            }
            lists.push_back(TakeList(input));
            ChiImageList* list = lists.back()->List();
            NodeWarnings::Get().Clear();
            std::shared_ptr<ZqCamera::ICameraBuffer> buffer = pool->GetBuffer(list);
            KIV_FUZZ_CHECK(buffer != nullptr || (NodeWarnings::Get().Count() != 0),
                           "the pool gave no buffer and said nothing");
            if (buffer != nullptr) {
                held.push_back(buffer);
            }
            break;
        }
        default: {
            if (held.empty()) {
                break;
            }
            const size_t pick = input.Take<uint8_t>() % held.size();
            pool->PutBuffer(held[pick]);
            held.erase(held.begin() + static_cast<long>(pick));
            KIV_FUZZ_CHECK(pool->QueuedCount() <= kMostQueued, "the pool keeps more than it trims to: %lld",
                           static_cast<long long>(pool->QueuedCount()));
            break;
        }
        }
        KIV_FUZZ_CHECK(lists.empty() || lists.back()->GuardsIntact(),
                       "an image list was written past its planes");
    }
    for (const auto& list : lists) {
        KIV_FUZZ_CHECK(list->GuardsIntact(), "an image list was written past its planes");
    }
    return 0;
}
