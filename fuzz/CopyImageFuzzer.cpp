// The copy fallback alone, on pairs of image lists as a careless or hostile
// host might hand them over: any format code, plane and image counts beyond
// what a list holds, layouts whose rows run past their planes or wrap 32 bits,
// plane sizes smaller than the memory behind them, missing plane addresses.
// The pixel memory behind every plane is exactly as large as the list that
// allocated it says, with a guard band after it.
//
// What must hold: the input, record and pixels, is never written; nothing is
// written past a plane's stated size or into a guard band; a copy that is
// refused leaves the output as it was and says why at WARN; a copy that is
// made leaves the output describing the input's counts and format.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "feature/node/KIVNode/KIVNode.h"
#include "fuzz/FuzzHost.h"
#include "fuzz/FuzzImageLists.h"
#include "fuzz/FuzzOracle.h"
#include "sim/host/SimImageList.h"
#include "tests/support/KIVNodeTestPeer.h"

using KivTest::KIVNodeTestPeer;

namespace {

using Kiv::Adapter::Node::KIVNode;
using KivSim::SimImageList;
using KivSim::SimImageShape;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KivFuzz::FuzzHost& fuzz             = KivFuzz::FuzzHost::Get();
    KivFuzz::NodeWarnings& warnings     = KivFuzz::NodeWarnings::Get();
    static const ChiNodeInterface table = fuzz.host.BuildInterface();
    // One node per instance id: the identity is fixed when a node is made.
    static KIVNode* const nodes[10] = {
        new KIVNode(KIVNodeTestPeer::Identity(256)), new KIVNode(KIVNodeTestPeer::Identity(257)),
        new KIVNode(KIVNodeTestPeer::Identity(258)), new KIVNode(KIVNodeTestPeer::Identity(259)),
        new KIVNode(KIVNodeTestPeer::Identity(260)), new KIVNode(KIVNodeTestPeer::Identity(261)),
        new KIVNode(KIVNodeTestPeer::Identity(262)), new KIVNode(KIVNodeTestPeer::Identity(263)),
        new KIVNode(KIVNodeTestPeer::Identity(264)), new KIVNode(KIVNodeTestPeer::Identity(265))};
    g_chiNodeInterface = table;

    KivFuzz::Input input(data, size);
    KIVNode* const node               = nodes[input.Take<uint8_t>() % 10u];
    std::unique_ptr<SimImageList> in  = KivFuzz::TakeImageList(input);
    std::unique_ptr<SimImageList> out = KivFuzz::TakeImageList(input);

    const std::vector<uint8_t> inRecord  = KivFuzz::RecordBytes(in->List());
    const std::vector<uint8_t> outRecord = KivFuzz::RecordBytes(out->List());
    const auto inPixels                  = KivFuzz::Pixels(*in);
    const auto outPixels                 = KivFuzz::Pixels(*out);
    const ChiImageList outBefore         = *out->List();

    warnings.Clear();
    fuzz.host.ClearRecords();
    node->CopyImage(out->List(), in->List());
    // The node invalidates the input's caches only once the copy is decided,
    // and cleans the output's once it is made.
    const std::vector<KivSim::SimHost::CacheOp> cacheOps = fuzz.host.CacheOps();
    fuzz.host.ClearRecords();
    const bool copied = !cacheOps.empty();

    KIV_FUZZ_CHECK(in->GuardsIntact() && out->GuardsIntact(), "a write ran past a plane's memory");
    KIV_FUZZ_CHECK(KivFuzz::RecordBytes(in->List()) == inRecord && KivFuzz::Pixels(*in) == inPixels,
                   "the input was written");

    KIV_FUZZ_CHECK(KivFuzz::StatedTailsUntouched(*out, outBefore, outPixels),
                   "the output was written past a plane's stated size");
    const auto outPixelsAfter = KivFuzz::Pixels(*out);

    if (!copied) {
        KIV_FUZZ_CHECK(KivFuzz::RecordBytes(out->List()) == outRecord && outPixelsAfter == outPixels,
                       "a copy that was not made changed the output");
        // The small-image node never copies, by design and silently.
        KIV_FUZZ_CHECK((node->*KIVNodeTestPeer::m_identity).m_nodeInstanceId == 257 || warnings.Count() > 0,
                       "a copy was refused without a WARN");
        return 0;
    }
    KIV_FUZZ_CHECK((node->*KIVNodeTestPeer::m_identity).m_nodeInstanceId != 257,
                   "the small-image node copied");
    KIV_FUZZ_CHECK(cacheOps.size() == 2 && cacheOps[0].buffer == in->List() && cacheOps[0].invalidate == 1 &&
                       cacheOps[1].buffer == out->List() && cacheOps[1].clean == 1,
                   "a copy must invalidate the input and clean the output, once each");
    const ChiImageList& made = *out->List();
    KIV_FUZZ_CHECK(made.numberOfPlanes == in->List()->numberOfPlanes &&
                       made.imageCount == in->List()->imageCount &&
                       made.format.format == in->List()->format.format,
                   "the copied output does not describe the input");
    return 0;
}
